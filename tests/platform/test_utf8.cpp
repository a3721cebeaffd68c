// Reading and writing single UTF-8 sequences: the strict forms, and how far a broken one reaches.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace quorl::platform {
namespace {

// A table drives the reader over accepted and refused bytes; the second test then feeds the
// writer's output back to that reader, so the two check each other. Values that have no UTF-8 form
// cannot make that round trip and are compared with fixed bytes.
TEST(Utf8, ReadsOneSequenceStrictly) {
    struct TCase {
        std::string Text;
        bool Valid;
        std::size_t Length;
        char32_t CodePoint;
    };
    const TCase cases[] = {
        {"a", true, 1, U'a'},
        {"\xC3\xA9", true, 2, 0xE9},
        {"\xE2\x82\xAC", true, 3, 0x20AC},
        {"\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
        {"\xC0\xAF", false, 1, 0},          // overlong lead
        {"\xE0\x9F\x80", false, 1, 0},      // overlong three-byte form
        {"\xED\xA0\x80", false, 1, 0},      // a surrogate
        {"\xF4\x90\x80\x80", false, 1, 0},  // beyond U+10FFFF
        {"\xE2\x82", false, 2, 0},          // cut off: the valid start counts
        {"\xF0\x9F\x98x", false, 3, 0},
        {"\x80", false, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Text));
        const TUtf8Sequence seq = ReadUtf8Sequence(c.Text, 0);
        EXPECT_EQ(seq.Valid, c.Valid);
        // In E2 82 both bytes fit a three-byte form, so the length is 2; in E0 9F 80 the second
        // byte is already out of range after E0, so only the lead counts.
        EXPECT_EQ(seq.Length, c.Length);
        // A refused row's code point is not compared, so its 0 is only a filler.
        if (c.Valid) {
            EXPECT_EQ(seq.CodePoint, c.CodePoint);
        }
    }
}

TEST(Utf8, WritesEveryCodePointBackAndReplacesWhatIsNone) {
    for (char32_t cp :
         {U'\0', U'a', char32_t(0x7FF), char32_t(0xFFFF), char32_t(0x1F511), char32_t(0x10FFFF)}) {
        std::string out;
        AppendUtf8(out, cp);
        const TUtf8Sequence seq = ReadUtf8Sequence(out, 0);
        EXPECT_TRUE(seq.Valid);
        EXPECT_EQ(seq.Length, out.size());
        EXPECT_EQ(seq.CodePoint, cp);
    }
    // Both ends of the surrogate range and the first value past U+10FFFF must each come out as
    // U+FFFD, the bytes EF BF BD.
    for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
        std::string out;
        AppendUtf8(out, cp);
        EXPECT_EQ(out, "\xEF\xBF\xBD");
    }
}

}  // namespace
}  // namespace quorl::platform
