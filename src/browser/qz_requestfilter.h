// The request filter: every request of every page of the browser profile passes here before the engine
// sends it. Sub-requests that the blocker refuses are blocked (the page sees a failed request);
// documents (top level and frames) of a dangerous domain are redirected to a warning page.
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

class TRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Borrows the warning registry; keeps the blocker alive.
    TRequestFilter(std::shared_ptr<TAdBlocker> ABlocker, TWarningPages& APages, QObject* AParent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override;

signals:
    // A request was blocked or warned about; AFirstPartyURL is the page it belonged to.
    void requestAnswered(const QUrl& AFirstPartyURL);

private:
    std::shared_ptr<TAdBlocker> FBlocker;
    TWarningPages& FPages;
};

}  // namespace quorl
