#include "browser/qz_requestfilter.h"

#include "browser/qz_warningpage.h"
#include "data/qz_adblock.h"
#include "data/qz_utils.h"

namespace quorl {

TFilterAction DecideRequest(const TAdBlocker* ABlocker, std::string_view AURL, bool AIsDocument,
                            std::string_view APageDomain, std::string& ACategory) {
    ACategory.clear();
    if (!ABlocker || AURL.empty()) return TFilterAction::faPass;
    if (AIsDocument) {
        // Documents are never put to ShouldBlock: an advertiser's own site still opens.
        return ABlocker->IsMalwareOrPhishing(ExtractDomain(AURL), ACategory) ? TFilterAction::faWarn
                                                                             : TFilterAction::faPass;
    }
    return ABlocker->ShouldBlock(AURL, APageDomain) ? TFilterAction::faBlock : TFilterAction::faPass;
}

TRequestFilter::TRequestFilter(std::shared_ptr<TAdBlocker> ABlocker, TWarningPages& APages, QObject* AParent)
    : QWebEngineUrlRequestInterceptor(AParent), FBlocker(std::move(ABlocker)), FPages(APages) {}

void TRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& AInfo) {
    try {
        const QUrl& url = AInfo.requestUrl();
        const QString scheme = url.scheme();
        // Only the web goes through the blocker; our own pages, data and blob addresses do not.
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
            scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
            return;
        const auto type = AInfo.resourceType();
        const bool isDocument = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
                                type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        // The page domain comes from the engine's own record of the page that makes the request.
        const std::string pageDomain =
            ExtractDomain(AInfo.firstPartyUrl().toString(QUrl::FullyEncoded).toStdString());
        std::string category;
        switch (DecideRequest(FBlocker.get(), address, isDocument, pageDomain, category)) {
            case TFilterAction::faPass:
                return;
            case TFilterAction::faBlock:
                AInfo.block(true);
                break;
            case TFilterAction::faWarn:
                AInfo.redirect(FPages.Add({ExtractDomain(address), category, address}));
                break;
        }
        ++FBlockedCount;
    } catch (...) {
        // A failing decision lets the request through, like one that matched nothing.
    }
}

}  // namespace quorl
