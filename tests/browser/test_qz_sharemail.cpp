// quorl-test: labels=unit
#include "browser/qz_sharemail.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

#include "browser/qz_secondary.h"
#include "common/test_env.h"

namespace quorl {
namespace {

// The header block of a message (after the byte-order mark, up to the empty line), unfolded.
std::vector<std::string> HeaderLines(const std::string& AMail) {
    // The message must open with the UTF-8 byte-order mark, so the header scan starts at offset 3.
    // A wrong mark is reported without stopping, and the lines are still read.
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(AMail.substr(0, 3), bom);
    const std::size_t end = AMail.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    std::vector<std::string> lines;
    std::size_t pos = 3;
    while (pos < end) {
        std::size_t eol = AMail.find("\r\n", pos);
        if (eol > end) eol = end;
        std::string line = AMail.substr(pos, eol - pos);
        // A folded line starts with a space, which is kept when the line is joined: "a\r\n b"
        // gives "a b". The callers can then count logical headers whatever the folding.
        if (!line.empty() && line[0] == ' ' && !lines.empty())
            lines.back() += line;  // a folded continuation
        else
            lines.push_back(line);
        pos = eol + 2;
    }
    return lines;
}

// The decoded text of a header value made of encoded words (or plain text).
std::string DecodeHeaderValue(const std::string& AValue) {
    static const std::regex word(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)");
    // Only a value that begins with an encoded word is decoded. The loop visits just the words, so
    // the blanks between them vanish, as mail readers do with adjacent encoded words, and the
    // decoded bytes are joined.
    if (AValue.find("=?UTF-8?B?") != 0) return AValue;
    std::string out;
    for (auto it = std::sregex_iterator(AValue.begin(), AValue.end(), word); it != std::sregex_iterator();
         ++it)
        out += QByteArray::fromBase64(QByteArray::fromStdString((*it)[1].str())).toStdString();
    return out;
}

// Each subject goes through BuildShareMail and is read back. Had a CR LF survived, HeaderLines
// would find a fifth header, such as a "Bcc:", and the count of four would fail.
TEST(ShareMail, HostileSubjectsStayInOneHeader) {
    struct TCase {
        std::string Subject;
        std::string Decoded;  // what a mail program shows
        bool Plain;           // left as it is
    };
    // CR, LF and tab each turn into one space, so "\r\n" leaves two. An ASCII subject that looks
    // like an encoded word must itself be encoded, or a mail program would decode it. The byte
    // 0xFF is not valid UTF-8 and comes out as U+FFFD. The last row has no expected text: only the
    // shape of its header is checked.
    const TCase cases[] = {
        {"Probeer Quorl eens", "Probeer Quorl eens", true},
        {"Hi\r\nBcc: victim@example.com", "Hi  Bcc: victim@example.com", true},
        {"Hi\nX-Evil: 1\n\n<script>", "Hi X-Evil: 1  <script>", true},
        {"Hi\rTo: a@b", "Hi To: a@b", true},
        {"Caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80", false},
        {"=?UTF-8?B?SGk=?= fake word", "=?UTF-8?B?SGk=?= fake word", false},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte", false},
        {"tab\there", "tab here", true},
        {std::string(200, 'a') + "\xC3\xA9" + std::string(100, '\xC3'), "", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Subject.substr(0, 40));
        TShareMail mail = DefaultShareMail();
        mail.Subject = c.Subject;
        const std::vector<std::string> headers = HeaderLines(BuildShareMail(mail));
        // Fatal, because the lines below index the four headers.
        ASSERT_EQ(headers.size(), 4u);
        EXPECT_EQ(headers[0], "MIME-Version: 1.0");
        ASSERT_EQ(headers[1].rfind("Subject: ", 0), 0u);
        EXPECT_EQ(headers[2], "Content-Type: text/html; charset=UTF-8");
        EXPECT_EQ(headers[3], "X-Unsent: 1");
        const std::string value = headers[1].substr(9);
        // Catches a bare CR or LF, on which HeaderLines does not split. Bytes from 0x80 up fail
        // too, whether char is signed or not.
        for (char ch : value) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << int(ch);
        EXPECT_EQ(value.find("=?") != 0, c.Plain);
        if (!c.Decoded.empty()) {
            EXPECT_EQ(DecodeHeaderValue(value), c.Decoded);
        }
    }
}

TEST(ShareMail, EncodedWordsAreShortAndCutBetweenCharacters) {
    std::string subject;
    // 240 bytes in all. An encoded word has 12 characters of framing, so within 75 it holds at
    // most 60 base64 characters, or 45 bytes, and this subject needs at least six words.
    for (int i = 0; i < 40; ++i) subject += "\xE2\x82\xAC\xC3\xA9x";  // 6 bytes each, mixed widths
    const std::string encoded = EncodeMailHeaderValue(subject);
    std::size_t pos = 0, words = 0;
    while (pos < encoded.size()) {
        std::size_t eol = encoded.find("\r\n ", pos);
        const std::string word =
            encoded.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        // 75 characters is the mail standard's limit for one encoded word. The decoding below cuts
        // off the ten characters of "=?UTF-8?B?" and the two of "?=".
        EXPECT_LE(word.size(), 75u);
        // Every word decodes to whole UTF-8 characters.
        const QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(word.substr(10, word.size() - 12)));
        // If a character were cut in two, fromUtf8 would put U+FFFD in its place and the bytes
        // would not come back the same.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        ++words;
        pos = eol == std::string::npos ? encoded.size() : eol + 3;
    }
    EXPECT_GT(words, 1u);
    EXPECT_EQ(DecodeHeaderValue(std::regex_replace(encoded, std::regex("\r\n "), "")), subject);
}

TEST(ShareMail, BodyTextIsEscapedAndLinesEndInCrLf) {
    TShareMail mail = DefaultShareMail();
    mail.Invitation = "<img src=x onerror=alert(1)> & \"quoted\"";
    mail.LinkURL = "https://example.com/\"><script>";
    const std::string text = BuildShareMail(mail);
    EXPECT_EQ(text.find("<img"), std::string::npos);
    EXPECT_NE(text.find("&lt;img src=x onerror=alert(1)&gt; &amp; &quot;quoted&quot;"), std::string::npos);
    EXPECT_EQ(text.find("\"><script>"), std::string::npos);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_NE(text.find("#f4f5f7"), std::string::npos);
    EXPECT_NE(text.find("width=\"600\""), std::string::npos);
}

TEST(ShareMail, WrittenPrivatelyAndReplaced) {
    const std::string folder = test::MakeTempFolder("share");
    // An older file of the same name is there first, so the exact comparison below also shows that
    // nothing of it remains.
    test::WriteFile(folder + "/quorl-share.eml", "old");
    const std::string path = WriteShareMail(folder);
    EXPECT_EQ(path, folder + "/quorl-share.eml");
    EXPECT_EQ(test::ReadFile(path), BuildShareMail(DefaultShareMail()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. Only the owner may read and write, even though the file
    // existed before the call.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_THROW(WriteShareMail(folder + "/missing/folder"), std::exception);
}

TEST(SecondaryWindows, VideoFramesOpenTheirWatchPage) {
    struct TCase {
        const char* Frame;
        const char* Expected;
    };
    // The identifier after "/embed/" is cut at the first "?" or "&" and moved to the watch page:
    // "xyz&start=5" becomes "v=xyz", also from the no-cookie host. Other addresses, and an empty
    // one, come back unchanged.
    const TCase cases[] = {
        {"https://www.youtube.com/embed/abc123?autoplay=1&x=2", "https://www.youtube.com/watch?v=abc123"},
        {"https://www.youtube-nocookie.com/embed/xyz&start=5", "https://www.youtube.com/watch?v=xyz"},
        {"https://www.youtube.com/embed/plain", "https://www.youtube.com/watch?v=plain"},
        {"https://youtu.be/abc", "https://youtu.be/abc"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(VideoWindowAddress(c.Frame), c.Expected) << c.Frame;
}

TEST(SecondaryWindows, ContextMenuItemsPerTarget) {
    struct TCase {
        bool Input, Password;
        const char* Video;
        bool Selection;
        TContextMenuItems Expected;  // Cut Copy Paste Sep1 Generate Save Sep2 Video
    };
    // An input field turns on Cut, Copy, Paste, Sep1 and SaveCredential; a password field adds
    // GeneratePassword. Sep2 appears for a password field or for an input with a video, not for a
    // video alone. A selection outside an input gives Copy only.
    const TCase cases[] = {
        {true, true, "", false, {true, true, true, true, true, true, true, false}},
        {true, false, "", false, {true, true, true, true, false, true, false, false}},
        {false, false, "", true, {false, true, false, false, false, false, false, false}},
        {false,
         false,
         "https://www.youtube.com/embed/a",
         false,
         {false, false, false, false, false, false, false, true}},
        {true, false, "https://v/embed/a", false, {true, true, true, true, false, true, true, true}},
        {false, false, "", false, {}},  // a message without members: every item hidden
    };
    for (const TCase& c : cases) {
        const TContextMenuItems got = ContextMenuItemsFor(c.Input, c.Password, c.Video, c.Selection);
        const TContextMenuItems& e = c.Expected;
        EXPECT_EQ((std::array{got.Cut, got.Copy, got.Paste, got.Sep1, got.GeneratePassword,
                              got.SaveCredential, got.Sep2, got.OpenVideo}),
                  (std::array{e.Cut, e.Copy, e.Paste, e.Sep1, e.GeneratePassword, e.SaveCredential, e.Sep2,
                              e.OpenVideo}))
            << c.Input << c.Password << c.Video << c.Selection;
    }
    EXPECT_EQ(PopupItemHeight(true, 16), 8);
    EXPECT_EQ(PopupItemHeight(false, -16), 30);
    EXPECT_EQ(PopupItemWidth(50), 82);
}

}  // namespace
}  // namespace quorl
