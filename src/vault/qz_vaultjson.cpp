#include "vault/qz_vaultjson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/checked.h"
#include "platform/exceptions.h"
#include "platform/utf8.h"
#include "vault/qz_securemem.h"

namespace quorl {

namespace {

// ---- Calendar arithmetic -------------------------------------------------------------------------

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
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

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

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
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    bool Accept(char c) {
        if (Peek() != c) return false;
        ++FPos;
        return true;
    }
    void Expect(char c) {
        if (!Accept(c)) Fail();
    }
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
    std::string_view FText;
    std::size_t FPos = 0;
};

// ---- UTF-8 and JSON strings ----------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence starting at s[i] with a lead byte of 0x80 or more
// (2 to 4), or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(const uint8_t* s, std::size_t n, std::size_t i) {
    const platform::TUtf8Sequence seq =
        platform::ReadUtf8Sequence(std::string_view(reinterpret_cast<const char*>(s), n), i);
    return seq.Valid ? seq.Length : 0;
}

constexpr uint8_t kReplacement[3] = {0xEF, 0xBF, 0xBD};  // U+FFFD

// Sinks for decoding: one counts the bytes a decoded string needs, the other appends them to a
// string reserved to that size, so a secret is never copied by a growing buffer.
struct TCountSink {
    std::size_t Count = 0;
    void Put(const uint8_t*, std::size_t n) { Count += n; }
};
struct TStringSink {
    std::string& Out;
    void Put(const uint8_t* p, std::size_t n) { Out.append(reinterpret_cast<const char*>(p), n); }
};

template <class Sink>
void PutCodePoint(Sink& sink, uint32_t cp) {
    uint8_t b[4];
    sink.Put(b, platform::EncodeUtf8(cp, b));
    WipeMemory(b, sizeof b);
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p (already checked by the syntax pass).
uint32_t Hex4(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 4) | static_cast<uint32_t>(HexValue(p[i]));
    return v;
}

// Decodes the content of a JSON string, s[begin, end) between its quotes, whose syntax was checked.
template <class Sink>
void DecodeString(const uint8_t* s, std::size_t begin, std::size_t end, Sink& sink) {
    std::size_t i = begin;
    while (i < end) {
        const uint8_t c = s[i];
        if (c == '\\') {
            const uint8_t e = s[i + 1];
            i += 2;
            uint8_t plain;
            switch (e) {
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    uint32_t cp = Hex4(s + i);
                    i += 4;
                    if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= end && s[i] == '\\' && s[i + 1] == 'u') {
                        const uint32_t low = Hex4(s + i + 2);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            i += 6;
                        }
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
                    PutCodePoint(sink, cp);
                    continue;
                }
                default:
                    plain = e;
                    break;  // '"', '\\', '/'
            }
            sink.Put(&plain, 1);
        } else if (c < 0x80) {
            // A run of plain ASCII, unescaped control characters included.
            std::size_t j = i + 1;
            while (j < end && s[j] < 0x80 && s[j] != '\\') ++j;
            sink.Put(s + i, j - i);
            i = j;
        } else {
            const std::size_t len = Utf8SequenceLength(s, end, i);
            if (len == 0) {
                sink.Put(kReplacement, sizeof kReplacement);
                ++i;
            } else {
                sink.Put(s + i, len);
                i += len;
            }
        }
    }
}

// Decodes straight into `out` (wiped first), reserved to the exact size: a secret passes through
// no temporary string, whose inline buffer would keep a short one unwiped.
void DecodeInto(const uint8_t* s, std::size_t begin, std::size_t end, std::string& out) {
    TCountSink count;
    DecodeString(s, begin, end, count);
    WipeString(out);
    out.reserve(count.Count);
    TStringSink sink{out};
    DecodeString(s, begin, end, sink);
}

std::string DecodeToString(const uint8_t* s, std::size_t begin, std::size_t end) {
    std::string out;
    DecodeInto(s, begin, end, out);
    return out;
}

// ---- JSON scanning -------------------------------------------------------------------------------

[[noreturn]] void FailFormat() {
    throw Exception("Ongeldig vault formaat");
}

// Walks JSON text. Every Skip checks the syntax and throws "Ongeldig vault formaat" on an error, so
// one pass over the whole document proves it is JSON before any entry is looked at.
class TJsonScanner {
public:
    TJsonScanner(const uint8_t* data, std::size_t size, std::size_t pos = 0)
        : FData(data), FSize(size), FPos(pos) {}

    std::size_t Pos() const { return FPos; }
    void SetPos(std::size_t pos) { FPos = pos; }
    bool AtEnd() const { return FPos >= FSize; }
    uint8_t Peek() const { return AtEnd() ? 0 : FData[FPos]; }

    void SkipWhitespace() {
        while (!AtEnd() &&
               (FData[FPos] == ' ' || FData[FPos] == '\t' || FData[FPos] == '\n' || FData[FPos] == '\r'))
            ++FPos;
    }
    void Expect(uint8_t c) {
        if (Peek() != c || AtEnd()) FailFormat();
        ++FPos;
    }

    // At a '"': moves past the string and returns its content range [begin, end).
    std::pair<std::size_t, std::size_t> ScanString() {
        Expect('"');
        const std::size_t begin = FPos;
        for (;;) {
            if (AtEnd()) FailFormat();
            const uint8_t c = FData[FPos];
            if (c == '"') break;
            if (c == '\\') {
                if (FSize - FPos < 2) FailFormat();
                const uint8_t e = FData[FPos + 1];
                if (e == 'u') {
                    if (FSize - FPos < 6) FailFormat();
                    for (int k = 2; k < 6; ++k)
                        if (HexValue(FData[FPos + k]) < 0) FailFormat();
                    FPos += 6;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                    e != 't')
                    FailFormat();
                FPos += 2;
                continue;
            }
            ++FPos;  // anything else, unescaped control characters included
        }
        const std::size_t end = FPos;
        ++FPos;
        return {begin, end};
    }

    void SkipNumber() {
        Accept('-');
        if (Accept('0')) {
        } else if (Peek() >= '1' && Peek() <= '9') {
            SkipDigits();
        } else {
            FailFormat();
        }
        if (Accept('.')) {
            if (!IsDigit()) FailFormat();
            SkipDigits();
        }
        if (Accept('e') || Accept('E')) {
            if (!Accept('+')) Accept('-');
            if (!IsDigit()) FailFormat();
            SkipDigits();
        }
    }

    void SkipLiteral(std::string_view word) {
        if (FSize - FPos < word.size()) FailFormat();
        for (char ch : word)
            if (FData[FPos++] != static_cast<uint8_t>(ch)) FailFormat();
    }

    // Skips one value of any depth without recursion (a hostile document cannot exhaust the stack).
    void SkipValue() {
        std::vector<uint8_t> open;  // the brackets of the containers we are inside
        for (;;) {
            SkipWhitespace();
            bool valueDone = true;
            switch (Peek()) {
                case '{':
                    ++FPos;
                    SkipWhitespace();
                    if (Accept('}')) break;
                    open.push_back('{');
                    SkipMemberName();
                    valueDone = false;
                    break;
                case '[':
                    ++FPos;
                    SkipWhitespace();
                    if (Accept(']')) break;
                    open.push_back('[');
                    valueDone = false;
                    break;
                case '"':
                    ScanString();
                    break;
                case 't':
                    SkipLiteral("true");
                    break;
                case 'f':
                    SkipLiteral("false");
                    break;
                case 'n':
                    SkipLiteral("null");
                    break;
                default:
                    SkipNumber();
                    break;
            }
            if (!valueDone) continue;
            // After a value: close finished containers, or move on to the next element or member.
            for (;;) {
                if (open.empty()) return;
                SkipWhitespace();
                if (Accept(',')) {
                    if (open.back() == '{') SkipMemberName();
                    break;
                }
                Expect(open.back() == '{' ? '}' : ']');
                open.pop_back();
            }
        }
    }

    // Inside an object at a member: moves past `"name" :` and returns the name's content range.
    std::pair<std::size_t, std::size_t> SkipMemberName() {
        SkipWhitespace();
        auto range = ScanString();
        SkipWhitespace();
        Expect(':');
        SkipWhitespace();
        return range;
    }

private:
    bool Accept(uint8_t c) {
        if (AtEnd() || FData[FPos] != c) return false;
        ++FPos;
        return true;
    }
    bool IsDigit() const { return !AtEnd() && FData[FPos] >= '0' && FData[FPos] <= '9'; }
    void SkipDigits() {
        while (IsDigit()) ++FPos;
    }

    const uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos;
};

// Calls onMember(nameBegin, nameEnd, valuePos) for each member of the object at `pos` (syntax known
// good); the scanner ends after the closing brace.
template <class F>
void ForEachMember(TJsonScanner& sc, F&& onMember) {
    sc.Expect('{');
    sc.SkipWhitespace();
    if (sc.Peek() == '}') {
        sc.Expect('}');
        return;
    }
    for (;;) {
        auto [nb, ne] = sc.SkipMemberName();
        const std::size_t valuePos = sc.Pos();
        onMember(nb, ne, valuePos);
        sc.SetPos(valuePos);
        sc.SkipValue();
        sc.SkipWhitespace();
        if (sc.Peek() == ',') {
            sc.Expect(',');
            continue;
        }
        sc.Expect('}');
        return;
    }
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

enum TField { fId, fName, fUrl, fUsername, fPassword, fGroup, fUserField, fCreated, fModified, fCount };
constexpr std::string_view kFieldNames[fCount] = {"id",    "name",      "url",     "username", "password",
                                                  "group", "userfield", "created", "modified"};

// A member's value as text: a string's content, a number's text, "true"/"false"; null and a missing
// member give `missing` (false: the caller's default applies).
bool ReadText(const uint8_t* data, std::size_t size, std::size_t pos, std::string_view name,
              std::string& out) {
    if (pos == kNone) return false;
    TJsonScanner sc(data, size, pos);
    switch (sc.Peek()) {
        case '"': {
            auto [b, e] = sc.ScanString();
            DecodeInto(data, b, e, out);
            return true;
        }
        case 'n':
            return false;
        case 't':
            out = "true";
            return true;
        case 'f':
            out = "false";
            return true;
        case '{':
        case '[':
            throw EConvertError("Vault document: \"" + std::string(name) + "\" is not a text value");
        default: {
            sc.SkipNumber();
            out.assign(reinterpret_cast<const char*>(data + pos), sc.Pos() - pos);
            return true;
        }
    }
}

TDateTime ReadDate(const uint8_t* data, std::size_t size, std::size_t pos, std::string_view name) {
    std::string text;
    if (!ReadText(data, size, pos, name, text)) {
        TDateTimeParts now = DecodeDateTime(LocalNow());
        now.Millisecond = 0;
        return EncodeDateTime(now);
    }
    return DocumentTextToDateTime(text);
}

void ReadEntry(const uint8_t* data, std::size_t size, TJsonScanner& sc, TDocumentEntry& entry) {
    std::size_t where[fCount];
    std::fill(std::begin(where), std::end(where), kNone);
    ForEachMember(sc, [&](std::size_t nb, std::size_t ne, std::size_t valuePos) {
        const std::string key = DecodeToString(data, nb, ne);
        for (int f = 0; f < fCount; ++f)
            if (where[f] == kNone && key == kFieldNames[f]) where[f] = valuePos;
    });
    ReadText(data, size, where[fId], "id", entry.ID);
    ReadText(data, size, where[fName], "name", entry.Name);
    ReadText(data, size, where[fUrl], "url", entry.URL);
    ReadText(data, size, where[fUsername], "username", entry.Username);
    ReadText(data, size, where[fGroup], "group", entry.Group);
    ReadText(data, size, where[fUserField], "userfield", entry.UserField);
    ReadText(data, size, where[fPassword], "password", entry.Password);
    entry.Created = ReadDate(data, size, where[fCreated], "created");
    entry.Modified = ReadDate(data, size, where[fModified], "modified");
}

}  // namespace

// ---- Date-times ----------------------------------------------------------------------------------

TDateTime EncodeDateTime(const TDateTimeParts& p) {
    if (!ValidParts(p)) throw EConvertError("Invalid date-time");
    const double date = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + kUnixEpochDays);
    const double time =
        static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) / kMsPerDay;
    return date >= 0 ? date + time : date - time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // Years 1 to 9999 lie within +-3e6 days; anything else is not a date-time this program makes.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) throw EConvertError("Invalid date-time");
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

std::string DateTimeToDocumentText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
    return buf;
}

TDateTime DocumentTextToDateTime(std::string_view text) {
    TIsoReader r(text);
    TDateTimeParts p;
    p.Year = r.Digits(4);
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
            if (r.Accept(':') || r.NextIsDigit()) om = r.Digits(2);
            if (oh > 23 || om > 59) r.Fail();
            zoned = true;
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (!r.AtEnd() || !ValidParts(p)) r.Fail();
    if (!zoned) return EncodeDateTime(p);
    const int64_t utcSeconds = DaysFromCivil(p.Year, p.Month, p.Day) * 86400 + (p.Hour * 60 + p.Minute) * 60 +
                               p.Second - int64_t{offsetMinutes} * 60;
    TDateTimeParts local = LocalPartsOf(static_cast<time_t>(utcSeconds), p.Millisecond);
    if (!ValidParts(local)) r.Fail();
    return EncodeDateTime(local);
}

// ---- Entries -------------------------------------------------------------------------------------

void TDocumentEntry::Wipe() noexcept {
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
    WipeBytes(FBuffer);
}

void TVaultDocumentWriter::Append(std::string_view text) {
    const std::size_t needed = CheckedAdd(FBuffer.size(), text.size());
    if (needed > FBuffer.capacity()) {
        // Grow by hand so the outgrown buffer is wiped rather than freed with secrets in it.
        std::vector<uint8_t> bigger;
        bigger.reserve(std::max(needed, CheckedMul<std::size_t>(FBuffer.capacity(), 2)));
        bigger.assign(FBuffer.begin(), FBuffer.end());
        WipeBytes(FBuffer);
        FBuffer.swap(bigger);
    }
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
                    i = j;
                    continue;
                }
        }
        ++i;
    }
    Append("\"");
}

void TVaultDocumentWriter::AppendMember(std::string_view name, std::string_view value, bool last) {
    Append("            \"");
    Append(name);
    Append("\": ");
    AppendQuoted(value);
    Append(last ? "\r\n" : ",\r\n");
}

void TVaultDocumentWriter::AddEntry(const TDocumentEntry& e) {
    Check(!FFinished, "TVaultDocumentWriter.AddEntry after Finish");
    Append(FCount == 0 ? "\r\n        {\r\n" : ",\r\n        {\r\n");
    AppendMember("id", e.ID, false);
    AppendMember("name", e.Name, false);
    AppendMember("url", e.URL, false);
    AppendMember("username", e.Username, false);
    AppendMember("password", e.Password, false);
    AppendMember("group", e.Group, false);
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
    out.swap(FBuffer);
    return out;
}

// ---- Reader --------------------------------------------------------------------------------------

void ReadVaultDocument(const uint8_t* data, std::size_t size,
                       const std::function<void(TDocumentEntry& entry)>& onEntry) {
    if (size == 0) return;
    std::size_t start = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) start = 3;  // a stray BOM

    // Pass 1: the whole text must be one JSON value, and that value an object.
    TJsonScanner sc(data, size, start);
    sc.SkipWhitespace();
    const std::size_t top = sc.Pos();
    if (sc.Peek() != '{') FailFormat();
    sc.SkipValue();
    sc.SkipWhitespace();
    if (!sc.AtEnd()) FailFormat();

    // Pass 2: the first member named "entries".
    std::size_t entries = kNone;
    sc.SetPos(top);
    ForEachMember(sc, [&](std::size_t nb, std::size_t ne, std::size_t valuePos) {
        if (entries == kNone && DecodeToString(data, nb, ne) == "entries") entries = valuePos;
    });
    if (entries == kNone || data[entries] != '[') return;

    sc.SetPos(entries);
    sc.Expect('[');
    sc.SkipWhitespace();
    if (sc.Peek() == ']') return;
    TDocumentEntry entry;
    for (;;) {
        sc.SkipWhitespace();
        if (sc.Peek() != '{') throw EInvalidCast("Invalid class typecast");
        ReadEntry(data, size, sc, entry);
        onEntry(entry);
        entry.Wipe();
        sc.SkipWhitespace();
        if (sc.Peek() == ',') {
            sc.Expect(',');
            continue;
        }
        sc.Expect(']');
        return;
    }
}

}  // namespace quorl
