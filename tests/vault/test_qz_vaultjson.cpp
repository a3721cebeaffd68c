/*
 * Exercises the vault's JSON document code from the outside: date-time conversion first, then the
 * writer, then the reader. Small helpers wrap the writer object and the callback-driven reader
 * into plain functions, so a test can go from entries to text and back, and build its dates from
 * calendar fields. Expected documents are compared byte for byte, with CRLF and indentation, so a
 * change in layout fails here even when the JSON stays valid. Tests whose result depends on the
 * zone hold a TTimeZone object in scope while they convert.
 */
#include <gtest/gtest.h>

#include "common/test_env.h"
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "vault/qz_vaultjson.h"

namespace quorl {
namespace {

using namespace std::string_literals;

// Runs a test body under another time zone and restores the old one afterwards.
std::string Text(const std::vector<uint8_t>& b) {
    // The iterators don't convert to char, so the braces pick the range constructor, which copies
    // the full length with any zero bytes in it.
    return {b.begin(), b.end()};
}

// Milliseconds are fixed at 0, so values built here survive the trip through text, which has whole
// seconds only. Impossible dates throw EConvertError.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

std::vector<TDocumentEntry> Read(std::string_view doc) {
    std::vector<TDocumentEntry> out;
    // The callback has to copy the entry, because its contents don't outlast the call. An
    // exception from the reader passes straight through and the entries collected so far are lost
    // with it.
    ReadVaultDocument(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(),
                      [&](TDocumentEntry& e) { out.push_back(e); });
    return out;
}

std::string Write(const std::vector<TDocumentEntry>& entries) {
    TVaultDocumentWriter w;
    for (const auto& e : entries) w.AddEntry(e);
    // Finish is called even when no entry was added; the writer then still yields a complete
    // document with an empty array.
    return Text(w.Finish());
}

// UserField stays unset, which makes the writer leave out its line; Layout relies on that. Created
// and Modified differ so that swapping them would show up.
TDocumentEntry Sample() {
    TDocumentEntry e;
    e.ID = "0a1b2c3d";
    e.Name = "Bank";
    e.URL = "https://bank.example/login";
    e.Username = "jan";
    e.Password = "geheim";
    e.Group = "Werk/Geld";
    e.Created = At(2026, 3, 8, 14, 5, 9);
    e.Modified = At(2026, 3, 9, 0, 0, 1);
    return e;
}

// ---- Date-times ----------------------------------------------------------------------------------

TEST(VaultDocumentDates, PlatformValues) {
    EXPECT_EQ(At(1899, 12, 30), 0.0);
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2.
    EXPECT_EQ(At(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(At(1899, 12, 30, 12), 0.5);
    // 29 December is day -1 and 06:00 is 6/24 = 0.25; the fraction is counted away from zero,
    // giving -1.25 where a plain linear count would give -0.75.
    EXPECT_DOUBLE_EQ(At(1899, 12, 29, 6), -1.25);  // before day 0 the time is the absolute fraction
    EXPECT_EQ(DateTimeToDocumentText(-1.25), "1899-12-29T06:00:00");
    EXPECT_EQ(DateTimeToDocumentText(At(2026, 3, 8, 14, 5, 9)), "2026-03-08T14:05:09");
    EXPECT_EQ(DateTimeToDocumentText(At(1, 1, 1)), "0001-01-01T00:00:00");
    EXPECT_EQ(DateTimeToDocumentText(At(9999, 12, 31, 23, 59, 59)), "9999-12-31T23:59:59");
    // Fractions are dropped, not rounded up into the next second.
    EXPECT_EQ(DateTimeToDocumentText(EncodeDateTime({2026, 3, 8, 14, 5, 9, 999})), "2026-03-08T14:05:09");
    // 2026 is no leap year, and year 0 lies just below the lowest accepted year, 1.
    EXPECT_THROW(At(2026, 2, 29), EConvertError);
    EXPECT_THROW(At(0, 1, 1), EConvertError);
}

TEST(VaultDocumentDates, LocalTextHasNoZoneDrift) {
    // A local text stays the same text in any zone, also inside a daylight-saving gap.
    for (const char* tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", "EST5EDT"}) {
        // Declared inside the loop, so each zone is in force for all four texts and ends before
        // the next one starts.
        test::TTimeZone zone(tz);
        for (const char* text :
             {"2026-03-29T02:30:00", "2026-10-25T02:30:00", "2026-01-01T00:00:00", "1850-06-15T23:59:59"}) {
            // With the CET rule, 02:30 on 29 March 2026 doesn't exist and 02:30 on 25 October
            // occurs twice. A conversion that went through UTC could shift either one, so a text
            // without a zone must be read as bare calendar fields.
            TDateTime v = DocumentTextToDateTime(text);
            EXPECT_EQ(DateTimeToDocumentText(v), text) << tz;
            EXPECT_EQ(DateTimeToDocumentText(DocumentTextToDateTime(DateTimeToDocumentText(v))), text);
        }
    }
}

TEST(VaultDocumentDates, ZonedTextsBecomeLocal) {
    test::TTimeZone zone("XYZ-2");  // two hours east of UTC
    struct {
        const char* text;
        const char* local;
    } cases[] = {
        {"2026-03-08T12:00:00Z", "2026-03-08T14:00:00"},
        {"2026-03-08T23:30:00z", "2026-03-09T01:30:00"},
        {"2026-03-08T12:00:00+01:00", "2026-03-08T13:00:00"},
        {"2026-03-08T12:00:00-0530", "2026-03-08T19:30:00"},
        {"2026-03-08T12:00:00+02", "2026-03-08T12:00:00"},
        {"20260308T120000Z", "2026-03-08T14:00:00"},
    };
    // Each text goes to UTC and then two hours ahead: 12:00-0530 is 17:30 UTC and so 19:30 local,
    // while 23:30z crosses midnight into 9 March. An offset of +02 equals the local zone and
    // changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToDocumentText(DocumentTextToDateTime(c.text)), c.local) << c.text;
}

TEST(VaultDocumentDates, OtherIsoForms) {
    struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"2026-03-08", "2026-03-08T00:00:00"},          {"2026-03-08T14:05", "2026-03-08T14:05:00"},
        {"2026-03-08 14:05:09", "2026-03-08T14:05:09"}, {"2026-03-08T14:05:09.987654", "2026-03-08T14:05:09"},
        {"20260308T140509", "2026-03-08T14:05:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToDocumentText(DocumentTextToDateTime(c.text)), c.read) << c.text;
    // The fraction is kept in the value, .25 becoming 250 ms, although writing it as text drops it
    // again.
    EXPECT_EQ(DecodeDateTime(DocumentTextToDateTime("2026-03-08T14:05:09.25")).Millisecond, 250);
    // The whole text must match: a trailing space, a point without digits, hour 24, or a mix of
    // the dashed and the compact form ("2026-0308") is refused.
    for (const char* bad : {"", "2026-3-8", "2026-02-30T00:00:00", "2026-03-08T24:00:00",
                            "2026-03-08T12:60:00", "2026-03-08T14:05:09+25:00", "08-03-2026",
                            "2026-03-08T14:05:09 ", "gisteren", "2026-03-08T14:05:09.", "2026-0308"})
        EXPECT_THROW(DocumentTextToDateTime(bad), EConvertError) << bad;
}

TEST(VaultDocumentDates, NowIsLocalTime) {
    test::TTimeZone zone("XYZ-3");
    const std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    TDateTimeParts now = DecodeDateTime(LocalNow());
    EXPECT_EQ(now.Year, lt.tm_year + 1900);
    EXPECT_EQ(now.Day, lt.tm_mday);
    // The two clock readings may fall on either side of a minute change, hence the tolerance of 1.
    // A result in UTC would be three hours off and still fail.
    EXPECT_NEAR(now.Hour * 60 + now.Minute, lt.tm_hour * 60 + lt.tm_min, 1);
}

// ---- Writing -------------------------------------------------------------------------------------

TEST(VaultDocumentWriter, EmptyVaultIsFourLines) {
    // The closing bracket keeps its own line without entries, and no line break follows the last
    // brace.
    EXPECT_EQ(Write({}), "{\r\n    \"entries\": [\r\n    ]\r\n}");
}

TEST(VaultDocumentWriter, Layout) {
    TDocumentEntry a = Sample();
    TDocumentEntry b = Sample();
    b.ID = "ffffffff";
    b.Password = "";
    // Only the second entry gets a userfield line, between group and created. An empty password,
    // by contrast, is still written as "".
    b.UserField = "login-email";
    const std::string expected =
        "{\r\n"
        "    \"entries\": [\r\n"
        "        {\r\n"
        "            \"id\": \"0a1b2c3d\",\r\n"
        "            \"name\": \"Bank\",\r\n"
        "            \"url\": \"https://bank.example/login\",\r\n"
        "            \"username\": \"jan\",\r\n"
        "            \"password\": \"geheim\",\r\n"
        "            \"group\": \"Werk/Geld\",\r\n"
        "            \"created\": \"2026-03-08T14:05:09\",\r\n"
        "            \"modified\": \"2026-03-09T00:00:01\"\r\n"
        "        },\r\n"
        "        {\r\n"
        "            \"id\": \"ffffffff\",\r\n"
        "            \"name\": \"Bank\",\r\n"
        "            \"url\": \"https://bank.example/login\",\r\n"
        "            \"username\": \"jan\",\r\n"
        "            \"password\": \"\",\r\n"
        "            \"group\": \"Werk/Geld\",\r\n"
        "            \"userfield\": \"login-email\",\r\n"
        "            \"created\": \"2026-03-08T14:05:09\",\r\n"
        "            \"modified\": \"2026-03-09T00:00:01\"\r\n"
        "        }\r\n"
        "    ]\r\n"
        "}";
    EXPECT_EQ(Write({a, b}), expected);
}

TEST(VaultDocumentWriter, EscapesGiveValidJson) {
    TDocumentEntry e = Sample();
    // The s suffix makes this a std::string, so the appended '\0' becomes a real last character of
    // the password.
    e.Password =
        "q\"b\\t\tn\nr\rf\fb\bz\x01\x1f/\x7f"
        "é€😀"s +
        '\0';
    // 0xC3 opens a two-byte sequence, but "(" can't continue it, so 0xFF and 0xC3 are replaced one
    // by one and "(" survives.
    e.Name = "\xff\xc3(";  // not UTF-8: stray bytes become U+FFFD
    const std::string doc = Write({e});
    EXPECT_NE(doc.find(R"("q\"b\\t\tn\nr\rf\fb\bz\u0001\u001f/)"), std::string::npos) << doc;
    // DEL and multi-byte characters go out raw; only the final zero byte is escaped, right before
    // the closing quote.
    EXPECT_NE(doc.find("\x7f"
                       "é€😀\\u0000\""),
              std::string::npos);
    // An independent reader accepts the text and sees the same strings.
    const auto j = nlohmann::json::parse(doc);
    EXPECT_EQ(j["entries"][0]["password"].get<std::string>(), e.Password);
    EXPECT_EQ(j["entries"][0]["name"].get<std::string>(), "\xEF\xBF\xBD\xEF\xBF\xBD(");
}

// ---- Reading -------------------------------------------------------------------------------------

TEST(VaultDocumentReader, RoundTripOfUnusualText) {
    std::vector<TDocumentEntry> entries;
    TDocumentEntry plain = Sample();
    entries.push_back(plain);
    TDocumentEntry odd;
    odd.ID = "";
    odd.Name = "\"Quoted\" \\ back\\slash";
    odd.URL = "https://xn--bcher-kva.example/ä?q=1&r=\"2\"";
    odd.Username = "ünïcødé 用户 😀";
    // The suffix keeps the zero byte and the "end" after it; a plain literal would be cut there.
    odd.Password = "\x01\x02\x03\t\r\n\x1b[0m\x7f\0end"s;
    odd.Group = "";
    odd.UserField = "user[name]";
    // Lies before day 0, so the stored value is negative and its time part runs the other way.
    odd.Created = At(1850, 1, 2, 3, 4, 5);
    odd.Modified = At(9999, 12, 31, 23, 59, 59);
    entries.push_back(odd);
    TDocumentEntry empty;
    empty.Created = empty.Modified = At(2000, 2, 29);
    entries.push_back(empty);

    const std::string doc = Write(entries);
    auto back = Read(doc);
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].ID, entries[i].ID);
        EXPECT_EQ(back[i].Name, entries[i].Name);
        EXPECT_EQ(back[i].URL, entries[i].URL);
        EXPECT_EQ(back[i].Username, entries[i].Username);
        EXPECT_EQ(back[i].Password, entries[i].Password);
        EXPECT_EQ(back[i].Group, entries[i].Group);
        EXPECT_EQ(back[i].UserField, entries[i].UserField);
        EXPECT_EQ(back[i].Created, entries[i].Created);
        EXPECT_EQ(back[i].Modified, entries[i].Modified);
    }
    EXPECT_EQ(Write(back), doc);  // stable over any number of cycles
}

TEST(VaultDocumentReader, EmptyAndEntrylessDocuments) {
    // Empty input counts as a vault without entries, not as a syntax error. The key is matched
    // with its case, and an "entries" value that isn't an array is ignored.
    for (const char* doc :
         {"", "{}", " \r\n{ }\n", R"({"entries": 5})", R"({"entries": null})", R"({"entries": {"id": "x"}})",
          R"({"Entries": [{"id": "x"}]})", "{\r\n    \"entries\": [\r\n    ]\r\n}"})
        EXPECT_TRUE(Read(doc).empty()) << doc;
}

TEST(VaultDocumentReader, Refusals) {
    struct {
        const char* doc;
        const char* error;  // the message, or nullptr for a type check below
    } notJson[] = {
        {"[]", "Ongeldig vault formaat"},
        {"\"entries\"", "Ongeldig vault formaat"},
        {"42", "Ongeldig vault formaat"},
        {"geen json", "Ongeldig vault formaat"},
        {"{", "Ongeldig vault formaat"},
        {R"({"entries": []} {})", "Ongeldig vault formaat"},
        {R"({"entries": [],})", "Ongeldig vault formaat"},
        {R"({"entries": [{"id": "a\q"}]})", "Ongeldig vault formaat"},
        {R"({"entries": [{"id": "\u12"}]})", "Ongeldig vault formaat"},
        {R"({"entries": [{"id": 01}]})", "Ongeldig vault formaat"},
        {R"({"entries": [{"id": tru}]})", "Ongeldig vault formaat"},
        {"{\"entries\": [{\"id\": \"unterminated}]}", "Ongeldig vault formaat"},
        // A syntax error after a good entry is found before any entry is handed out.
        {R"({"entries": [{"id": "a"}, {"id": }]})", "Ongeldig vault formaat"},
    };
    for (const auto& c : notJson) {
        int handed = 0;
        try {
            // Called directly instead of through Read, so that the number of entries handed out is
            // still known after the exception.
            ReadVaultDocument(reinterpret_cast<const uint8_t*>(c.doc), std::strlen(c.doc),
                              [&](TDocumentEntry&) { ++handed; });
            ADD_FAILURE() << "accepted: " << c.doc;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.error) << c.doc;
        }
        EXPECT_EQ(handed, 0) << c.doc;
    }
    // From here on the JSON itself is valid and only a type is wrong: an array element that is no
    // object gives EInvalidCast, a field value that can't be converted gives EConvertError.
    EXPECT_THROW(Read(R"({"entries": [{"id": "a"}, "b"]})"), EInvalidCast);
    EXPECT_THROW(Read(R"({"entries": [[]]})"), EInvalidCast);
    EXPECT_THROW(Read(R"({"entries": [{"name": {}}]})"), EConvertError);
    EXPECT_THROW(Read(R"({"entries": [{"password": ["x"]}]})"), EConvertError);
    EXPECT_THROW(Read(R"({"entries": [{"created": "gisteren"}]})"), EConvertError);
    EXPECT_THROW(Read(R"({"entries": [{"modified": 12345}]})"), EConvertError);
}

TEST(VaultDocumentReader, LenientValues) {
    // Any JSON layout, numbers and booleans as their text, null and missing as empty, first of two
    // members with one name, unescaped control characters, escapes of every kind.
    const std::string doc =
        std::string("\xEF\xBB\xBF") +
        "{\"x\":{\"entries\":[{\"id\":\"wrong\"}]},\"entries\":[{\"id\":12.5e-3,\"name\":true,"
        "\"url\":null,\"username\":false,\"password\":\"a\x01\x1f\tb\",\"id\":\"second\","
        "\"group\":\"\\u0041\\u00e9\\ud83d\\ude00\\ud800x\\/\",\"userfield\":-0,"
        "\"created\":\"2026-03-08T14:05:09\",\"modified\":\"2026-03-08T14:05:10\","
        "\"extra\":[1,{\"a\":[]}]}],\"entries\":[]}";
    // The "entries" nested under "x" must not be taken for the real one, and the empty second
    // "entries" must not replace the first.
    auto e = Read(doc);
    ASSERT_EQ(e.size(), 1u);
    // Numbers keep their spelling instead of being evaluated to 0.0125; the later "id" loses to
    // this one.
    EXPECT_EQ(e[0].ID, "12.5e-3");
    EXPECT_EQ(e[0].Name, "true");
    EXPECT_EQ(e[0].URL, "");
    EXPECT_EQ(e[0].Username, "false");
    EXPECT_EQ(e[0].Password, "a\x01\x1f\tb");
    EXPECT_EQ(e[0].Group, "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx/");
    EXPECT_EQ(e[0].UserField, "-0");
    EXPECT_EQ(DateTimeToDocumentText(e[0].Created), "2026-03-08T14:05:09");
    EXPECT_EQ(DateTimeToDocumentText(e[0].Modified), "2026-03-08T14:05:10");

    // Bytes that are not UTF-8 read as U+FFFD.
    auto bad = Read("{\"entries\":[{\"name\":\"a\xff\xc3(\"}]}");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].Name, "a\xEF\xBF\xBD\xEF\xBF\xBD(");
}

TEST(VaultDocumentReader, MissingTimesAreNow) {
    TDateTimeParts before = DecodeDateTime(LocalNow());
    // Times filled in by the reader are cut to the second. If the clock stood at 10:00:00.700,
    // Created would be 10:00:00.000 and fall below an untrimmed lower bound.
    before.Millisecond = 0;
    auto e = Read(R"({"entries": [{"name": "a", "modified": null}]})");
    TDateTime after = LocalNow();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_GE(e[0].Created, EncodeDateTime(before));
    EXPECT_LE(e[0].Created, after);
    EXPECT_EQ(DecodeDateTime(e[0].Created).Millisecond, 0);  // to the second
    EXPECT_GE(e[0].Modified, EncodeDateTime(before));
}

TEST(VaultDocumentReader, DeepNestingDoesNotExhaustTheStack) {
    // A reader that recursed once per bracket would need 200000 nested calls just to skip this
    // value.
    std::string deep = "{\"junk\": " + std::string(200000, '[') + std::string(200000, ']') +
                       ", \"entries\": [{\"id\": \"ok\"}]}";
    auto e = Read(deep);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].ID, "ok");
    // The same depth with the arrays left open must end in an ordinary exception too.
    EXPECT_THROW(Read("{\"junk\": " + std::string(200000, '[') + "}"), Exception);
}

TEST(VaultDocumentReader, EntryIsWipedAfterEachCall) {
    const std::string doc = R"({"entries": [{"password": "one"}, {"username": "u"}]})";
    std::vector<std::string> passwords;
    // Copies the string out during the call. The second entry has no password member, so anything
    // left over from the first would show up in its place.
    ReadVaultDocument(reinterpret_cast<const uint8_t*>(doc.data()), doc.size(),
                      [&](TDocumentEntry& e) { passwords.push_back(e.Password); });
    ASSERT_EQ(passwords.size(), 2u);
    EXPECT_EQ(passwords[0], "one");
    EXPECT_EQ(passwords[1], "");  // the second entry does not inherit the first one's password
}

}  // namespace
}  // namespace quorl
