/*
 * Turns the bytes of an import file into lines of valid UTF-8 and offers helpers to trim and wipe
 * them and to word a load error. SplitImportLines first counts the lines and then decodes each one
 * into a string sized beforehand, so that growing buffers leave no stray copies of the text in
 * memory. The caller ends by passing the lines to WipeLines.
 */
#include "shell/qz_importtext.h"

#include <cstdint>

#include "platform/utf8.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {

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
        const platform::TUtf8Sequence seq = platform::ReadUtf8Sequence(s, i);
        if (seq.Valid) {
            i += seq.Length;
            continue;
        }
        // Emits the good text before the bad byte, which may be empty, then steps over that one
        // byte: "a", 0xFF, "b" becomes "a", U+FFFD, "b".
        emit(s.substr(run, i - run));
        emit(kReplacementUtf8);
        run = ++i;
    }
    emit(s.substr(run));
}

std::string DecodeLine(std::string_view raw) {
    std::size_t size = 0;
    DecodeLossy(raw, [&](std::string_view piece) { size += piece.size(); });
    // The first pass only measures, so the appends below fit the reserved space and do not move
    // the text.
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
        // Counts CR LF once, at its LF, and a lone CR by itself. The total must agree with the
        // loop below, or the reserve falls short.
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
        // Steps past the line end; "a\n" therefore gives one line without an empty one after it,
        // while "a\n\nb" gives three.
        start = end + 1;
    }
    return lines;
}

void WipeLines(std::vector<std::string>& lines) noexcept {
    // Overwrites the text before clear, which would merely release the memory.
    for (auto& line : lines) WipeString(line);
    lines.clear();
}

std::string_view TrimImportText(std::string_view text) noexcept {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string LoadErrorText(const std::string& message) {
    return "Kan bestand niet laden: " + message;
}

}  // namespace quorl
