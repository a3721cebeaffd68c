// The browser profile of this process: its storage folder, the `quorl:` scheme handler, our scripts,
// and for each page the message channel and the request filter. Every browser window (and every secondary
// window) gets its profile and its pages from here, so no page can lack the filter or the channel.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "browser/qz_pagedialogs.h"

class QWebChannel;
class QWebEngineProfile;

namespace quorl {

class TAdBlocker;
class TRequestFilter;
class TWarningPageHandler;
class TWarningPages;

// A page of our profile: its messages arrive through webMessageReceived with the engine's address of
// the page that posted them.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    TBrowserPage(QWebEngineProfile* AProfile, QObject* AParent);
    // This page's request filter (set by TBrowserProfile::NewPage).
    TRequestFilter* Filter() const { return FFilter; }
    void SetFilter(TRequestFilter* AFilter);
    // The window the page shows in, and whether the page's own boxes (alert, confirm, prompt, the leave
    // question, the file dialog of a file input) may show now. Without it, or while it says no, each is
    // answered at once without a box (a file dialog as cancelled).
    void SetDialogWindow(QWidget* AWindow, std::function<bool()> AMayAsk);

signals:
    void webMessageReceived(const QString& AText, const QUrl& ASource);
    void consoleMessage(int ALevel, const QString& AMessage, int ALine, const QString& ASource);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString& AMessage, int ALine,
                                  const QString& ASource) override;
    void javaScriptAlert(const QUrl& ASecurityOrigin, const QString& AText) override;
    bool javaScriptConfirm(const QUrl& ASecurityOrigin, const QString& AText) override;
    bool javaScriptPrompt(const QUrl& ASecurityOrigin, const QString& AText, const QString& ADefault,
                          QString* AResult) override;
    QStringList chooseFiles(FileSelectionMode AMode, const QStringList& AOldFiles,
                            const QStringList& AAcceptedMimeTypes) override;

private:
    TPageDialogAnswer AskUser(const TPageDialogRequest& ARequest);

    QWebChannel* FChannel;
    TRequestFilter* FFilter = nullptr;
    QPointer<QWidget> FDialogWindow;
    std::function<bool()> FMayAsk;
};

// The object our isolated scripts post to (named "quorlHost" on the channel).
class TWebBridge : public QObject {
    Q_OBJECT
public:
    explicit TWebBridge(TBrowserPage* APage);
    // Only text messages count; any other JSON value is ignored.
    Q_INVOKABLE void postMessage(const QJsonValue& AMessage);

private:
    TBrowserPage* FPage;
};

class TBrowserProfile {
public:
    // The process's profile: made by the first caller (with a clean storage folder) and shared while
    // any holder lives; its folder is removed when the last holder lets go. Later callers get the same
    // profile and its blocker: ABlocker is looked at only when the profile is made.
    static std::shared_ptr<TBrowserProfile> Acquire(std::shared_ptr<TAdBlocker> ABlocker);
    ~TBrowserProfile();
    TBrowserProfile(const TBrowserProfile&) = delete;
    TBrowserProfile& operator=(const TBrowserProfile&) = delete;

    QWebEngineProfile* Profile() const { return FProfile; }
    TWarningPages& WarningPages() { return *FWarningPages; }
    const std::string& StorageFolder() const { return FStorageFolder; }

    // A new page of this profile with our channel in the isolated world and its own request filter.
    // Pages must be deleted before the last holder of the profile lets go.
    TBrowserPage* NewPage(QObject* AParent);

private:
    explicit TBrowserProfile(std::shared_ptr<TAdBlocker> ABlocker);

    std::string FStorageFolder;
    std::unique_ptr<TWarningPages> FWarningPages;
    std::shared_ptr<TAdBlocker> FBlocker;   // for the pages' filters
    QWebEngineProfile* FProfile = nullptr;  // owned; deleted before the folder
    TWarningPageHandler* FSchemeHandler = nullptr;
};

// The storage folder name for this process, "QuorlBrowser_" and the process id as 8 upper-case hex
// digits, in the private temporary folder.
std::string BrowserStorageFolderName();

// The script that tells, in every main-frame document from its creation, which input values the user
// made himself and which Space activated a control (scripts/typedinput.js); every profile runs it in
// our isolated world.
QString TypedInputScript();

}  // namespace quorl
