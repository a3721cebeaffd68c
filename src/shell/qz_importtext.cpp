#include "shell/qz_importtext.h"

#include <cstdint>

#include "vault/qz_securemem.h"

namespace quorl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at s[i] (lead byte 0x80 or above), 0 when it is not one.
std::size_t SequenceLength(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b == 0xE0) {
        need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        need = 2;
    } else if (b == 0xED) {
        need = 2, hi = 0x9F;  // no surrogates
    } else if (b == 0xF0) {
        need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        need = 3;
    } else if (b == 0xF4) {
        need = 3, hi = 0x8F;
    } else {
        return 0;
    }
    if (i + need >= s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k <= need; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return need + 1;
}

// Calls emit(piece) for each well-formed run and each replacement of the text.
template <typename TEmit>
void DecodeLossy(std::string_view s, TEmit&& emit) {
    static constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
    std::size_t i = 0, run = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = SequenceLength(s, i);
        if (len > 0) {
            i += len;
            continue;
        }
        emit(s.substr(run, i - run));
        emit(kReplacementUtf8);
        run = ++i;
    }
    emit(s.substr(run));
}

std::string DecodeLine(std::string_view raw) {
    std::size_t size = 0;
    DecodeLossy(raw, [&](std::string_view piece) { size += piece.size(); });
    std::string line;
    line.reserve(size);
    DecodeLossy(raw, [&](std::string_view piece) { line.append(piece); });
    return line;
}

}  // namespace

std::vector<std::string> SplitImportLines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++count;
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++count;

    std::vector<std::string> lines;
    lines.reserve(count);  // no reallocation: a moved short line would leave its bytes behind
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        lines.push_back(DecodeLine(bytes.substr(start, end - start)));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

void WipeLines(std::vector<std::string>& lines) noexcept {
    for (auto& line : lines) WipeString(line);
    lines.clear();
}

std::string_view TrimImportText(std::string_view text) noexcept {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string LoadErrorText(const std::string& message) {
    return "Kan bestand niet laden: " + message;
}

}  // namespace quorl
