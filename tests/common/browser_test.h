// Helpers for tests that drive a real Qt WebEngine page: waiting for loads, conditions and script
// results while the event loop runs, and collecting console messages so an error raised by one of our
// own injected scripts fails the test.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineScript>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QWebEnginePage;

namespace quorl {
class TAdBlocker;
class TBrowserPage;
class TQuorlDB;
}  // namespace quorl

class QWidget;
class QPoint;

namespace quorl::test {

// Runs the event loop until ACondition holds (true) or the time is up (false).
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs = 15000);

// Starts loading AURL and waits for its loadFinished; returns the load's ok flag (false on time-out).
bool LoadAndWait(QWebEnginePage* APage, const QUrl& AURL, int ATimeoutMs = 20000);

// Waits for the page's next loadFinished (after something else started a load).
bool WaitForLoad(QWebEnginePage* APage, int ATimeoutMs = 20000);

// Runs a script in the page and waits for its result (an invalid QVariant on time-out).
QVariant RunScript(QWebEnginePage* APage, const QString& AScript,
                   quint32 AWorld = QWebEngineScript::MainWorld, int ATimeoutMs = 10000);

// Waits until the script's result is true.
bool WaitForScript(QWebEnginePage* APage, const QString& AScript, int ATimeoutMs = 15000);

// Two presses at AAt of AInput (the view's focus proxy) close in time, which the engine counts as a
// double click (QTest spaces its clicks by the double-click time, and the engine ignores Qt's own
// double-click event).
void DoubleClickAt(QWidget* AInput, const QPoint& AAt);

struct TConsoleEntry {
    int Level;  // QWebEnginePage::JavaScriptConsoleMessageLevel
    QString Message;
    int Line;
    QString Source;
};

// Collects the console messages of a page of ours. Errors whose source is not a page of the test
// server (our injected scripts run without one) are ours.
class TConsoleLog {
public:
    explicit TConsoleLog(TBrowserPage* APage);
    const std::vector<TConsoleEntry>& Entries() const { return *FEntries; }
    std::vector<TConsoleEntry> OwnScriptErrors() const;
    // One line per own-script error, for a failure message.
    std::string OwnScriptErrorText() const;
    // One line per error of any source, the test pages' own included.
    std::string ErrorText() const;

private:
    std::shared_ptr<std::vector<TConsoleEntry>> FEntries;
};

// A fresh database in the test's isolated folder and a blocker over it. Extra built-in blocked
// domains are stored before the blocker loads them.
struct TBlockerSetup {
    std::shared_ptr<TQuorlDB> Database;
    std::shared_ptr<TAdBlocker> Blocker;
};
TBlockerSetup MakeBlocker(const std::vector<std::string>& AExtraBlockedDomains = {});

}  // namespace quorl::test

// Readable QString values in test failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
