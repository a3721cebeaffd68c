#include "browser/qz_webmessages.h"

#include <stdexcept>
#include <utility>

namespace quorl {
namespace {

// Who may send a type: any page, or only one of our own pages.
enum class TSender {
    sAnyPage,
    sOwnWarningPage,  // a warning page this window's filter served, naming the message's "domain"
    sHelpPage,        // exactly the help page's address
};

struct TRoute {
    std::string_view Name;
    TWebMessageType Type;
    TSender Sender;
    TWebMessageHandler TWebMessageHandlers::*Handler;
};

using Type = TWebMessageType;
using On = TWebMessageHandlers;

// One line per message type: its name, who may send it, and the window's handler for it.
constexpr TRoute kRoutes[] = {
    {"contextmenu", Type::wmContextMenu, TSender::sAnyPage, &On::OnContextMenu},
    {"formsubmit", Type::wmFormSubmit, TSender::sAnyPage, &On::OnFormSubmit},
    {"formdata", Type::wmFormData, TSender::sAnyPage, &On::OnFormData},
    {"learnfield", Type::wmLearnField, TSender::sAnyPage, &On::OnLearnField},
    {"spaNav", Type::wmSpaNav, TSender::sAnyPage, &On::OnSpaNav},
    {"key", Type::wmKey, TSender::sAnyPage, &On::OnKey},
    {"newpassword", Type::wmNewPassword, TSender::sAnyPage, &On::OnNewPassword},
    {"trustdomain", Type::wmTrustDomain, TSender::sOwnWarningPage, &On::OnTrustDomain},
    {"addbookmark", Type::wmAddBookmark, TSender::sAnyPage, &On::OnAddBookmark},
    {"closehelp", Type::wmCloseHelp, TSender::sHelpPage, &On::OnCloseHelp},
    {"sharebyemail", Type::wmShareByEmail, TSender::sHelpPage, &On::OnShareByEmail},
    {"externlink", Type::wmExternLink, TSender::sAnyPage, &On::OnExternLink},
    {"activate", Type::wmActivate, TSender::sAnyPage, &On::OnActivate},
};

const TRoute& RouteFor(TWebMessageType AType) {
    for (const TRoute& route : kRoutes)
        if (route.Type == AType) return route;
    throw std::logic_error("web message type without a route");
}

}  // namespace

std::string TWebMessage::Text(const char* AName) const {
    auto it = Value.find(AName);
    if (it == Value.end() || it->is_null()) return {};
    if (!it->is_string())
        throw EWebMessageError(std::string("web message member \"") + AName + "\" is not a text");
    return it->get<std::string>();
}

TSecretString TWebMessage::SecretText(const char* AName) const {
    auto it = Value.find(AName);
    if (it == Value.end() || it->is_null()) return TSecretString();
    if (!it->is_string())
        throw EWebMessageError(std::string("web message member \"") + AName + "\" is not a text");
    return TSecretString(it->get_ref<const std::string&>());
}

bool TWebMessage::Flag(const char* AName) const {
    auto it = Value.find(AName);
    if (it == Value.end() || it->is_null()) return false;
    if (!it->is_boolean())
        throw EWebMessageError(std::string("web message member \"") + AName + "\" is not a boolean");
    return it->get<bool>();
}

std::optional<TWebMessageType> WebMessageTypeFromName(std::string_view AName) {
    for (const TRoute& route : kRoutes)
        if (route.Name == AName) return route.Type;
    return std::nullopt;
}

std::optional<TWebMessage> ParseWebMessage(std::string_view AText) {
    if (AText.empty()) return std::nullopt;
    // A reported login carries a password: the texts go straight into buffers the dispatcher wipes.
    TSecretJsonOptions options;
    options.MaxDepth = 64;
    std::optional<nlohmann::json> value = ReadSecretJson(AText, options);
    if (!value) return std::nullopt;
    std::optional<TWebMessageType> known;
    if (value->is_object()) {
        auto type = value->find("type");
        if (type != value->end() && type->is_string())
            known = WebMessageTypeFromName(type->get_ref<const std::string&>());
    }
    if (!known) {
        WipeStrings(*value);
        return std::nullopt;
    }
    return TWebMessage{*known, std::move(*value), {}};
}

TDispatchResult TWebMessageDispatcher::Dispatch(std::string_view AText, const std::string& ASourceURL) const {
    std::optional<TWebMessage> message = ParseWebMessage(AText);
    if (!message) return TDispatchResult::drIgnored;
    message->Source = ASourceURL;
    // A reported login carries a password: the parsed texts are overwritten before they are released.
    TJsonWipeGuard wipeTexts{message->Value};
    try {
        const TRoute& route = RouteFor(message->Type);
        switch (route.Sender) {
            case TSender::sAnyPage:
                break;
            case TSender::sOwnWarningPage:
                if (!IsOwnWarningPage || !IsOwnWarningPage(ASourceURL, message->Text("domain")))
                    return TDispatchResult::drWrongSource;
                break;
            case TSender::sHelpPage:
                if (HelpPageURL.empty() || ASourceURL != HelpPageURL) return TDispatchResult::drWrongSource;
                break;
        }
        const TWebMessageHandler& handler = Handlers.*route.Handler;
        if (!handler) return TDispatchResult::drNoHandler;
        handler(*message);
    } catch (const EWebMessageError&) {
        // Page input of the wrong shape: what was done stays done, nothing is shown to the user.
        return TDispatchResult::drMemberError;
    }
    return TDispatchResult::drHandled;
}

}  // namespace quorl
