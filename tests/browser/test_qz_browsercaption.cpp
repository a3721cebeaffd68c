// Captions of the browser window and the texts for failed loads.
#include <gtest/gtest.h>

#include "browser/qz_browsercaption.h"

namespace quorl {
namespace {

// A status with its own text gives that text, 0 included. The others here fall back to "Foutcode "
// and the number, also for a negative one: 20 gives "Foutcode 20", -1 gives "Foutcode -1".
TEST(BrowserCaption, ErrorTextsByStatus) {
    const std::pair<int, std::string> cases[] = {
        {0, "Onbekende fout"},
        {1, "Certificaatnaam komt niet overeen"},
        {5, "Certificaat is ongeldig"},
        {11, "Host niet gevonden (DNS-fout)"},
        {13, "Omleiding is mislukt"},
        {16, "Verbinding is geweigerd"},
        {19, "Ongeldige serverreactie"},
        {20, "Foutcode 20"},
        {25, "Foutcode 25"},
        {-1, "Foutcode -1"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(WebErrorStatusText(status), text) << status;
    // The caption is a fixed prefix followed by the status text from the table, so 13 shows its
    // own text and 25 the fallback.
    EXPECT_EQ(FailedLoadCaption(13), "Quorl Browser - Omleiding is mislukt");
    EXPECT_EQ(FailedLoadCaption(25), "Quorl Browser - Foutcode 25");
}

// Several engine codes may share one status: -105 and -137 both mean an unresolved host name, -118
// and -7 both a timeout. A code outside the mapping is passed through unchanged, so -999 stays
// -999 and still reaches the user as a number.
TEST(BrowserCaption, EngineErrorsMapToStatusNumbers) {
    const std::pair<int, int> cases[] = {
        {-102, wesConnectionRefused},
        {-105, wesHostNameNotResolved},
        {-137, wesHostNameNotResolved},
        {-118, wesTimeout},
        {-7, wesTimeout},
        {-101, wesConnectionReset},
        {-100, wesDisconnected},
        {-310, wesRedirectFailed},
        {-201, wesCertificateExpired},
        {-200, wesCertificateCommonNameIsIncorrect},
        {-202, wesCertificateIsInvalid},
        {-206, wesCertificateRevoked},
        {-324, wesInvalidServerResponse},
        {-20, wesBlockedByPolicy},
        {-999, -999},
    };
    for (const auto& [net, status] : cases) EXPECT_EQ(WebErrorStatusFromNetError(net), status) << net;
    // A code without a counterpart shows its own number.
    EXPECT_EQ(FailedLoadCaption(WebErrorStatusFromNetError(-999)), "Quorl Browser - Foutcode -999");
}

// The parts come in a fixed order: title, blocked count, hint. An empty title gives "Quorl
// Browser" instead of a title with a dash. The count appears only above zero, so 0 and -1 both
// leave it out, while the hint depends on its flag alone.
TEST(BrowserCaption, TitleBlockedCountAndNewPasswordHint) {
    struct TCase {
        std::string Title;
        int Blocked;
        bool Hint;
        std::string Caption;
    } cases[] = {
        {"", 0, false, "Quorl Browser"},
        {"Bank", 0, false, "Bank \u2014 Quorl"},
        {"Bank", 3, false, "Bank \u2014 Quorl [3 geblokkeerd]"},
        {"Bank", 3, true,
         "Bank \u2014 Quorl [3 geblokkeerd] [Nieuw wachtwoord? Rechtermuisklik \u2192 Genereer]"},
        {"Bank", 0, true, "Bank \u2014 Quorl [Nieuw wachtwoord? Rechtermuisklik \u2192 Genereer]"},
        {"", 2, false, "Quorl Browser [2 geblokkeerd]"},
        {"", 0, true, "Quorl Browser [Nieuw wachtwoord? Rechtermuisklik \u2192 Genereer]"},
        {"Bank", -1, false, "Bank \u2014 Quorl"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BrowserCaption(c.Title, c.Blocked, c.Hint), c.Caption)
            << c.Title << " " << c.Blocked << " " << c.Hint;
}

}  // namespace
}  // namespace quorl
