// quorl-test: labels=ui main=qt
// Qt's own dialogs, standard buttons and context menus speak Dutch once the start-up's language setup
// has run, and numbers and dates follow the Dutch locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <memory>

#include "common/qt_wait.h"
#include "common/test_env.h"
#include "platform/qt/dutch_ui.h"

namespace {

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

QString ButtonText(QMessageBox& box, QMessageBox::StandardButton which) {
    return Plain(box.button(which)->text());
}

QStringList MenuTexts(QLineEdit& edit) {
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << Plain(action->text()).section(QLatin1Char('\t'), 0, 0);
    return texts;
}

}  // namespace

TEST(DutchUserInterface, StandardDialogsButtonsAndMenusSpeakDutch) {
    {
        // As Qt comes: English.
        QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
        ASSERT_EQ(ButtonText(box, QMessageBox::Yes), "Yes");
    }
    quorl::platform::UseDutchUserInterface();
    quorl::platform::UseDutchUserInterface();  // a second call changes nothing

    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    EXPECT_EQ(ButtonText(box, QMessageBox::Yes), "Ja");
    EXPECT_EQ(ButtonText(box, QMessageBox::No), "Nee");
    EXPECT_EQ(ButtonText(box, QMessageBox::Ok), "OK");
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Cancel)->text()), "Annuleren");

    QLineEdit edit("tekst");
    const QStringList menu = MenuTexts(edit);
    EXPECT_TRUE(menu.contains("Ongedaan maken")) << menu.join(", ").toStdString();
    EXPECT_TRUE(menu.contains("Plakken")) << menu.join(", ").toStdString();
    EXPECT_FALSE(menu.contains("Paste")) << menu.join(", ").toStdString();

    // Qt's own file dialog, as the desktops without a dialog service of their own show it.
    QFileDialog files(nullptr, "Bestand selecteren");
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    const auto look = files.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(Plain(look->text()), "Zoeken in:");
    const auto accept = files.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(Plain(accept->button(QDialogButtonBox::Cancel)->text()), "Annuleren");
    EXPECT_EQ(Plain(accept->button(QDialogButtonBox::Save)->text()), "Opslaan");

    EXPECT_EQ(QLocale().language(), QLocale::Dutch);
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), "1.234,5");
}

// The columns of Qt's file dialog show the Dutch headers, sizes and dates whole.
TEST(DutchUserInterface, TheFileDialogsColumnsAreNotCut) {
    quorl::platform::UseDutchUserInterface();
    const QString folder = QString::fromStdString(quorl::test::MakeTempFolder("docs"));
    QFile file(folder + "/Jaarverslag 2023 met een lange naam.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(119000, 'x'));
    file.close();

    QFileDialog dialog(nullptr, "Bestand selecteren", folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(quorl::test::WaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }));
    QApplication::processEvents();
    QHeaderView* header = view->header();
    // A cell's text is elided when it is wider than the column less the item view's text margins.
    const QFontMetrics metrics(view->font());
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int column = 1; column < header->count(); ++column) {
        const QString text = view->model()->index(0, column, view->rootIndex()).data().toString();
        SCOPED_TRACE(text.toStdString());
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + margins);
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));  // the header's text
    }
    // The name keeps the room that is left, and all of it lies inside the view.
    EXPECT_GE(header->sectionSize(0), 150);
    EXPECT_LE(header->length(), view->viewport()->width());
}

// What Qt's Dutch catalogue lacks and the environment's locale would give: a folder's type, a file's
// size and its date are Dutch in the file dialogs, whatever LANG says (the test runs under C).
TEST(DutchUserInterface, TheFileDialogsTypesSizesAndDatesAreDutch) {
    quorl::platform::UseDutchUserInterface();
    const QString folder = QString::fromStdString(quorl::test::MakeTempFolder("types"));
    ASSERT_TRUE(QDir(folder).mkdir("Foto's"));
    QFile file(folder + "/verslag.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'x'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2023, 12, 5), QTime(14, 30)), QFileDevice::FileModificationTime));
    file.close();
    const QByteArray langBefore = qgetenv("LANG");

    QFileDialog dialog(nullptr, "Bestand selecteren", folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    auto cell = [&](const QString& name, int column) {
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            if (index.data().toString() == name)
                return model->index(row, column, view->rootIndex()).data().toString();
        }
        return QString();
    };
    ASSERT_TRUE(quorl::test::WaitFor(
        [&] { return !cell("verslag.txt", 3).isEmpty() && !cell("Foto's", 2).isEmpty(); }));
    EXPECT_EQ(cell("Foto's", 2), "Map");
    EXPECT_EQ(cell("verslag.txt", 1), "1,5 kB");
    EXPECT_EQ(cell("verslag.txt", 3), "5 dec. 2023 14:30");
    EXPECT_EQ(qgetenv("LANG"), langBefore);
}
