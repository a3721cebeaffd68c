#include "browser/qz_browserprofile.h"

#include <QDir>
#include <QFile>
#include <QWebChannel>
#include <QLocale>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <chrono>
#include <cstdio>
#include <thread>
#include <ctime>
#include <unistd.h>

#include "browser/qz_requestfilter.h"
#include "browser/qz_warningpage.h"
#include "platform/paths.h"

// Resources of a static library must be pulled in by name.
static void InitBrowserResources() {
    Q_INIT_RESOURCE(browser_scripts);
}

namespace quorl {
namespace {

std::weak_ptr<TBrowserProfile>& CurrentProfile() {
    static std::weak_ptr<TBrowserProfile> profile;
    return profile;
}

QString ReadResource(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing resource " + APath.toStdString());
    return QString::fromUtf8(file.readAll());
}

std::string Hex8(unsigned long AValue) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", AValue & 0xFFFFFFFFul);
    return text;
}

}  // namespace

QString TypedInputScript() {
    InitBrowserResources();
    return ReadResource(QStringLiteral(":/quorl/scripts/typedinput.js"));
}

std::string BrowserStorageFolderName() {
    return platform::JoinPath(platform::PrivateTempFolder(),
                              "QuorlBrowser_" + Hex8(static_cast<unsigned long>(getpid())));
}

TBrowserPage::TBrowserPage(QWebEngineProfile* AProfile, QObject* AParent)
    : QWebEnginePage(AProfile, AParent), FChannel(new QWebChannel(this)) {
    FChannel->registerObject(QStringLiteral("quorlHost"), new TWebBridge(this));
    setWebChannel(FChannel, QWebEngineScript::ApplicationWorld);
}

void TBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel ALevel, const QString& AMessage,
                                            int ALine, const QString& ASource) {
    emit consoleMessage(static_cast<int>(ALevel), AMessage, ALine, ASource);
}

void TBrowserPage::SetDialogWindow(QWidget* AWindow, std::function<bool()> AMayAsk) {
    FDialogWindow = AWindow;
    FMayAsk = std::move(AMayAsk);
}

TPageDialogAnswer TBrowserPage::AskUser(const TPageDialogRequest& ARequest) {
    if (FDialogWindow.isNull() || !FMayAsk || !FMayAsk()) return UnaskedPageDialogAnswer(ARequest.Kind);
    return RunPageDialog(FDialogWindow, ARequest);
}

void TBrowserPage::javaScriptAlert(const QUrl& ASecurityOrigin, const QString& AText) {
    AskUser({TPageDialogKind::pdAlert, ASecurityOrigin, AText, QString()});
}

bool TBrowserPage::javaScriptConfirm(const QUrl& ASecurityOrigin, const QString& AText) {
    // The engine asks its leave question (a page's beforeunload) through here, in English.
    const TPageDialogKind kind =
        IsLeaveQuestion(AText) ? TPageDialogKind::pdLeave : TPageDialogKind::pdConfirm;
    return AskUser({kind, ASecurityOrigin, AText, QString()}).Accepted;
}

bool TBrowserPage::javaScriptPrompt(const QUrl& ASecurityOrigin, const QString& AText,
                                    const QString& ADefault, QString* AResult) {
    const TPageDialogAnswer answer = AskUser({TPageDialogKind::pdPrompt, ASecurityOrigin, AText, ADefault});
    if (answer.Accepted && AResult != nullptr) *AResult = answer.Value;
    return answer.Accepted;
}

QStringList TBrowserPage::chooseFiles(FileSelectionMode AMode, const QStringList& AOldFiles,
                                      const QStringList& /*AAcceptedMimeTypes*/) {
    // The engine's own dialog would hold the whole program.
    if (FDialogWindow.isNull() || !FMayAsk || !FMayAsk()) return {};
    return RunPageFileDialog(FDialogWindow, AMode, AOldFiles);
}

void TBrowserPage::SetFilter(TRequestFilter* AFilter) {
    FFilter = AFilter;
    setUrlRequestInterceptor(AFilter);
}

TWebBridge::TWebBridge(TBrowserPage* APage) : QObject(APage), FPage(APage) {}

void TWebBridge::postMessage(const QJsonValue& AMessage) {
    if (!AMessage.isString()) return;
    // The sender is the page as the engine knows it, never what the message says about itself.
    emit FPage->webMessageReceived(AMessage.toString(), FPage->url());
}

std::shared_ptr<TBrowserProfile> TBrowserProfile::Acquire(std::shared_ptr<TAdBlocker> ABlocker) {
    std::shared_ptr<TBrowserProfile> profile = CurrentProfile().lock();
    if (!profile) {
        profile.reset(new TBrowserProfile(std::move(ABlocker)));
        CurrentProfile() = profile;
    }
    return profile;
}

TBrowserProfile::TBrowserProfile(std::shared_ptr<TAdBlocker> ABlocker)
    : FWarningPages(new TWarningPages), FBlocker(std::move(ABlocker)) {
    InitBrowserResources();

    // A clean folder per process; when an old one cannot be removed, a name of our own beside it.
    FStorageFolder = BrowserStorageFolderName();
    QDir old(QString::fromStdString(FStorageFolder));
    if (old.exists() && !old.removeRecursively()) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        FStorageFolder += "_" + Hex8(static_cast<unsigned long>(now.tv_sec * 1000 + now.tv_nsec / 1000000));
    }
    platform::EnsureFolder(FStorageFolder);
    const QString folder = QString::fromStdString(FStorageFolder);

    FProfile = new QWebEngineProfile(QStringLiteral("QuorlBrowser"));
    FProfile->setPersistentStoragePath(folder);
    // The folder is thrown away with the process, so a disk cache only costs time: about a tenth of
    // every page load with many small resources.
    FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    FProfile->setSpellCheckEnabled(false);
    // Pages in the program's language first.
    FProfile->setHttpAcceptLanguage(QLocale().uiLanguages().join(QLatin1Char(',')));

    FSchemeHandler = new TWarningPageHandler(*FWarningPages, FProfile);
    FProfile->installUrlSchemeHandler("quorl", FSchemeHandler);

    QWebEngineScript boot;
    boot.setName(QStringLiteral("quorl-boot"));
    boot.setInjectionPoint(QWebEngineScript::DocumentCreation);
    boot.setWorldId(QWebEngineScript::ApplicationWorld);
    boot.setRunsOnSubFrames(false);
    boot.setSourceCode(ReadResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
                       ReadResource(QStringLiteral(":/quorl/scripts/boot.js")));
    FProfile->scripts()->insert(boot);

    // Which field values the user made: it must see every key from the document's start.
    QWebEngineScript typed;
    typed.setName(QStringLiteral("quorl-typed"));
    typed.setInjectionPoint(QWebEngineScript::DocumentCreation);
    typed.setWorldId(QWebEngineScript::ApplicationWorld);
    typed.setRunsOnSubFrames(false);
    typed.setSourceCode(TypedInputScript());
    FProfile->scripts()->insert(typed);

    QWebEngineSettings* settings = FProfile->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // The engine's pop-up blocking: a page opens a window only from the user's click.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

TBrowserProfile::~TBrowserProfile() {
    delete FProfile;  // takes the scheme handler with it
    // The engine's own threads may still finish a write into the folder for a moment.
    QDir folder(QString::fromStdString(FStorageFolder));
    for (int attempt = 0; attempt < 40 && folder.exists(); ++attempt) {
        if (folder.removeRecursively()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

TBrowserPage* TBrowserProfile::NewPage(QObject* AParent) {
    auto* page = new TBrowserPage(FProfile, AParent);
    page->SetFilter(new TRequestFilter(FBlocker, *FWarningPages, page));
    return page;
}

}  // namespace quorl
