// The vault document: the JSON text that the vault file encrypts, written and read here on buffers
// that are wiped, so plain passwords never pass through a JSON tree that is freed unwiped.
//
// Layout as written: {"entries": [ {id, name, url, username, password, group, [userfield], created,
// modified}, ... ]}, indented by 4 spaces, CR LF line breaks, no break after the final brace.
// Date-times are local time without zone or fraction ("2026-03-08T14:05:09").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorl {

// The platform's date-time value: days since 1899-12-30, the fraction being the time of day.
// Dates before that day keep the date in the integer part and the time as the absolute fraction.
using TDateTime = double;

struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Builds a date-time from calendar fields (years 1 to 9999); EConvertError when a field is out of range.
TDateTime EncodeDateTime(const TDateTimeParts& parts);
// Splits a date-time into calendar fields, rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);
// The current local time, to the millisecond.
TDateTime LocalNow();

// "YYYY-MM-DDThh:mm:ss" of a date-time, which is already local time: no zone conversion, no fraction.
std::string DateTimeToDocumentText(TDateTime value);
// Reads an ISO 8601 date-time ("YYYY-MM-DD", optionally "T" or a blank and "hh:mm[:ss[.fff]]",
// optionally "Z" or an offset "+hh[[:]mm]"). A text without zone is local time taken as it is; a
// text with one is converted to local time. Anything else raises EConvertError.
TDateTime DocumentTextToDateTime(std::string_view text);

// One entry of the document with its password in plain text. Every copy wipes itself when it is
// destroyed; holders that reuse one call Wipe between uses.
struct TDocumentEntry {
    std::string ID, Name, URL, Username, Password, Group, UserField;
    TDateTime Created = 0, Modified = 0;

    ~TDocumentEntry() { Wipe(); }
    // Overwrites every text field and empties it.
    void Wipe() noexcept;
};

// Writes a document entry by entry into one buffer; every buffer it outgrows is wiped before it is
// freed, and the destructor wipes whatever was not handed out by Finish.
class TVaultDocumentWriter {
public:
    TVaultDocumentWriter();
    ~TVaultDocumentWriter();
    TVaultDocumentWriter(const TVaultDocumentWriter&) = delete;
    TVaultDocumentWriter& operator=(const TVaultDocumentWriter&) = delete;

    void AddEntry(const TDocumentEntry& entry);
    // The UTF-8 bytes of the document; the caller owns and wipes them. The writer is then spent.
    std::vector<uint8_t> Finish();

private:
    void Append(std::string_view text);
    void AppendMember(std::string_view name, std::string_view value, bool last);
    void AppendQuoted(std::string_view text);

    std::vector<uint8_t> FBuffer;
    std::size_t FCount = 0;
    bool FFinished = false;
};

// Reads a document and calls `onEntry` once per element of its "entries" array, in order. The entry
// handed over (password in plain text) is wiped after each call and on every exit path.
//   - empty data: no entries, no error;
//   - not JSON, or a top-level value that is not an object: Exception "Ongeldig vault formaat";
//   - "entries" missing or not an array: no entries, no error (of two members with one name, the
//     first counts, here and inside entries);
//   - an element that is not an object: EInvalidCast "Invalid class typecast";
//   - a field that is an object or an array: EConvertError; a date that is not ISO 8601: EConvertError.
// Missing or null text fields read as empty, missing or null dates as now (to the second); a number
// or true/false reads as its text. Control characters inside strings are accepted unescaped, and
// bytes that are not UTF-8 read as U+FFFD.
void ReadVaultDocument(const uint8_t* data, std::size_t size,
                       const std::function<void(TDocumentEntry& entry)>& onEntry);

}  // namespace quorl
