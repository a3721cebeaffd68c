// The warning page shown in place of a dangerous document, and the `quorl:` scheme that serves it.
// The request filter registers each warning under a one-time token and redirects the document to
// "quorl:warning?t=<token>"; the scheme handler serves the page for known tokens only, and the trust
// action is honoured only from the page that carries that token.
#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <QUrl>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace quorl {

// Prepares the engine for our pages: registers the `quorl` scheme and turns on the shared GL contexts
// the engine needs. Must run before the application object exists.
void RegisterQuorlScheme();

// The whole warning page for a domain, its category text and the address that was asked for.
std::string BuildBlockedPage(const std::string& ADomain, const std::string& ACategory,
                             const std::string& AURL);

struct TWarning {
    std::string Domain, Category, URL;
};

// The warnings served in this process, by token. Only the newest kMaxWarnings are kept: a warning is
// wanted while its page is shown or reached again by going back, and a long session of blocked pages
// must not grow the table without end.
class TWarningPages {
public:
    static constexpr std::size_t kMaxWarnings = 100;

    // Registers a warning and gives its page address.
    QUrl Add(const TWarning& AWarning);
    // The warning that the page at AURL shows, when AURL is one of ours with a live token.
    std::optional<TWarning> Find(const QUrl& AURL) const;
    // Takes the warning out (its trust action was used); later pages with its token are refused.
    std::optional<TWarning> Take(const QUrl& AURL);

private:
    static std::string TokenOf(const QUrl& AURL);
    std::map<std::string, TWarning> FWarnings;
    std::deque<std::string> FOrder;  // tokens, oldest first (a taken token stays until it falls out)
};

// Serves "quorl:warning?t=<token>"; any other `quorl:` address fails as not found.
class TWarningPageHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    TWarningPageHandler(TWarningPages& APages, QObject* AParent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* AJob) override;

private:
    TWarningPages& FPages;
};

}  // namespace quorl
