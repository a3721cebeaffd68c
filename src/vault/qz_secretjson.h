// The one JSON reader for texts that can hold a secret: the vault document and the web messages that
// carry a login. A general parser leaves copies of every text in the buffers it grows and frees; this
// one checks each text first and then decodes it straight into the tree's own string, reserved to its
// final size, so the tree holds the only copy and WipeStrings overwrites it before it is freed.
// It keeps its own stack, so nesting costs heap, not the call stack.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quorl {

struct TSecretJsonOptions {
    // Of two members with one name in one object, the first counts (else the last).
    bool KeepFirstMember = false;
    // Takes texts as older writers left them: control characters unescaped inside strings, and bytes
    // that are not UTF-8 and lone surrogates read as U+FFFD. Off: strict JSON texts only.
    bool Tolerant = false;
    // A number becomes a string of its text as written, for callers that take any scalar as text.
    bool NumbersAsText = false;
    // Values nested deeper than this (the whole text is depth 0) make the text refused; 0: no limit.
    std::size_t MaxDepth = 0;
};

// The whole text as one JSON value; nullopt when it is not exactly one (anything read so far is
// wiped then).
std::optional<nlohmann::json> ReadSecretJson(std::string_view AText, const TSecretJsonOptions& AOptions);

// Overwrites every text in the value, however deep, and empties it. Member names are kept.
void WipeStrings(nlohmann::json& AValue) noexcept;

// Wipes the texts of a value when it goes out of scope, on every way out.
struct TJsonWipeGuard {
    nlohmann::json& Value;
    ~TJsonWipeGuard() { WipeStrings(Value); }
};

}  // namespace quorl
