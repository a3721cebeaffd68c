/*
 * Drives a live engine page from a test by running the Qt event loop in short slices until
 * something has happened. WaitUntil is the base: the load and script helpers let a callback set a
 * flag and have it watch that flag within a time limit. Load waits disconnect before they return,
 * while script results and console entries live in shared memory, because their callbacks can
 * outlast the caller. It also sets up a database with a blocker and sends double clicks with
 * made-up time stamps.
 */
#include "common/browser_test.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include "browser/qz_browserprofile.h"
#include "browser/qz_warningpage.h"
#include "common/test_env.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"

namespace quorl::test {
namespace {

// Runs before main() of every test that uses these helpers, so before the application object exists,
// as the engine requires for our scheme and its shared GL contexts.
const bool kEngineReady = [] {
    RegisterQuorlScheme();
    return true;
}();

}  // namespace

bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs) {
    QDeadlineTimer deadline(ATimeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0, and one that came true during the last slice still counts.
    while (!ACondition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

bool WaitForLoad(QWebEnginePage* APage, int ATimeoutMs) {
    bool done = false, ok = false;
    QMetaObject::Connection c = QObject::connect(APage, &QWebEnginePage::loadFinished, [&](bool result) {
        done = true;
        ok = result;
    });
    WaitUntil([&] { return done; }, ATimeoutMs);
    // The lambda writes to locals of this function, so it must be disconnected before they go out
    // of scope, also after a time-out.
    QObject::disconnect(c);
    return done && ok;
}

bool LoadAndWait(QWebEnginePage* APage, const QUrl& AURL, int ATimeoutMs) {
    bool done = false, ok = false;
    QMetaObject::Connection c = QObject::connect(APage, &QWebEnginePage::loadFinished, [&](bool result) {
        done = true;
        ok = result;
    });
    // Started only after connecting, so that even a load that finishes at once is noticed.
    APage->load(AURL);
    WaitUntil([&] { return done; }, ATimeoutMs);
    QObject::disconnect(c);
    return done && ok;
}

QVariant RunScript(QWebEnginePage* APage, const QString& AScript, quint32 AWorld, int ATimeoutMs) {
    // Shared with the callback, which may still arrive after a time-out, when this function has
    // returned; locals captured by reference would be gone by then.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    APage->runJavaScript(AScript, AWorld, [result](const QVariant& value) {
        result->first = true;
        result->second = value;
    });
    WaitUntil([&] { return result->first; }, ATimeoutMs);
    return result->second;
}

bool WaitForScript(QWebEnginePage* APage, const QString& AScript, int ATimeoutMs) {
    // Each poll is a full RunScript call with its own limit of 10 seconds, and ATimeoutMs is
    // looked at only between polls, so the total can run past it.
    return WaitUntil([&] { return RunScript(APage, AScript).toBool(); }, ATimeoutMs);
}

TConsoleLog::TConsoleLog(TBrowserPage* APage) : FEntries(std::make_shared<std::vector<TConsoleEntry>>()) {
    // The lambda holds the list and not the log object, so the log may be destroyed before the
    // page.
    auto entries = FEntries;
    QObject::connect(APage, &TBrowserPage::consoleMessage,
                     [entries](int level, const QString& message, int line, const QString& source) {
                         entries->push_back({level, message, line, source});
                     });
}

std::vector<TConsoleEntry> TConsoleLog::OwnScriptErrors() const {
    std::vector<TConsoleEntry> out;
    for (const TConsoleEntry& e : *FEntries)
        // Injected scripts report "userscript:<name>"; our quorl: pages count as ours too.
        if (e.Level == QWebEnginePage::ErrorMessageLevel && !e.Source.startsWith(QLatin1String("http")))
            out.push_back(e);
    return out;
}

namespace {

std::string ErrorLines(const std::vector<TConsoleEntry>& AEntries) {
    std::string text;
    for (const TConsoleEntry& e : AEntries)
        if (e.Level == QWebEnginePage::ErrorMessageLevel)
            text += (e.Source + ":" + QString::number(e.Line) + ": " + e.Message + "\n").toStdString();
    return text;
}

}  // namespace

std::string TConsoleLog::OwnScriptErrorText() const {
    return ErrorLines(OwnScriptErrors());
}

std::string TConsoleLog::ErrorText() const {
    return ErrorLines(*FEntries);
}

TBlockerSetup MakeBlocker(const std::vector<std::string>& AExtraBlockedDomains) {
    TBlockerSetup setup;
    setup.Database = std::make_shared<TQuorlDB>(MakeTempFolder("db") + "/quorl.db");
    // This temporary is gone at the end of the statement. The blocker handed to the test is a
    // second one, made after the extra rows are in.
    std::make_shared<TAdBlocker>(setup.Database);  // seeds the built-in rows into the new database
    for (const std::string& domain : AExtraBlockedDomains) {
        auto q = setup.Database->NewQuery();
        q->SetSQL("INSERT INTO blocked_domains (domain, source) VALUES (:d, 'builtin')");
        q->BindString(":d", domain);
        q->ExecSQL();
    }
    setup.Blocker = std::make_shared<TAdBlocker>(setup.Database);
    return setup;
}

void DoubleClickAt(QWidget* AInput, const QPoint& AAt) {
    static ulong stamp = 1'000'000'000;
    // Moves 100 seconds on per call, so clicks of separate calls do not run together. The first
    // call presses at 1000100000 and 1000100050 ms, with each release 10 ms after its press.
    stamp += 100'000;
    const QPointF global = AInput->mapToGlobal(QPointF(AAt));
    for (int i = 0; i < 2; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(AAt), global, Qt::LeftButton, Qt::LeftButton, {});
        press.setTimestamp(stamp + i * 50);
        QApplication::sendEvent(AInput, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(AAt), global, Qt::LeftButton, Qt::NoButton,
                            {});
        release.setTimestamp(stamp + i * 50 + 10);
        QApplication::sendEvent(AInput, &release);
    }
}

}  // namespace quorl::test
