/*
 * Turns the bytes of a CSV export into records, matches them with the vault's entries and reports
 * the counts. ImportPasswordsCSV drives it: the bytes go through ReadPasswordCSV, which cuts each
 * line with ParseCSVLine, and ApplyPasswordRecords then updates or adds entries before one save.
 * Each stage holds clear text in its own buffers, so each has its own wipe: guards for bytes,
 * lines and fields, the destructor for records, and an explicit call for entries read from the
 * vault.
 */
#include "shell/qz_passwordimport.h"

#include <algorithm>

#include "data/qz_utils.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/text.h"
#include "vault/qz_securemem.h"
#include "vault/qz_vault.h"

namespace quorl {

namespace {

// Wipes a list of texts when the scope ends, on every path.
class TLinesWipe {
public:
    // Keeps a reference, so declare the guard after its list: it is then destroyed first, while
    // the strings still exist.
    explicit TLinesWipe(std::vector<std::string>& lines) : FLines(lines) {}
    ~TLinesWipe() { WipeLines(FLines); }
    TLinesWipe(const TLinesWipe&) = delete;
    TLinesWipe& operator=(const TLinesWipe&) = delete;

private:
    std::vector<std::string>& FLines;
};

// Reads one field from `pos`, appending its text to `out` when given, and returns the position after
// it (at the comma that may follow, which the caller steps past).
std::size_t ScanField(std::string_view line, std::size_t pos, std::size_t& length, std::string* out) {
    length = 0;
    // Measuring and copying share this one path, so the length found without `out` is exactly what
    // a second scan appends.
    const auto take = [&](char c) {
        ++length;
        if (out != nullptr) out->push_back(c);
    };
    // Needs pos < line.size(); the loops in ParseCSVLine check that before each call.
    if (line[pos] == '"') {
        ++pos;
        while (pos < line.size()) {
            if (line[pos] == '"') {
                // A doubled quote counts as one character: "b""c" in quotes gives b"c, length 3.
                if (pos + 1 < line.size() && line[pos + 1] == '"') {
                    take('"');
                    pos += 2;
                    continue;
                }
                ++pos;
                break;
            }
            take(line[pos++]);
        }
        return pos;
    }
    while (pos < line.size() && line[pos] != ',') take(line[pos++]);
    return pos;
}

// Stepping over the comma is what moves the loops on after an empty field, where ScanField returns
// the position it was given. After a closing quote followed by other text there is no comma, and
// the position stays for the next field.
std::size_t NextFieldStart(std::string_view line, std::size_t pos) {
    return pos < line.size() && line[pos] == ',' ? pos + 1 : pos;
}

}  // namespace

std::vector<std::string> ParseCSVLine(std::string_view line) {
    // Sizes first, so neither the list nor a field ever reallocates: a password must not be left
    // behind in a freed buffer.
    std::size_t count = 0, length = 0;
    for (std::size_t pos = 0; pos < line.size(); ++count)
        pos = NextFieldStart(line, ScanField(line, pos, length, nullptr));
    std::vector<std::string> fields;
    fields.reserve(count);
    for (std::size_t pos = 0; pos < line.size();) {
        // This extra scan only measures, so that the field can reserve its full length before the
        // copying scan below.
        ScanField(line, pos, length, nullptr);
        std::string& field = fields.emplace_back();
        field.reserve(length);
        pos = NextFieldStart(line, ScanField(line, pos, length, &field));
    }
    return fields;
}

TCSVPasswordRecord::TCSVPasswordRecord(TCSVPasswordRecord&& other) noexcept
    : Address(std::move(other.Address)),
      Username(std::move(other.Username)),
      Password(std::move(other.Password)) {
    // Only after the members have been taken over; wiped earlier, the new record would receive
    // nothing of use.
    other.Wipe();
}

void TCSVPasswordRecord::Wipe() noexcept {
    WipeString(Address);
    WipeString(Username);
    WipeString(Password);
}

TCSVPasswordFile ReadPasswordCSV(std::string_view bytes) {
    TCSVPasswordFile file;
    std::vector<std::string> lines = SplitImportLines(bytes);
    TLinesWipe wipeLines(lines);
    // Counts lines, not usable ones: a header followed only by skipped lines still has data and
    // ends in the box with the counts.
    file.HasData = lines.size() >= 2;
    if (!file.HasData) return file;
    // One record per line after the header is the upper bound, so the list never regrows and moves
    // passwords around.
    file.Records.reserve(lines.size() - 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (TrimImportText(lines[i]).empty()) continue;
        std::vector<std::string> fields = ParseCSVLine(lines[i]);
        TLinesWipe wipeFields(fields);
        // Checked before fields[2] is read: `site,bob` stops here with two fields. Columns after
        // the third are ignored, but wipeFields clears them too.
        if (fields.size() < 3) {
            ++file.Skipped;
            continue;
        }
        // These are views into `fields`, so the record must copy them before wipeFields runs at
        // the end of this pass.
        const std::string_view address = TrimImportText(fields[0]);
        const std::string_view username = TrimImportText(fields[1]);
        const std::string_view password = TrimImportText(fields[2]);
        // One of the two is enough: `site,,pw` is kept, while a line with a blank address is
        // skipped whatever else it holds.
        if (address.empty() || (username.empty() && password.empty())) {
            ++file.Skipped;
            continue;
        }
        TCSVPasswordRecord& record = file.Records.emplace_back();
        record.Address.assign(address);
        record.Username.assign(username);
        record.Password.assign(password);
    }
    return file;
}

TPasswordImportCounts ApplyPasswordRecords(const TCSVPasswordFile& file, TVault& vault) {
    TPasswordImportCounts counts;
    counts.Skipped = file.Skipped;
    for (const TCSVPasswordRecord& record : file.Records) {
        const std::string name = ExtractDomain(record.Address);
        int32_t found = -1;
        std::string group;
        // EntryCount is asked again for each record, so an entry added a moment ago is found: a
        // new address and user name listed twice become one entry, counted as 1 new and 1 updated.
        for (int32_t i = 0; i < vault.EntryCount() && found < 0; ++i) {
            TCredentialEntry entry = vault.GetEntry(i);
            if (platform::SameTextAscii(entry.URL, record.Address) &&
                platform::SameTextAscii(entry.Username, record.Username)) {
                found = i;
                // Copied out before the entry is wiped below, because the update needs it after
                // the search.
                group = entry.Group;
            }
            WipeCredentialEntry(entry);
        }
        if (found >= 0) {
            vault.UpdateEntry(found, name, record.Address, record.Username, record.Password, group, "");
            ++counts.Updated;
        } else {
            vault.AddEntry(name, record.Address, record.Username, record.Password, "", "");
            ++counts.New;
        }
    }
    return counts;
}

std::string PasswordImportDoneText(const TPasswordImportCounts& counts) {
    return "Import voltooid:\r\n\r\n  " + std::to_string(counts.New) + " nieuw\r\n  " +
           std::to_string(counts.Updated) + " bijgewerkt\r\n  " + std::to_string(counts.Skipped) +
           " overgeslagen";
}

void ImportPasswordsCSV(const std::string& path, TVault& vault, IImportUI& ui) {
    TCSVPasswordFile file;
    {
        // The inner scope wipes the raw bytes once they are parsed, before the vault is changed or
        // the result box waits for the user.
        std::vector<uint8_t> bytes;
        TWipeGuard wipeBytes(bytes);
        // Only the read is covered; errors from parsing or from the vault go on to the caller.
        try {
            bytes = platform::ReadWholeFile(path);
        } catch (const std::exception& e) {
            ui.ShowMessage(TImportIcon::Error, kImportCaption, LoadErrorText(platform::DescribeError(e)));
            return;
        }
        file = ReadPasswordCSV(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (!file.HasData) {
        ui.ShowMessage(TImportIcon::Warning, kImportCaption, "Bestand is leeg of bevat geen data.");
        return;
    }
    const TPasswordImportCounts counts = ApplyPasswordRecords(file, vault);
    // A file whose lines were all skipped changes nothing, so the vault file is not rewritten.
    if (counts.New > 0 || counts.Updated > 0) vault.Save();
    ui.ShowMessage(TImportIcon::Information, kImportCaption, PasswordImportDoneText(counts));
}

}  // namespace quorl
