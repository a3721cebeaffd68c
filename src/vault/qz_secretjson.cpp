#include "vault/qz_secretjson.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "vault/qz_securemem.h"

namespace quorl {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

int HexDigit(char AChar) {
    if (AChar >= '0' && AChar <= '9') return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
    return -1;
}

bool IsDigit(char AChar) {
    return AChar >= '0' && AChar <= '9';
}

// Sinks for decoding a string: the first counts the bytes the text needs, the second appends them to
// a string reserved to that count, so the text never moves to a bigger buffer.
struct TCountSink {
    std::size_t Count = 0;
    void Put(const char*, std::size_t ACount) { Count += ACount; }
};
struct TStringSink {
    std::string& Out;
    void Put(const char* AData, std::size_t ACount) { Out.append(AData, ACount); }
};

template <class Sink>
void PutCodePoint(Sink& ASink, char32_t ACode) {
    unsigned char bytes[4];
    const std::size_t count = platform::EncodeUtf8(ACode, bytes);
    ASink.Put(reinterpret_cast<const char*>(bytes), count);
    WipeMemory(bytes, sizeof bytes);
}

class TSecretJsonReader {
public:
    TSecretJsonReader(std::string_view AText, const TSecretJsonOptions& AOptions)
        : FText(AText), FOptions(AOptions) {}

    ~TSecretJsonReader() {
        for (nlohmann::json& value : FDropped) WipeStrings(value);
    }

    bool ReadDocument(nlohmann::json& AValue) {
        if (!ReadValues(AValue)) return false;
        SkipBlanks();
        return FPos == FText.size();
    }

private:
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

    // Reads the value at FPos into AValue. The containers being filled wait on a stack of their own;
    // only the innermost one grows, so the pointers to the others stay valid.
    bool ReadValues(nlohmann::json& AValue) {
        std::vector<nlohmann::json*> open;
        nlohmann::json* target = &AValue;
        for (;;) {
            if (FOptions.MaxDepth != 0 && open.size() > FOptions.MaxDepth) return false;
            SkipBlanks();
            if (FPos >= FText.size()) return false;
            bool opened = false;
            switch (FText[FPos]) {
                case '{':
                    ++FPos;
                    *target = nlohmann::json::object();
                    if (Take('}')) break;
                    open.push_back(target);
                    target = MemberSlot(*target);
                    if (target == nullptr) return false;
                    opened = true;
                    break;
                case '[':
                    ++FPos;
                    *target = nlohmann::json::array();
                    if (Take(']')) break;
                    open.push_back(target);
                    target = &target->get_ref<nlohmann::json::array_t&>().emplace_back();
                    opened = true;
                    break;
                case '"':
                    *target = std::string();
                    if (!ReadString(target->get_ref<std::string&>())) return false;
                    break;
                case 't':
                    *target = true;
                    if (!TakeWord("true")) return false;
                    break;
                case 'f':
                    *target = false;
                    if (!TakeWord("false")) return false;
                    break;
                case 'n':
                    *target = nullptr;
                    if (!TakeWord("null")) return false;
                    break;
                default:
                    if (!ReadNumber(*target)) return false;
                    break;
            }
            if (opened) continue;
            // A value is complete: close the containers it completes, then go on with the next slot.
            for (;;) {
                if (open.empty()) return true;
                nlohmann::json& container = *open.back();
                if (Take(',')) {
                    if (container.is_object()) {
                        target = MemberSlot(container);
                        if (target == nullptr) return false;
                    } else {
                        target = &container.get_ref<nlohmann::json::array_t&>().emplace_back();
                    }
                    break;
                }
                if (!Take(container.is_object() ? '}' : ']')) return false;
                open.pop_back();
            }
        }
    }

    // Reads `"name":` and gives the slot its value goes to: a repeated member that does not count
    // goes to a slot that is wiped and dropped.
    nlohmann::json* MemberSlot(nlohmann::json& AObject) {
        SkipBlanks();
        std::string name;
        if (FPos >= FText.size() || FText[FPos] != '"' || !ReadString(name) || !Take(':')) return nullptr;
        nlohmann::json::object_t& members = AObject.get_ref<nlohmann::json::object_t&>();
        auto it = members.find(name);
        if (it == members.end()) return &members.emplace(std::move(name), nullptr).first->second;
        if (FOptions.KeepFirstMember) return &FDropped.emplace_back();
        WipeStrings(it->second);
        it->second = nullptr;
        return &it->second;
    }

    bool ReadNumber(nlohmann::json& AValue) {
        const std::size_t start = FPos;
        if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
        const std::size_t digits = FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        if (FPos == digits || (FText[digits] == '0' && FPos - digits > 1)) return false;
        if (FPos < FText.size() && FText[FPos] == '.') {
            const std::size_t fraction = ++FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
            if (FPos == fraction) return false;
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            ++FPos;
            if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
            const std::size_t exponent = FPos;
            while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
            if (FPos == exponent) return false;
        }
        const std::string_view text = FText.substr(start, FPos - start);
        if (FOptions.NumbersAsText) {
            // Built in the tree's own string: a short temporary would leave its digits on the stack.
            AValue = std::string();
            AValue.get_ref<std::string&>().assign(text.data(), text.size());
            return true;
        }
        // Numbers carry nothing secret: the library reads the checked text.
        AValue = nlohmann::json::parse(text, nullptr, false);
        return !AValue.is_discarded();
    }

    // FPos at the opening quote. A first pass checks the text and counts its decoded bytes; the second
    // writes them into AOut, reserved to that count.
    bool ReadString(std::string& AOut) {
        std::size_t end = FPos + 1;
        while (end < FText.size() && FText[end] != '"') end += FText[end] == '\\' ? 2 : 1;
        if (end >= FText.size()) return false;
        TCountSink count;
        if (!Decode(FPos + 1, end, count)) return false;
        AOut.reserve(count.Count);
        TStringSink sink{AOut};
        Decode(FPos + 1, end, sink);
        FPos = end + 1;
        return true;
    }

    // The four hex digits at AAt, before AEnd; -1 when they are not.
    long Hex4(std::size_t AAt, std::size_t AEnd) const {
        if (AEnd - AAt < 4) return -1;
        long code = 0;
        for (std::size_t i = AAt; i < AAt + 4; ++i) {
            const int digit = HexDigit(FText[i]);
            if (digit < 0) return -1;
            code = code * 16 + digit;
        }
        return code;
    }

    // Decodes the string content FText[ABegin, AEnd), which holds no unescaped quote and no lone
    // backslash at its end; false for a text the options refuse.
    template <class Sink>
    bool Decode(std::size_t ABegin, std::size_t AEnd, Sink& ASink) const {
        const bool tolerant = FOptions.Tolerant;
        std::size_t i = ABegin;
        while (i < AEnd) {
            const unsigned char c = static_cast<unsigned char>(FText[i]);
            if (c == '\\') {
                const char escape = FText[i + 1];
                i += 2;
                char plain;
                switch (escape) {
                    case '"':
                    case '\\':
                    case '/':
                        plain = escape;
                        break;
                    case 'b':
                        plain = '\b';
                        break;
                    case 'f':
                        plain = '\f';
                        break;
                    case 'n':
                        plain = '\n';
                        break;
                    case 'r':
                        plain = '\r';
                        break;
                    case 't':
                        plain = '\t';
                        break;
                    case 'u': {
                        const long code = Hex4(i, AEnd);
                        if (code < 0) return false;
                        i += 4;
                        char32_t point = static_cast<char32_t>(code);
                        if (code >= 0xD800 && code <= 0xDBFF && AEnd - i >= 6 && FText[i] == '\\' &&
                            FText[i + 1] == 'u') {
                            const long low = Hex4(i + 2, AEnd);
                            if (low >= 0xDC00 && low <= 0xDFFF) {
                                point = 0x10000 + ((static_cast<char32_t>(code) - 0xD800) << 10) +
                                        (static_cast<char32_t>(low) - 0xDC00);
                                i += 6;
                            }
                        }
                        if (point >= 0xD800 && point <= 0xDFFF) {  // a lone surrogate
                            if (!tolerant) return false;
                            point = kReplacement;
                        }
                        PutCodePoint(ASink, point);
                        continue;
                    }
                    default:
                        return false;
                }
                ASink.Put(&plain, 1);
            } else if (c < 0x80) {
                if (c < 0x20 && !tolerant) return false;
                // A run of plain ASCII.
                std::size_t j = i + 1;
                while (j < AEnd && static_cast<unsigned char>(FText[j]) < 0x80 && FText[j] != '\\' &&
                       (tolerant || static_cast<unsigned char>(FText[j]) >= 0x20))
                    ++j;
                ASink.Put(FText.data() + i, j - i);
                i = j;
            } else {
                const platform::TUtf8Sequence sequence = platform::ReadUtf8Sequence(FText.substr(0, AEnd), i);
                if (sequence.Valid) {
                    ASink.Put(FText.data() + i, sequence.Length);
                    i += sequence.Length;
                } else {
                    if (!tolerant) return false;
                    PutCodePoint(ASink, kReplacement);  // one for each byte
                    ++i;
                }
            }
        }
        return true;
    }

    std::string_view FText;
    const TSecretJsonOptions& FOptions;
    std::size_t FPos = 0;
    // Repeated members that do not count; a deque keeps them in place while they are filled.
    std::deque<nlohmann::json> FDropped;
};

}  // namespace

std::optional<nlohmann::json> ReadSecretJson(std::string_view AText, const TSecretJsonOptions& AOptions) {
    nlohmann::json value;
    TSecretJsonReader reader(AText, AOptions);
    if (!reader.ReadDocument(value)) {
        WipeStrings(value);
        return std::nullopt;
    }
    return value;
}

void WipeStrings(nlohmann::json& AValue) noexcept {
    // A stack of its own: a document may nest deeper than the call stack allows.
    std::vector<nlohmann::json*> pending{&AValue};
    while (!pending.empty()) {
        nlohmann::json& value = *pending.back();
        pending.pop_back();
        if (value.is_string()) {
            WipeString(value.get_ref<std::string&>());
        } else if (value.is_structured()) {
            for (auto& element : value) pending.push_back(&element);
        }
    }
}

}  // namespace quorl
