// Password import from a CSV file whose first three columns are the address, the user name and the
// password, after one header line (as browsers and password managers export them).
//
// Three layers: ReadPasswordCSV turns the file's bytes into records (no vault, no file, no window);
// ApplyPasswordRecords adds or updates vault entries; ImportPasswordsCSV reads the file, applies,
// saves once and reports in an "Import" box through the IImportUI seam. All on the user-interface
// thread. Clear-text passwords live only in buffers that are wiped when the import ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/qz_importtext.h"

namespace quorl {

class TVault;

// Splits one line into fields. A field that starts with a double quote runs to the next lone quote
// ("" inside it is one quote; unclosed it runs to the end of the line); what follows a closing quote
// before the next comma is a field of its own. Otherwise a field runs to the next comma. No field is
// trimmed; an empty line gives no fields, and a comma at the end gives no empty last field.
//   a,"b,""c""",d -> a | b,"c" | d        "x"y,z -> x | y | z        ,a -> "" | a        a,b, -> a | b
std::vector<std::string> ParseCSVLine(std::string_view line);

// One usable line: the first three fields, trimmed. Wipes itself.
struct TCSVPasswordRecord {
    std::string Address, Username, Password;
    TCSVPasswordRecord() = default;
    // Moves wipe what the source's short-string buffers still hold.
    TCSVPasswordRecord(TCSVPasswordRecord&& other) noexcept;
    TCSVPasswordRecord& operator=(TCSVPasswordRecord&&) = delete;
    TCSVPasswordRecord(const TCSVPasswordRecord&) = delete;
    TCSVPasswordRecord& operator=(const TCSVPasswordRecord&) = delete;
    ~TCSVPasswordRecord() { Wipe(); }
    void Wipe() noexcept;
};

// What a CSV file holds after its header line.
struct TCSVPasswordFile {
    // False when the file has fewer than two lines: nothing but (at most) a header.
    bool HasData = false;
    // The usable lines in file order.
    std::vector<TCSVPasswordRecord> Records;
    // Lines that are not empty after trimming but give fewer than three fields, no address, or
    // neither a user name nor a password.
    int32_t Skipped = 0;
};

// Reads the bytes of a CSV file (text as SplitImportLines reads it). The first line is a header
// whatever it holds; blank lines count nowhere.
TCSVPasswordFile ReadPasswordCSV(std::string_view bytes);

struct TPasswordImportCounts {
    int32_t New = 0;
    int32_t Updated = 0;
    int32_t Skipped = 0;
};

// For each record in order: the first entry whose URL and user name equal the record's (ASCII case
// ignored) is updated (name = the address's domain, its group kept, its user field kept); otherwise an
// entry is added (name = domain, URL = the address as written, empty group and user field). Entries
// made by earlier records take part in the search. Nothing is saved. Vault errors propagate.
TPasswordImportCounts ApplyPasswordRecords(const TCSVPasswordFile& file, TVault& vault);

// "Import voltooid:", an empty line and the three counts (CR LF between lines).
std::string PasswordImportDoneText(const TPasswordImportCounts& counts);

// The whole import of the file at `path` into the open vault:
// - a file that cannot be read: error box "Kan bestand niet laden: <message>", vault unchanged;
// - fewer than two lines: warning box "Bestand is leeg of bevat geen data.", nothing saved;
// - else the records are applied, the vault is saved (synchronously) when an entry was added or
//   updated, and an information box gives the counts.
// A vault error while adding or saving propagates to the caller (whose handler shows it); entries
// added before it stay in the open vault.
void ImportPasswordsCSV(const std::string& path, TVault& vault, IImportUI& ui);

}  // namespace quorl
