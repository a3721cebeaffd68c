// The browser window's caption and the texts for failed loads, as plain functions.
#pragma once

#include <string>

namespace quorl {

// Status numbers of a failed load, as shown by WebErrorStatusText.
enum TWebErrorStatus : int {
    wesUnknown = 0,
    wesCertificateCommonNameIsIncorrect = 1,
    wesCertificateExpired = 2,
    wesClientCertificateContainsErrors = 3,
    wesCertificateRevoked = 4,
    wesCertificateIsInvalid = 5,
    wesServerUnreachable = 6,
    wesConnectionAborted = 7,
    wesConnectionReset = 8,
    wesDisconnected = 9,
    wesCannotConnect = 10,
    wesHostNameNotResolved = 11,
    wesTimeout = 12,
    wesRedirectFailed = 13,
    wesUnexpectedStatus = 14,
    wesBlockedByPolicy = 15,
    wesConnectionRefused = 16,
    wesValidConnectionLost = 17,
    wesAuthenticationFailed = 18,
    wesInvalidServerResponse = 19,
};

std::string WebErrorStatusText(int AStatus);

// The status number for a Chromium network error code (negative, as the engine reports it). Codes
// without a counterpart keep their own number, so the caption shows "Foutcode <code>".
int WebErrorStatusFromNetError(int ANetError);

// "Quorl Browser - <text>" for a failed load.
std::string FailedLoadCaption(int AStatus);

// The caption after a load: title, blocked count and the new-password hint.
std::string BrowserCaption(const std::string& ATitle, int ABlockedCount, bool ANewPasswordHint);

}  // namespace quorl
