/*
 * Turns vault entries into the JSON document text and back, and converts the date-times in it.
 * Writing goes through one byte buffer: the constructor opens the document, AddEntry appends an
 * object per entry, and Finish, called once and last, closes it and hands the buffer over. Reading
 * parses the whole text into a tree first, then moves each array element's texts into one reused
 * TDocumentEntry, passes that to the callback and wipes it before the next. Passwords are plain
 * text in all of this, so buffers and texts are wiped as they are given up. Date-times are day
 * counts in local time; a zone in the document is converted on reading.
 */
#include "vault/qz_vaultjson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/checked.h"
#include "platform/exceptions.h"
#include "platform/utf8.h"
#include "vault/qz_secretjson.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {

// ---- Calendar arithmetic -------------------------------------------------------------------------

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end of the year and January and
    // February belong to the year before: 1970-01-01 is worked out as month 10 of 1969.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day within the March-based year, from 0; (153 * month + 2) / 5 gives the days before a
    // month. For 1 January: (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 to 1970-01-01. That date
    // gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: splits the day number into a 400-year era, a year in it and a
// March-based day, then shifts the month back. Day 0 gives era 4, year 369, day 306, month 10, and
// so 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative z is first lowered by 146096 to make the era
    // round down and keep doe within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; ValidParts tests the month first and relies
// on && stopping there.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// DaysFromCivil would quietly roll 30 February into March, so parts from outside must pass here
// before any arithmetic.
bool ValidParts(const TDateTimeParts& p) {
    return p.Year >= 1 && p.Year <= 9999 && p.Month >= 1 && p.Month <= 12 && p.Day >= 1 &&
           p.Day <= DaysInMonth(p.Year, p.Month) && p.Hour >= 0 && p.Hour <= 23 && p.Minute >= 0 &&
           p.Minute <= 59 && p.Second >= 0 && p.Second <= 59 && p.Millisecond >= 0 && p.Millisecond <= 999;
}

// Local calendar fields of a moment given as seconds since 1970-01-01 UTC.
TDateTimeParts LocalPartsOf(time_t seconds, int millisecond) {
    tzset();  // localtime_r alone does not pick up a changed TZ
    std::tm lt{};
    if (localtime_r(&seconds, &lt) == nullptr) throw EConvertError("Date-time out of range");
    TDateTimeParts p;
    p.Year = lt.tm_year + 1900;
    p.Month = lt.tm_mon + 1;
    p.Day = lt.tm_mday;
    p.Hour = lt.tm_hour;
    p.Minute = lt.tm_min;
    p.Second = std::min(lt.tm_sec, 59);  // a leap second reads as :59
    p.Millisecond = millisecond;
    return p;
}

// ---- ISO 8601 reading ----------------------------------------------------------------------------

class TIsoReader {
public:
    explicit TIsoReader(std::string_view text) : FText(text) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    // The end reads as NUL, which matches no digit or separator asked for, so Digits and Expect
    // fail on a text cut short without a length test of their own.
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    bool Accept(char c) {
        if (Peek() != c) return false;
        ++FPos;
        return true;
    }
    void Expect(char c) {
        if (!Accept(c)) Fail();
    }
    // Takes exactly this many digits, no fewer: "2024-3-05" fails at the month because '-' stands
    // where the second digit must be.
    int Digits(int count) {
        int v = 0;
        for (int i = 0; i < count; ++i) {
            char c = Peek();
            if (c < '0' || c > '9') Fail();
            v = v * 10 + (c - '0');
            ++FPos;
        }
        return v;
    }
    bool NextIsDigit() const { return Peek() >= '0' && Peek() <= '9'; }
    [[noreturn]] void Fail() const {
        std::string shown(FText.substr(0, 40));
        throw EConvertError("\"" + shown + "\" is not a valid ISO 8601 date-time");
    }

private:
    // A view, not a copy: the text must outlive the reader.
    std::string_view FText;
    std::size_t FPos = 0;
};

// ---- UTF-8 ---------------------------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence starting at s[i] with a lead byte of 0x80 or more
// (2 to 4), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(const uint8_t* s, std::size_t n, std::size_t i) {
    const platform::TUtf8Sequence seq =
        platform::ReadUtf8Sequence(std::string_view(reinterpret_cast<const char*>(s), n), i);
    return seq.Valid ? seq.Length : 0;
}

constexpr uint8_t kReplacement[3] = {0xEF, 0xBF, 0xBD};  // U+FFFD

// ---- Reading entries -----------------------------------------------------------------------------

[[noreturn]] void FailFormat() {
    throw Exception("Ongeldig vault formaat");
}

// A member's value as text: a string's content, a number's text, "true"/"false"; false for null and
// a missing member (the caller's default applies). The text moves out of the tree, whose buffer the
// caller wipes with the rest of the tree.
bool ReadText(nlohmann::json& entry, std::string_view name, std::string& out) {
    auto it = entry.find(name);
    if (it == entry.end() || it->is_null()) return false;
    if (it->is_structured())
        throw EConvertError("Vault document: \"" + std::string(name) + "\" is not a text value");
    if (it->is_boolean()) {
        out = it->get<bool>() ? "true" : "false";
        return true;
    }
    // Clears the old content first, because the swap hands whatever is in out to the tree.
    WipeString(out);
    out.swap(it->get_ref<std::string&>());  // numbers are read as their text
    return true;
}

// A missing or null date becomes the current time, cut to whole seconds as in the document. An
// empty text does not count as missing: it reaches the ISO reader and throws.
TDateTime ReadDate(nlohmann::json& entry, std::string_view name) {
    std::string text;
    if (!ReadText(entry, name, text)) {
        TDateTimeParts now = DecodeDateTime(LocalNow());
        now.Millisecond = 0;
        return EncodeDateTime(now);
    }
    return DocumentTextToDateTime(text);
}

// ReadText leaves a field as it was when its member is missing, so the entry must come in wiped or
// text of the previous one would stay in it.
void ReadEntry(nlohmann::json& element, TDocumentEntry& entry) {
    ReadText(element, "id", entry.ID);
    ReadText(element, "name", entry.Name);
    ReadText(element, "url", entry.URL);
    ReadText(element, "username", entry.Username);
    ReadText(element, "group", entry.Group);
    ReadText(element, "userfield", entry.UserField);
    ReadText(element, "password", entry.Password);
    entry.Created = ReadDate(element, "created");
    entry.Modified = ReadDate(element, "modified");
}

}  // namespace

// ---- Date-times ----------------------------------------------------------------------------------

TDateTime EncodeDateTime(const TDateTimeParts& p) {
    if (!ValidParts(p)) throw EConvertError("Invalid date-time");
    const double date = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + kUnixEpochDays);
    const double time =
        static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) / kMsPerDay;
    // Before 1899-12-30 the whole part is negative but the time still counts forward, so it is
    // added to the magnitude: 1899-12-29 06:00 is day -1 with 0.25, stored as -1.25.
    return date >= 0 ? date + time : date - time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // Years 1 to 9999 lie within +-3e6 days; anything else is not a date-time this program makes.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) throw EConvertError("Invalid date-time");
    // Rounds to whole milliseconds before splitting, since a fraction of a day is rarely exact in
    // a double. -1.25 gives 108000000, which is 1 day and 21600000 ms; the day then gets its sign
    // back and the time reads 06:00.
    const int64_t total = std::llround(std::fabs(value) * static_cast<double>(kMsPerDay));
    int64_t days = total / kMsPerDay;
    int64_t ms = total % kMsPerDay;
    if (value < 0) days = -days;
    TDateTimeParts p;
    CivilFromDays(days - kUnixEpochDays, p.Year, p.Month, p.Day);
    p.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.Second = static_cast<int>(ms % 60);
    ms /= 60;
    p.Minute = static_cast<int>(ms % 60);
    p.Hour = static_cast<int>(ms / 60);
    return p;
}

TDateTime LocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return EncodeDateTime(LocalPartsOf(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000)));
}

// Milliseconds are dropped and no zone is written, so DocumentTextToDateTime reads the text back
// as local time. 1.5 becomes "1899-12-31T12:00:00".
std::string DateTimeToDocumentText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    return buf;
}

// Accepts a date alone or with a time, seconds, fraction and zone. Anything left over, or a field
// out of range, raises EConvertError.
TDateTime DocumentTextToDateTime(std::string_view text) {
    TIsoReader r(text);
    TDateTimeParts p;
    p.Year = r.Digits(4);
    // The first '-' decides the form for the rest: "2024-03-05T14:07" needs its separators, while
    // "20240305T1407" must not have them in date or time.
    const bool extended = r.Accept('-');
    p.Month = r.Digits(2);
    if (extended) r.Expect('-');
    p.Day = r.Digits(2);
    bool zoned = false;
    int offsetMinutes = 0;
    if (r.Accept('T') || r.Accept('t') || (extended && r.Accept(' '))) {
        p.Hour = r.Digits(2);
        if (extended) r.Expect(':');
        p.Minute = r.Digits(2);
        if ((extended && r.Accept(':')) || (!extended && r.NextIsDigit())) {
            p.Second = r.Digits(2);
            if (r.Accept('.') || r.Accept(',')) {
                if (!r.NextIsDigit()) r.Fail();
                int scale = 100;
                // Each digit weighs a tenth of the one before: ".1239" gives 100 + 20 + 3, and
                // from the fourth digit on the scale is 0, so the rest is consumed without effect.
                while (r.NextIsDigit()) {
                    p.Millisecond += r.Digits(1) * scale;  // digits beyond milliseconds are dropped
                    scale /= 10;
                }
            }
        }
        if (r.Accept('Z') || r.Accept('z')) {
            zoned = true;
        } else if (r.Peek() == '+' || r.Peek() == '-') {
            const int sign = r.Accept('-') ? -1 : 1;
            r.Accept('+');
            const int oh = r.Digits(2);
            int om = 0;
            // Offset minutes are optional, with or without a colon: "+02", "+0200" and "+02:00"
            // all give 120.
            if (r.Accept(':') || r.NextIsDigit()) om = r.Digits(2);
            if (oh > 23 || om > 59) r.Fail();
            zoned = true;
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (!r.AtEnd() || !ValidParts(p)) r.Fail();
    if (!zoned) return EncodeDateTime(p);
    // Local time minus its offset is UTC: 14:00+02:00 becomes 12:00 UTC, which LocalPartsOf then
    // turns into this machine's local time.
    const int64_t utcSeconds = DaysFromCivil(p.Year, p.Month, p.Day) * 86400 + (p.Hour * 60 + p.Minute) * 60 +
                               p.Second - int64_t{offsetMinutes} * 60;
    TDateTimeParts local = LocalPartsOf(static_cast<time_t>(utcSeconds), p.Millisecond);
    // The shift can leave the supported years: 9999-12-31T23:59:59Z falls in year 10000 in a zone
    // east of UTC.
    if (!ValidParts(local)) r.Fail();
    return EncodeDateTime(local);
}

// ---- Entries -------------------------------------------------------------------------------------

void TDocumentEntry::Wipe() noexcept {
    // The two dates are left alone; ReadEntry sets both for every element.
    WipeString(Password);
    WipeString(Username);
    WipeString(Name);
    WipeString(URL);
    WipeString(Group);
    WipeString(UserField);
    WipeString(ID);
}

// ---- Writer --------------------------------------------------------------------------------------

TVaultDocumentWriter::TVaultDocumentWriter() {
    FBuffer.reserve(4096);
    Append("{\r\n    \"entries\": [");
}

TVaultDocumentWriter::~TVaultDocumentWriter() {
    // Covers a writer dropped before Finish, for instance by an exception; after Finish the buffer
    // here is already empty.
    WipeBytes(FBuffer);
}

void TVaultDocumentWriter::Append(std::string_view text) {
    const std::size_t needed = CheckedAdd(FBuffer.size(), text.size());
    if (needed > FBuffer.capacity()) {
        // Grow by hand so the outgrown buffer is wiped rather than freed with secrets in it.
        std::vector<uint8_t> bigger;
        // At least doubles, so many small appends stay cheap: from 4096 bytes, a need of 5000
        // gives 8192 and a need of 10000 gives 10000.
        bigger.reserve(std::max(needed, CheckedMul<std::size_t>(FBuffer.capacity(), 2)));
        bigger.assign(FBuffer.begin(), FBuffer.end());
        WipeBytes(FBuffer);
        FBuffer.swap(bigger);
    }
    // The capacity is already sufficient, so this insert cannot reallocate and leave an unwiped
    // block behind.
    FBuffer.insert(FBuffer.end(), text.begin(), text.end());
}

void TVaultDocumentWriter::AppendQuoted(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const std::size_t n = text.size();
    Append("\"");
    std::size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c >= 0x80) {
            // Well-formed UTF-8 as itself; a stray byte as U+FFFD, so the document is always UTF-8.
            const std::size_t len = Utf8SequenceLength(s, n, i);
            if (len == 0) {
                Append(std::string_view(reinterpret_cast<const char*>(kReplacement), sizeof kReplacement));
                // Skips one byte only, so valid text right after it survives: C3 41 becomes U+FFFD
                // followed by "A".
                ++i;
            } else {
                Append(text.substr(i, len));
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"':
                Append("\\\"");
                break;
            case '\\':
                Append("\\\\");
                break;
            case '\b':
                Append("\\b");
                break;
            case '\t':
                Append("\\t");
                break;
            case '\n':
                Append("\\n");
                break;
            case '\f':
                Append("\\f");
                break;
            case '\r':
                Append("\\r");
                break;
            default:
                if (c < 0x20) {
                    // JSON has no raw control characters inside strings.
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    Append(std::string_view(esc, 6));
                } else {
                    // A run of characters that need no escape.
                    std::size_t j = i + 1;
                    while (j < n && s[j] >= 0x20 && s[j] < 0x80 && s[j] != '"' && s[j] != '\\') ++j;
                    Append(text.substr(i, j - i));
                    // i already points past the run, so the continue must bypass the shared ++i
                    // below, which would lose a character.
                    i = j;
                    continue;
                }
        }
        ++i;
    }
    Append("\"");
}

// The name is written without escaping and must be a plain literal; only the value goes through
// AppendQuoted.
void TVaultDocumentWriter::AppendMember(std::string_view name, std::string_view value, bool last) {
    Append("            \"");
    Append(name);
    Append("\": ");
    AppendQuoted(value);
    Append(last ? "\r\n" : ",\r\n");
}

void TVaultDocumentWriter::AddEntry(const TDocumentEntry& e) {
    Check(!FFinished, "TVaultDocumentWriter.AddEntry after Finish");
    // The comma goes in front of every entry but the first, so Finish can close the array without
    // knowing which entry was last.
    Append(FCount == 0 ? "\r\n        {\r\n" : ",\r\n        {\r\n");
    AppendMember("id", e.ID, false);
    AppendMember("name", e.Name, false);
    AppendMember("url", e.URL, false);
    AppendMember("username", e.Username, false);
    AppendMember("password", e.Password, false);
    AppendMember("group", e.Group, false);
    // Left out when empty, which reads back as an empty field. It must not become the last member,
    // as the commas count on "modified" ending the object.
    if (!e.UserField.empty()) AppendMember("userfield", e.UserField, false);
    AppendMember("created", DateTimeToDocumentText(e.Created), false);
    AppendMember("modified", DateTimeToDocumentText(e.Modified), true);
    Append("        }");
    ++FCount;
}

std::vector<uint8_t> TVaultDocumentWriter::Finish() {
    Check(!FFinished, "TVaultDocumentWriter.Finish called twice");
    Append("\r\n    ]\r\n}");
    FFinished = true;
    std::vector<uint8_t> out;
    // Swapping hands over the buffer itself, so no second plain-text copy arises; wiping it is now
    // the caller's job.
    out.swap(FBuffer);
    return out;
}

// ---- Reader --------------------------------------------------------------------------------------

void ReadVaultDocument(const uint8_t* data, std::size_t size,
                       const std::function<void(TDocumentEntry& entry)>& onEntry) {
    // Empty input counts as a document without entries, not as a format error.
    if (size == 0) return;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a stray BOM

    // The whole text must be one JSON value, and that value an object, before any entry is read.
    TSecretJsonOptions options;
    options.KeepFirstMember = true;
    options.Tolerant = true;
    // ReadText takes a string reference from every value that is not null, boolean or structured;
    // a real number node would make get_ref throw.
    options.NumbersAsText = true;
    std::optional<nlohmann::json> document = ReadSecretJson(text, options);
    if (!document) FailFormat();
    // Declared after the tree, so it runs before the tree is destroyed, also when an entry or the
    // callback throws.
    TJsonWipeGuard wipeTexts{*document};
    if (!document->is_object()) FailFormat();

    auto entries = document->find("entries");
    // An object without an "entries" array yields no entries and no error.
    if (entries == document->end() || !entries->is_array()) return;
    TDocumentEntry entry;
    for (nlohmann::json& element : *entries) {
        // Elements are checked as they come, so the callback may already have received earlier
        // entries when a later one throws.
        if (!element.is_object()) throw EInvalidCast("Invalid class typecast");
        ReadEntry(element, entry);
        // The entry is only valid during the call: it is wiped right after, so the callback must
        // copy or move out what it keeps.
        onEntry(entry);
        entry.Wipe();
    }
}

}  // namespace quorl
