// Checks the JSON fuzz targets share on the values our secret reader builds.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace quorl::fuzz {

// True when every text in the value, however deep, is empty (as after a wipe).
inline bool AllTextsEmpty(const nlohmann::json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (!value.is_structured()) return true;  // the library iterates a plain value as itself
    for (const auto& item : value)
        if (!AllTextsEmpty(item)) return false;
    return true;
}

}  // namespace quorl::fuzz
