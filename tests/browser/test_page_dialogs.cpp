// quorl-test: labels=browser main=qt
// A page's alert, confirm and prompt and the engine's leave question show our Dutch boxes, titled with
// the site of the frame that asks; their answers reach the page. A hidden window or one without a
// vault answers at once without a box. The box stays within the work area, however long the text.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QFileDialog>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTest>
#include <QWebEngineView>
#include <deque>

#include <gtest/gtest.h>

#include "browser/frm_fullbrowser.h"
#include "browser/frm_fullbrowser_access.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagedialogs.h"
#include "common/browser_test.h"
#include "common/desktop_screen.h"
#include "common/local_http_server.h"
#include "common/test_env.h"
#include "platform/qt/input_dialogs.h"
#include "vault/qz_vault.h"

namespace quorl {
namespace {

// One box as it showed.
struct TShownBox {
    QString Title, Text, Preset;
    QStringList Buttons;
    bool operator==(const TShownBox&) const = default;
};

void PrintTo(const TShownBox& ABox, std::ostream* AOut) {
    *AOut << ABox.Title.toStdString() << " / " << ABox.Text.toStdString() << " / "
          << ABox.Preset.toStdString() << " / " << ABox.Buttons.join(",").toStdString();
}

// How the test answers a box: the button pressed, and a prompt's text typed first.
struct TBoxAnswer {
    const char* Button = "btnOK";
    QString Typed = {};
    bool TypeText = false;
};

TShownBox Describe(QDialog& ADialog) {
    TShownBox box;
    box.Title = ADialog.windowTitle();
    if (auto* text = ADialog.findChild<QTextEdit*>("txtText")) box.Text = text->toPlainText();
    if (auto* edit = ADialog.findChild<QLineEdit*>("edtValue")) box.Preset = edit->text();
    if (auto* buttons = ADialog.findChild<QDialogButtonBox*>())
        for (QAbstractButton* button : buttons->buttons()) box.Buttons << button->text();
    return box;
}

class PageDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        FSetup = test::MakeBlocker();
        FWindow =
            std::make_unique<TFullBrowserForm>(TProgramServices{FSetup.Database, FSetup.Blocker, nullptr});
        FWindow->InitVault(&FVault);
        TFullBrowserFormTestAccess::View(*FWindow)->resize(1000, 700);
        FLog = std::make_unique<test::TConsoleLog>(TFullBrowserFormTestAccess::Page(*FWindow));
        RunModalDialog = [this](QDialog& d) {
            FShown.push_back(Describe(d));
            const TBoxAnswer answer = FAnswers.empty() ? TBoxAnswer{} : FAnswers.front();
            if (!FAnswers.empty()) FAnswers.pop_front();
            if (answer.TypeText) d.findChild<QLineEdit*>("edtValue")->setText(answer.Typed);
            d.findChild<QPushButton*>(answer.Button)->click();
            return d.result();
        };
    }

    void TearDown() override {
        RunModalDialog = [](QDialog& d) { return d.exec(); };
        EXPECT_EQ(FLog->OwnScriptErrorText(), "");
        FWindow.reset();
    }

    bool Open(const std::string& AURL) {
        FWindow->Navigate(AURL);
        return test::WaitForLoad(TFullBrowserFormTestAccess::Page(*FWindow));
    }

    test::TBlockerSetup FSetup;
    test::TLocalHttpServer FServer;
    TVault FVault;
    std::unique_ptr<TFullBrowserForm> FWindow;
    std::unique_ptr<test::TConsoleLog> FLog;
    std::vector<TShownBox> FShown;
    std::deque<TBoxAnswer> FAnswers;
};

TEST_F(PageDialogs, AlertConfirmAndPromptShowOurBoxesAndTheirAnswersReachThePage) {
    FServer.RoutePage("bank.localhost", "/", "asks-alert-confirm-prompt.html");
    ASSERT_TRUE(Open(FServer.Url("/", "bank.localhost")));
    ASSERT_TRUE(FWindow->isVisible());
    FAnswers = {{}, {"btnOK"}, {"btnCancel"}, {"btnOK", "Marieke", true}, {"btnCancel", "weg", true}};
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "setTimeout(askAll, 0); 1");
    ASSERT_TRUE(
        test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title.startsWith('done')"));
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title").toString(),
              "done|true|false|Marieke|");
    const QString title = "Melding van bank.localhost";
    const std::vector<TShownBox> expected = {
        {title, "Uw sessie <b>verloopt</b> & u wordt afgemeld.", "", {"OK"}},
        {title, "Overboeking uitvoeren?", "", {"OK", "Annuleren"}},
        {title, "Nog een overboeking?", "", {"OK", "Annuleren"}},
        {title, "Uw naam?", "Jan", {"OK", "Annuleren"}},
        {title, "Opmerking?", "niets", {"OK", "Annuleren"}},
    };
    EXPECT_EQ(FShown, expected);
}

// The frame that asks is named, not the page around it: an ad's frame cannot borrow the site's name.
TEST_F(PageDialogs, AFramesAlertNamesTheFramesHost) {
    FServer.RoutePage("news.localhost", "/", "frame-asks-alert.html");
    FServer.RoutePage("ads-frame.localhost", "/frame", "alert-on-load.html");
    ASSERT_TRUE(Open(FServer.Url("/", "news.localhost")));
    ASSERT_TRUE(test::WaitUntil([&] { return !FShown.empty(); }));
    EXPECT_EQ(FShown.front().Title, "Melding van ads-frame.localhost");
    EXPECT_EQ(FShown.front().Text, "Gefeliciteerd, u heeft gewonnen!");
}

// Hidden, or without a vault, the window asks nothing: alert closed, confirm false, prompt cancelled.
TEST_F(PageDialogs, AHiddenWindowOrOneWithoutAVaultAnswersAtOnce) {
    FServer.RoutePage("bank.localhost", "/", "asks-alert-confirm-prompt.html");
    ASSERT_TRUE(Open(FServer.Url("/", "bank.localhost")));
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "no vault");
        if (hide) {
            FWindow->hide();
        } else {
            FWindow->show();
            FWindow->InitVault(nullptr);
        }
        test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                        "document.title = 'x'; setTimeout(askAll, 0); 1");
        ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                        "document.title.startsWith('done')"));
        EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title").toString(),
                  "done|false|false||");
    }
    EXPECT_TRUE(FShown.empty());
}

// The engine's question before leaving a page that asks for it comes in Dutch; closing the window
// leaves without asking.
TEST_F(PageDialogs, TheLeaveQuestionIsDutchAndClosingDoesNotAsk) {
    FServer.RoutePage("form.localhost", "/", "asks-before-leaving.html");
    FServer.RoutePage("form.localhost", "/next", "asks-before-leaving.html");
    ASSERT_TRUE(Open(FServer.Url("/", "form.localhost")));
    // The engine asks only on a page the user has typed in.
    auto typeInPage = [&] {
        // The page's input widget settles a moment after a load; until then keys can get lost.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QWidget* input = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
            ASSERT_NE(input, nullptr);
            QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            QTest::keyClicks(input, "x");
            if (test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "navigator.userActivation.hasBeenActive", 1000))
                return;
        }
        FAIL() << "the page never saw the user's input";
    };
    typeInPage();

    FAnswers = {{"btnCancel"}};
    TFullBrowserFormTestAccess::Page(*FWindow)->load(
        QUrl(QString::fromStdString(FServer.Url("/next", "form.localhost"))));
    ASSERT_TRUE(test::WaitUntil([&] { return !FShown.empty(); }));
    const TShownBox leave{"Melding van form.localhost", kLeaveQuestion, "", {"Verlaten", "Blijven"}};
    EXPECT_EQ(FShown.front(), leave);
    test::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(TFullBrowserFormTestAccess::Page(*FWindow)->url().path(), "/") << "\"Blijven\" stays";

    FAnswers = {{"btnOK"}};
    TFullBrowserFormTestAccess::Page(*FWindow)->load(
        QUrl(QString::fromStdString(FServer.Url("/next", "form.localhost"))));
    ASSERT_TRUE(
        test::WaitUntil([&] { return TFullBrowserFormTestAccess::Page(*FWindow)->url().path() == "/next"; }));
    EXPECT_EQ(FShown.size(), 2u);

    typeInPage();
    FWindow->close();
    ASSERT_TRUE(test::WaitUntil(
        [&] { return TFullBrowserFormTestAccess::Page(*FWindow)->url().toString() == "about:blank"; }));
    EXPECT_EQ(FShown.size(), 2u);
}

TEST(PageDialogTexts, TitleNamesTheOriginsHostAndTheLeaveQuestionIsKnown) {
    EXPECT_EQ(PageDialogTitle(QUrl("https://bank.example")), "Melding van bank.example");
    EXPECT_EQ(PageDialogTitle(QUrl("http://bank.localhost:8080")), "Melding van bank.localhost");
    EXPECT_EQ(PageDialogTitle(QUrl("null")), "Melding van deze pagina");  // an opaque origin
    EXPECT_EQ(PageDialogTitle(QUrl("file:///home/jan/a.html")), "Melding van deze pagina");
    EXPECT_EQ(PageDialogTitle(QUrl()), "Melding van deze pagina");
    EXPECT_TRUE(
        IsLeaveQuestion("Are you sure you want to leave this page? Changes that you made may not be saved."));
    EXPECT_FALSE(IsLeaveQuestion("Are you sure?"));
}

// The prompt's field has the keyboard focus with its preset selected: the keys the user types replace
// the preset, and Enter gives the page what was typed.
TEST_F(PageDialogs, TypedTextAndEnterAnswerAPrompt) {
    FServer.RoutePage("bank.localhost", "/", "asks-alert-confirm-prompt.html");
    ASSERT_TRUE(Open(FServer.Url("/", "bank.localhost")));
    RunModalDialog = [](QDialog& d) {
        QTimer::singleShot(0, &d, [&d] {
            // As a user types: into the box's window, wherever its keyboard focus is.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            for (const char key : std::string("Piet")) QTest::keyClick(d.windowHandle(), key);
            QTest::keyClick(d.windowHandle(), Qt::Key_Return);
            if (d.isVisible()) {
                ADD_FAILURE() << "Enter did not answer the box";
                d.reject();
            }
        });
        return d.exec();
    };
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "setTimeout(() => { document.title = 'answer|' + prompt('Uw naam?', 'Jan'); }, 0); 1");
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.title.startsWith('answer|')"));
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title").toString(),
              "answer|Piet");
}

// A page's box holds only its browser window: another window (the launcher square, the start menu)
// keeps taking real clicks while it waits. Hiding the window (a strip of the square, a lock) answers
// the box at once, before the window is gone.
TEST_F(PageDialogs, ABoxHoldsOnlyItsWindowAndHidingTheWindowAnswersIt) {
    FServer.RoutePage("bank.localhost", "/", "asks-alert-confirm-prompt.html");
    ASSERT_TRUE(Open(FServer.Url("/", "bank.localhost")));
    QPushButton other(QStringLiteral("Elders"));
    other.setGeometry(1100, 20, 120, 40);
    other.show();
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* owner = nullptr;
    bool answeredAtOnce = false;
    RunModalDialog = [&](QDialog& d) {
        QTimer::singleShot(0, &d, [&] {
            modality = d.windowModality();
            owner = d.parentWidget();
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
            FWindow->HideWithPause();
            answeredAtOnce = !d.isVisible();
            if (d.isVisible()) d.reject();
        });
        return d.exec();
    };
    test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow),
                    "setTimeout(() => { document.title = 'answer|' + confirm('Doorgaan?'); }, 0); 1");
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.title.startsWith('answer|')"));
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title").toString(),
              "answer|false");
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(owner, FWindow.get());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(answeredAtOnce);
}

// A page's file input asks through our file dialog, which holds only the browser window too; the
// chosen file reaches the page.
TEST_F(PageDialogs, AFileInputsDialogHoldsOnlyItsWindowAndTheChoiceReachesThePage) {
    FServer.RoutePage("mail.localhost", "/", "file-input.html");
    ASSERT_TRUE(Open(FServer.Url("/", "mail.localhost")));
    const std::string file = test::MakeTempFolder("upload") + "/afschrift.pdf";
    test::WriteFile(file, "%PDF-1.4");
    std::vector<std::pair<Qt::WindowModality, QWidget*>> asked;
    RunModalDialog = [&](QDialog& d) {
        asked.emplace_back(d.windowModality(), d.parentWidget());
        auto* dialog = qobject_cast<QFileDialog*>(&d);
        if (dialog == nullptr) return static_cast<int>(QDialog::Rejected);
        dialog->show();
        dialog->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice first
        return dialog->result();
    };
    // A dialog that bypassed the seam would wait for a user for ever: it is closed instead.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible())
                dialog->reject();
    });
    watchdog.start(5000);
    // The engine opens a file dialog only for the user's own click.
    QWidget* input = TFullBrowserFormTestAccess::View(*FWindow)->focusProxy();
    ASSERT_NE(input, nullptr);
    for (int attempt = 0; attempt < 5 && asked.empty(); ++attempt) {
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        test::WaitUntil([&] { return !asked.empty(); }, 1000);
    }
    ASSERT_TRUE(test::WaitForScript(TFullBrowserFormTestAccess::Page(*FWindow),
                                    "document.title.startsWith('chosen|')", 10000));
    EXPECT_EQ(test::RunScript(TFullBrowserFormTestAccess::Page(*FWindow), "document.title").toString(),
              "chosen|afschrift.pdf");
    EXPECT_EQ(asked,
              (std::vector<std::pair<Qt::WindowModality, QWidget*>>{{Qt::WindowModal, FWindow.get()}}));
}

// A page's text of any length leaves the box within the 1280 x 800 work area; the text scrolls.
TEST(PageDialogBox, StaysWithinTheWorkAreaWhateverTheTextsLength) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1280, 800));
    const QString longLine = QString("Lees dit goed. ").repeated(2000);
    const QString manyLines = QString("regel\n").repeated(400);
    const QString longWord = QString(3000, QLatin1Char('w'));
    for (const QString& text : {longLine, manyLines, longWord}) {
        bool shown = false;
        RunModalDialog = [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            shown = true;
            EXPECT_TRUE(area.contains(d.frameGeometry()))
                << d.frameGeometry().width() << "x" << d.frameGeometry().height();
            EXPECT_EQ(d.findChild<QTextEdit*>("txtText")->toPlainText(), text);
            d.reject();
            return d.result();
        };
        const TPageDialogAnswer answer =
            RunPageDialog(nullptr, {TPageDialogKind::pdPrompt, QUrl("https://bank.example"), text, "x"});
        EXPECT_TRUE(shown);
        EXPECT_FALSE(answer.Accepted);
    }
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

// A word longer than a line (10,000 characters without a space) wraps within the box's width, and the
// text, taller than the work area then, scrolls.
TEST(PageDialogBox, ALongWordWrapsWithinTheBoxAndScrolls) {
    const QString word(10000, QLatin1Char('w'));
    bool shown = false;
    RunModalDialog = [&](QDialog& d) {
        d.show();
        QApplication::processEvents();
        shown = true;
        auto* view = d.findChild<QTextEdit*>("txtText");
        if (view == nullptr) {
            ADD_FAILURE() << "no text view";
            d.reject();
            return d.result();
        }
        const int room = view->viewport()->width();
        EXPECT_TRUE(d.rect().contains(view->geometry()));
        const QTextLayout* layout = view->document()->firstBlock().layout();
        EXPECT_GT(layout->lineCount(), 50);
        int tooWide = 0;
        for (int i = 0; i < layout->lineCount(); ++i)
            if (layout->lineAt(i).naturalTextWidth() > room) ++tooWide;
        EXPECT_EQ(tooWide, 0) << "lines wider than the " << room << " pixels the box shows";
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(view->verticalScrollBar()->isVisible());
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(d.screen()->availableGeometry().contains(d.frameGeometry()));
        d.reject();
        return d.result();
    };
    RunPageDialog(nullptr, {TPageDialogKind::pdAlert, QUrl("https://bank.example"), word, ""});
    EXPECT_TRUE(shown);
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

// A lock hides the browser window: a box the page opened closes, answered as cancelled.
TEST(PageDialogBox, HidingTheWindowClosesTheBox) {
    QWidget window;
    window.show();
    RunModalDialog = [&](QDialog& d) {
        d.show();
        window.hide();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    };
    const TPageDialogAnswer answer =
        RunPageDialog(&window, {TPageDialogKind::pdConfirm, QUrl("https://bank.example"), "Doorgaan?", ""});
    EXPECT_FALSE(answer.Accepted);
    RunModalDialog = [](QDialog& d) { return d.exec(); };
}

}  // namespace
}  // namespace quorl
