// quorl-test: main=qt
// The hand-over receiver in the Qt event loop: a sender blocked on its answer is served by the loop,
// also from inside a modal (nested) loop.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_env.h"
#include "platform/qt/instance_listener.h"

using namespace quorl::platform;

TEST(InstanceListener, ServesSendersFromTheEventLoop) {
    const std::string folder = quorl::test::MakeTempFolder("listener");
    TNamedMutex mutex("QuorlVaultMutex", folder);
    std::u16string url, path;
    std::vector<uint32_t> commands;
    TInstanceListener listener(
        mutex, {[&](const std::u16string& t) { path = t; }, [&](const std::u16string& t) { url = t; },
                [&](uint32_t c) { commands.push_back(c); }});

    std::atomic<bool> done{false};
    int answerUrl = -1, answerPath = -1;
    std::thread sender([&] {
        SendCopyData(kTagOpenURL, u"https://a.nl/", &answerUrl, folder, 5000);
        SendCopyData(kTagAddLink, u"/home/p", &answerPath, folder, 5000);
        PostSysCommand(kSysCommandRestore, folder);
        done = true;
    });
    // A nested loop, as a modal dialog runs one.
    QEventLoop modal;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done && !commands.empty()) modal.quit();
    });
    poll.start(10);
    QTimer::singleShot(10000, &modal, &QEventLoop::quit);
    modal.exec();
    sender.join();

    EXPECT_EQ(answerUrl, 1);
    EXPECT_EQ(answerPath, 1);
    EXPECT_EQ(url, u"https://a.nl/");
    EXPECT_EQ(path, u"/home/p");
    EXPECT_EQ(commands, std::vector<uint32_t>{kSysCommandRestore});
}
