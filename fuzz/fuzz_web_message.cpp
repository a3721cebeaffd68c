// Web messages come from page scripts: our reader must agree with the JSON library on every text it
// accepts, accept every small message the library reads as one of ours, and wipe every text it holds.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "browser/qz_webmessages.h"
#include "fuzz_common.h"
#include "fuzz_json_common.h"

namespace {

using quorl::fuzz::AllTextsEmpty;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text = quorl::fuzz::AsText(data, size);
    auto message = quorl::ParseWebMessage(text);
    // No JSON text holds a raw zero byte; the library stops reading at one, ours refuses the text.
    if (text.find('\0') != std::string_view::npos) {
        FUZZ_CHECK(!message);
        return 0;
    }
    const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
    const bool ours = !reference.is_discarded() && reference.is_object() && reference.contains("type") &&
                      reference["type"].is_string() &&
                      quorl::WebMessageTypeFromName(reference["type"].get_ref<const std::string&>());
    if (message) {
        FUZZ_CHECK(ours);
        FUZZ_CHECK(message->Value == reference);
        quorl::WipeStrings(message->Value);
        FUZZ_CHECK(AllTextsEmpty(message->Value));
    } else if (ours) {
        // Only a nesting deeper than any message of ours may be refused.
        FUZZ_CHECK(std::count(text.begin(), text.end(), '[') + std::count(text.begin(), text.end(), '{') >
                   32);
    }
    return 0;
}
