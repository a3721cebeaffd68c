/*
 * Loads the page scripts from the program's resources, picks those a tick runs and joins values to
 * two scripts that are called with arguments. PageScriptText reads all texts at its first call and
 * hands out references from then on. The site tests and SponsoredFilterScript share the one table
 * object behind Tables(), so SetSiteTables changes them together until ResetSiteTables.
 * ScriptsForTick only names scripts and runs nothing itself.
 */
#include "browser/qz_pagescripts.h"

#include <QFile>
#include <array>
#include <mutex>
#include <stdexcept>

#include "data/qz_utils.h"
#include "platform/text.h"

// Resources of a static library must be pulled in by name.
static void InitPageScriptResources() {
    // This call stays outside namespace quorl: the macro declares an external function, and inside
    // the namespace that would be another function, which does not link.
    Q_INIT_RESOURCE(page_scripts);
}

namespace quorl {
namespace {

// In the order of TPageScript, whose value is the index: psFill is 7 and finds "fill.js". A script
// added or moved in one list must be added or moved in the other.
constexpr std::array<const char*, 18> kFileNames = {
    "contextmenu.js", "submitcapture.js", "pagehooks.js",      "youtubead.js",   "sponsoredfilter.js",
    "externlink.js",  "newpassword.js",   "fill.js",           "cut.js",         "copy.js",
    "pastefocus.js",  "generate.js",      "savecredential.js", "addbookmark.js", "pause.js",
    "resume.js",      "zoomin.js",        "zoomout.js",
};

TSiteTables& Tables() {
    // A copy, so replacing the tables in force leaves the defaults intact for ResetSiteTables.
    static TSiteTables tables = DefaultSiteTables();
    return tables;
}

bool DomainIsOrUnder(std::string_view ADomain, std::string_view ABase) {
    if (ABase.empty()) return false;
    if (ADomain == ABase) return true;
    return ADomain.size() > ABase.size() && ADomain.substr(ADomain.size() - ABase.size()) == ABase &&
           ADomain[ADomain.size() - ABase.size() - 1] == '.';
}

// A JavaScript array literal of escaped strings.
std::string JSStringArray(const std::vector<std::string>& AItems) {
    std::string out = "[";
    for (std::size_t i = 0; i < AItems.size(); ++i) {
        if (i > 0) out += ',';
        out += '"' + JSEscape(AItems[i]) + '"';
    }
    return out + "]";
}

}  // namespace

const char* PageScriptFileName(TPageScript AScript) {
    return kFileNames.at(static_cast<std::size_t>(AScript));
}

const std::string& PageScriptText(TPageScript AScript) {
    static std::once_flag once;
    static std::array<std::string, kFileNames.size()> texts;
    // An exception from read() leaves the flag unset, so the next call tries the whole load again.
    // After success the texts no longer change, which is why references to them can be handed out.
    std::call_once(once, [] {
        InitPageScriptResources();
        auto read = [](const char* AName) {
            QFile file(QStringLiteral(":/quorl/scripts/") + QString::fromLatin1(AName));
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(std::string("missing page script ") + AName);
            return file.readAll().toStdString();
        };
        // The shared helpers go inside the script's own function, in place of the marker line.
        const std::string prelude = read("prelude.js");
        static constexpr std::string_view kMarker = "    // quorl:prelude\n";
        for (std::size_t i = 0; i < kFileNames.size(); ++i) {
            texts[i] = read(kFileNames[i]);
            // The marker must match exactly, its four blanks and line feed included; a script
            // without it is kept as read.
            if (const std::size_t at = texts[i].find(kMarker); at != std::string::npos)
                texts[i].replace(at, kMarker.size(), prelude);
        }
    });
    return texts.at(static_cast<std::size_t>(AScript));
}

std::string JSEscape(std::string_view AText, TJSEscapeFor AFor) {
    std::string out;
    out.reserve(AText.size() + AText.size() / 8 + 2);
    AppendJSEscaped(out, AText, AFor);
    return out;
}

void AppendJSEscaped(std::string& out, std::string_view AText, TJSEscapeFor AFor) {
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        // A plain char may be negative; the unsigned value keeps both hex digit indexes within 0
        // to 15.
        const auto u = static_cast<unsigned char>(c);
        if (AFor == TJSEscapeFor::HtmlScriptBlock && (c == '<' || c == '>' || c == '&' || u == 0x7F ||
                                                      (u < 0x20 && c != '\t' && c != '\n' && c != '\r'))) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
            continue;
        }
        switch (c) {
            case '\0':
                // Two hex digits are written because a short \0 followed by a digit in the text
                // would read as an octal escape.
                out += "\\x00";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // U+2028 and U+2029 end a line inside a script string of the engines we target.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < AText.size() &&
                    static_cast<unsigned char>(AText[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(AText[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(AText[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(AText[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The loop's own step passes the third byte.
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
}

const TSiteTables& DefaultSiteTables() {
    static const TSiteTables tables{
        "youtube.com",
        {"google.com", "google.nl", "google.be", "google.de", "google.fr", "google.co.uk", "amazon.com",
         "amazon.nl", "amazon.de", "amazon.fr", "amazon.co.uk", "amazon.com.be", "duckduckgo.com", "bol.com"},
        {"google."},
        {"amazon."},
        {"bol.com"},
        {"duckduckgo."},
    };
    return tables;
}

const TSiteTables& SiteTables() {
    return Tables();
}

void SetSiteTables(TSiteTables ATables) {
    // The object stays the same, so a reference from SiteTables() then shows the new tables, but
    // references to strings or lists inside it must not be kept across this.
    Tables() = std::move(ATables);
}

void ResetSiteTables() {
    Tables() = DefaultSiteTables();
}

bool IsYouTubeSite(std::string_view AURL) {
    const std::string domain = ExtractDomain(AURL);
    const std::string& video = Tables().VideoDomain;
    // Without the empty test, an address that yields no domain would equal an empty VideoDomain.
    return !video.empty() && (domain == video || domain == "www." + video || domain == "m." + video ||
                              DomainIsOrUnder(domain, video));
}

bool IsSponsoredFilterSite(std::string_view AURL) {
    const std::string domain = ExtractDomain(AURL);
    for (const std::string& site : Tables().SponsoredDomains)
        if (DomainIsOrUnder(domain, platform::LowerAsciiCopy(site))) return true;
    return false;
}

std::string SponsoredFilterScript(const std::vector<std::string>& ASelectors) {
    const TSiteTables& t = Tables();
    // The script's text must end as an expression that can be called, since the argument list
    // follows it directly. With the default tables and the one selector .ad, this appends
    // ([".ad"],{google:["google."],amazon:["amazon."],webshop:["bol.com"],ddg:["duckduckgo."]});
    // to it.
    return PageScriptText(TPageScript::psSponsoredFilter) + "(" + JSStringArray(ASelectors) +
           ",{google:" + JSStringArray(t.GoogleHosts) + ",amazon:" + JSStringArray(t.AmazonHosts) +
           ",webshop:" + JSStringArray(t.WebshopHosts) + ",ddg:" + JSStringArray(t.DuckDuckGoHosts) + "});";
}

std::string GenerateScript(std::string_view APassword) {
    return PageScriptText(TPageScript::psGenerate) + "(\"" + JSEscape(APassword) + "\");";
}

std::vector<TScriptRun> ScriptsForTick(const TTickState& AState) {
    std::vector<TScriptRun> runs = {
        {TPageScript::psContextMenu, false},
        {TPageScript::psSubmitCapture, false},
        {TPageScript::psPageHooks, true},
    };
    if (IsYouTubeSite(AState.PageURL)) runs.push_back({TPageScript::psYouTubeAd, false});
    if (AState.SponsoredFilterOn && IsSponsoredFilterSite(AState.PageURL))
        runs.push_back({TPageScript::psSponsoredFilter, false});
    runs.push_back({TPageScript::psExternLink, false});
    // A set hint leaves the script out. An ordinary page without the hint gets five runs, and the
    // video site gets a sixth, placed before psExternLink.
    if (!AState.NewPasswordHint) runs.push_back({TPageScript::psNewPassword, false});
    return runs;
}

}  // namespace quorl
