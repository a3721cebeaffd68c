// quorl-test: labels=unit main=qt
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>

#include "vault/qt/qz_securestring.h"

namespace quorl {
namespace {

// Also true for an empty string, so callers that need proof of a wipe must check the length first.
bool AllZero(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isNull(); });
}

TEST(WipeQStringTest, ZeroesTheBufferEveryCopySharesAndEmptiesTheString) {
    QString secret = QString::fromUtf8("geheim-wachtwoord-\xC3\xA9");
    secret.reserve(100);  // room past the text is wiped as well
    // QString copies share one buffer until one is modified. A wipe that detached first would zero
    // a private copy and leave the text readable here.
    const QString shared = secret;
    const qsizetype length = shared.size();
    WipeQString(secret);
    EXPECT_TRUE(secret.isEmpty());
    ASSERT_EQ(shared.size(), length);
    EXPECT_TRUE(AllZero(shared));
}

TEST(WipeQStringTest, LeavesLiteralsAndEmptyStringsAlone) {
    // A literal's characters live in static data, not in a heap buffer the string owns, so the
    // wipe may only drop the reference.
    QString literal = QStringLiteral("vast");
    WipeQString(literal);
    EXPECT_TRUE(literal.isEmpty());
    EXPECT_EQ(QStringLiteral("vast"), QString::fromLatin1("vast"));
    QString empty, null;
    // Empty but not null, unlike `null`, which must still be null after its wipe.
    empty = QString::fromLatin1("");
    WipeQString(empty);
    WipeQString(null);
    EXPECT_TRUE(empty.isEmpty() && null.isNull());
}

TEST(WipeQStringTest, WipesWhatALineEditHolds) {
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    edit.setText(QString::fromLatin1("pass-phrase"));
    const QString seen = edit.text();  // shares the edit's own buffer
    QString taken = edit.text();
    WipeQString(taken);
    EXPECT_TRUE(AllZero(seen));
}

}  // namespace
}  // namespace quorl
