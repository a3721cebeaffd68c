/*
 * Builds the caption strings of the browser window, with Dutch wording for failed loads and tags.
 * For a failure, WebErrorStatusFromNetError turns the engine's code into a status, and
 * FailedLoadCaption puts the text that WebErrorStatusText finds for it behind the program's name.
 * BrowserCaption is the other path and joins a page title with its tags. Nothing is kept between
 * calls, and the status numbers double as positions in the text table.
 */
#include "browser/qz_browsercaption.h"

#include <array>

namespace quorl {

std::string WebErrorStatusText(int AStatus) {
    // The position in this table is the status number, so the order must follow TWebErrorStatus:
    // wesHostNameNotResolved is 11 and finds "Host niet gevonden (DNS-fout)". A new status needs
    // its text at the matching position and a larger array size; a size beyond the number of texts
    // would leave null pointers at the end.
    static const std::array<const char*, 20> kTexts = {
        "Onbekende fout",
        "Certificaatnaam komt niet overeen",
        "Certificaat is verlopen",
        "Clientcertificaat bevat fouten",
        "Certificaat is ingetrokken",
        "Certificaat is ongeldig",
        "Server is onbereikbaar",
        "Verbinding afgebroken",
        "Verbinding gereset door server",
        "Verbinding verbroken",
        "Kan niet verbinden met server",
        "Host niet gevonden (DNS-fout)",
        "Bewerking is verlopen (time-out)",
        "Omleiding is mislukt",
        "Onverwacht HTTP-statuscode",
        "Geblokkeerd door beveiligingsbeleid",
        "Verbinding is geweigerd",
        "Geldige verbinding is verbroken",
        "Authenticatie is mislukt",
        "Ongeldige serverreactie",
    };
    // The lower bound is tested before the cast, which would turn a negative number into a huge
    // index. Anything outside 0 to 19 gets the numbered text instead: -2 gives "Foutcode -2".
    if (AStatus >= 0 && AStatus < static_cast<int>(kTexts.size()))
        return kTexts[static_cast<std::size_t>(AStatus)];
    return "Foutcode " + std::to_string(AStatus);
}

int WebErrorStatusFromNetError(int ANetError) {
    // Labels that share a return fall through to it, and the name beside a return belongs to the
    // label directly above it. No label leads to wesUnknown or wesUnexpectedStatus.
    switch (ANetError) {
        case -200:
            return wesCertificateCommonNameIsIncorrect;  // CERT_COMMON_NAME_INVALID
        case -201:
            return wesCertificateExpired;  // CERT_DATE_INVALID
        case -110:                         // SSL_CLIENT_AUTH_CERT_NEEDED
        case -117:
            return wesClientCertificateContainsErrors;  // BAD_SSL_CLIENT_AUTH_CERT
        case -206:
            return wesCertificateRevoked;  // CERT_REVOKED
        case -202:                         // CERT_AUTHORITY_INVALID
        case -203:                         // CERT_CONTAINS_ERRORS
        case -204:                         // CERT_NO_REVOCATION_MECHANISM
        case -205:                         // CERT_UNABLE_TO_CHECK_REVOCATION
        case -207:                         // CERT_INVALID
        case -208:                         // CERT_WEAK_SIGNATURE_ALGORITHM
        case -210:                         // CERT_NON_UNIQUE_NAME
        case -211:                         // CERT_WEAK_KEY
        case -212:                         // CERT_NAME_CONSTRAINT_VIOLATION
        case -213:
            return wesCertificateIsInvalid;  // CERT_VALIDITY_TOO_LONG
        case -109:
            return wesServerUnreachable;  // ADDRESS_UNREACHABLE
        case -103:
            return wesConnectionAborted;  // CONNECTION_ABORTED
        case -101:
            return wesConnectionReset;  // CONNECTION_RESET
        case -100:                      // CONNECTION_CLOSED
        case -106:
            return wesDisconnected;  // INTERNET_DISCONNECTED
        case -104:
            return wesCannotConnect;  // CONNECTION_FAILED
        case -105:                    // NAME_NOT_RESOLVED
        case -137:
            return wesHostNameNotResolved;  // NAME_RESOLUTION_FAILED
        case -7:                            // TIMED_OUT
        case -118:
            return wesTimeout;  // CONNECTION_TIMED_OUT
        case -303:              // INVALID_REDIRECT
        case -310:              // TOO_MANY_REDIRECTS
        case -311:
            return wesRedirectFailed;  // UNSAFE_REDIRECT
        case -20:                      // BLOCKED_BY_CLIENT
        case -22:                      // BLOCKED_BY_ADMINISTRATOR
        case -27:
            return wesBlockedByPolicy;  // BLOCKED_BY_RESPONSE
        case -102:
            return wesConnectionRefused;  // CONNECTION_REFUSED
        case -21:
            return wesValidConnectionLost;  // NETWORK_CHANGED
        case -338:                          // INVALID_AUTH_CREDENTIALS
        case -127:
            return wesAuthenticationFailed;  // PROXY_AUTH_REQUESTED
        case -320:                           // INVALID_RESPONSE
        case -324:                           // EMPTY_RESPONSE
        case -370:
            return wesInvalidServerResponse;  // INVALID_HTTP_RESPONSE
        default:
            // Engine codes are negative and statuses start at 0, so a code passed through cannot
            // be taken for a status. A non-negative argument would be: 5 comes back as 5 and reads
            // as wesCertificateIsInvalid.
            return ANetError;
    }
}

// Expects a status that is already mapped: 11 gives the DNS text, while the raw code -105 would
// give "Foutcode -105".
std::string FailedLoadCaption(int AStatus) {
    return "Quorl Browser - " + WebErrorStatusText(AStatus);
}

std::string BrowserCaption(const std::string& ATitle, int ABlockedCount, bool ANewPasswordHint) {
    // "[*]" in a window title is the window's modified marker; doubled, it shows as itself.
    std::string title;
    for (std::size_t i = 0; i < ATitle.size(); ++i) {
        title += ATitle[i];
        // The "[" is already copied, so the rest of the doubled marker follows and the index skips
        // the two characters just handled: "a[*]b" becomes "a[*][*]b". Near the end compare()
        // takes only what is left, so a closing "[*" does not match.
        if (ATitle.compare(i, 3, "[*]") == 0) {
            title += "*][*]";
            i += 2;
        }
    }
    // A count of zero or less gives no tag. The tags are joined after the title was escaped, and
    // neither contains "[*]".
    std::string extra = ABlockedCount > 0 ? "[" + std::to_string(ABlockedCount) + " geblokkeerd]" : "";
    if (ANewPasswordHint) {
        if (!extra.empty()) extra += " ";
        extra += "[Nieuw wachtwoord? Rechtermuisklik \u2192 Genereer]";
    }
    // A missing title or tag must not leave a stray separator, hence four forms. "Nieuws" with 2
    // blocked gives the title, a dash and "Quorl [2 geblokkeerd]"; without a title it is "Quorl
    // Browser [2 geblokkeerd]".
    if (!title.empty() && !extra.empty()) return title + " \u2014 Quorl " + extra;
    if (!title.empty()) return title + " \u2014 Quorl";
    if (!extra.empty()) return "Quorl Browser " + extra;
    return "Quorl Browser";
}

}  // namespace quorl
