// quorl-test: labels=ui main=qt
// The settings dialog as a whole: its sections stacked and opened one at a time, its measures and
// width, the boxes below the sections, the lock, and RunSettingsDialog. Each section's own behaviour,
// on a bare panel and inside the dialog, is tested in test_settings_*.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>

#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "data/qz_tranco.h"
#include "platform/paths.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/frm_settings.h"
#include "shell/frm_settings_access.h"
#include "shell/qz_settingssections.h"
#include "shell/qz_lockcycle.h"
#include "shell/qz_lockcycle_access.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_menuconfig.h"
#include "shell/qz_jobs.h"
#include "shell/qz_contextmenu.h"
#include "shell/qz_setup.h"
#include "shell/settings_fixture.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

namespace fs = std::filesystem;
using test::Opens;
using test::SmallVault;
using test::TMessage;
using TKind = TSettingsForm::TMessageKind;

// The whole dialog with its seven sections.
class SettingsFormTest : public test::TSettingsDialogFixture {};

// ---- Sections and layout ---------------------------------------------------------------------------

TEST_F(SettingsFormTest, OpensWithAllSectionsClosedAndTheFileLocations) {
    // The two flags are the starting states of the startup and context menu boxes: true and false
    // here come back as ticked and clear in the checks below.
    auto form = MakeForm(true, false);
    EXPECT_EQ(form->windowTitle(), "Instellingen");
    EXPECT_EQ(form->width(), 500);
    EXPECT_EQ(A::ActiveSection(*form), -1);
    // This order gives the section numbers used throughout these tests: 2 is the passphrase, 3 the
    // vault move, 4 the database move and 6 "Bescherming". Reordering the sections means changing
    // those numbers too.
    const char* titles[] = {
        "Bladwijzers importeren", "Wachtwoorden importeren", "PassPhrase wijzigen", "Vault verplaatsen",
        "Database verplaatsen",   "Bestandslocaties",        "Bescherming"};
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        EXPECT_EQ(C(*form).FSectionHeaders.at(i)->text().toStdString(), std::string("▶ ") + titles[i]);
        EXPECT_FALSE(C(*form).FSectionPanels.at(i)->isVisible());
    }
    EXPECT_TRUE(C(*form).FChkStartup->isChecked());
    EXPECT_FALSE(C(*form).FChkContextMenu->isChecked());
    EXPECT_EQ(C(*form).FChkStartup->text(), "Quorl gelijk opstarten bij het starten van Linux");
    EXPECT_EQ(C(*form).FChkContextMenu->text(), "Quorl aan contextmenu van bestandsbeheer toevoegen");
    EXPECT_EQ(Locations(*form).FEdtExePath->text().toStdString(), platform::ProgramFile());
    EXPECT_EQ(Locations(*form).FEdtDBPath->text().toStdString(), folder + "/quorl.db");
    EXPECT_EQ(Locations(*form).FEdtIniPath->text().toStdString(), SettingsFilePath());
    EXPECT_EQ(VaultMove(*form).FEdtCurrent->text().toStdString(), vaultPath);
    EXPECT_TRUE(C(*form).FBtnClose->isDefault());
    // Centred in the work area.
    EXPECT_EQ(form->x(), (1280 - form->width()) / 2);
    // The default work area starts at 0, 0, so nothing is added for its origin. At a width of 500
    // the dialog stands at x = (1280 - 500) / 2 = 390.
    EXPECT_EQ(form->y(), (800 - form->height()) / 2);
}

TEST_F(SettingsFormTest, AtMostOneSectionIsOpen) {
    auto form = MakeForm();
    // Taken before the first click, so that the last check can tell whether closing gives back
    // exactly the height that opening added.
    const int closedHeight = form->height();
    ClickHeader(*form, 2);
    EXPECT_EQ(A::ActiveSection(*form), 2);
    EXPECT_EQ(C(*form).FSectionHeaders.at(2)->text(), "▼ PassPhrase wijzigen");
    EXPECT_TRUE(C(*form).FSectionPanels.at(2)->isVisible());
    EXPECT_GT(form->height(), closedHeight);
    ClickHeader(*form, 4);  // opening another closes the first
    EXPECT_EQ(A::ActiveSection(*form), 4);
    EXPECT_FALSE(C(*form).FSectionPanels.at(2)->isVisible());
    EXPECT_TRUE(C(*form).FSectionPanels.at(4)->isVisible());
    EXPECT_EQ(C(*form).FSectionHeaders.at(2)->text(), "▶ PassPhrase wijzigen");
    ClickHeader(*form, 4);  // clicking the open one closes it
    EXPECT_EQ(A::ActiveSection(*form), -1);
    EXPECT_FALSE(C(*form).FSectionPanels.at(4)->isVisible());
    EXPECT_EQ(form->height(), closedHeight);
}

TEST_F(SettingsFormTest, ATallSectionWidensTheDialogUpTo80PercentOfTheWorkArea) {
    workArea = QRect(100, 50, 1000, 400);  // 80 percent: 800 wide, 320 high
    auto form = MakeForm();
    ASSERT_EQ(form->width(), 500);
    // The label is remembered so that it can be compared with the one found after the click.
    QLabel* clicked = C(*form).FSectionHeaders.at(6);
    QTest::mouseClick(clicked, Qt::LeftButton);  // rebuilds while its own header handles the click
    EXPECT_EQ(form->width(), 800);               // 500, 700, then capped at 800
    EXPECT_EQ(A::ActiveSection(*form), 6);
    EXPECT_TRUE(C(*form).FSectionPanels.at(6)->isVisible());
    // The addresses are compared and the old pointer is not followed, because the label it names
    // belongs to the controls that the rebuild replaced.
    EXPECT_NE(C(*form).FSectionHeaders.at(6), clicked);
    EXPECT_EQ(C(*form).FSectionHeaders.at(6)->text(), "▼ Bescherming");
    // The work area begins at x = 100, so the centred position must include that offset: 100 +
    // (1000 - 800) / 2 = 200. A work area at the origin would not show whether it is counted.
    EXPECT_EQ(form->x(), 100 + (1000 - 800) / 2);
    // Objects released with deleteLater normally wait until control is back in the event loop.
    // Sending those events here destroys them now, so the steps below run without the replaced
    // widgets.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The rebuilt dialog works: closing the section keeps the width.
    ClickHeader(*form, 6);
    EXPECT_EQ(A::ActiveSection(*form), -1);
    // Widening goes one way: the section that needed the room is closed again, yet the dialog does
    // not shrink back to 500.
    EXPECT_EQ(form->width(), 800);
}

TEST_F(SettingsFormTest, ARebuildRestoresTheStartingStatesButKeepsTheRecordedResults) {
    // The low work area is what forces the rebuild. Section 6 does not fit in 80 percent of 400,
    // which is 320, so the dialog is built again at a larger width when that section opens.
    workArea = QRect(0, 0, 1000, 400);
    auto form = MakeForm(false, false);
    chosenFiles = {"/home/u/export.html"};
    HTMLImport(*form).FBtnImport->click();
    // The box started clear, so this is a real change and reaches the results record. Both have to
    // fall back to false after the rebuild.
    C(*form).FChkStartup->setChecked(true);
    EXPECT_TRUE(form->Results().StartupChecked);
    ClickHeader(*form, 6);  // rebuild
    EXPECT_FALSE(C(*form).FChkStartup->isChecked());
    EXPECT_FALSE(form->Results().StartupChecked);  // the record follows the box
    // The import choice has no check box whose state it mirrors. Losing it in a rebuild would mean
    // that a file the user picked is never imported.
    EXPECT_TRUE(form->Results().BookmarksImported);
    EXPECT_EQ(form->Results().HTMLPath, "/home/u/export.html");
}

TEST_F(SettingsFormTest, SectionsStackTheirControlsWithTheDialogsMeasures) {
    auto form = MakeForm();
    // Control heights derive from the font's pixel size: an edit is f + 10 high and a button f +
    // 16. With f = 12 that gives 22 and 28.
    const int f = QFontInfo(form->font()).pixelSize();
    // The content has a margin of 24 on both sides, so at a width of 500 it is 500 - 48 = 452
    // wide.
    const int cw = form->width() - 48;
    // Passphrase: caption, 4, edit, 8, caption, ..., last edit, 12, the two buttons side by side.
    const auto pass = Passphrase(*form);
    // Section 2 is closed at this point. Its controls already have their geometry, which is
    // relative to the panel and not to the dialog.
    const QRect oldEdit = pass.FEdtOldPass->geometry(), newEdit = pass.FEdtNewPass->geometry();
    const QRect confirm = pass.FEdtConfirmPass->geometry();
    const QRect change = pass.FBtnPassChange->geometry(), apply = pass.FBtnPassApply->geometry();
    // Captions take the height of a text line from the font metrics, which is not the same measure
    // as the pixel size f used for edits and buttons.
    const int labelHeight = QFontMetrics(form->font()).height();
    EXPECT_EQ(oldEdit, QRect(24, 4 + labelHeight + 4, cw, f + 10));
    // QRect::bottom() and right() name the last pixel inside the rectangle, so + 1 gives the first
    // one after it. An edit at top 10 with height 20 has bottom 29, and a caption 8 pixels below
    // it starts at 29 + 1 + 8 = 38.
    EXPECT_EQ(newEdit.top(), oldEdit.bottom() + 1 + 8 + labelHeight + 4);
    EXPECT_EQ(change.top(), confirm.bottom() + 1 + 12);
    EXPECT_EQ(change.height(), f + 16);
    EXPECT_EQ(change.width(), QFontMetrics(form->font()).horizontalAdvance("Wijzigen") + 32);
    EXPECT_EQ(apply.top(), change.top());
    EXPECT_EQ(apply.left(), change.right() + 1 + 12);
    EXPECT_EQ(C(*form).FSectionPanels.at(2)->height(), change.bottom() + 1 + 8);
    // Moving: "Bladeren..." 8 pixels right of the new-location edit, on its line.
    const auto move = VaultMove(*form);
    const QRect moveEdit = move.FEdtNew->geometry(), browse = move.FBtnBrowse->geometry();
    // The 40 taken off besides the caption's width is the 32 that a button adds to its caption, as
    // checked for "Wijzigen" above, plus the gap of 8 between edit and button.
    EXPECT_EQ(moveEdit.width(), cw - QFontMetrics(form->font()).horizontalAdvance("Bladeren...") - 40);
    EXPECT_EQ(browse.left(), moveEdit.right() + 1 + 8);
    EXPECT_EQ(browse.top(), moveEdit.top());
    EXPECT_EQ(move.FBtnMove->y(), moveEdit.bottom() + 1 + 12);
    // Below the sections: the three boxes 4 apart, "Sluiten" 12 below and 24 from the right edge.
    EXPECT_EQ(C(*form).FChkStartup->y(), C(*form).FChkVisited->geometry().bottom() + 1 + 4);
    EXPECT_EQ(C(*form).FChkContextMenu->y(), C(*form).FChkStartup->geometry().bottom() + 1 + 4);
    EXPECT_EQ(C(*form).FBtnClose->y(), C(*form).FChkContextMenu->geometry().bottom() + 1 + 12);
    EXPECT_EQ(C(*form).FBtnClose->geometry().right() + 1, form->width() - 24);
    // The dialog's height follows from its content: it ends 16 pixels below "Sluiten". The large
    // font test relies on the same sum after closing its section.
    EXPECT_EQ(form->height(), C(*form).FBtnClose->geometry().bottom() + 1 + 16);
}

// The text lines a check box shows: bands of rows with dark pixels right of its indicator.
int DrawnTextLines(QCheckBox& box) {
    // The box is rendered and its pixels are read, so this counts the text as painted and would
    // notice a line that the layout planned but the box cut off.
    const QImage image = box.grab().toImage();
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        // The scan starts at 22 to leave out the indicator and stops at the first dark pixel of
        // the row. A gray value below 110 counts as dark, which presumes dark text on a light
        // background.
        for (int x = 22; x < image.width() && !dark; ++x) dark = qGray(image.pixel(x, y)) < 110;
        // A line is counted where a dark band begins. Rows that read light, dark, dark, light,
        // dark give 2. The gap under the dot of an i does not split a line as long as a taller
        // letter in it fills those rows.
        if (dark && !inLine) ++lines;
        inLine = dark;
    }
    // Text that runs to the bottom row is included, because a band is counted at its start and
    // needs no light row after it.
    return lines;
}

TEST_F(SettingsFormTest, CheckBoxCaptionsWrapInsteadOfBeingCut) {
    // The start menu's font can be made large; the dialog follows it.
    for (int size : {9, 16}) {
        SCOPED_TRACE(size);
        // The third argument sets the font size. It is passed when the dialog is made, so both
        // sizes get a layout of their own.
        auto form = MakeForm(false, false, size);
        for (QCheckBox* box : {C(*form).FChkVisited, C(*form).FChkStartup, C(*form).FChkContextMenu}) {
            SCOPED_TRACE(box->text().toStdString());
            const QFontMetrics fm(box->font());
            // The indicator takes part of the box, so the caption has to wrap within a width 20
            // pixels smaller than the box.
            const int room = box->width() - 20;
            // A rectangle 100000 high leaves the width as the only limit, so the result is the
            // full height that the wrapped caption needs.
            const int needed =
                fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, box->text()).height();
            // Half a line is added to round to the nearest whole number of lines, since the
            // measured height need not be an exact multiple of the spacing. With a spacing of 20
            // and a height of 38, (38 + 10) / 20 gives 2, where 38 / 20 would give 1.
            const int lines = (needed + fm.lineSpacing() / 2) / fm.lineSpacing();
            EXPECT_GE(box->height(), needed);
            EXPECT_EQ(DrawnTextLines(*box), lines);
            EXPECT_LE(box->geometry().right(), form->width() - 24);
            if (size == 16) {
                // This keeps the test meaningful: if the captions still fitted on one line at the
                // large size, the wrapping would not have been tried at all.
                EXPECT_GE(lines, 2);
            }
        }
    }
}

// ---- The visited-sites option, the dialog as shown ---------------------------------------------------

TEST_F(SettingsFormTest, ClearingVisitedSitesForgetsThemForGood) {
    services.Tranco->SetVisitedEnabled(true);
    services.Tranco->SaveVisitedEnabled();
    services.Tranco->AddVisitedDomain("visited.example");
    // The rows are counted in the database itself, so an option that merely emptied a list in
    // memory would not pass.
    auto countVisited = [this] {
        auto q = services.Database->NewQuery();
        q->SetSQL("SELECT COUNT(*) AS n FROM visited_domains");
        q->Open();
        return q->FieldAsInteger("n");
    };
    // Without a row to begin with, the count of 0 after clearing would prove nothing.
    ASSERT_EQ(countVisited(), 1);
    auto form = MakeForm();
    ASSERT_TRUE(C(*form).FChkVisited->isChecked());
    // click() toggles the box and runs its handlers before it returns, so the setting, the stored
    // value and the table can be checked right away.
    C(*form).FChkVisited->click();
    EXPECT_FALSE(services.Tranco->VisitedEnabled());
    EXPECT_EQ(services.Database->GetMeta("visited_sites_enabled", ""), "0");
    EXPECT_EQ(countVisited(), 0);
    C(*form).FChkVisited->click();
    EXPECT_TRUE(services.Tranco->VisitedEnabled());
    EXPECT_EQ(services.Database->GetMeta("visited_sites_enabled", ""), "1");
    EXPECT_EQ(countVisited(), 0);  // ticking again brings nothing back
}

// WCAG 2 relative luminance and contrast ratio.
double Luminance(const QColor& c) {
    // Undoes the sRGB curve for one channel from 0 to 1, with a straight piece near black. Half
    // intensity, 0.5, becomes about 0.214.
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The order of the two colours does not matter, since the lighter one goes on top. Equal colours
// give 1, and black with white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every enabled text of the dialog, the status lines under the block lists included, reads at a
// contrast of at least 4.5:1 against what lies behind it, in a light and in a dark palette.
TEST_F(SettingsFormTest, EveryEnabledTextMeetsTheContrastMinimum) {
    // The application palette is shared by the whole test process, so the original is kept and put
    // back at the end.
    const QPalette before = QApplication::palette();
    // The colours set here clear the minimum by themselves: text on the window comes to about
    // 11.4:1 and text on a button to about 8.9:1. A failure in the dark round therefore points to
    // a colour that a widget got in some other way.
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    for (const QPalette& palette : {before, dark}) {
        // Set before the dialog is made, so that colours the dialog works out while it is built
        // are based on this palette.
        QApplication::setPalette(palette);
        auto form = MakeForm();
        // Closed panels are hidden and would be skipped below, so these sections are opened in
        // turn to bring their texts into the check.
        for (int section : {2, 3, 6}) {
            SCOPED_TRACE(section);
            ClickHeader(*form, section);
            const QColor window = form->palette().color(QPalette::Window);
            int texts = 0;
            for (QWidget* w : form->findChildren<QWidget*>()) {
                // The contrast minimum is asked of enabled text, so greyed controls are left out,
                // as are those in closed sections.
                if (!w->isVisible() || !w->isEnabled()) continue;
                // Labels and check boxes are judged against the window colour, while edits, lists
                // and buttons bring a background of their own and override bg.
                QColor fg, bg = window;
                if (qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::WindowText);
                } else if (qobject_cast<QLineEdit*>(w) != nullptr ||
                           qobject_cast<QListWidget*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::Text);
                    bg = w->palette().color(QPalette::Base);
                } else if (qobject_cast<QPushButton*>(w) != nullptr) {
                    fg = w->palette().color(QPalette::ButtonText);
                    bg = w->palette().color(QPalette::Button);
                } else {
                    // Panels, scroll areas and other containers carry no text of their own and
                    // must not count towards the total.
                    continue;
                }
                ++texts;
                EXPECT_GE(Contrast(fg, bg), 4.5)
                    << w->metaObject()->className() << " " << fg.name().toStdString() << " on "
                    << bg.name().toStdString();
            }
            // Guards against an empty pass: if no widgets matched the casts, the contrast checks
            // would not run and the test would still succeed.
            EXPECT_GT(texts, 10);
        }
        const QLabel* status = Protection(*form).FLblBlocklistStatus[0];
        // Together with the contrast loop this holds the status colour between two bounds:
        // different from normal text, yet still at least 4.5:1.
        EXPECT_NE(status->palette().color(QPalette::WindowText), form->palette().color(QPalette::WindowText))
            << "the status lines stay muted";
    }
    // EXPECT lets the test carry on after a failure, so this line is reached. An ASSERT in the
    // loops above would return early and leave the changed palette to later tests.
    QApplication::setPalette(before);
}

// With the start menu's largest font, "Bescherming" open on a 1280x800 screen: the dialog widens to
// 80 percent of the width, and as it is still too tall, the open section scrolls inside it while the
// boxes and "Sluiten" stay on the screen.
TEST_F(SettingsFormTest, ALargeFontOnASmallScreenScrollsTheOpenSection) {
    auto form = MakeForm(false, false, 24);
    ClickHeader(*form, 6);
    // 80 percent of 1280 is 1024, the widest the dialog may become on this screen.
    EXPECT_EQ(form->width(), 1024);
    EXPECT_EQ(A::ActiveSection(*form), 6);
    EXPECT_LE(form->height(), 800);
    EXPECT_GE(form->y(), 0);
    EXPECT_LE(form->geometry().bottom(), 799);
    // Fetched after the click, because widening rebuilds the controls and an earlier set would
    // point at replaced ones. The second click below closes the section without changing the
    // width, so the same set still serves there.
    const auto c = C(*form);
    for (QWidget* w :
         std::initializer_list<QWidget*>{c.FChkVisited, c.FChkStartup, c.FChkContextMenu, c.FBtnClose}) {
        // The controls' positions are translated to the dialog's coordinates before comparing,
        // whatever parents lie in between.
        const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(form->rect().contains(r)) << w->metaObject()->className();
    }
    // The section's last control is reached by scrolling.
    auto* view = qobject_cast<QScrollArea*>(c.FSectionPanels[6]->parentWidget()->parentWidget());
    // QScrollArea places its widget inside its viewport, so the area is two parents up from the
    // panel. If that nesting changes, the cast yields null and the test stops here.
    ASSERT_NE(view, nullptr);
    // A maximum above 0 means that the content is taller than the part shown. Otherwise the
    // scrolling below would have nothing to do.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    QCheckBox* lastControl = Protection(*form).FChkSponsored;
    view->ensureWidgetVisible(lastControl);
    // Measured against the viewport after scrolling, so the whole control must lie in the part
    // that can be seen, not just its top edge.
    const QRect sponsored(lastControl->mapTo(view->viewport(), QPoint(0, 0)), lastControl->size());
    EXPECT_TRUE(view->viewport()->rect().contains(sponsored));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);  // never sideways
    // Closing the section gives the dialog its whole height again, without scrolling.
    ClickHeader(*form, 6);
    EXPECT_EQ(form->height(), c.FBtnClose->geometry().bottom() + 1 + 16);
}

TEST_F(SettingsFormTest, TheRealBoxAndFileDialogBelongToTheDialog) {
    auto form = MakeForm();
    // The call that opens the box blocks in its own event loop. The check is therefore queued
    // first and runs inside that loop, where the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), form.get());
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->windowTitle(), "Fout");
        EXPECT_EQ(box->text(), "Selecteer eerst een nieuwe locatie.");
        // Ends the box's loop, without which the call below would not return.
        box->accept();
    });
    ShowSettingsMessage(form.get(), TKind::mkWarning, "Fout", "Selecteer eerst een nieuwe locatie.");

    const std::string target = folder + "/chosen.vault";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), form.get());
        EXPECT_EQ(dialog->windowTitle(), "Nieuwe locatie voor vault-bestand");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder);
        dialog->selectFile(QString::fromStdString(target));
        // QFileDialog::accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen =
        RunSettingsFileDialog(form.get(), {"Nieuwe locatie voor vault-bestand", "Alle bestanden (*)",
                                           QString::fromStdString(folder), "quorl.vault", true});
    EXPECT_EQ(chosen.toStdString(), target);

    // Closing the dialog without a choice counts as cancelling, which the caller sees as an empty
    // path.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_TRUE(RunSettingsFileDialog(form.get(), {"CSV wachtwoordbestand selecteren",
                                                   "CSV bestanden (*.csv)",
                                                   QString::fromStdString(folder),
                                                   {},
                                                   false})
                    .isEmpty());
}

// ---- Closing: imports, registrations, a lock ---------------------------------------------------------

class RunSettingsTest : public SettingsFormTest {
protected:
    void SetUp() override {
        SettingsFormTest::SetUp();
        calls.clear();
        // The three hooks write to one list, so tests can check the order between them as well as
        // the calls themselves.
        hooks.ImportBookmarks = [this](const std::string& p) { calls.push_back("bookmarks " + p); };
        hooks.ImportPasswords = [this](const std::string& p) { calls.push_back("passwords " + p); };
        hooks.UpdateListsNow = [this] { calls.push_back("update"); };
    }

    void TearDown() override {
        // RunModalDialog outlives a single test and one test below replaces it. Restoring it here
        // also covers a test that ended early.
        RunModalDialog = [](QDialog& d) { return d.exec(); };
        SettingsFormTest::TearDown();
    }

    // Runs the dialog modally; `drive` runs inside its loop with the open dialog.
    void Run(std::function<void(TSettingsForm&)> drive) {
        // Queued before the blocking call below. `drive` is captured by value, so the timer holds
        // its own copy.
        QTimer::singleShot(0, [this, drive] {
            // RunSettingsDialog makes the dialog itself and hands out no pointer, so it is looked
            // up as the active modal widget.
            auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            // Has to come before `drive`, whose clicks count on file dialogs being answered from
            // chosenFiles and on messages being collected.
            Record(*form);
            drive(*form);
        });
        // Returns once the dialog has closed and its results have been dealt with, so checks
        // placed after Run see the outcome.
        RunSettingsDialog(nullptr, *vault, 9, services, hooks);
    }

    std::vector<std::string> calls;
    TSettingsHooks hooks;
};

TEST_F(RunSettingsTest, ChosenFilesAreImportedAfterAnyClose) {
    // The files are handed out in this order, one for every file dialog that opens.
    chosenFiles = {"/home/u/first.html", "/home/u/second.html", "/home/u/pw.csv"};
    Run([](TSettingsForm& form) {
        HTMLImport(form).FBtnImport->click();
        HTMLImport(form).FBtnImport->click();  // a later choice replaces the earlier one
        CSVImport(form).FBtnImport->click();
        Protection(form).FBtnUpdateLists->click();
        form.reject();  // the title bar's close button
    });
    ASSERT_EQ(fileDialogs.size(), 3u);
    EXPECT_EQ(fileDialogs[0].Title, "HTML bladwijzerbestand selecteren");
    EXPECT_FALSE(fileDialogs[0].Save);
    EXPECT_EQ(fileDialogs[2].Title, "CSV wachtwoordbestand selecteren");
    EXPECT_EQ(fileDialogs[2].Folder.toStdString(), std::getenv("HOME"));
    // The list update runs at the click, while the dialog is still open, and so comes first. The
    // imports wait until it has closed, bookmarks before passwords, and the replaced first.html
    // does not appear.
    EXPECT_EQ(calls, (std::vector<std::string>{"update", "bookmarks /home/u/second.html",
                                               "passwords /home/u/pw.csv"}));
}

TEST_F(RunSettingsTest, RegistrationsFollowTheBoxesWhenTheyChanged) {
    Run([](TSettingsForm& form) {
        C(form).FChkStartup->click();
        C(form).FChkStartup->click();  // ticked and cleared: unchanged
        C(form).FChkContextMenu->click();
        C(form).FBtnClose->click();
    });
    EXPECT_FALSE(IsStartupEnabled());
    EXPECT_TRUE(IsContextMenuRegistered());
    Run([](TSettingsForm& form) {
        // The second dialog starts from what the first one registered, so this box now opens
        // ticked and the click below clears it.
        EXPECT_TRUE(C(form).FChkContextMenu->isChecked());
        C(form).FChkStartup->click();
        C(form).FChkContextMenu->click();
        C(form).FBtnClose->click();
    });
    EXPECT_TRUE(IsStartupEnabled());
    EXPECT_FALSE(IsContextMenuRegistered());
    EXPECT_TRUE(calls.empty());
}

TEST_F(RunSettingsTest, ALockDuringAFileDialogClosesTheDialog) {
    chosenFiles = {"/home/u/b.html", "/home/u/pw.csv", folder + "/elsewhere.vault"};
    Run([this](TSettingsForm& form) {
        HTMLImport(form).FBtnImport->click();
        CSVImport(form).FBtnImport->click();
        C(form).FChkStartup->click();
        ClickHeader(form, 3);
        // Runs while the file dialog is up, so the lock arrives in the middle of the click on
        // "Bladeren..." and before a path comes back.
        onFileDialog = [this] {
            vault->Lock();
            CloseSettingsForLock();
        };
        VaultMove(form).FBtnBrowse->click();
        // The form can still be read after the lock closed it, because this code runs inside its
        // event loop and RunSettingsDialog has not returned yet.
        EXPECT_TRUE(form.Results().ClosedByLock);
        EXPECT_TRUE(VaultMove(form).FEdtNew->text().isEmpty());  // the choice made during the lock is dropped
        VaultMove(form).FBtnMove->click();                       // and nothing touches the locked vault
    });
    // The move button was clicked with an empty new location, and even that brought no message
    // once the dialog was closed by the lock.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadVaultPath(), vaultPath);
    EXPECT_TRUE(fs::exists(vaultPath));
    // The startup choice is not tied to the vault, so it is still carried out after a lock, while
    // the two chosen imports are dropped.
    EXPECT_TRUE(IsStartupEnabled());
    EXPECT_TRUE(calls.empty());  // a locked program takes no imports
}

TEST_F(RunSettingsTest, ALockClosesAnOpenMessageBoxAndTheDialog) {
    // The real box with its own loop, so the lock must end that loop first.
    const auto realBox = [this](QWidget* parent, TKind, const QString& title, const QString& text) {
        messages.push_back({TKind::mkWarning, title.toStdString(), text.toStdString()});
        // The delay lets the box open first. The timer then fires inside the loop of box.exec(),
        // the innermost one at that moment.
        QTimer::singleShot(50, [this] {
            ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
            vault->Lock();
            CloseSettingsForLock();
        });
        // The box is a local variable with the dialog as its parent. It has to be gone before the
        // dialog is destroyed, or the parent would try to delete an object on the stack.
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    bool returned = false;
    Run([&](TSettingsForm& form) {
        TSettingsFormTestAccess::ShowMessage(form) = realBox;
        ClickHeader(form, 2);
        test::StartPassChange(Passphrase(form), "", "", "");  // a warning box opens
        // Reached only if the box's loop really ended and control came back through the passphrase
        // code to this point.
        returned = true;
        EXPECT_TRUE(form.Results().ClosedByLock);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    CloseSettingsForLock();  // no dialog open: nothing happens
}

TEST_F(RunSettingsTest, ALockWhileNothingElseIsOpen) {
    // Run is not used here: there are no clicks to record, and the lock arrives in the dialog's
    // own loop with no other loop on top of it.
    QTimer::singleShot(0, [this] {
        vault->Lock();
        CloseSettingsForLock();
    });
    RunSettingsDialog(nullptr, *vault, 9, services, hooks);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RunSettingsTest, TheStartMenuHidesAndOpensTheDialogWithItsVaultAndHooks) {
    TMainForm menu(services);
    // The menu takes over the vault on the next line and `vault` is empty from then on. This
    // pointer does not own it and serves to compare paths while the menu holds it.
    TVault* held = vault.get();
    menu.InitVault(std::move(vault));
    ASSERT_TRUE(menu.SettingsHooks.UpdateListsNow);  // the start menu's own list refresh
    // The two import hooks are replaced and the update hook stays the menu's own. That is why the
    // update does not show up in `calls` at the end.
    menu.SettingsHooks.ImportBookmarks = hooks.ImportBookmarks;
    menu.SettingsHooks.ImportPasswords = hooks.ImportPasswords;
    menu.ShowMenuAt(10, 10);
    ASSERT_TRUE(menu.IsMenuVisible());
    chosenFiles = {"/home/u/pw.csv"};
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Record(*form);
        EXPECT_FALSE(menu.IsMenuVisible());
        EXPECT_EQ(form->parentWidget(), &menu);
        EXPECT_EQ(form->font().pointSize(), TMainFormTestAccess::FontSize(menu));
        EXPECT_EQ(VaultMove(*form).FEdtCurrent->text().toStdString(), held->FilePath());
        CSVImport(*form).FBtnImport->click();
        Protection(*form).FBtnUpdateLists->click();
        form->accept();
    });
    menu.ShowSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"passwords /home/u/pw.csv"}));
    // The refresh it started ends by itself (nothing beyond this machine answers in tests).
    for (int i = 0; i < 300 && AppJobs().RunningCount() > 0; ++i) QTest::qWait(50);
    // The wait above is limited to 300 rounds of 50 ms, 15 seconds in all, and keeps handling
    // events meanwhile. A job still running after that fails here instead of hanging the test.
    EXPECT_EQ(AppJobs().RunningCount(), 0);
}

// The start menu's own import routines run after the dialog, with their "Import" boxes.
TEST_F(RunSettingsTest, TheStartMenuImportsTheChosenFilesIntoTheVaultAndTheBookmarkTree) {
    TMainForm menu(services);
    menu.InitVault(std::move(vault));
    const std::string fixtures = QUORL_FIXTURES;
    chosenFiles = {fixtures + "/import/firefox.html", fixtures + "/import/firefox.csv"};
    std::vector<std::string> boxes;
    // No event loop runs in this test. The settings dialog and the boxes after it all arrive here
    // and are answered directly with a return code.
    RunModalDialog = [&](QDialog& dialog) {
        if (auto* form = qobject_cast<TSettingsForm*>(&dialog)) {
            Record(*form);
            HTMLImport(*form).FBtnImport->click();
            CSVImport(*form).FBtnImport->click();
            // The casts make all returns plain int, which a lambda without a declared return type
            // needs.
            return static_cast<int>(QDialog::Rejected);  // closed with the title bar's button
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box == nullptr) {
            // An unforeseen dialog is reported and dismissed, so the test fails with its title and
            // does not wait for input.
            ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
            return 0;
        }
        // Just the first line of the text is kept, so the details below it can change without
        // breaking this test.
        boxes.push_back(box->windowTitle().toStdString() + ": " +
                        box->text().section('\n', 0, 0).toStdString());
        return static_cast<int>(QMessageBox::Ok);
    };
    menu.ShowSettings();
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Import: Firefox import voltooid:", "Import: Import voltooid:"}));

    // Both landed where they belong and are stored.
    auto stored = SmallVault();
    // A second vault object reads the file again, so the entries must have been saved and not
    // merely added to the menu's copy in memory.
    stored->Open("old pass", vaultPath);
    EXPECT_EQ(stored->EntryCount(), 4);
    TMenuConfig config(services.Database.get());
    config.LoadFromDB();
    // The lambda calls itself, which needs a named std::function type. It counts bookmarks at any
    // depth: a folder with two bookmarks and a subfolder with one gives 3.
    std::function<int(const TMenuNode&)> bookmarks = [&](const TMenuNode& node) {
        int n = node.ItemType() == mitBookmark ? 1 : 0;
        for (const auto& child : node.Children()) n += bookmarks(*child);
        return n;
    };
    EXPECT_GT(bookmarks(*config.BookmarkRoot()), 0);
}

// The lock cycle's lock closes an open settings dialog before the vault goes; the re-unlock replaces the
// vault the dialog borrowed, and nothing the dialog recorded touches the new one.
TEST_F(RunSettingsTest, TheLockCycleClosesTheDialogAndTheReUnlockGoesOn) {
    TMainForm menu(services);
    menu.InitVault(std::move(vault));
    menu.SettingsHooks = hooks;
    int asked = 0;
    // Takes the place of the passphrase prompt and returns a newly opened vault, as a correct
    // entry would. The check inside it shows that the settings dialog is no longer the active one
    // when the prompt comes.
    TLockCycleTestAccess::AskPassphrase(menu.LockCycle()) = [&]() -> std::unique_ptr<TVault> {
        ++asked;
        EXPECT_EQ(qobject_cast<TSettingsForm*>(QApplication::activeModalWidget()), nullptr);
        auto again = SmallVault();
        again->Open("old pass", vaultPath);
        return again;
    };
    // Replaced by a step that does nothing, so a request to quit cannot end the test program.
    TLockCycleTestAccess::RequestQuit(menu.LockCycle()) = [] {};
    chosenFiles = {"/home/u/pw.csv"};
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Record(*form);
        CSVImport(*form).FBtnImport->click();
        C(*form).FChkContextMenu->click();
        menu.LockVault();  // as the 24-hour timer or a session lock does
        EXPECT_TRUE(form->Results().ClosedByLock);
    });
    menu.ShowSettings();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(menu.IsUnlocked());
    EXPECT_EQ(menu.Vault()->FilePath(), vaultPath);
    EXPECT_TRUE(calls.empty());  // no import into the program while it was locked
    // As with the startup box in the earlier lock test, the context menu choice is carried out
    // although the lock closed the dialog. The password import chosen beside it is not.
    EXPECT_TRUE(IsContextMenuRegistered());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace quorl
