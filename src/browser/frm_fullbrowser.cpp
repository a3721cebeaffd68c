#include "browser/frm_fullbrowser.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>

#include "browser/frm_bookmarkbar.h"
#include "browser/frm_linkbadge.h"
#include "browser/frm_pagemenu.h"
#include "browser/frm_replacebar.h"
#include "browser/frm_toolbarpanel.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browsercaption.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_pagemessages.h"
#include "browser/qz_pagescripts.h"
#include "browser/qz_requestfilter.h"
#include "browser/qz_secondary.h"
#include "browser/qz_secondarywindows.h"
#include "browser/qz_sharemail.h"
#include "browser/qz_warningpage.h"
#include "platform/qt/input_dialogs.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "data/qz_utils.h"
#include "platform/paths.h"
#include "vault/qt/qz_clipboard.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_passgen.h"
#include "vault/qz_securemem.h"

namespace quorl {
namespace {

int GBrowserWindowCount = 0;

bool IsHelpPageAddress(const std::string& AURL) {
    return AURL.find("help.html") != std::string::npos && AURL.rfind("file:", 0) == 0;
}

// A whole address with a scheme; a script address never runs from here.
bool IsNavigableAddress(const QUrl& AURL) {
    return AURL.isValid() && !AURL.isRelative() &&
           AURL.scheme().compare(QLatin1String("javascript"), Qt::CaseInsensitive) != 0;
}

bool IsWebAddress(const std::string& AURL) {
    const QUrl url(QString::fromStdString(AURL));
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

int TFullBrowserForm::BrowserWindowCount() {
    return GBrowserWindowCount;
}

TFullBrowserForm::TFullBrowserForm(TProgramServices AServices, bool ASecondary, QWidget* AParent)
    : QWidget(AParent),
      FServices(std::move(AServices)),
      FSecondary(ASecondary),
      OpenFile([](const std::string& APath) {
          QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(APath)));
      }) {
    ++GBrowserWindowCount;
    setObjectName(QStringLiteral("FullBrowserForm"));
    setWindowTitle(QStringLiteral("Quorl Browser"));
    if (FSecondary) setAttribute(Qt::WA_DeleteOnClose);

    // 90 % of the work area, centred.
    resize(1024, 700);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const int width = (area.width() * 90 + 50) / 100, height = (area.height() * 90 + 50) / 100;
        setGeometry(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
                    width, height);
    }

    FProfile = TBrowserProfile::Acquire(FServices.Blocker);
    BuildLayout();

    FChrome->LoadToolbarFontSize();

    connect(FPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            NavigationStarting(info.url());
        else if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
            NavigationCompleted(info);
    });
    connect(FPage, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        ShowAddress(url);
        FLogins->MainFrameAddress(url.toString(QUrl::FullyEncoded).toStdString());
    });
    connect(FPage, &TBrowserPage::webMessageReceived, this, [this](const QString& text, const QUrl& source) {
        // A reported login carries a password: no copy of the text outlives its dispatch.
        QString held = text;
        struct TWipeHeld {
            QString& Text;
            ~TWipeHeld() { WipeQString(Text); }
        } wipeHeld{held};
        std::string utf8 = SecretUtf8(held);
        TWipeGuard wipeUtf8(utf8);
        FDispatcher.Dispatch(utf8, source.toString(QUrl::FullyEncoded).toStdString());
    });
    WireDispatcher();
}

TFullBrowserForm::~TFullBrowserForm() {
    if (FState.MenuConfig != nullptr) FState.MenuConfig->RemoveChangeHandler(FMenuChangeHandler);
    FLogins->Close();
    // The page (a child of the view) must go before this window's hold on the profile does.
    delete FView;
    FView = nullptr;
    FPage = nullptr;
    FProfile.reset();
    --GBrowserWindowCount;
}

void TFullBrowserForm::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlToolbar = new TToolbarPanel(this);
    pnlToolbar->hide();
    layout->addWidget(pnlToolbar);

    pnlBookmarks = new QWidget(this);
    pnlBookmarks->setObjectName(QStringLiteral("pnlBookmarks"));
    pnlBookmarks->setFixedHeight(28);
    pnlBookmarks->setAutoFillBackground(true);
    pnlBookmarks->setPalette(pnlToolbar->palette());
    pnlBookmarks->hide();
    layout->addWidget(pnlBookmarks);
    // The question before a typed password replaces a stored one, outside the page.
    FReplaceBar = new TReplacePasswordBar(this);
    layout->addWidget(FReplaceBar);
    auto* bookmarks = new QVBoxLayout(pnlBookmarks);
    bookmarks->setContentsMargins(0, 0, 0, 0);
    FBookmarkBar = new TBookmarkBar(pnlBookmarks);
    bookmarks->addWidget(FBookmarkBar);
    connect(FBookmarkBar, &TBookmarkBar::navigateRequested, this,
            [this](const std::string& url) { Navigate(url); });
    connect(FBookmarkBar, &TBookmarkBar::menuChanged, this, [this] { BookmarkBarMenuChanged(); });
    connect(FBookmarkBar, &TBookmarkBar::fontSizeChanged, this,
            [this](int size) { FChrome->SetToolbarFontSize(size); });

    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("EdgeBrowser1"));
    FPage = FProfile->NewPage(FView);
    FView->setPage(FPage);
    FPage->SetDialogWindow(this, [this] { return isVisible() && FState.Vault != nullptr; });
    // The window's own context menu replaces the engine's.
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(FView, 1);

    BuildChrome();
    BuildLogins();

    FPageMenu = new TPageContextMenu(this);
    connect(FPageMenu, &TPageContextMenu::actionChosen, this,
            [this](TPageMenuAction a) { PageMenuAction(a); });

    FSecondaryWindows = new TBrowserSecondary({this, FPage, FChrome, FSecondary}, FState);
    FSecondaryWindows->MakeWindow = [this] {
        auto* window = new TFullBrowserForm(FServices, true);
        window->OpenFile = OpenFile;  // the windows open files alike
        // The shell hears a secondary window as it hears this one.
        connect(window, &TFullBrowserForm::bookmarkMenuChanged, this, &TFullBrowserForm::bookmarkMenuChanged);
        connect(window, &TFullBrowserForm::fullScreenChanged, this, &TFullBrowserForm::fullScreenChanged);
        return window;
    };

    // A page's element full screen (a video's button): the engine lets a page ask only while handling
    // a user's action, and it fills the page area only.
    connect(FPage, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.accept(); });

    SetHelpFile(platform::JoinPath(platform::ProgramFolder(), "help.html"));
}

void TFullBrowserForm::BuildChrome() {
    FChrome = new TBrowserChrome(
        {this, pnlToolbar, pnlBookmarks, FView, FServices.Database, FServices.Tranco, FReplaceBar}, FState);
    FChrome->DropdownVisible = [this] { return FBookmarkBar->IsDropdownVisible(); };
    connect(FChrome, &TBrowserChrome::navigateRequested, this,
            [this](const std::string& url) { Navigate(url); });
    connect(FChrome, &TBrowserChrome::toolbarFontSizeChanged, FBookmarkBar, &TBookmarkBar::SetFontSize);
    connect(FChrome, &TBrowserChrome::fullScreenChanged, this, &TFullBrowserForm::fullScreenChanged);
    connect(pnlToolbar, &TToolbarPanel::backClicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkBack); });
    connect(pnlToolbar, &TToolbarPanel::forwardClicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkForward); });
    connect(pnlToolbar, &TToolbarPanel::refreshClicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkReload); });
    connect(pnlToolbar, &TToolbarPanel::searchClicked, this,
            [this] { Navigate(std::string(kSearchStartPage)); });
    connect(pnlToolbar, &TToolbarPanel::bookmarkClicked, this,
            [this] { FChrome->DoKeyAction(TBrowserKeyAction::bkAddBookmark); });
    connect(pnlToolbar, &TToolbarPanel::helpClicked, this, [this] { btnHelpClick(); });
    // The window sees the address bar's keys before the bar does.
    pnlToolbar->FilterAddressEvents(this);
}

void TFullBrowserForm::BuildLogins() {
    FExternLinkBadge = new TExternLinkBadge(this);
    TLoginWindowAccess access;
    access.PageURL = [this] { return FPage->url().toString(QUrl::FullyEncoded).toStdString(); };
    access.RunScript = [this](const std::string& script, bool pageWorld) {
        QString text = QString::fromStdString(script);
        FPage->runJavaScript(text,
                             pageWorld ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld);
        WipeQString(text);  // the fill script carries the password
    };
    access.SponsoredFilterOn = [this] {
        return FServices.Blocker && FServices.Blocker->SponsoredFilterEnabled();
    };
    access.CosmeticSelectors = [this](const std::string& domain) {
        return FServices.Blocker ? FServices.Blocker->GetCosmeticSelectors(domain)
                                 : std::vector<std::string>{};
    };
    FLogins = new TBrowserLogins(FState, std::move(access), this);
    connect(FChrome, &TBrowserChrome::pageInput, FLogins, &TBrowserLogins::UserInput);
    connect(FChrome, &TBrowserChrome::spacePressed, FLogins, &TBrowserLogins::SpacePressed);
    connect(FLogins, &TBrowserLogins::changeQuestionAsked, FReplaceBar, &TReplacePasswordBar::Ask);
    connect(FLogins, &TBrowserLogins::changeQuestionDropped, FReplaceBar, &QWidget::hide);
    connect(FReplaceBar, &TReplacePasswordBar::answered, FLogins, &TBrowserLogins::AnswerChange);
}

void TFullBrowserForm::WireDispatcher() {
    FDispatcher.IsOwnWarningPage = [this](const std::string& source, const std::string& domain) {
        std::optional<TWarning> warning = FProfile->WarningPages().Find(QUrl(QString::fromStdString(source)));
        return warning && !domain.empty() && warning->Domain == domain &&
               source == FPage->url().toString(QUrl::FullyEncoded).toStdString();
    };
    FDispatcher.Handlers.OnTrustDomain = [this](const TWebMessage& message) { TrustDomain(message); };
    FDispatcher.Handlers.OnNewPassword = [this](const TWebMessage&) {
        FState.NewPasswordHint = true;
        UpdateCaption();
    };
    FDispatcher.Handlers.OnKey = [this](const TWebMessage& message) {
        FChrome->DoKeyAction(KeyMessageAction(message.Text("key"), FChrome->FullScreen()));
    };
    FDispatcher.Handlers.OnShareByEmail = [this](const TWebMessage&) { ShareByEmail(); };
    FDispatcher.Handlers.OnContextMenu = [this](const TWebMessage& message) { ContextMenuMessage(message); };
    FLogins->WireMessages(FDispatcher.Handlers);
    TWebMessageHandlers& h = FDispatcher.Handlers;
    h.OnSpaNav = [this](const TWebMessage&) {
        // The page's own address as the engine has it; the message's is not used.
        FCurrentURL = FPage->url().toString(QUrl::FullyEncoded).toStdString();
        ShowAddress(FPage->url());
        FState.NewPasswordHint = false;
        FLogins->PageAddressChanged();
    };
    h.OnExternLink = [this](const TWebMessage& m) { FExternLinkBadge->ShowFor(m.Text("domain"), FView); };
    h.OnAddBookmark = [this](const TWebMessage& m) {
        if (!AddBookmarkFromPage(FState.MenuConfig, m.Text("title"), m.Text("url"), m.Text("icon"))) return;
        RefreshBookmarkBar();
        emit bookmarkMenuChanged();  // the start menu shows them too
    };
    h.OnCloseHelp = [this](const TWebMessage&) {
        FPage->triggerAction(QWebEnginePage::Back);
        pnlToolbar->show();
        UpdateBookmarkPanel();
    };
}

void TFullBrowserForm::Navigate(const std::string& AURL) {
    // The address is taken as given: nothing guesses at it, and what is no address loads nothing.
    const QUrl url(QString::fromStdString(AURL));
    if (!IsNavigableAddress(url)) return;
    FPendingURL = AURL;
    FCurrentURL = AURL;
    FPage->Filter()->ResetCount();
    FState.NewPasswordHint = false;
    pnlToolbar->EndUserEdit();
    FChrome->ShowToolbar();
    FLogins->Navigating();
    if (!isVisible()) show();
    FPage->load(url);
    FPendingURL.clear();
}

void TFullBrowserForm::SetMenuConfig(TMenuConfig* AConfig) {
    if (FState.MenuConfig != nullptr) FState.MenuConfig->RemoveChangeHandler(FMenuChangeHandler);
    FState.MenuConfig = AConfig;
    // A change made anywhere (the start menu, an import, another window) shows or hides the panel, and
    // completion offers the bookmarks as they are now.
    if (AConfig != nullptr)
        FMenuChangeHandler = AConfig->AddChangeHandler([this] {
            UpdateBookmarkPanel();
            FChrome->PushBookmarkDomains();
        });
    FBookmarkBar->SetMenuConfig(AConfig);
    FBookmarkBar->Rebuild();
    UpdateBookmarkPanel();
    FChrome->MenuConfigSet();
}

void TFullBrowserForm::RefreshBookmarkBar() {
    if (FState.MenuConfig == nullptr) return;
    FBookmarkBar->Rebuild();
    UpdateBookmarkPanel();
}

void TFullBrowserForm::BookmarkBarMenuChanged() {
    if (FState.MenuConfig == nullptr) return;
    FState.MenuConfig->SaveToDB();  // announces the change: every bar, completion and the start menu
    UpdateBookmarkPanel();
    emit bookmarkMenuChanged();
}

void TFullBrowserForm::UpdateBookmarkPanel() {
    pnlBookmarks->setVisible(FState.MenuConfig != nullptr && FState.MenuConfig->BookmarkRoot()->Count() > 0);
}

void TFullBrowserForm::CloseBrowser() {
    FClosingForGood = true;
    close();
}

void TFullBrowserForm::closeEvent(QCloseEvent* AEvent) {
    CancelWindowModalDialogs(this);  // a page's box is answered before its page moves on
    FLogins->Close();
    FChrome->StopTimers();
    FPage->load(QUrl(QStringLiteral("about:blank")));  // stops media and releases the page
    if (FSecondary || FClosingForGood) {
        AEvent->accept();
    } else {
        AEvent->ignore();
        hide();
    }
}

int TFullBrowserForm::BlockedCount() const {
    return FPage->Filter()->BlockedCount();
}

QString TFullBrowserForm::AddressText() const {
    return pnlToolbar->AddressText();
}

QString TFullBrowserForm::DisplayAddress(const QUrl& AURL) const {
    // Our warning page shows the address that was asked for.
    if (std::optional<TWarning> warning = FProfile->WarningPages().Find(AURL))
        return QString::fromStdString(warning->URL);
    return AURL.toString();
}

void TFullBrowserForm::ShowAddress(const QUrl& AURL) {
    // The help page never shows its address.
    if (!IsHelpPageAddress(AURL.toString().toStdString())) pnlToolbar->ShowPageAddress(DisplayAddress(AURL));
}

void TFullBrowserForm::NavigationStarting(const QUrl& AURL) {
    // The caption shows what belongs to the page on screen: every main-frame load, back and forward
    // included, starts its count and hint again (the filter counts the new page's own requests after
    // this, its warning included).
    FPage->Filter()->ResetCount();
    FState.NewPasswordHint = false;
    FExternLinkBadge->hide();
    ShowAddress(AURL);
    FLogins->MainFrameAddress(AURL.toString(QUrl::FullyEncoded).toStdString());
}

void TFullBrowserForm::NavigationCompleted(const QWebEngineLoadingInfo& AInfo) {
    if (AInfo.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        const int status = AInfo.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                               ? wesUnexpectedStatus
                               : WebErrorStatusFromNetError(AInfo.errorCode());
        setWindowTitle(QString::fromStdString(FailedLoadCaption(status)));
        return;
    }
    const QUrl url = FPage->url();
    FCurrentURL = url.toString(QUrl::FullyEncoded).toStdString();
    if (IsHelpPageAddress(FCurrentURL))
        pnlToolbar->ShowPageAddress(QString());
    else
        pnlToolbar->ShowPageAddress(DisplayAddress(url));
    // Only web pages have a domain; our own warning page is not a site.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    const std::string domain = web ? ExtractDomain(FCurrentURL) : std::string();
    if (!domain.empty() && FServices.Tranco) FServices.Tranco->AddVisitedDomain(domain);
    // The caption names this page before the picker can ask about its logins. A new selection for the
    // page, then a new filling period; the picker's event loop may close and free a secondary window.
    UpdateCaption();
    QPointer<TFullBrowserForm> alive(this);
    FLogins->PageLoaded();
    if (alive) UpdateCaption();
}

void TFullBrowserForm::UpdateCaption() {
    // The engine gives the address as the title of a page without one; that is no title.
    QString title = FPage->title();
    for (const QUrl& address : {FPage->url(), FPage->requestedUrl()}) {
        const QString url = address.toString();
        if (title == url || QStringLiteral("http://") + title == url ||
            QStringLiteral("https://") + title == url)
            title.clear();
    }
    setWindowTitle(
        QString::fromStdString(BrowserCaption(title.toStdString(), BlockedCount(), FState.NewPasswordHint)));
}

void TFullBrowserForm::TrustDomain(const TWebMessage& AMessage) {
    const std::string domain = AMessage.Text("domain"), url = AMessage.Text("url");
    if (domain.empty() || url.empty()) return;
    // The warning is used up; its address, not the message's, is opened.
    std::optional<TWarning> warning = FProfile->WarningPages().Take(FPage->url());
    if (!warning || !FServices.Blocker) return;
    FServices.Blocker->AddToWhitelist(warning->Domain);
    FPage->load(QUrl(QString::fromStdString(warning->URL)));
}

void TFullBrowserForm::InitVault(TVault* AVault) {
    FState.Vault = AVault;
    FLogins->VaultChanged(AVault);
    if (FSecondary) return;
    for (TFullBrowserForm* window : SecondaryWindows()) window->InitVault(AVault);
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
    return FSecondaryWindows->OpenInNewWindow(AURL);
}

void TFullBrowserForm::ShowAndResume() {
    FChrome->ShowToolbar();
    if (FCurrentURL.empty()) btnHelpClick();
    show();
    raise();
    activateWindow();
    FSecondaryWindows->ResumeMedia();
}

void TFullBrowserForm::HideWithPause() {
    CancelWindowModalDialogs(this);  // the page then runs on, and its media pause
    FSecondaryWindows->HideWithPause();
}

void TFullBrowserForm::changeEvent(QEvent* AEvent) {
    QWidget::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowStateChange) FSecondaryWindows->WindowStateChanged();
}

bool TFullBrowserForm::FormKeyDown(QKeyEvent* AEvent) {
    return FChrome->WindowKeyPressed(AEvent);
}

bool TFullBrowserForm::event(QEvent* AEvent) {
    // Keys typed in the page come here only when the page left them unhandled, and the keys our page
    // script reports never do, so each acts once. Taken before QWidget's own Tab handling, which
    // would move the focus.
    if (AEvent->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(AEvent))) return true;
    return QWidget::event(AEvent);
}

bool TFullBrowserForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (pnlToolbar->IsAddressBar(AWatched) && AEvent->type() == QEvent::KeyPress &&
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
                QString text = QString::fromStdString(script);
                WipeString(script);
                FPage->runJavaScript(text, QWebEngineScript::ApplicationWorld);
                WipeQString(text);
            }
            SecureCopyToClipboard(QString::fromStdString(password));
            WipeString(password);
            if (FState.NewPasswordHint) {
                FState.NewPasswordHint = false;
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
    if (OpenFile) OpenFile(WriteShareMail(platform::PrivateTempFolder()));
}

}  // namespace quorl
