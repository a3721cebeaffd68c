#include "browser/qz_webmessages.h"

#include <array>
#include <utility>

namespace quorl {
namespace {

constexpr std::array<std::pair<std::string_view, TWebMessageType>, 12> kTypes{{
    {"contextmenu", TWebMessageType::wmContextMenu},
    {"formsubmit", TWebMessageType::wmFormSubmit},
    {"formdata", TWebMessageType::wmFormData},
    {"learnfield", TWebMessageType::wmLearnField},
    {"spaNav", TWebMessageType::wmSpaNav},
    {"key", TWebMessageType::wmKey},
    {"newpassword", TWebMessageType::wmNewPassword},
    {"trustdomain", TWebMessageType::wmTrustDomain},
    {"addbookmark", TWebMessageType::wmAddBookmark},
    {"closehelp", TWebMessageType::wmCloseHelp},
    {"sharebyemail", TWebMessageType::wmShareByEmail},
    {"externlink", TWebMessageType::wmExternLink},
}};

}  // namespace

std::string TWebMessage::Text(const char* AName) const {
    auto it = Value.find(AName);
    if (it == Value.end() || it->is_null()) return {};
    if (!it->is_string())
        throw EWebMessageError(std::string("web message member \"") + AName + "\" is not a text");
    return it->get<std::string>();
}

bool TWebMessage::Flag(const char* AName) const {
    auto it = Value.find(AName);
    if (it == Value.end() || it->is_null()) return false;
    if (!it->is_boolean())
        throw EWebMessageError(std::string("web message member \"") + AName + "\" is not a boolean");
    return it->get<bool>();
}

std::optional<TWebMessageType> WebMessageTypeFromName(std::string_view AName) {
    for (const auto& [name, type] : kTypes)
        if (name == AName) return type;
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

const TWebMessageHandler& TWebMessageHandlers::For(TWebMessageType AType) const {
    switch (AType) {
        case TWebMessageType::wmContextMenu:
            return OnContextMenu;
        case TWebMessageType::wmFormSubmit:
            return OnFormSubmit;
        case TWebMessageType::wmFormData:
            return OnFormData;
        case TWebMessageType::wmLearnField:
            return OnLearnField;
        case TWebMessageType::wmSpaNav:
            return OnSpaNav;
        case TWebMessageType::wmKey:
            return OnKey;
        case TWebMessageType::wmNewPassword:
            return OnNewPassword;
        case TWebMessageType::wmTrustDomain:
            return OnTrustDomain;
        case TWebMessageType::wmAddBookmark:
            return OnAddBookmark;
        case TWebMessageType::wmCloseHelp:
            return OnCloseHelp;
        case TWebMessageType::wmShareByEmail:
            return OnShareByEmail;
        case TWebMessageType::wmExternLink:
            return OnExternLink;
    }
    return OnContextMenu;  // unreachable
}

TDispatchResult TWebMessageDispatcher::Dispatch(std::string_view AText, const std::string& ASourceURL) const {
    std::optional<TWebMessage> message = ParseWebMessage(AText);
    if (!message) return TDispatchResult::drIgnored;
    message->Source = ASourceURL;
    // A reported login carries a password: the parsed texts are overwritten before they are released.
    struct TWipeTexts {
        nlohmann::json& Value;
        ~TWipeTexts() { WipeStrings(Value); }
    } wipeTexts{message->Value};
    try {
        switch (message->Type) {
            case TWebMessageType::wmTrustDomain:
                if (!IsOwnWarningPage || !IsOwnWarningPage(ASourceURL, message->Text("domain")))
                    return TDispatchResult::drWrongSource;
                break;
            case TWebMessageType::wmCloseHelp:
            case TWebMessageType::wmShareByEmail:
                if (HelpPageURL.empty() || ASourceURL != HelpPageURL) return TDispatchResult::drWrongSource;
                break;
            default:
                break;
        }
        const TWebMessageHandler& handler = Handlers.For(message->Type);
        if (!handler) return TDispatchResult::drNoHandler;
        handler(*message);
    } catch (const EWebMessageError&) {
        // Page input of the wrong shape: what was done stays done, nothing is shown to the user.
        return TDispatchResult::drMemberError;
    }
    return TDispatchResult::drHandled;
}

}  // namespace quorl
