// Web messages: the JSON texts that our page scripts, the warning page and the help page post to their
// browser window. The dispatcher parses a text, checks its type and who sent it, and routes it to the
// window's handler for that type. Page code never reaches the port itself (it lives in our isolated
// script world); the sender is always judged by the engine's own address of the posting page.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vault/qz_secretjson.h"
#include "vault/qz_securemem.h"

namespace quorl {

// A new type takes its value here, its handler in TWebMessageHandlers and its line in the routing
// table, which names who may send it.
enum class TWebMessageType {
    wmContextMenu,
    wmFormSubmit,
    wmFormData,
    wmLearnField,
    wmSpaNav,
    wmKey,
    wmNewPassword,
    wmTrustDomain,
    wmAddBookmark,
    wmCloseHelp,
    wmShareByEmail,
    wmExternLink,
    wmActivate,
};

// A member of the wrong JSON kind; ends the handling of that message.
class EWebMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TWebMessage {
    TWebMessageType Type;
    nlohmann::json Value;  // the whole object
    std::string Source;    // the engine's address of the page that posted it

    // A text member; missing or null reads as "". Any other kind raises EWebMessageError.
    std::string Text(const char* AName) const;
    // A text member that holds a secret (a user name, a password), read as Text reads it into a holder
    // that wipes itself on every way out, a throw of a later read included.
    TSecretString SecretText(const char* AName) const;
    // A boolean member; missing or null reads as false. Any other kind raises EWebMessageError.
    bool Flag(const char* AName) const;
};

// The type named by its exact (case-sensitive) name, if it is one of ours.
std::optional<TWebMessageType> WebMessageTypeFromName(std::string_view AName);

// One JSON object with a known "type"; nullopt for empty text, bad JSON, a non-object, a "type" that
// is not a text, or an unknown type.
std::optional<TWebMessage> ParseWebMessage(std::string_view AText);

using TWebMessageHandler = std::function<void(const TWebMessage&)>;

struct TWebMessageHandlers {
    TWebMessageHandler OnContextMenu, OnFormSubmit, OnFormData, OnLearnField, OnSpaNav, OnKey, OnNewPassword,
        OnTrustDomain, OnAddBookmark, OnCloseHelp, OnShareByEmail, OnExternLink, OnActivate;
};

enum class TDispatchResult {
    drHandled,      // the type's handler ran to its end
    drIgnored,      // not a message of ours (see ParseWebMessage)
    drWrongSource,  // a type that only our own pages may send, from another page
    drNoHandler,    // no handler set for the type yet
    drMemberError,  // a member of the wrong kind stopped the handler
};

class TWebMessageDispatcher {
public:
    TWebMessageHandlers Handlers;
    // Is ASourceURL a warning page that this window's filter served, naming ADomain?
    std::function<bool(const std::string& ASourceURL, const std::string& ADomain)> IsOwnWarningPage;
    // The help page's address; "closehelp" and "sharebyemail" count only from exactly this page.
    std::string HelpPageURL;

    // ASourceURL is the engine's address of the page that posted AText.
    TDispatchResult Dispatch(std::string_view AText, const std::string& ASourceURL) const;
};

}  // namespace quorl
