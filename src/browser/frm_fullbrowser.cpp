#include "browser/frm_fullbrowser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include "browser/frm_bookmarkbar.h"
#include "browser/qz_browserchrome.h"
#include "browser/qz_browsercaption.h"
#include "browser/qz_browserlogins.h"
#include "browser/qz_linkbadge.h"
#include "browser/qz_browserprofile.h"
#include "browser/qz_requestfilter.h"
#include "browser/qz_toolbarpanel.h"
#include "browser/qz_warningpage.h"
#include "data/qz_adblock.h"
#include "data/qz_database.h"
#include "data/qz_tranco.h"
#include "data/qz_utils.h"
#include "vault/qt/qz_securestring.h"
#include "vault/qz_securemem.h"

namespace quorl {
namespace {

int GBrowserWindowCount = 0;

bool IsHelpPageAddress(const std::string& AURL) {
    return AURL.find("help.html") != std::string::npos && AURL.rfind("file:", 0) == 0;
}

}  // namespace

int TFullBrowserForm::BrowserWindowCount() {
    return GBrowserWindowCount;
}

TFullBrowserForm::TFullBrowserForm(TBrowserServices AServices, TBrowserShellEvents AEvents, bool ASecondary,
                                   QWidget* AParent)
    : QWidget(AParent), FServices(std::move(AServices)), FEvents(std::move(AEvents)), FSecondary(ASecondary) {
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
    connect(FPage, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { ShowAddress(url); });
    connect(FPage, &TBrowserPage::webMessageReceived, this, [this](const QString& text, const QUrl& source) {
        // A reported login carries a password: no copy of the text outlives its dispatch.
        QString held = text;
        QByteArray bytes = held.toUtf8();
        std::string utf8(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        WipeMemory(bytes.data(), static_cast<std::size_t>(bytes.size()));
        TWipeGuard wipeUtf8(utf8);
        struct TWipeHeld {
            QString& Text;
            ~TWipeHeld() { WipeQString(Text); }
        } wipeHeld{held};
        FDispatcher.Dispatch(utf8, source.toString(QUrl::FullyEncoded).toStdString());
    });
    WireDispatcher();
    WireLogins();
}

TFullBrowserForm::~TFullBrowserForm() {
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
    auto* bookmarks = new QVBoxLayout(pnlBookmarks);
    bookmarks->setContentsMargins(0, 0, 0, 0);
    FBookmarkBar = new TBookmarkBar(pnlBookmarks);
    bookmarks->addWidget(FBookmarkBar);
    FBookmarkBar->OnNavigate = [this](const std::string& AURL) { Navigate(AURL); };
    FBookmarkBar->OnMenuChanged = [this] { BookmarkBarMenuChanged(); };
    FBookmarkBar->OnBarResized = [this](int ASize) { FChrome->SetToolbarFontSize(ASize); };

    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("EdgeBrowser1"));
    FPage = FProfile->NewPage(FView);
    FView->setPage(FPage);
    // The window's own context menu replaces the engine's.
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(FView, 1);

    BuildSecondaryParts();
}

void TFullBrowserForm::WireDispatcher() {
    FDispatcher.IsOwnWarningPage = [this](const std::string& source, const std::string& domain) {
        std::optional<TWarning> warning = FProfile->WarningPages().Find(QUrl(QString::fromStdString(source)));
        return warning && !domain.empty() && warning->Domain == domain &&
               source == FPage->url().toString(QUrl::FullyEncoded).toStdString();
    };
    FDispatcher.Handlers.OnTrustDomain = [this](const TWebMessage& message) { TrustDomain(message); };
    FDispatcher.Handlers.OnNewPassword = [this](const TWebMessage&) {
        FNewPasswordHint = true;
        UpdateCaption();
    };
    FDispatcher.Handlers.OnKey = [this](const TWebMessage& message) {
        FChrome->DoKeyAction(KeyMessageAction(message.Text("key"), FChrome->FullScreen()));
    };
    FDispatcher.Handlers.OnShareByEmail = [this](const TWebMessage&) { ShareByEmail(); };
    FDispatcher.Handlers.OnContextMenu = [this](const TWebMessage& message) { ContextMenuMessage(message); };
}

void TFullBrowserForm::Navigate(const std::string& AURL) {
    FPendingURL = AURL;
    FCurrentURL = AURL;
    FPage->Filter()->ResetCount();
    FNewPasswordHint = false;
    FChrome->ShowToolbar();
    FLogins->Navigating();
    if (!isVisible()) show();
    FPage->load(QUrl::fromUserInput(QString::fromStdString(AURL)));
    FPendingURL.clear();
}

void TFullBrowserForm::SetMenuConfig(TMenuConfig* AConfig) {
    FMenuConfig = AConfig;
    FBookmarkBar->SetMenuConfig(AConfig);
    FBookmarkBar->Rebuild();
    UpdateBookmarkPanel();
    FChrome->MenuConfigSet();
}

void TFullBrowserForm::RefreshBookmarkBar() {
    if (FMenuConfig == nullptr) return;
    FBookmarkBar->Rebuild();
    UpdateBookmarkPanel();
}

void TFullBrowserForm::BookmarkBarMenuChanged() {
    if (FMenuConfig == nullptr) return;
    FMenuConfig->SaveToDB();  // announces the change: every bar and the start menu rebuild
    UpdateBookmarkPanel();
    if (FEvents.OnBookmarkMenuChanged) FEvents.OnBookmarkMenuChanged();
    FChrome->PushBookmarkDomains();
}

void TFullBrowserForm::UpdateBookmarkPanel() {
    pnlBookmarks->setVisible(FMenuConfig != nullptr && FMenuConfig->BookmarkRoot()->Count() > 0);
}

void TFullBrowserForm::CloseBrowser() {
    FClosingForGood = true;
    close();
}

void TFullBrowserForm::closeEvent(QCloseEvent* AEvent) {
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
    return pnlToolbar->edtURL->text();
}

QString TFullBrowserForm::DisplayAddress(const QUrl& AURL) const {
    // Our warning page shows the address that was asked for.
    if (std::optional<TWarning> warning = FProfile->WarningPages().Find(AURL))
        return QString::fromStdString(warning->URL);
    return AURL.toString();
}

void TFullBrowserForm::SetAddressText(const QString& AText) {
    pnlToolbar->SetAddressText(AText);
}

void TFullBrowserForm::ShowAddress(const QUrl& AURL) {
    // The help page never shows its address.
    if (!IsHelpPageAddress(AURL.toString().toStdString())) SetAddressText(DisplayAddress(AURL));
}

void TFullBrowserForm::NavigationStarting(const QUrl& AURL) {
    FExternLinkBadge->hide();
    ShowAddress(AURL);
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
        SetAddressText(QString());
    else
        SetAddressText(DisplayAddress(url));
    // Only web pages have a domain; our own warning page is not a site.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    const std::string domain = web ? ExtractDomain(FCurrentURL) : std::string();
    if (!domain.empty() && FServices.Tranco) FServices.Tranco->AddVisitedDomain(domain);
    // A new selection for the page, then a new filling period. The picker's event loop may close and
    // free a secondary window.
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
        QString::fromStdString(BrowserCaption(title.toStdString(), BlockedCount(), FNewPasswordHint)));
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

}  // namespace quorl
