// quorl-test: labels=ui main=qt
// The question before a typed password replaces a stored one: its Dutch text with the user name cut
// after 40 characters, plain text only, and a bar that never takes the focus nor answers by default.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "browser/frm_replacebar.h"

namespace quorl {
namespace {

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
                  QStringLiteral("Het opgeslagen wachtwoord van ") + c.Shown +
                      QStringLiteral(" voor bank.example vervangen?"));
    }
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
    EXPECT_EQ(bar.Question()->text(),
              QStringLiteral("Het opgeslagen wachtwoord van <b>alice</b> voor bank.example vervangen?"));
    for (QWidget* part :
         std::initializer_list<QWidget*>{&bar, bar.ReplaceButton(), bar.KeepButton(), bar.CloseButton()})
        EXPECT_EQ(part->focusPolicy(), Qt::NoFocus);
    for (QPushButton* button : {bar.ReplaceButton(), bar.KeepButton()}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(bar.ReplaceButton()->text(), QStringLiteral("Vervangen"));
    EXPECT_EQ(bar.KeepButton()->text(), QStringLiteral("Niet vervangen"));

    QTest::mouseClick(bar.KeepButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.isHidden());
    bar.KeepButton()->click();  // a hidden bar answers nothing
    ASSERT_EQ(answers.count(), 1);
    EXPECT_FALSE(answers.at(0).at(0).toBool());
    bar.Ask(QStringLiteral("bob"), QStringLiteral("bank.example"));
    QTest::mouseClick(bar.ReplaceButton(), Qt::LeftButton);
    ASSERT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.at(1).at(0).toBool());
}

}  // namespace
}  // namespace quorl
