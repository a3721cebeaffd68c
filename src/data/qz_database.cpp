#include "data/qz_database.h"

#include <sqlite3.h>

namespace quorl {

std::shared_ptr<TQuorlDB> AppDatabase;

TQuorlQuery::TQuorlQuery(TQuorlDB& ADB) : FDB(ADB), FLock(ADB.FLock) {}
TQuorlQuery::~TQuorlQuery() { if (FStmt != nullptr) sqlite3_finalize(FStmt); }
void TQuorlQuery::SetSQL(std::string_view) { throw EDatabaseError("not yet"); }
void TQuorlQuery::BindString(std::string_view, std::string_view) {}
void TQuorlQuery::BindInteger(std::string_view, int64_t) {}
void TQuorlQuery::BindNull(std::string_view) {}
void TQuorlQuery::ClearBindings() {}
void TQuorlQuery::Open() {}
void TQuorlQuery::Next() {}
void TQuorlQuery::Close() {}
int TQuorlQuery::FieldCount() const { return 0; }
std::string TQuorlQuery::FieldName(int) const { return {}; }
bool TQuorlQuery::HasField(std::string_view) const { return false; }
bool TQuorlQuery::FieldIsNull(std::string_view) const { return true; }
bool TQuorlQuery::FieldIsNull(int) const { return true; }
std::string TQuorlQuery::FieldAsString(std::string_view) const { return {}; }
std::string TQuorlQuery::FieldAsString(int) const { return {}; }
int64_t TQuorlQuery::FieldAsInteger(std::string_view) const { return 0; }
int64_t TQuorlQuery::FieldAsInteger(int) const { return 0; }
void TQuorlQuery::ExecSQL() {}

TQuorlDB::TQuorlDB() {}
TQuorlDB::TQuorlDB(const std::string& APath) : FDBPath(APath) {}
TQuorlDB::~TQuorlDB() {}
std::unique_ptr<TQuorlQuery> TQuorlDB::NewQuery() { return std::unique_ptr<TQuorlQuery>(new TQuorlQuery(*this)); }
void TQuorlDB::ExecSQL(const std::string&) {}
std::string TQuorlDB::GetMeta(const std::string&, const std::string& ADefault) { return ADefault; }
void TQuorlDB::SetMeta(const std::string&, const std::string&) {}
bool TQuorlDB::IsCacheFresh(const std::string&, double) { return false; }
void TQuorlDB::TouchCache(const std::string&) {}
std::optional<std::chrono::system_clock::time_point> TQuorlDB::GetCacheTime(const std::string&) { return {}; }
void TQuorlDB::SetClock(TCacheClock AClock) { FClock = std::move(AClock); }
void TQuorlDB::MoveDatabase(const std::string&) {}
void TQuorlDB::BeginTransaction() {}
void TQuorlDB::Commit() {}
void TQuorlDB::Rollback() {}
bool TQuorlDB::InTransaction() { return false; }
void TQuorlDB::StoreDatabasePath(const std::string&) {}

TQuorlTransaction::TQuorlTransaction(TQuorlDB& ADB) : FDB(ADB) { FDB.BeginTransaction(); }
TQuorlTransaction::~TQuorlTransaction() { if (!FDone) FDB.Rollback(); }
void TQuorlTransaction::Commit() { FDB.Commit(); FDone = true; }

std::string FormatCacheTime(std::chrono::system_clock::time_point) { return {}; }
std::optional<std::chrono::system_clock::time_point> ParseCacheTime(std::string_view) { return {}; }

}  // namespace quorl
