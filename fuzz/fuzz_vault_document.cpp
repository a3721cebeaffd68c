// The vault document: every document the reader accepts reads the same after writing it again, and
// entries made of arbitrary texts come back from the writer and the reader unchanged.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/desktop_entry.h"
#include "platform/exceptions.h"
#include "vault/qz_vaultjson.h"

namespace {

struct TPlain {
    std::string ID, Name, URL, Username, Password, Group, UserField, Created, Modified;
    bool operator==(const TPlain&) const = default;
};

TPlain Plain(const quorl::TDocumentEntry& e) {
    return {e.ID,
            e.Name,
            e.URL,
            e.Username,
            e.Password,
            e.Group,
            e.UserField,
            quorl::DateTimeToDocumentText(e.Created),
            quorl::DateTimeToDocumentText(e.Modified)};
}

std::vector<TPlain> Read(const std::vector<uint8_t>& doc) {
    std::vector<TPlain> out;
    quorl::ReadVaultDocument(doc.data(), doc.size(),
                             [&](quorl::TDocumentEntry& e) { out.push_back(Plain(e)); });
    return out;
}

std::vector<uint8_t> Write(const std::vector<TPlain>& entries) {
    quorl::TVaultDocumentWriter writer;
    for (const TPlain& p : entries) {
        quorl::TDocumentEntry e;
        e.ID = p.ID, e.Name = p.Name, e.URL = p.URL, e.Username = p.Username, e.Password = p.Password;
        e.Group = p.Group, e.UserField = p.UserField;
        e.Created = quorl::DocumentTextToDateTime(p.Created);
        e.Modified = quorl::DocumentTextToDateTime(p.Modified);
        writer.AddEntry(e);
    }
    return writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        // A document as found in a file.
        const std::vector<uint8_t> doc(data + 1, data + size);
        std::vector<TPlain> first;
        try {
            first = Read(doc);
        } catch (const quorl::Exception&) {
            return 0;
        }
        const std::vector<TPlain> second = Read(Write(first));
        FUZZ_CHECK(second == first);
        return 0;
    }
    // Arbitrary entries: fields separated by NUL, entries by 0x01.
    std::vector<TPlain> entries;
    for (const std::string& chunk : quorl::fuzz::Split(quorl::fuzz::AsText(data + 1, size - 1), '\x01', 16)) {
        const std::vector<std::string> f = quorl::fuzz::Split(chunk, '\0', 7);
        TPlain p;
        std::string* fields[] = {&p.ID, &p.Name, &p.URL, &p.Username, &p.Password, &p.Group, &p.UserField};
        for (std::size_t i = 0; i < f.size(); ++i) *fields[i] = f[i];
        for (std::string* s : fields)
            if (!quorl::platform::IsValidUtf8(*s)) return 0;  // the reader turns such bytes into U+FFFD
        p.Created = "2001-02-03T04:05:06";
        p.Modified = "2026-12-31T23:59:59";
        entries.push_back(p);
    }
    FUZZ_CHECK(Read(Write(entries)) == entries);
    return 0;
}
