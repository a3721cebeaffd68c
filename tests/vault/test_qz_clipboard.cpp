// quorl-test: labels=ui main=qt
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "vault/qt/qz_clipboard.h"

namespace quorl {
namespace {

// The test plays the timer: each Tick is one second passing.
class ClipboardClearing : public ::testing::Test {
protected:
    // Binding comes first, then the clearing, so a test starts with an empty clipboard and no
    // countdown left by the one before.
    void SetUp() override {
        InitClipboardTimer(&FTimer);
        ClearClipboard();
    }
    // Unbinds the timer while it still exists, since FTimer is destroyed with the fixture.
    void TearDown() override { InitClipboardTimer(nullptr); }

    void Tick(int times = 1) {
        // Emits the timeout signal by name, so the clearing code runs without an event loop or a
        // real second of waiting.
        for (int i = 0; i < times; ++i) QMetaObject::invokeMethod(&FTimer, "timeout", Qt::DirectConnection);
    }
    static QClipboard* Board() { return QGuiApplication::clipboard(); }
    // No text is not enough: formats without text, such as the password hint, count as content
    // too.
    static bool Empty() {
        const QMimeData* m = Board()->mimeData();
        return Board()->text().isEmpty() && (m == nullptr || m->formats().isEmpty());
    }

    QTimer FTimer;
};

TEST_F(ClipboardClearing, TimerIsBoundStopped) {
    EXPECT_EQ(FTimer.interval(), 1000);
    EXPECT_FALSE(FTimer.isActive());
    EXPECT_EQ(ClipboardCountdown(), 0);
}

TEST_F(ClipboardClearing, ClearedAfterTheTenthTick) {
    SecureCopyToClipboard(QStringLiteral("g3h€im!"));
    EXPECT_EQ(Board()->text(), QStringLiteral("g3h€im!"));
    ASSERT_NE(Board()->mimeData(), nullptr);
    // Clipboard managers that honour this hint keep the text out of their history.
    EXPECT_EQ(Board()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_TRUE(FTimer.isActive());
    EXPECT_EQ(ClipboardCountdown(), 10);

    Tick(5);
    // A foreign copy neither stops nor restarts the countdown: 10 - 5 - 4 leaves 1.
    Board()->setText(QStringLiteral("copied by the user meanwhile"));
    Tick(4);
    EXPECT_EQ(ClipboardCountdown(), 1);
    EXPECT_EQ(Board()->text(), QStringLiteral("copied by the user meanwhile"));
    EXPECT_TRUE(FTimer.isActive());

    Tick();
    EXPECT_TRUE(Empty());  // whatever the clipboard held by then
    EXPECT_EQ(ClipboardCountdown(), 0);
    EXPECT_FALSE(FTimer.isActive());
}

TEST_F(ClipboardClearing, SecondCopyRestartsTheCountdown) {
    SecureCopyToClipboard(QStringLiteral("first"));
    Tick(5);
    // Without a restart only five ticks would be left, and the second text would be gone before
    // the nine below are over.
    SecureCopyToClipboard(QStringLiteral("second"));
    EXPECT_EQ(ClipboardCountdown(), 10);
    Tick(9);
    EXPECT_EQ(Board()->text(), QStringLiteral("second"));
    Tick();
    EXPECT_TRUE(Empty());
    EXPECT_FALSE(FTimer.isActive());
}

TEST_F(ClipboardClearing, ClearWithNothingPendingStillEmpties) {
    Board()->setText(QStringLiteral("user text"));
    // Makes sure that the clearing below happens with no countdown running.
    ASSERT_EQ(ClipboardCountdown(), 0);
    ClearClipboard();
    EXPECT_TRUE(Empty());
    EXPECT_EQ(ClipboardCountdown(), 0);
    EXPECT_FALSE(FTimer.isActive());

    SecureCopyToClipboard(QStringLiteral("pw"));
    ClearClipboard();  // at once, and the countdown is stopped
    EXPECT_TRUE(Empty());
    EXPECT_EQ(ClipboardCountdown(), 0);
    EXPECT_FALSE(FTimer.isActive());
}

// Binding another timer has to detach the old one, or both would count the same copy down.
TEST_F(ClipboardClearing, RebindingMovesTheTimer) {
    QTimer other;
    InitClipboardTimer(&other);
    SecureCopyToClipboard(QStringLiteral("pw"));
    EXPECT_TRUE(other.isActive());
    EXPECT_FALSE(FTimer.isActive());
    Tick(10);  // the old timer no longer counts
    EXPECT_EQ(Board()->text(), QStringLiteral("pw"));
    // Tick only drives FTimer, so the new timer's ten seconds are played here.
    for (int i = 0; i < 10; ++i) QMetaObject::invokeMethod(&other, "timeout", Qt::DirectConnection);
    EXPECT_TRUE(Empty());
}

}  // namespace
}  // namespace quorl
