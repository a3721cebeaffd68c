// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "browser/frm_credpicker.h"
#include "browser/frm_credpicker_access.h"

namespace quorl {
namespace {

// Runs AAction on the picker as soon as it is shown modally.
void WhenShown(std::function<void(TCredPickerForm&)> AAction) {
    // The caller is about to block in the modal picker, so the action has to run from that
    // dialog's own event loop. The timer lives on the heap because it must outlast this function.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, AAction] {
        auto* picker = qobject_cast<TCredPickerForm*>(QApplication::activeModalWidget());
        // The picker may not be up yet at the first ticks; the timer then simply tries again 10 ms
        // later.
        if (!picker || !picker->isVisible()) return;
        // Stopped before the action runs, so an action that handles events itself cannot be
        // started a second time.
        timer->stop();
        // Deleted later and not at once, because the running lambda and its copy of AAction belong
        // to this timer's connection.
        timer->deleteLater();
        AAction(*picker);
    });
    timer->start();
}

// The two results of one run. A chosen row sets Row and leaves Delete at -1, a deletion does the
// reverse, and cancelling leaves both at -1.
struct TPick {
    int Row;
    int Delete;
};
TPick Pick(const std::vector<std::string>& ANames, std::function<void(TCredPickerForm&)> AAction) {
    // Has to come before PickCredential, which does not return until the picker closes.
    WhenShown(std::move(AAction));
    // Both fields start at 0, so a -1 seen by a test was really set by PickCredential and is not a
    // leftover.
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
    // The list fills the full width down to 180. The buttons start at 188 and end at 213, which
    // leaves 8 pixels above and below them in the height of 221.
    EXPECT_EQ(TCredPickerFormTestAccess::ListBox(form)->geometry(), QRect(0, 0, 324, 180));
    EXPECT_EQ(TCredPickerFormTestAccess::BtnOK(form)->text(), "OK");
    EXPECT_EQ(TCredPickerFormTestAccess::BtnOK(form)->geometry(), QRect(12, 188, 80, 25));
    EXPECT_TRUE(TCredPickerFormTestAccess::BtnOK(form)->isDefault());
    EXPECT_EQ(TCredPickerFormTestAccess::BtnDelete(form)->text(), "Verwijderen");
    EXPECT_EQ(TCredPickerFormTestAccess::BtnDelete(form)->geometry(), QRect(125, 188, 90, 25));
    EXPECT_EQ(TCredPickerFormTestAccess::BtnCancel(form)->text(), "Annuleer");
    // The right edge is 232 + 80 = 312, the same margin of 12 from the width of 324 as the OK
    // button has on the left.
    EXPECT_EQ(TCredPickerFormTestAccess::BtnCancel(form)->geometry(), QRect(232, 188, 80, 25));
}

TEST(CredPicker, EnterChoosesTheFirstRow) {
    std::vector<QString> shown;
    // The rows are read inside the action, since the picker is gone once Pick returns.
    const TPick pick = Pick({"anna", "bob"}, [&shown](TCredPickerForm& f) {
        for (int i = 0; i < TCredPickerFormTestAccess::ListBox(f)->count(); ++i)
            shown.push_back(TCredPickerFormTestAccess::ListBox(f)->item(i)->text());
        // The test selects no row itself, so Enter in the list relies on the first row being
        // current from the start.
        QTest::keyClick(TCredPickerFormTestAccess::ListBox(f), Qt::Key_Return);
    });
    // Each name is wrapped in U+2068 and U+2069, which isolate its text direction from what
    // surrounds it.
    EXPECT_EQ(shown, (std::vector<QString>{QString::fromUtf16(u"\u2068anna\u2069"),
                                           QString::fromUtf16(u"\u2068bob\u2069")}));
    EXPECT_EQ(pick.Row, 0);
    EXPECT_EQ(pick.Delete, -1);
}

// A user name a page chose shows on one line of its own row, without controls that turn it around.
TEST(CredPicker, ShowsEachNameOnOneLineAndIsolated) {
    TCredPickerForm form;
    // Line and paragraph separators, line feeds, carriage returns and tabs become one space each:
    // the four between eve and x give four spaces. Direction controls are dropped without a space,
    // so they cannot close or upset the isolation put around the name.
    form.SetUsernames({"alice\u2028\u2028bob", "eve\u2029\n\r\tx", "\u202Eecila\u2066", "\u200Fmo\u202C"});
    QListWidget* list = TCredPickerFormTestAccess::ListBox(form);
    std::vector<QString> shown;
    for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text());
    EXPECT_EQ(shown,
              (std::vector<QString>{
                  QString::fromUtf16(u"\u2068alice  bob\u2069"), QString::fromUtf16(u"\u2068eve    x\u2069"),
                  QString::fromUtf16(u"\u2068ecila\u2069"), QString::fromUtf16(u"\u2068mo\u2069")}));
}

TEST(CredPicker, ChoosingAnotherRow) {
    const TPick clicked = Pick({"anna", "bob", "carl"}, [](TCredPickerForm& f) {
        TCredPickerFormTestAccess::ListBox(f)->setCurrentRow(2);
        TCredPickerFormTestAccess::BtnOK(f)->click();
    });
    EXPECT_EQ(clicked.Row, 2);
    const TPick doubleClicked = Pick({"anna", "bob"}, [](TCredPickerForm& f) {
        TCredPickerFormTestAccess::ListBox(f)->setCurrentRow(1);
        // The signal is emitted directly, with the row already current, so no double-click timing
        // is involved.
        emit TCredPickerFormTestAccess::ListBox(f)->itemDoubleClicked(
            TCredPickerFormTestAccess::ListBox(f)->item(1));
    });
    EXPECT_EQ(doubleClicked.Row, 1);
}

TEST(CredPicker, DeleteReportsTheRow) {
    const TPick pick = Pick({"anna", "bob"}, [](TCredPickerForm& f) {
        TCredPickerFormTestAccess::ListBox(f)->setCurrentRow(1);
        TCredPickerFormTestAccess::BtnDelete(f)->click();
    });
    // Delete closes the picker without choosing a name. It hands back the row, and the names
    // passed in are left as they were.
    EXPECT_EQ(pick.Row, -1);
    EXPECT_EQ(pick.Delete, 1);
}

TEST(CredPicker, EscCancelAndCloseChooseNothing) {
    const std::function<void(TCredPickerForm&)> ways[] = {
        [](TCredPickerForm& f) { QTest::keyClick(TCredPickerFormTestAccess::ListBox(f), Qt::Key_Escape); },
        [](TCredPickerForm& f) { TCredPickerFormTestAccess::BtnCancel(f)->click(); },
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
        // With no rows there is no valid index to return, so OK, Delete and Enter all have to
        // leave the picker open.
        TCredPickerFormTestAccess::BtnOK(f)->click();
        TCredPickerFormTestAccess::BtnDelete(f)->click();
        QTest::keyClick(TCredPickerFormTestAccess::ListBox(f), Qt::Key_Return);
        // Read while the picker still exists, and checked after the call.
        stillOpen = f.isVisible();
        // Needed to end the modal loop; without it Pick would not return.
        TCredPickerFormTestAccess::BtnCancel(f)->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(pick.Row, -1);
    EXPECT_EQ(pick.Delete, -1);
}

}  // namespace
}  // namespace quorl
