// quorl-test: labels=ui main=qt
// The question before a typed password replaces a stored one: its Dutch text with the user name cut
// after 40 characters, the names on one line and isolated from the sentence, plain text only, a bar
// that never takes the focus nor answers by default, and buttons that take a click only when no press
// came in the last second and the question has shown that long.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <chrono>

#include <gtest/gtest.h>

#include "browser/frm_replacebar.h"
#include "browser/frm_replacebar_access.h"

namespace quorl {
namespace {

using namespace std::chrono_literals;

const QString FSI(QChar(0x2068)), PDI(QChar(0x2069));

QString Question(const QString& AShownUser, const QString& ASite) {
    return QStringLiteral("Het opgeslagen wachtwoord van ") + FSI + AShownUser + PDI +
           QStringLiteral(" voor ") + FSI + ASite + PDI + QStringLiteral(" vervangen?");
}

TEST(ReplaceQuestion, NamesTheUserCutAfterFortyCharactersAndTheSite) {
    const QString forty = QString(40, QLatin1Char('n'));
    const QString accents = QString(40, QChar(0x00E9));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x91").repeated(41);  // outside the BMP
    struct TCase {
        QString User;
        QString Shown;
    } cases[] = {
        {QStringLiteral("alice"), QStringLiteral("alice")},
        {forty, forty},
        {forty + QLatin1Char('x'), forty + QChar(0x2026)},
        {accents + QStringLiteral("yz"), accents + QChar(0x2026)},
        {emoji, QString::fromUtf8("\xF0\x9F\x94\x91").repeated(40) + QChar(0x2026)},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ReplaceQuestionText(c.User, QStringLiteral("bank.example")),
                  Question(c.Shown, QStringLiteral("bank.example")));
    }
}

// A user name a page chose cannot break the question into lines, so that the real site drops out of
// sight, nor turn the site around: breaks and controls become spaces, bidirectional controls go, and
// the name is a run of its own.
TEST(ReplaceQuestion, AUserNameThatTriesToBreakOrTurnTheSentenceStaysOneIsolatedLine) {
    struct TCase {
        const char16_t* User;
        const char16_t* Shown;
    } cases[] = {
        {u"alice voor bank.example vervangen?\u2028\u2028", u"alice voor bank.example vervangen?  "},
        {u"alice\u2029voor bank.example", u"alice voor bank.example"},
        {u"alice\u202Eelpmaxe.knab", u"aliceelpmaxe.knab"},
        {u"alice\u2066\u2067\u2068 voor \u2069", u"alice voor "},
        {u"alice\nvoor\r\nbank.example", u"alice voor  bank.example"},
        {u"alice\tvoor\u000B\u0085bank", u"alice voor  bank"},
        {u"\u200E\u200F\u202A\u202B\u202C\u202D\u061Cbob", u"bob"},
        // Removed characters do not count toward the 40; what is left is cut there.
        {u"\u202E\u202E\u202Ennnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\u2028\u2028",
         u"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\u2026"},
    };
    for (const TCase& c : cases) {
        const QString user = QString::fromUtf16(c.User);
        SCOPED_TRACE(user.toStdString());
        EXPECT_EQ(ReplaceQuestionText(user, QStringLiteral("evil.example")),
                  Question(QString::fromUtf16(c.Shown), QStringLiteral("evil.example")));
    }
    // The site is shown the same way.
    EXPECT_EQ(ReplaceQuestionText(QStringLiteral("bob"), QString::fromUtf16(u"\u202Eevil\u2028.example")),
              Question(QStringLiteral("bob"), QStringLiteral("evil .example")));
}

TEST(ReplacePasswordBar, AsksInPlainTextWithoutFocusOrDefaultAndAnswersOnce) {
    QWidget window;
    TReplacePasswordBar bar(&window);
    window.show();
    EXPECT_TRUE(bar.isHidden());
    QSignalSpy answers(&bar, &TReplacePasswordBar::answered);
    bar.Ask(QStringLiteral("<b>alice</b>"), QStringLiteral("bank.example"));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.Question()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(bar.Question()->wordWrap());
    EXPECT_EQ(bar.Question()->text(),
              Question(QStringLiteral("<b>alice</b>"), QStringLiteral("bank.example")));
    for (QWidget* part :
         std::initializer_list<QWidget*>{&bar, bar.ReplaceButton(), bar.KeepButton(), bar.CloseButton()})
        EXPECT_EQ(part->focusPolicy(), Qt::NoFocus);
    for (QPushButton* button : {bar.ReplaceButton(), bar.KeepButton()}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(bar.ReplaceButton()->text(), QStringLiteral("Vervangen"));
    EXPECT_EQ(bar.KeepButton()->text(), QStringLiteral("Niet vervangen"));

    TReplacePasswordBarTestAccess::PassWait(bar);
    QTest::mouseClick(bar.KeepButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.isHidden());
    bar.KeepButton()->click();  // a hidden bar answers nothing
    ASSERT_EQ(answers.count(), 1);
    EXPECT_FALSE(answers.at(0).at(0).toBool());
    bar.Ask(QStringLiteral("bob"), QStringLiteral("bank.example"));
    TReplacePasswordBarTestAccess::PassWait(bar);
    QTest::mouseClick(bar.ReplaceButton(), Qt::LeftButton);
    ASSERT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.at(1).at(0).toBool());
}

// Presses on the bar's clock, in milliseconds after the question showed. A press counts only a second
// after the question showed and a second after the last press that came too early; an early press does
// not count when it is released later, and a question put in place of another waits again.
TEST(ReplacePasswordBar, TakesAClickOnlyAfterASecondWithoutPresses) {
    enum TStep { Press, Release, DoubleClick, AskAgain };
    struct TEvent {
        TStep Step;
        int AtMs;
    };
    struct TCase {
        const char* Label;
        std::vector<TEvent> Events;
        QPushButton* (TReplacePasswordBar::*Button)() const;
        int Answers;
    };
    const auto replace = &TReplacePasswordBar::ReplaceButton;
    const auto keep = &TReplacePasswordBar::KeepButton;
    const TCase cases[] = {
        {"a click at once", {{Press, 0}, {Release, 60}}, replace, 0},
        {"a click just short of the second", {{Press, 999}, {Release, 1050}}, replace, 0},
        {"a click at the second", {{Press, 1000}, {Release, 1050}}, replace, 1},
        {"\"Niet vervangen\" waits too",
         {{Press, 400}, {Release, 450}, {Press, 1300}, {Release, 1350}},
         keep,
         0},
        {"a click a second after an early one",
         {{Press, 400}, {Release, 450}, {Press, 1400}, {Release, 1450}},
         replace,
         1},
        {"a double click", {{Press, 0}, {Release, 60}, {DoubleClick, 150}, {Release, 210}}, replace, 0},
        {"an early press released late", {{Press, 900}, {Release, 2500}}, replace, 0},
        {"a press, then the question is put in place of another before the release",
         {{Press, 1200}, {AskAgain, 1300}, {Release, 1400}},
         replace,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        QWidget window;
        TReplacePasswordBar bar(&window);
        window.show();
        const auto start = TReplacePasswordBar::TClock::now();
        auto now = start;
        TReplacePasswordBarTestAccess::Now(bar) = [&now] { return now; };
        QSignalSpy answers(&bar, &TReplacePasswordBar::answered);
        bar.Ask(QStringLiteral("alice"), QStringLiteral("bank.example"));
        QPushButton* button = (bar.*c.Button)();
        EXPECT_FALSE(button->isEnabled());  // it looks inactive
        for (const TEvent& e : c.Events) {
            now = start + std::chrono::milliseconds(e.AtMs);
            switch (e.Step) {
                case Press:
                    QTest::mousePress(button, Qt::LeftButton);
                    break;
                case Release:
                    QTest::mouseRelease(button, Qt::LeftButton);
                    break;
                case DoubleClick:
                    QTest::mouseDClick(button, Qt::LeftButton);
                    break;
                case AskAgain:
                    bar.Ask(QStringLiteral("bob"), QStringLiteral("bank.example"));
                    break;
            }
        }
        EXPECT_EQ(answers.count(), c.Answers);
        EXPECT_EQ(bar.isHidden(), c.Answers > 0);
    }
}

// The buttons look inactive while the wait runs and active once it is over, without a press.
TEST(ReplacePasswordBar, LooksInactiveUntilItTakesClicks) {
    QWidget window;
    TReplacePasswordBar bar(&window);
    window.show();
    const auto start = TReplacePasswordBar::TClock::now();
    auto now = start;
    TReplacePasswordBarTestAccess::Now(bar) = [&now] { return now; };
    const auto looks = [&] {
        const bool active = bar.ReplaceButton()->isEnabled();
        EXPECT_EQ(bar.KeepButton()->isEnabled(), active);
        EXPECT_EQ(bar.CloseButton()->isEnabled(), active);
        return active;
    };
    bar.Ask(QStringLiteral("alice"), QStringLiteral("bank.example"));
    EXPECT_FALSE(looks());
    EXPECT_FALSE(bar.TakesClicks());
    now = start + 999ms;
    TReplacePasswordBarTestAccess::WaitTimerTick(bar);
    EXPECT_FALSE(looks());
    now = start + 1000ms;
    TReplacePasswordBarTestAccess::WaitTimerTick(bar);
    EXPECT_TRUE(looks());
    EXPECT_TRUE(bar.TakesClicks());
    // A new question looks inactive again.
    bar.Ask(QStringLiteral("bob"), QStringLiteral("bank.example"));
    EXPECT_FALSE(looks());
}

}  // namespace
}  // namespace quorl
