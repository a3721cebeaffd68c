// The reader for JSON that can hold a secret, against the JSON library: strict, it reads exactly the
// texts the library reads, to the same value (with the first or the last of two members with one
// name, as asked); tolerant, it reads those texts the same and more, always to valid UTF-8; and
// whatever it read, WipeStrings leaves no text behind.
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_json_common.h"
#include "platform/desktop_entry.h"
#include "vault/qz_secretjson.h"

namespace {

using quorl::fuzz::AllTextsEmpty;

bool AllTextsUtf8(const nlohmann::json& value) {
    if (value.is_string()) return quorl::platform::IsValidUtf8(value.get_ref<const std::string&>());
    if (value.is_object())
        for (const auto& [name, item] : value.items())
            if (!quorl::platform::IsValidUtf8(name) || !AllTextsUtf8(item)) return false;
    if (value.is_array())
        for (const auto& item : value)
            if (!AllTextsUtf8(item)) return false;
    return true;
}

// The library's reading with the first of two members with one name kept: a member whose name its
// object already had is discarded. Objects are told apart by their depth, as only one is open there.
nlohmann::json ParseKeepingFirst(std::string_view AText) {
    std::vector<std::set<std::string>> names;
    return nlohmann::json::parse(
        AText,
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            const auto at = static_cast<std::size_t>(depth);
            if (event == nlohmann::json::parse_event_t::object_start) {
                if (names.size() <= at) names.resize(at + 1);
                names[at].clear();
            } else if (event == nlohmann::json::parse_event_t::key) {
                return names.at(at - 1).insert(parsed.get<std::string>()).second;
            }
            return true;
        },
        false);
}

void CheckWipe(nlohmann::json& value) {
    quorl::WipeStrings(value);
    FUZZ_CHECK(AllTextsEmpty(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = quorl::fuzz::AsText(data, size);
    quorl::TSecretJsonOptions last, first, tolerant;
    first.KeepFirstMember = true;
    tolerant.Tolerant = true;
    std::optional<nlohmann::json> ours = quorl::ReadSecretJson(text, last);
    std::optional<nlohmann::json> oursFirst = quorl::ReadSecretJson(text, first);
    std::optional<nlohmann::json> oursTolerant = quorl::ReadSecretJson(text, tolerant);
    FUZZ_CHECK(ours.has_value() == oursFirst.has_value());
    if (oursTolerant) FUZZ_CHECK(AllTextsUtf8(*oursTolerant));

    // No JSON text holds a raw zero byte; the library stops reading at one, the strict reader refuses.
    if (text.find('\0') != std::string_view::npos) {
        FUZZ_CHECK(!ours);
    } else {
        const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
        FUZZ_CHECK(ours.has_value() == !reference.is_discarded());
        if (ours) {
            FUZZ_CHECK(*ours == reference);
            FUZZ_CHECK(*oursFirst == ParseKeepingFirst(text));
            FUZZ_CHECK(oursTolerant && *oursTolerant == reference);
        }
    }
    for (auto* value : {&ours, &oursFirst, &oursTolerant})
        if (*value) CheckWipe(**value);
    return 0;
}
