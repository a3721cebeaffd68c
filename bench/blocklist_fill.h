// Fills the general block list's rows of a database with a given number of distinct domains, shaped
// like a downloaded hosts list (one to three labels and a common ending), so a blocker created on that
// database holds that many domains.
#pragma once

#include <cstdint>
#include <string>

#include "data/qz_adblock.h"
#include "data/qz_database.h"

namespace quorl::bench {

inline std::string ListDomain(uint64_t AIndex) {
    static const char* const endings[] = {".com", ".net", ".org", ".info", ".xyz", ".ru", ".top", ".nl"};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    uint64_t x = (AIndex + 1) * 0x9E3779B97F4A7C15ull;
    std::string name;
    const int labels = 1 + static_cast<int>(x % 3);
    x /= 3;
    for (int l = 0; l < labels; ++l) {
        if (l > 0) name += '.';
        const int len = 4 + static_cast<int>(x % 7);
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        for (int k = 0; k < len; ++k) name += letters[(x >> (5 * (k % 12))) % 26];
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    }
    // The index keeps every name distinct.
    return name + "-" + std::to_string(AIndex) + endings[AIndex % 8];
}

inline void FillGeneralList(TQuorlDB& ADatabase, int ACount) {
    TQuorlTransaction txn(ADatabase);
    auto q = ADatabase.NewQuery();
    q->SetSQL("INSERT OR IGNORE INTO blocked_domains (domain, source) VALUES (:d, :s)");
    q->BindString(":s", BlocklistTable.at(blocklist_rows::kSources + kListGeneral));
    for (int i = 0; i < ACount; ++i) {
        q->BindString(":d", ListDomain(static_cast<uint64_t>(i)));
        q->ExecSQL();
    }
    q.reset();
    txn.Commit();
}

}  // namespace quorl::bench
