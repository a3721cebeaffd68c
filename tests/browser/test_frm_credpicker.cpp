// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "browser/frm_credpicker.h"

namespace quorl {
namespace {

// Runs AAction on the picker as soon as it is shown modally.
void WhenShown(std::function<void(TCredPickerForm&)> AAction) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAction] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        if (!picker || !picker->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        AAction(*picker);
    });
    timer->start();
}

struct TPick {
    int Row;
    int Delete;
};
TPick Pick(const std::vector<std::string>& ANames, std::function<void(TCredPickerForm&)> AAction) {
    WhenShown(std::move(AAction));
    TPick result{};
    result.Row = PickCredential(ANames, result.Delete);
    return result;
}

TEST(CredPicker, IsBuiltInCode) {
    TCredPickerForm form;
    EXPECT_EQ(form.windowTitle(), "Credential kiezen");
    EXPECT_EQ(form.size(), QSize(324, 221));  // 340 x 260 with the frame
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.DeletedIndex(), -1);
    EXPECT_EQ(form.ListBox()->geometry(), QRect(0, 0, 324, 180));
    EXPECT_EQ(form.BtnOK()->text(), "OK");
    EXPECT_EQ(form.BtnOK()->geometry(), QRect(12, 188, 80, 25));
    EXPECT_TRUE(form.BtnOK()->isDefault());
    EXPECT_EQ(form.BtnDelete()->text(), "Verwijderen");
    EXPECT_EQ(form.BtnDelete()->geometry(), QRect(125, 188, 90, 25));
    EXPECT_EQ(form.BtnCancel()->text(), "Annuleer");
    EXPECT_EQ(form.BtnCancel()->geometry(), QRect(232, 188, 80, 25));
}

TEST(CredPicker, EnterChoosesTheFirstRow) {
    std::vector<QString> shown;
    const TPick pick = Pick({"anna", "bob"}, [&shown](TCredPickerForm& f) {
        for (int i = 0; i < f.ListBox()->count(); ++i) shown.push_back(f.ListBox()->item(i)->text());
        QTest::keyClick(f.ListBox(), Qt::Key_Return);
    });
    EXPECT_EQ(shown, (std::vector<QString>{"anna", "bob"}));
    EXPECT_EQ(pick.Row, 0);
    EXPECT_EQ(pick.Delete, -1);
}

TEST(CredPicker, ChoosingAnotherRow) {
    const TPick clicked = Pick({"anna", "bob", "carl"}, [](TCredPickerForm& f) {
        f.ListBox()->setCurrentRow(2);
        f.BtnOK()->click();
    });
    EXPECT_EQ(clicked.Row, 2);
    const TPick doubleClicked = Pick({"anna", "bob"}, [](TCredPickerForm& f) {
        f.ListBox()->setCurrentRow(1);
        emit f.ListBox()->itemDoubleClicked(f.ListBox()->item(1));
    });
    EXPECT_EQ(doubleClicked.Row, 1);
}

TEST(CredPicker, DeleteReportsTheRow) {
    const TPick pick = Pick({"anna", "bob"}, [](TCredPickerForm& f) {
        f.ListBox()->setCurrentRow(1);
        f.BtnDelete()->click();
    });
    EXPECT_EQ(pick.Row, -1);
    EXPECT_EQ(pick.Delete, 1);
}

TEST(CredPicker, EscCancelAndCloseChooseNothing) {
    const std::function<void(TCredPickerForm&)> ways[] = {
        [](TCredPickerForm& f) { QTest::keyClick(f.ListBox(), Qt::Key_Escape); },
        [](TCredPickerForm& f) { f.BtnCancel()->click(); },
        [](TCredPickerForm& f) { f.close(); },
    };
    for (const auto& way : ways) {
        const TPick pick = Pick({"anna", "bob"}, way);
        EXPECT_EQ(pick.Row, -1);
        EXPECT_EQ(pick.Delete, -1);
    }
}

TEST(CredPicker, AnEmptyListEndsOnlyByCancelling) {
    bool stillOpen = false;
    const TPick pick = Pick({}, [&stillOpen](TCredPickerForm& f) {
        f.BtnOK()->click();
        f.BtnDelete()->click();
        QTest::keyClick(f.ListBox(), Qt::Key_Return);
        stillOpen = f.isVisible();
        f.BtnCancel()->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(pick.Row, -1);
    EXPECT_EQ(pick.Delete, -1);
}

}  // namespace
}  // namespace quorl
