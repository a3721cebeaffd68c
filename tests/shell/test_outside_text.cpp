// quorl-test: labels=ui main=qt
// Text from outside (bookmark, menu and entry names, user names, page titles, addresses, file names)
// in every widget that shows it, offscreen: never read as markup or as a mnemonic, shown whole, or cut
// where the bookmark bar truncates or the width is capped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <functional>

#include "browser/bookmark_fixture.h"
#include "browser/frm_bookmarkbar.h"
#include "browser/frm_bookmarkdropdown.h"
#include "browser/frm_credpicker.h"
#include "browser/qz_browsercaption.h"
#include "browser/frm_linkbadge.h"
#include "browser/frm_bookmarkbar_access.h"
#include "platform/qt/input_dialogs.h"
#include "platform/qt/application.h"
#include "shell/frm_entry.h"
#include "shell/frm_main.h"
#include "shell/frm_main_access.h"
#include "shell/frm_password.h"
#include "shell/frm_settings.h"
#include "shell/menu_fixture.h"
#include "shell/qz_importdialogs.h"
#include "shell/qz_menupaint.h"
#include "common/borrowed_services.h"

namespace quorl {
namespace {

// Markup is read when a text is rich text, or is in auto format and looks like markup.
QString AsShown(const QString& AText, Qt::TextFormat AFormat) {
    // Qt::mightBeRichText is Qt's own guess for auto format, so the test reads a text the way Qt
    // would. Plain format skips the conversion and gives the text back untouched.
    const bool rich = AFormat == Qt::RichText || (AFormat == Qt::AutoText && Qt::mightBeRichText(AText));
    if (!rich) return AText;
    // Going through a document drops the tags. A widget that took "<b>x</b>" as markup yields "x"
    // here, which no longer equals the name, and the case fails.
    QTextDocument doc;
    doc.setHtml(AText);
    return doc.toPlainText();
}

// The answers in parentheses stand for a failure. They equal none of the tested names, so a
// missing label or a mnemonic fails the comparison instead of crashing the test.
QString Shown(const QLabel* ALabel) {
    if (ALabel == nullptr) return QStringLiteral("(no label)");
    // With a buddy a label reads "&" as a mnemonic.
    if (ALabel->buddy() != nullptr) return QStringLiteral("(mnemonic)");
    return AsShown(ALabel->text(), ALabel->textFormat());
}

// A tooltip is rich text whenever it looks like markup.
QString ShownTip(const QString& ATip) {
    return AsShown(ATip, Qt::AutoText);
}

// Runs AOpen, which shows a modal window; AReads reads what it shows, then it is closed.
QString ShownModal(const std::function<void()>& AOpen, const std::function<QString(QWidget*)>& AReads) {
    // This value stays if AOpen returns without a modal dialog ever being seen, and the caller's
    // comparison then fails.
    QString shown = QStringLiteral("(nothing shown)");
    QTimer poll;
    poll.setInterval(5);
    // AOpen blocks in the dialog's own event loop, and the timer fires inside that loop. It
    // repeats, so a tick that comes before the dialog is up does nothing and the next one tries
    // again. The captured locals outlive the timer's use, because poll is destroyed when this
    // function returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Read before closing: done() ends the dialog's loop and lets AOpen return, after which
        // the dialog may be gone. If AOpen opens several dialogs in a row, the text of the last
        // one is kept.
        shown = AReads(dialog);
        dialog->done(QDialog::Rejected);
    });
    // Must start before AOpen, which does not return until the dialog has been closed.
    poll.start();
    AOpen();
    return shown;
}

QString ShownInBox(const std::function<void()>& AOpen) {
    return ShownModal(AOpen, [](QWidget* AWindow) {
        // qt_msgbox_label is the object name that QMessageBox gives the label with its main text.
        // The title and the buttons are not looked at.
        return Shown(AWindow->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
    });
}

// The text itself, or its start with an ellipsis where the width is capped.
bool WholeOrElided(const QString& AShown, const QString& AText) {
    if (AShown == AText) return true;
    // chopped(1) takes off the ellipsis, and the rest must be how the text begins: "nnn…" passes
    // for the long name. The size check refuses a lone ellipsis, since the empty start it leaves
    // would match any text.
    return AShown.endsWith(QChar(0x2026)) && AShown.size() > 1 && AText.startsWith(AShown.chopped(1));
}

TEST(OutsideText, EveryWidgetShowsItAsPlainText) {
    // Each text goes wrong in its own way: tags, a tag that names a resource, an entity that
    // markup would turn into "&", a mnemonic, the "[*]" that Qt replaces in window titles, and a
    // length that no widget has room for.
    const std::vector<QString> names = {
        QStringLiteral("<b>x</b>"), QStringLiteral("<img src=http://evil.localhost/x.png>"),
        QStringLiteral("&amp;"),    QStringLiteral("a&b"),
        QStringLiteral("x[*]"),     QString(10000, QLatin1Char('n'))};
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();

    // One row of the table: shown builds the widget and reads its text back, ok compares that with
    // the name. Each row has its own ok because widgets add, cut or wrap the text differently.
    struct TWidgetCase {
        const char* what;
        std::function<QString(const QString&)> shown;
        std::function<bool(const QString& shown, const QString& name)> ok;
    };
    // Each window over one bookmark (and a folder holding it) named with the text.
    const auto withBar = [](const QString& AName,
                            const std::function<QString(TBookmarkBar&, TMenuConfig&)>& ARead) {
        // Folder d holds x, and y stands directly on the bar, so one fixture serves the label,
        // folder, tooltip and drop-down cases.
        test::TBookmarkFixture f("d[x] y");
        TMenuConfig& config = *f.config;
        config.FindNodeByID("x")->SetName(AName.toStdString());
        config.FindNodeByID("y")->SetName(AName.toStdString());
        // With name and path alike, the tooltip case can compare with one text whichever of the
        // two the tooltip takes.
        config.FindNodeByID("y")->SetPath(AName.toStdString());
        config.FindNodeByID("d")->SetName(AName.toStdString());
        QWidget window;
        window.resize(600, 40);
        // The window owns the bar. Both go before the fixture, which is declared first, so the
        // config the bar points to outlives it.
        auto* bar = new TBookmarkBar(&window);
        bar->resize(600, 28);
        bar->SetMenuConfig(&config);
        bar->Rebuild();
        window.show();
        // Read while the window, the bar and the config are still alive; only the string leaves
        // this function.
        return ARead(*bar, config);
    };

    const std::vector<TWidgetCase> cases = {
        {"bookmark bar label",
         [&](const QString& name) {
             return withBar(name, [](TBookmarkBar& bar, TMenuConfig&) {
                 return Shown(TBookmarkBarTestAccess::LabelOf(bar, "y"));
             });
         },
         [](const QString& shown, const QString& name) { return shown == TruncateCaption(name); }},
        {"bookmark bar folder label",
         [&](const QString& name) {
             return withBar(name, [](TBookmarkBar& bar, TMenuConfig&) {
                 return Shown(TBookmarkBarTestAccess::LabelOf(bar, "d"));
             });
         },
         [](const QString& shown, const QString& name) {
             return shown == FolderCaption(name.toStdString(), false);
         }},
        {"bookmark bar tooltip",
         [&](const QString& name) {
             return withBar(name, [](TBookmarkBar& bar, TMenuConfig&) {
                 // Unlike the label, the tooltip must hold the whole name, all 10000 letters of
                 // the long one.
                 return ShownTip(TBookmarkBarTestAccess::LabelOf(bar, "y")->toolTip());
             });
         },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"drop-down bookmark row",
         [&](const QString& name) {
             return withBar(name, [](TBookmarkBar& bar, TMenuConfig&) {
                 // x lies inside d, so its row can be read only once the folder has been toggled.
                 bar.ToggleFolder("d");
                 return TBookmarkBarTestAccess::Dropdown(bar)->ShownText("x");
             });
         },
         [](const QString& shown, const QString& name) {
             // Two cuts may follow each other here: the caption is truncated first, and the result
             // may then be elided to the width.
             return WholeOrElided(shown, TruncateCaption(name));
         }},
        {"drop-down folder row",
         [&](const QString& name) {
             return withBar(name, [](TBookmarkBar& bar, TMenuConfig& config) {
                 // The new folder takes the name of d, which withBar has already set to the tested
                 // text. The bar is rebuilt after the node is added and before the folder is
                 // toggled.
                 TMenuNode* inner = config.CreateNewNode(config.FindNodeByID("d"), mitFolder);
                 inner->SetName(config.FindNodeByID("d")->Name());
                 bar.Rebuild();
                 bar.ToggleFolder("d");
                 if (TBookmarkBarTestAccess::Dropdown(bar)->width() >
                     QGuiApplication::primaryScreen()->availableGeometry().width())
                     return QStringLiteral("(wider than the screen)");
                 return TBookmarkBarTestAccess::Dropdown(bar)->ShownText(inner->ID());
             });
         },
         WholeOrElided},
        {"start-menu row",
         [&](const QString& name) {
             // Declared before the form, so the database it lends is still there when the form is
             // destroyed.
             test::TMenuFixture f("a");
             TMainForm form(BorrowedServices(f.db.get()));
             TMenuNode* node = form.MenuConfig()->CreateNewNode(nullptr, mitFolder);
             node->SetName(name.toStdString());
             form.ShowMenuAt(10, 10);
             if (form.width() > screenWidth) return QStringLiteral("(wider than the screen)");
             const auto& row = TMainFormTestAccess::Rows(form).at(form.FindRowOfNode(node));
             QFont bold = form.TreeView()->MenuFont();
             bold.setBold(true);
             // The row's stored text is fitted here with a bold menu font and the viewport width
             // less 40 pixels. The case therefore checks the text and its cut, not painted pixels.
             return FitRowText(QFontMetrics(bold), row.Text, form.TreeView()->viewport()->width() - 40);
         },
         WholeOrElided},
        {"credential picker",
         [&](const QString& name) {
             int deleted = -1;
             return ShownModal([&] { PickCredential({name.toStdString()}, deleted); },
                               [](QWidget* w) {
                                   auto* list = w->findChild<QListWidget*>();
                                   // Without a list or an item the result is empty, which fails
                                   // because the expected text has at least the two isolate
                                   // characters.
                                   return list && list->count() ? list->item(0)->text() : QString();
                               });
         },
         // A run of its own (first strong isolate ... pop directional isolate).
         [](const QString& shown, const QString& name) {
             // Nothing may be cut here: the name of 10000 letters must come back as 10002
             // characters.
             return shown == QChar(0x2068) + name + QChar(0x2069);
         }},
        {"delete question",
         [&](const QString& name) {
             test::TBookmarkFixture f("x");
             f.config->FindNodeByID("x")->SetName(name.toStdString());
             return ShownInBox(
                 [&] { TBookmarkEditor(*f.config, DefaultBookmarkDialogs(nullptr)).Delete("x", true); });
         },
         [](const QString& shown, const QString& name) {
             return shown == QStringLiteral("Item \"") + name + QStringLiteral("\" verwijderen?");
         }},
        {"window caption",
         [&](const QString& name) {
             QWidget window;
             window.setWindowTitle(QString::fromStdString(BrowserCaption(name.toStdString(), 0, false)));
             window.show();
             // The native window's title is read because Qt has handled "[*]" by then, while
             // windowTitle() would return the string as it was set. The handle exists only once
             // the window has been shown.
             return window.windowHandle()->title();
         },
         [](const QString& shown, const QString& name) {
             return shown == name + QStringLiteral(" \u2014 Quorl");
         }},
        {"link badge",
         [&](const QString& name) {
             QWidget window;
             window.resize(300, 200);
             window.show();
             TExternLinkBadge badge(&window);
             badge.ShowFor(name.toStdString(), &window);
             return Shown(badge.findChild<QLabel*>());
         },
         [](const QString& shown, const QString& name) {
             return shown == ExternLinkText(name.toStdString());
         }},
        {"import box",
         [&](const QString& name) {
             // From here to the end of the table every box must give the name back exactly,
             // however long it is.
             return ShownInBox(
                 [&] { TImportDialogs().ShowMessage(TImportIcon::Error, "Import", name.toStdString()); });
         },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"unhandled error box",
         [&](const QString& name) { return ShownInBox([&] { platform::ShowUnhandledError(name); }); },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"passphrase dialog error box",
         [&](const QString& name) { return ShownInBox([&] { ShowPasswordError(nullptr, name); }); },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"settings dialog message box",
         [&](const QString& name) {
             return ShownInBox(
                 [&] { ShowSettingsMessage(nullptr, TSettingsForm::TMessageKind::mkError, "Fout", name); });
         },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"settings dialog error box",
         [&](const QString& name) { return ShownInBox([&] { ShowSettingsException(nullptr, name); }); },
         [](const QString& shown, const QString& name) { return shown == name; }},
        {"entry dialog error box",
         [&](const QString& name) { return ShownInBox([&] { ShowEntryError(nullptr, name); }); },
         [](const QString& shown, const QString& name) { return shown == name; }},
    };

    for (const TWidgetCase& c : cases)
        for (const QString& name : names) {
            const QString shown = c.shown(name);
            // An EXPECT lets the remaining pairs run after a failure. The message cuts both texts,
            // so the long name does not flood the output.
            EXPECT_TRUE(c.ok(shown, name)) << c.what << ": " << name.left(60).toStdString() << " shows as "
                                           << shown.left(80).toStdString();
        }
}

}  // namespace
}  // namespace quorl
