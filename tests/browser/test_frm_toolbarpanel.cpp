// quorl-test: labels=ui main=qt
#include "browser/frm_toolbarpanel.h"
#include "browser/frm_toolbarpanel_access.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace quorl {
namespace {

// A panel on a shown window, completing from a fixed ranked list.
class ToolbarPanelTest : public ::testing::Test {
protected:
    // Focus and activation come last, on a window already shown: a widget holds the keyboard focus
    // only in a shown, active window, and the page address tests depend on whether the address
    // field has it.
    void SetUp() override {
        FWindow.resize(1000, 200);
        FPanel = new TToolbarPanel(&FWindow);
        FPanel->setGeometry(0, 0, 1000, 44);
        // The order of the list is the ranking, and the first name that starts with the query
        // wins: "goo" gives google.com although goodreads.com matches too, and "good" gives
        // goodreads.com. An empty result means no offer.
        FPanel->SetDomainSearch([](std::string_view query, int) -> std::vector<std::string> {
            for (const char* d : {"github.com", "google.com", "goodreads.com"})
                if (std::string_view(d).starts_with(query)) return {d};
            return {};
        });
        FWindow.show();
        TToolbarPanelTestAccess::edtURL(*FPanel)->setFocus();
        QApplication::setActiveWindow(&FWindow);
    }
    // The keys go straight to the address field, whichever widget has the focus, so a test can
    // type on after the panel has asked to give the page the focus.
    void Type(const char* AText) {
        QTest::keyClicks(TToolbarPanelTestAccess::edtURL(*FPanel), QString::fromUtf8(AText));
    }
    // Lets the completion timer run out.
    void WaitForCompletion() { QTest::qWait(kAutoCompleteDelay + 100); }
    QString Text() const { return TToolbarPanelTestAccess::edtURL(*FPanel)->text(); }
    // After a completion this is the offered rest; the text before it is what was typed.
    QString Selected() const { return TToolbarPanelTestAccess::edtURL(*FPanel)->selectedText(); }

    QWidget FWindow;
    // Owned by FWindow as its child, so it is deleted with the window and never here.
    TToolbarPanel* FPanel = nullptr;
};

TEST_F(ToolbarPanelTest, LaysOutFromTheFontSize) {
    // At size 12 the buttons leave 4 pixels above and below (4 + 36 + 4 = 44). The field starts 8
    // pixels after the help button (204 + 36 + 8 = 248), ends 8 before the right edge, and is
    // centred with 6 above and below its 32.
    FPanel->ApplyLayout(12);
    EXPECT_EQ(FPanel->height(), 44);
    EXPECT_EQ(TToolbarPanelTestAccess::btnBack(*FPanel)->geometry(), QRect(4, 4, 36, 36));
    EXPECT_EQ(TToolbarPanelTestAccess::btnHelp(*FPanel)->geometry(), QRect(204, 4, 36, 36));
    EXPECT_EQ(TToolbarPanelTestAccess::edtURL(*FPanel)->geometry(), QRect(248, 6, 1000 - 248 - 8, 32));
    EXPECT_EQ(TToolbarPanelTestAccess::edtURL(*FPanel)->font().pointSize(), 12);
    FPanel->ApplyLayout(5);
    EXPECT_EQ(FPanel->height(), 30);
    EXPECT_EQ(TToolbarPanelTestAccess::edtURL(*FPanel)->geometry().height(), 20);
    EXPECT_EQ(TToolbarPanelTestAccess::btnBookmark(*FPanel)->toolTip(),
              QStringLiteral("Pagina opslaan als bladwijzer (Ctrl+D)"));
}

TEST_F(ToolbarPanelTest, TypingOffersTheRestSelectedAndTypingOnReplacesIt) {
    Type("goo");
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("google.com"));
    EXPECT_EQ(Selected(), QStringLiteral("gle.com"));
    // The cursor stands before the offered rest, right after the three typed characters, so the
    // next key replaces the selection.
    EXPECT_EQ(TToolbarPanelTestAccess::edtURL(*FPanel)->cursorPosition(), 3);
    Type("d");
    // Read before the timer runs out: "d" has replaced "gle.com", and no new offer has been made
    // yet.
    EXPECT_EQ(Text(), QStringLiteral("good"));
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("goodreads.com"));

    // Backspace removes the offer and blocks the next one until a character is typed again.
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Backspace);
    EXPECT_EQ(Text(), QStringLiteral("good"));
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("good"));
    // With no offer left to remove, this Backspace deletes the typed "d". The wait then shows that
    // "goo", which was completed before, now gets no offer.
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Backspace);
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("goo"));
    Type("g");
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("google.com"));
}

TEST_F(ToolbarPanelTest, WwwAndBlanksAndSchemes) {
    Type("www.git");
    WaitForCompletion();
    EXPECT_EQ(Text(), QStringLiteral("www.github.com"));
    EXPECT_EQ(Selected(), QStringLiteral("hub.com"));
    for (const char* text : {"goo gle", "http://goo"}) {
        TToolbarPanelTestAccess::edtURL(*FPanel)->clear();
        Type(text);
        WaitForCompletion();
        EXPECT_EQ(Text(), QString::fromUtf8(text));
    }
    // The program's own changes never complete.
    FPanel->SetAddressText(QStringLiteral("goo"));
    // Asked at once, without a wait: a timer that had been started would still be running here.
    EXPECT_FALSE(FPanel->CompletionPending());
}

// The focus signal is counted after each Esc, so one press cannot do both things: the first only
// restores "goo", the second only asks for the page's focus.
TEST_F(ToolbarPanelTest, EscapeRemovesTheOfferThenGivesThePageTheFocus) {
    QSignalSpy focusPage(FPanel, &TToolbarPanel::focusPageRequested);
    QSignalSpy navigate(FPanel, &TToolbarPanel::navigateRequested);
    Type("goo");
    WaitForCompletion();
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Escape);
    EXPECT_EQ(Text(), QStringLiteral("goo"));
    EXPECT_EQ(focusPage.count(), 0);
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Escape);
    EXPECT_EQ(focusPage.count(), 1);

    // Enter comes before the timer runs out, so the address opened is the typed "good" and not
    // goodreads.com. Enter also asks for the page's focus, which makes the second focusPage
    // signal.
    Type("d");
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Return);
    ASSERT_EQ(navigate.count(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("good"));
    EXPECT_EQ(focusPage.count(), 2);
    EXPECT_FALSE(FPanel->CompletionPending());  // Enter stops a pending completion
}

TEST_F(ToolbarPanelTest, EscapeLeavesASelectionOfTheUsersOwn) {
    QSignalSpy focusPage(FPanel, &TToolbarPanel::focusPageRequested);
    // Ctrl+L selects the whole address; nothing is offered, so Esc only gives the page the focus.
    FPanel->SetAddressText(QStringLiteral("https://example.com/a"));
    FPanel->FocusAddress();
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Escape);
    EXPECT_EQ(Text(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(focusPage.count(), 1);

    // An offer the user then selected differently is no offer any more.
    TToolbarPanelTestAccess::edtURL(*FPanel)->clear();
    Type("goo");
    WaitForCompletion();
    ASSERT_EQ(Text(), QStringLiteral("google.com"));
    // Selects "oogl" instead of the offered "gle.com". Esc must then leave the text whole and go
    // straight to the page.
    TToolbarPanelTestAccess::edtURL(*FPanel)->setSelection(1, 4);
    QTest::keyClick(TToolbarPanelTestAccess::edtURL(*FPanel), Qt::Key_Escape);
    EXPECT_EQ(Text(), QStringLiteral("google.com"));
    EXPECT_EQ(focusPage.count(), 2);
}

// A page's address replaces the bar's text, but never what the user is typing there; a bar that Ctrl+L
// left fully selected stays so.
TEST_F(ToolbarPanelTest, ThePagesAddressLeavesWhatTheUserTypes) {
    QLineEdit* bar = TToolbarPanelTestAccess::edtURL(*FPanel);
    FPanel->ShowPageAddress(QStringLiteral("https://a.example/"));
    FPanel->FocusAddress();
    FPanel->ShowPageAddress(QStringLiteral("https://b.example/"));
    EXPECT_EQ(Text(), QStringLiteral("https://b.example/"));
    // The new address is selected again in full, so the next key still replaces all of it, as the
    // typing below does.
    EXPECT_EQ(Selected(), Text());

    Type("goo");
    FPanel->ShowPageAddress(QStringLiteral("https://c.example/"));
    EXPECT_EQ(Text(), QStringLiteral("goo"));
    WaitForCompletion();  // the bar's own offer is part of the edit
    FPanel->ShowPageAddress(QStringLiteral("https://c.example/"));
    EXPECT_EQ(Text(), QStringLiteral("google.com"));
    EXPECT_EQ(Selected(), QStringLiteral("gle.com"));

    // Enter ends the edit: the address it opens shows. So does the window's opening of another one.
    QTest::keyClick(bar, Qt::Key_Return);
    FPanel->ShowPageAddress(QStringLiteral("https://d.example/"));
    EXPECT_EQ(Text(), QStringLiteral("https://d.example/"));
    // Typing protects the text only while the field has the focus, so the focus is set again
    // before each new edit.
    bar->setFocus();
    Type("y");
    FPanel->EndUserEdit();
    FPanel->ShowPageAddress(QStringLiteral("https://d.example/help"));
    EXPECT_EQ(Text(), QStringLiteral("https://d.example/help"));

    // An edit the user left for the page gives way too.
    bar->setFocus();
    Type("x");
    // Takes the focus from the field without Enter or EndUserEdit; that alone ends the protection
    // of the typed "x".
    FWindow.setFocus();
    FPanel->ShowPageAddress(QStringLiteral("https://e.example/"));
    EXPECT_EQ(Text(), QStringLiteral("https://e.example/"));
}

TEST_F(ToolbarPanelTest, CtrlWheelOverThePanelIsReported) {
    QSignalSpy wheel(FPanel, &TToolbarPanel::ctrlWheel);
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
        // An angle of 120 is one notch of a common wheel. The event is sent to each target
        // directly, so its position does not choose the widget.
        QWheelEvent event(QPointF(300, 10), FPanel->mapToGlobal(QPointF(300, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, mods, Qt::NoScrollPhase, false);
        for (QWidget* target : {static_cast<QWidget*>(TToolbarPanelTestAccess::edtURL(*FPanel)),
                                static_cast<QWidget*>(TToolbarPanelTestAccess::btnHelp(*FPanel)),
                                static_cast<QWidget*>(FPanel)})
            QApplication::sendEvent(target, &event);
    }
    // Six events are sent, three with Ctrl and three without. Exactly three signals means that
    // plain scrolling is not reported, and that an event over a child is not reported a second
    // time by the panel.
    ASSERT_EQ(wheel.count(), 3);
    EXPECT_EQ(wheel.at(0).at(0).toInt(), 120);
}

}  // namespace
}  // namespace quorl
