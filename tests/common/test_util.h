// Small helpers shared by tests: hex text and the message of an expected exception.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace quorl::test {

inline std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The message of the E the call raises; a marker when it raises none or another kind.
template <typename E = std::exception>
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        try {
            throw;
        } catch (const std::exception& e) {
            return std::string("<other: ") + e.what() + ">";
        } catch (...) {
            return "<other>";
        }
    }
    return "<none>";
}

}  // namespace quorl::test
