#include "browser/frm_secondary.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <vector>

#include "browser/frm_bookmarkbar.h"
#include "browser/frm_fullbrowser.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagemenu.h"
#include "browser/qz_pagescripts.h"
#include "browser/qz_secondary.h"
#include "browser/qz_sharemail.h"
#include "browser/qz_toolbarpanel.h"
#include "platform/paths.h"
#include "vault/qt/qz_clipboard.h"
#include "vault/qz_passgen.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {

TOpenFileFunc& OpenFileFunc() {
    static TOpenFileFunc open = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    return open;
}

// The secondary windows alive now; the main window hands its vault on to them.
std::vector<QPointer<TFullBrowserForm>>& SecondaryWindows() {
    static std::vector<QPointer<TFullBrowserForm>> windows;
    std::erase_if(windows, [](const QPointer<TFullBrowserForm>& w) { return w.isNull(); });
    return windows;
}

bool IsWebAddress(const std::string& AURL) {
    const QUrl url(QString::fromStdString(AURL));
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

void SetBrowserOpenFile(TOpenFileFunc AOpen) {
    OpenFileFunc() = std::move(AOpen);
}

void OpenBrowserFile(const std::string& APath) {
    if (OpenFileFunc()) OpenFileFunc()(APath);
}

int SecondaryWindowCount() {
    return static_cast<int>(SecondaryWindows().size());
}

void TFullBrowserForm::BuildSecondaryParts() {
    FChrome = new TBrowserChrome(
        {this, pnlToolbar, pnlBookmarks, FView, FServices.Database, FServices.Tranco, &FEvents});
    FChrome->Navigate = [this](const std::string& url) { Navigate(url); };
    FChrome->MenuConfig = [this] { return FMenuConfig; };
    FChrome->DropdownVisible = [this] { return FBookmarkBar->IsDropdownVisible(); };
    FChrome->SetBookmarkBarFontSize = [this](int size) { FBookmarkBar->SetFontSize(size); };
    connect(pnlToolbar->btnBack, &QPushButton::clicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkBack); });
    connect(pnlToolbar->btnForward, &QPushButton::clicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkForward); });
    connect(pnlToolbar->btnRefresh, &QPushButton::clicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkReload); });
    connect(pnlToolbar->btnSearch, &QPushButton::clicked, this,
            [this] { Navigate(std::string(kSearchStartPage)); });
    connect(pnlToolbar->btnBookmark, &QPushButton::clicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkAddBookmark); });
    connect(pnlToolbar->btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // The window sees the address bar's keys before the bar does.
    pnlToolbar->edtURL->installEventFilter(this);

    FPageMenu = new TPageContextMenu(this);
    connect(FPageMenu, &TPageContextMenu::actionChosen, this,
            [this](TPageMenuAction a) { PageMenuAction(a); });

    FPauseHideTimer = new QTimer(this);
    FPauseHideTimer->setSingleShot(true);
    FPauseHideTimer->setInterval(kPauseHideDelay);
    connect(FPauseHideTimer, &QTimer::timeout, this, [this] { PauseHideTimerTick(); });

    connect(FPage, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { NewWindowRequested(request); });
    // A page's element full screen (a video's button): the engine lets a page ask only while handling
    // a user's action, and it fills the page area only.
    connect(FPage, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.accept(); });

    SetHelpFile(platform::JoinPath(platform::ProgramFolder(), "help.html"));
    if (FSecondary) {
        SecondaryWindows().emplace_back(this);
        // Nothing owns a secondary window: it goes with the application, before the main window and
        // the profile it shares.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });
    }
}

void TFullBrowserForm::InitVault(TVault* AVault) {
    FVault = AVault;
    if (FSecondary) return;
    for (const QPointer<TFullBrowserForm>& window : SecondaryWindows()) window->FVault = AVault;
}

bool TFullBrowserForm::IsFullScreen() const {
    return FChrome->FullScreen();
}

void TFullBrowserForm::ToggleFullScreen() {
    FChrome->ToggleFullScreen();
}

void TFullBrowserForm::SetHelpFile(const std::string& APath) {
    FHelpFile = APath;
    FDispatcher.HelpPageURL =
        QUrl::fromLocalFile(QString::fromStdString(APath)).toString(QUrl::FullyEncoded).toStdString();
}

void TFullBrowserForm::btnHelpClick() {
    if (!QFileInfo::exists(QString::fromStdString(FHelpFile))) return;
    Navigate(FDispatcher.HelpPageURL);
}

TFullBrowserForm* TFullBrowserForm::OpenInNewWindow(const std::string& AURL) {
    auto* window = new TFullBrowserForm(FServices, FEvents, true);
    // The vault the main window holds now; later unlocks and locks reach it through InitVault.
    window->FVault = FVault;
    if (FMenuConfig) window->SetMenuConfig(FMenuConfig);
    window->move(x() + kSecondaryOffset, y() + kSecondaryOffset);
    window->Navigate(AURL);
    window->show();
    return window;
}

void TFullBrowserForm::NewWindowRequested(QWebEngineNewWindowRequest& ARequest) {
    // Not opened in the request's own page: the engine opens nothing itself. Only the user opens
    // windows; a page's script alone never does.
    if (!ARequest.isUserInitiated()) return;
    const std::string url = ARequest.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
    if (!url.empty()) OpenInNewWindow(url);
}

void TFullBrowserForm::ShowAndResume() {
    if (FPage) FPage->setAudioMuted(false);
    FChrome->ShowToolbar();
    if (FCurrentURL.empty()) btnHelpClick();
    show();
    raise();
    activateWindow();
    FChrome->RunPageScript(TPageScript::psResume);
}

void TFullBrowserForm::HideWithPause() {
    if (!FPage) {
        hide();
        return;
    }
    FChrome->RunPageScript(TPageScript::psPause);
    FPauseHideTimer->start();
}

void TFullBrowserForm::PauseHideTimerTick() {
    FPauseHideTimer->stop();
    if (FPage) FPage->setAudioMuted(true);
    // A minimised secondary window stays on the task bar; only its media rest.
    if (!FMinimisedWithPause) hide();
}

void TFullBrowserForm::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    if (AEvent->type() != QEvent::WindowStateChange) return;
    const bool minimised = windowState() & Qt::WindowMinimized;
    if (!FSecondary) {
        // Minimising the main window hides it with its media paused.
        if (minimised) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            HideWithPause();
        }
        return;
    }
    // A secondary window minimises as usual, so it stays reachable from the task bar, with its media
    // paused and muted until it is restored.
    if (minimised && !FMinimisedWithPause) {
        FMinimisedWithPause = true;
        FChrome->RunPageScript(TPageScript::psPause);
        FPauseHideTimer->start();
    } else if (!minimised && FMinimisedWithPause) {
        FMinimisedWithPause = false;
        FPauseHideTimer->stop();
        if (FPage) FPage->setAudioMuted(false);
        FChrome->RunPageScript(TPageScript::psResume);
    }
}

bool TFullBrowserForm::FormKeyDown(QKeyEvent* AEvent) {
    return FChrome->DoKeyAction(WindowKeyAction(AEvent->key(), AEvent->modifiers(),
                                                QGuiApplication::mouseButtons(), FChrome->FullScreen()));
}

void TFullBrowserForm::keyPressEvent(QKeyEvent* AEvent) {
    // Keys typed in the page come here only when the page left them unhandled: the keys our page
    // script reports as "key" messages never do, so each acts once.
    if (FormKeyDown(AEvent)) {
        AEvent->accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

bool TFullBrowserForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == pnlToolbar->edtURL && AEvent->type() == QEvent::KeyPress &&
        FormKeyDown(static_cast<QKeyEvent*>(AEvent)))
        return true;
    return QWidget::eventFilter(AWatched, AEvent);
}

void TFullBrowserForm::ContextMenuMessage(const TWebMessage& AMessage) {
    FLastCtxIsPassword = AMessage.Flag("isPassword");
    FContextVideoURL = AMessage.Text("videoUrl");
    FPageMenu->Prepare(AMessage.Flag("isInput"), FLastCtxIsPassword, QString::fromStdString(FContextVideoURL),
                       AMessage.Flag("hasSelection"));
    FPageMenu->SetFontSize(FChrome->MenuFontSize());
    FPageMenu->popup(QCursor::pos());
}

void TFullBrowserForm::PageMenuAction(TPageMenuAction AAction) {
    switch (AAction) {
        case TPageMenuAction::pmCut:
            FChrome->RunPageScript(TPageScript::psCut);
            break;
        case TPageMenuAction::pmCopy:
            FChrome->RunPageScript(TPageScript::psCopy);
            break;
        case TPageMenuAction::pmPaste:
            // The right-clicked input takes the focus back, then the page pastes the clipboard itself.
            if (!FPage) break;
            FPage->runJavaScript(QString::fromStdString(PageScriptText(TPageScript::psPasteFocus)),
                                 QWebEngineScript::ApplicationWorld,
                                 [page = QPointer<QWebEnginePage>(FPage),
                                  view = QPointer<QWebEngineView>(FView)](const QVariant&) {
                                     if (!page || !view) return;
                                     view->setFocus();
                                     page->triggerAction(QWebEnginePage::Paste);
                                 });
            break;
        case TPageMenuAction::pmGeneratePassword: {
            std::string password = GeneratePassword(kGeneratedPasswordLength, ccAllClasses);
            if (FPage) {
                std::string script = GenerateScript(password);
                FPage->runJavaScript(QString::fromStdString(script), QWebEngineScript::ApplicationWorld);
                WipeString(script);
            }
            SecureCopyToClipboard(QString::fromStdString(password));
            WipeString(password);
            if (FNewPasswordHint) {
                FNewPasswordHint = false;
                UpdateCaption();
            }
            break;
        }
        case TPageMenuAction::pmSaveCredential:
            // The user's own command: the login it reports may be saved.
            FLogins->UserInput();
            FChrome->RunPageScript(TPageScript::psSaveCredential);
            break;
        case TPageMenuAction::pmOpenVideo: {
            // The address comes from the page: only a web address opens.
            const std::string url = VideoWindowAddress(FContextVideoURL);
            if (IsWebAddress(url)) OpenInNewWindow(url);
            break;
        }
    }
}

void TFullBrowserForm::ShareByEmail() {
    OpenBrowserFile(WriteShareMail(platform::PrivateTempFolder()));
}

}  // namespace quorl
