/*
 * Builds and serves the page shown for a blocked address. Add stores a warning under a fresh
 * random token and returns the `quorl:` address that carries it; requestStarted looks that token
 * up with Find and replies with the HTML from BuildBlockedPage. Find leaves the warning in place,
 * so the page can be loaded again, while Take removes it and so ends the token. The handler holds
 * the caller's TWarningPages by reference, so that table must outlive it.
 */
#include "browser/qz_warningpage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <stdexcept>

#include "browser/qz_pagescripts.h"
#include "platform/os_random.h"
#include "platform/text.h"

namespace quorl {

void RegisterQuorlScheme() {
    QWebEngineUrlScheme scheme("quorl");
    // This syntax has no host part, so "quorl:warning?t=..." has the path "warning", which TokenOf
    // compares.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not a local scheme: Chromium refuses redirects from the web into local schemes.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine shares GL contexts between its views; Qt asks for this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string BuildBlockedPage(const std::string& ADomain, const std::string& ACategory,
                             const std::string& AURL) {
    // The values land in two contexts that need different escapes: HtmlEscape for the visible
    // text, JSEscape for the string literals in the script. There a quote would end the literal,
    // and a closing script tag would end the whole block even inside a literal.
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "body{margin:0;padding:0;font-family:'Segoe UI',sans-serif;background:#1a1a2e;color:#eee;"
        "display:flex;align-items:center;justify-content:center;min-height:100vh}"
        ".card{background:#16213e;border:2px solid #e74c3c;border-radius:16px;padding:48px;max-width:600px;"
        "text-align:center;box-shadow:0 8px 32px rgba(0,0,0,0.4)}"
        ".icon{font-size:64px;margin-bottom:16px}"
        "h1{color:#e74c3c;margin:0 0 12px 0;font-size:24px}"
        ".domain{background:#0f3460;padding:8px 16px;border-radius:8px;font-family:monospace;font-size:16px;"
        "margin:16px 0;word-break:break-all;color:#e94560}"
        ".reason{color:#a0a0a0;font-size:14px;margin-bottom:24px}"
        ".btn{display:inline-block;padding:12px 24px;border-radius:8px;font-size:14px;font-family:inherit;"
        "cursor:pointer;border:none;"
        "margin:8px}"
        ".btn-back{background:#e74c3c;color:white}.btn-back:hover{background:#c0392b}"
        ".btn-trust{background:transparent;color:#888;border:1px solid #444}"
        ".btn-trust:hover{background:#1a1a2e;color:#aaa}"
        "</style></head><body><div class=\"card\">"
        "<div class=\"icon\">\u26A0\uFE0F</div>"
        "<h1>Geblokkeerde website</h1>"
        "<div class=\"domain\">" +
        platform::HtmlEscape(ADomain) +
        "</div>"
        "<div class=\"reason\">Deze site is gemarkeerd als: <b>" +
        platform::HtmlEscape(ACategory) +
        "</b><br>Quorl heeft de toegang geblokkeerd om u te beschermen.</div>"
        "<button class=\"btn btn-back\" onclick=\"history.back()\">Ga terug</button>"
        "<button class=\"btn btn-trust\" onclick=\"trustSite()\">Ik vertrouw deze site</button>"
        "</div><script>"
        // The page world has no message port; our isolated script passes this event on, and the
        // window honours it only from a page that carries a live warning token.
        "function trustSite(){document.dispatchEvent(new CustomEvent('quorl-message',{detail:"
        "JSON.stringify({type:\"trustdomain\",domain:\"" +
        JSEscape(ADomain, TJSEscapeFor::HtmlScriptBlock) + "\",url:\"" +
        JSEscape(AURL, TJSEscapeFor::HtmlScriptBlock) +
        "\"})}));}"
        "</script></body></html>";
    return page;
}

QUrl TWarningPages::Add(const TWarning& AWarning) {
    unsigned char raw[16];
    // Raised before anything is stored, so a failure leaves both containers as they were. The 16
    // bytes give a token of 32 hex digits.
    if (!platform::OSRandomFill(raw, sizeof raw))
        throw std::runtime_error("no random source for the warning token");
    const std::string token = platform::LowerHex(raw, sizeof raw);
    FWarnings[token] = AWarning;
    FOrder.push_back(token);
    // FOrder holds the tokens in FWarnings plus those already taken, so limiting it limits the map
    // too. The 101st Add drops the first token; erasing one that Take has already removed does
    // nothing.
    while (FOrder.size() > kMaxWarnings) {
        FWarnings.erase(FOrder.front());
        FOrder.pop_front();
    }
    return QUrl(QString::fromStdString("quorl:warning?t=" + token));
}

// Another kind of address, or one without "t", gives an empty text. That is never a key, since Add
// stores 32 digits, so the lookups simply find nothing.
std::string TWarningPages::TokenOf(const QUrl& AURL) {
    if (AURL.scheme() != QLatin1String("quorl") || AURL.path() != QLatin1String("warning")) return {};
    return QUrlQuery(AURL).queryItemValue(QStringLiteral("t")).toStdString();
}

std::optional<TWarning> TWarningPages::Find(const QUrl& AURL) const {
    auto it = FWarnings.find(TokenOf(AURL));
    if (it == FWarnings.end()) return std::nullopt;
    return it->second;
}

std::optional<TWarning> TWarningPages::Take(const QUrl& AURL) {
    auto it = FWarnings.find(TokenOf(AURL));
    if (it == FWarnings.end()) return std::nullopt;
    // Copied first, because the erase destroys the stored warning. Its token stays in FOrder until
    // Add trims it away.
    TWarning w = it->second;
    FWarnings.erase(it);
    return w;
}

TWarningPageHandler::TWarningPageHandler(TWarningPages& APages, QObject* AParent)
    : QWebEngineUrlSchemeHandler(AParent), FPages(APages) {}

void TWarningPageHandler::requestStarted(QWebEngineUrlRequestJob* AJob) {
    std::optional<TWarning> warning = FPages.Find(AJob->requestUrl());
    if (!warning) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Owned by the job, because the engine may still read the buffer after this method has
    // returned.
    auto* buffer = new QBuffer(AJob);
    // The data must be set before the open: QBuffer ignores setData on an open buffer, and the
    // page would be empty.
    buffer->setData(
        QByteArray::fromStdString(BuildBlockedPage(warning->Domain, warning->Category, warning->URL)));
    buffer->open(QIODevice::ReadOnly);
    AJob->reply("text/html;charset=utf-8", buffer);
}

}  // namespace quorl
