// The request filter: every request of a page passes its page's filter before the engine sends it.
// Sub-requests that the blocker refuses are blocked (the page sees a failed request); documents (top level
// and frames) of a dangerous domain are redirected to a warning page.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <memory>
#include <string>
#include <string_view>

namespace quorl {

class TAdBlocker;
class TWarningPages;

enum class TFilterAction { faPass, faBlock, faWarn };

// The decision for one request. AIsDocument: a top-level or frame document. APageDomain: domain of
// the page making the request. ACategory gets the warning's category for faWarn.
TFilterAction DecideRequest(const TAdBlocker* ABlocker, std::string_view AURL, bool AIsDocument,
                            std::string_view APageDomain, std::string& ACategory);

// One per page, made with it: the page's requests only, and the count of what it answered.
class TRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Borrows the warning registry; keeps the blocker alive.
    TRequestFilter(std::shared_ptr<TAdBlocker> ABlocker, TWarningPages& APages, QObject* AParent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override;

    // Requests of the page blocked or warned about since the last reset.
    int BlockedCount() const { return FBlockedCount; }
    void ResetCount() { FBlockedCount = 0; }

private:
    std::shared_ptr<TAdBlocker> FBlocker;
    TWarningPages& FPages;
    int FBlockedCount = 0;
};

}  // namespace quorl
