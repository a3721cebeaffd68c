#include "browser/qz_webmessages.h"

#include <array>
#include <utility>

#include "platform/desktop_entry.h"
#include "vault/qz_securemem.h"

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

// A JSON reader for the messages. A reported login carries a password, and a general parser leaves
// copies of every text in the buffers it grows and frees; this one decodes each text into a buffer
// sized for it up front, which then moves whole into the tree, so the only copy is the one the
// dispatcher wipes.
class TMessageReader {
public:
    explicit TMessageReader(std::string_view AText) : FText(AText) {}

    // The whole text as one value; false for anything that is not exactly one JSON value.
    bool ReadDocument(nlohmann::json& AValue) {
        if (!ReadValue(AValue, 0)) return false;
        SkipBlanks();
        return FPos == FText.size();
    }

private:
    static constexpr int kMaxDepth = 64;

    void SkipBlanks() {
        while (FPos < FText.size() &&
               (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r'))
            ++FPos;
    }
    bool Take(char AChar) {
        SkipBlanks();
        if (FPos >= FText.size() || FText[FPos] != AChar) return false;
        ++FPos;
        return true;
    }
    bool TakeWord(std::string_view AWord) {
        if (FText.substr(FPos, AWord.size()) != AWord) return false;
        FPos += AWord.size();
        return true;
    }

    bool ReadValue(nlohmann::json& AValue, int ADepth) {
        if (ADepth > kMaxDepth) return false;
        SkipBlanks();
        if (FPos >= FText.size()) return false;
        switch (FText[FPos]) {
            case '{':
                return ReadObject(AValue, ADepth);
            case '[':
                return ReadArray(AValue, ADepth);
            case '"': {
                std::string text;
                if (!ReadString(text)) return false;
                AValue = std::move(text);
                WipeString(text);  // what a short text left in the moved-from object
                return true;
            }
            case 't':
                AValue = true;
                return TakeWord("true");
            case 'f':
                AValue = false;
                return TakeWord("false");
            case 'n':
                AValue = nullptr;
                return TakeWord("null");
            default:
                return ReadNumber(AValue);
        }
    }

    bool ReadObject(nlohmann::json& AValue, int ADepth) {
        ++FPos;
        AValue = nlohmann::json::object();
        if (Take('}')) return true;
        do {
            SkipBlanks();
            std::string name;
            if (FPos >= FText.size() || FText[FPos] != '"' || !ReadString(name) || !Take(':')) return false;
            nlohmann::json member;
            if (!ReadValue(member, ADepth + 1)) {
                WipeStrings(member);
                return false;
            }
            nlohmann::json& slot = AValue[name];  // of two members with one name, the last counts
            WipeStrings(slot);
            slot = std::move(member);
        } while (Take(','));
        return Take('}');
    }

    bool ReadArray(nlohmann::json& AValue, int ADepth) {
        ++FPos;
        AValue = nlohmann::json::array();
        if (Take(']')) return true;
        do {
            nlohmann::json element;
            if (!ReadValue(element, ADepth + 1)) {
                WipeStrings(element);
                return false;
            }
            AValue.push_back(std::move(element));
        } while (Take(','));
        return Take(']');
    }

    bool ReadNumber(nlohmann::json& AValue) {
        const std::size_t start = FPos;
        if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
        const std::size_t digits = FPos;
        while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
        if (FPos == digits || (FText[digits] == '0' && FPos - digits > 1)) return false;
        if (FPos < FText.size() && FText[FPos] == '.') {
            const std::size_t fraction = ++FPos;
            while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
            if (FPos == fraction) return false;
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
            const std::size_t exponent = FPos;
            while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
            if (FPos == exponent) return false;
        }
        // Numbers carry nothing secret: the library reads the checked text.
        AValue = nlohmann::json::parse(FText.substr(start, FPos - start), nullptr, false);
        return !AValue.is_discarded();
    }

    static int HexDigit(char AChar) {
        if (AChar >= '0' && AChar <= '9') return AChar - '0';
        if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
        if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
        return -1;
    }
    bool ReadHex4(unsigned& ACode) {
        if (FText.size() - FPos < 4) return false;
        ACode = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(FText[FPos++]);
            if (digit < 0) return false;
            ACode = ACode * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }
    static void AppendUtf8(std::string& AOut, unsigned ACode) {
        if (ACode < 0x80) {
            AOut += static_cast<char>(ACode);
        } else if (ACode < 0x800) {
            AOut += static_cast<char>(0xC0 | (ACode >> 6));
            AOut += static_cast<char>(0x80 | (ACode & 0x3F));
        } else if (ACode < 0x10000) {
            AOut += static_cast<char>(0xE0 | (ACode >> 12));
            AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
            AOut += static_cast<char>(0x80 | (ACode & 0x3F));
        } else {
            AOut += static_cast<char>(0xF0 | (ACode >> 18));
            AOut += static_cast<char>(0x80 | ((ACode >> 12) & 0x3F));
            AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
            AOut += static_cast<char>(0x80 | (ACode & 0x3F));
        }
    }

    // FPos at the opening quote. The decoded text is never longer than its written form, so the
    // buffer reserved for that never grows; it is wiped when the text is bad.
    bool ReadString(std::string& AOut) {
        ++FPos;
        std::size_t end = FPos;
        while (end < FText.size() && FText[end] != '"') end += FText[end] == '\\' ? 2 : 1;
        if (end >= FText.size()) return false;
        AOut.reserve(end - FPos);
        bool good = true;
        while (good && FPos < end) {
            const unsigned char c = static_cast<unsigned char>(FText[FPos++]);
            if (c < 0x20) {
                good = false;
            } else if (c != '\\') {
                AOut += static_cast<char>(c);
            } else {
                switch (FText[FPos++]) {
                    case '"':
                        AOut += '"';
                        break;
                    case '\\':
                        AOut += '\\';
                        break;
                    case '/':
                        AOut += '/';
                        break;
                    case 'b':
                        AOut += '\b';
                        break;
                    case 'f':
                        AOut += '\f';
                        break;
                    case 'n':
                        AOut += '\n';
                        break;
                    case 'r':
                        AOut += '\r';
                        break;
                    case 't':
                        AOut += '\t';
                        break;
                    case 'u': {
                        unsigned code = 0, low = 0;
                        if (!ReadHex4(code) || (code >= 0xDC00 && code <= 0xDFFF)) {
                            good = false;
                        } else if (code >= 0xD800 && code <= 0xDBFF) {
                            if (!TakeWord("\\u") || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF)
                                good = false;
                            else
                                AppendUtf8(AOut, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                        } else {
                            AppendUtf8(AOut, code);
                        }
                        break;
                    }
                    default:
                        good = false;
                }
            }
        }
        if (!good || FPos != end || !platform::IsValidUtf8(AOut)) {
            WipeString(AOut);
            return false;
        }
        ++FPos;  // the closing quote
        return true;
    }

    std::string_view FText;
    std::size_t FPos = 0;
};

}  // namespace

void WipeStrings(nlohmann::json& AValue) noexcept {
    if (AValue.is_string()) {
        WipeString(AValue.get_ref<std::string&>());
    } else if (AValue.is_structured()) {
        for (auto& element : AValue) WipeStrings(element);
    }
}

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
    nlohmann::json value;
    TMessageReader reader(AText);
    std::optional<TWebMessageType> known;
    if (reader.ReadDocument(value) && value.is_object()) {
        auto type = value.find("type");
        if (type != value.end() && type->is_string())
            known = WebMessageTypeFromName(type->get_ref<const std::string&>());
    }
    if (!known) {
        WipeStrings(value);
        return std::nullopt;
    }
    return TWebMessage{*known, std::move(value), {}};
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
