// The query object and transactions of the database, and the text form of cache times.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "data/qz_database.h"
#include "data/qz_database_sqlite.h"

namespace quorl {

using namespace std::chrono;

namespace {

// Reads exactly `count` digits at `pos` and steps past them. A missing digit clears `ok` and gives
// 0; `ok` is not set back to true here, so a caller may read first and test afterwards.
int ParseDigits(std::string_view s, std::size_t& pos, int count, bool& ok) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (pos >= s.size() || s[pos] < '0' || s[pos] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[pos++] - '0');
    }
    return v;
}

bool Accept(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TQuorlQuery

TQuorlQuery::TQuorlQuery(TQuorlDB& ADB) : FDB(ADB), FLock(ADB.FLock) {}

// The statement is finalized in the body, before the member FLock is destroyed, so the connection
// is still locked while SQLite frees it.
TQuorlQuery::~TQuorlQuery() {
    if (FStmt != nullptr) sqlite3_finalize(FStmt);
}

// The old statement goes first, so after any failure below the object holds no statement and
// Stmt() raises until a later SetSQL succeeds.
void TQuorlQuery::SetSQL(std::string_view ASQL) {
    if (FStmt != nullptr) {
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
    }
    FSQL.assign(ASQL);
    FEof = true;
    FOpen = false;
    if (FDB.FConn == nullptr) throw EDatabaseError("The database is not open");
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(FDB.FConn, FSQL.c_str(), static_cast<int>(FSQL.size()) + 1, &FStmt, &tail);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(FDB.FConn);
        const int code = sqlite3_extended_errcode(FDB.FConn);
        sqlite3_finalize(FStmt);
        FStmt = nullptr;
        RaiseSQLite(FDB.FConn, code != 0 ? code : rc, msg, FDB.FDBPath, "");
    }
    if (FStmt == nullptr) throw EDatabaseError("Empty SQL statement");
    // `tail` points into FSQL just behind the first statement. "SELECT 1; " passes, while "SELECT
    // 1; SELECT 2" stops at the S of the second statement; a trailing comment is refused as well.
    for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            throw EDatabaseError("Only one SQL statement may be given");
        }
    }
    // Parameter indexes start at 1. A plain "?" has no name and "?5" has one starting with "?";
    // both are refused because ParamIndex finds parameters by name alone.
    for (int i = 1; i <= sqlite3_bind_parameter_count(FStmt); ++i) {
        const char* name = sqlite3_bind_parameter_name(FStmt, i);
        if (name == nullptr || name[0] == '?') {
            sqlite3_finalize(FStmt);
            FStmt = nullptr;
            throw EDatabaseError("Statement parameters must be named");
        }
    }
}

sqlite3_stmt* TQuorlQuery::Stmt() const {
    if (FStmt == nullptr) throw EDatabaseError("No SQL statement set");
    return FStmt;
}

int TQuorlQuery::ParamIndex(std::string_view AName) const {
    std::string name(AName);
    // "k" becomes ":k", while "@k" and "$k" stay as given. An empty name becomes ":", which
    // matches nothing and raises below.
    if (name.empty() || (name[0] != ':' && name[0] != '@' && name[0] != '$')) name.insert(0, ":");
    int index = sqlite3_bind_parameter_index(Stmt(), name.c_str());
    if (index == 0) throw EDatabaseError("Unknown parameter " + name);
    return index;
}

void TQuorlQuery::BindString(std::string_view AName, std::string_view AValue) {
    int index = ParamIndex(AName);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not outlive this
    // call. SQLite refuses a new binding on a statement that has been stepped but not reset, so
    // after reading rows Close must come before the next bind.
    if (sqlite3_bind_text64(FStmt, index, AValue.data(), AValue.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        throw EDatabaseError(sqlite3_errmsg(FDB.FConn));
}

void TQuorlQuery::BindInteger(std::string_view AName, int64_t AValue) {
    int index = ParamIndex(AName);
    if (sqlite3_bind_int64(FStmt, index, AValue) != SQLITE_OK)
        throw EDatabaseError(sqlite3_errmsg(FDB.FConn));
}

void TQuorlQuery::Step() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) {
        FEof = false;
    } else if (rc == SQLITE_DONE) {
        FEof = true;
    } else {
        // Message and code are saved before the reset, and the object is marked closed before
        // anything is raised, so it can be run again but gives no row. RaiseRefused sees the code
        // first; when it returns, RaiseSQLite raises the general error.
        std::string msg = sqlite3_errmsg(FDB.FConn);
        const int code = sqlite3_extended_errcode(FDB.FConn);
        sqlite3_reset(FStmt);
        FEof = true;
        FOpen = false;
        FDB.RaiseRefused(code != 0 ? code : rc);
        RaiseSQLite(FDB.FConn, code != 0 ? code : rc, msg, FDB.FDBPath, "");
    }
}

void TQuorlQuery::Open() {
    sqlite3_reset(Stmt());
    FOpen = true;
    Step();
}

void TQuorlQuery::Next() {
    // Stepping a finished statement would make SQLite start it over, so moving past the end raises
    // instead.
    if (!FOpen || FEof) throw EDatabaseError("No current row");
    Step();
}

void TQuorlQuery::Close() {
    if (FStmt != nullptr) sqlite3_reset(FStmt);
    FOpen = false;
    FEof = true;
}

int TQuorlQuery::FieldCount() const {
    return sqlite3_column_count(Stmt());
}

int TQuorlQuery::ColumnIndex(std::string_view AName) const {
    const int n = FieldCount();
    const std::string wanted(AName);  // once, not per column
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(FStmt, i);
        if (name != nullptr && sqlite3_stricmp(name, wanted.c_str()) == 0) return i;
    }
    return -1;
}

bool TQuorlQuery::HasField(std::string_view AName) const {
    return ColumnIndex(AName) >= 0;
}

void TQuorlQuery::CheckRow(int AIndex) const {
    if (AIndex < 0 || AIndex >= FieldCount()) throw ERangeError("Field index out of range");
    if (!FOpen || FEof) throw EDatabaseError("No current row");
}

bool TQuorlQuery::FieldIsNull(int AIndex) const {
    CheckRow(AIndex);
    return sqlite3_column_type(FStmt, AIndex) == SQLITE_NULL;
}

std::string TQuorlQuery::FieldAsString(int AIndex) const {
    CheckRow(AIndex);
    // sqlite3_column_text must run before sqlite3_column_bytes: it may convert the value to text,
    // and the length wanted is that of the converted text. Using the length keeps embedded zero
    // bytes.
    const unsigned char* text = sqlite3_column_text(FStmt, AIndex);
    if (text == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(FStmt, AIndex)));
}

int64_t TQuorlQuery::FieldAsInteger(int AIndex) const {
    CheckRow(AIndex);
    return sqlite3_column_int64(FStmt, AIndex);
}

namespace {
int NamedColumn(int index, std::string_view name) {
    if (index < 0) throw ERangeError("Unknown field " + std::string(name));
    return index;
}
}  // namespace

bool TQuorlQuery::FieldIsNull(std::string_view AName) const {
    return FieldIsNull(NamedColumn(ColumnIndex(AName), AName));
}
std::string TQuorlQuery::FieldAsString(std::string_view AName) const {
    return FieldAsString(NamedColumn(ColumnIndex(AName), AName));
}
int64_t TQuorlQuery::FieldAsInteger(std::string_view AName) const {
    return FieldAsInteger(NamedColumn(ColumnIndex(AName), AName));
}

void TQuorlQuery::ExecSQL() {
    sqlite3_reset(Stmt());
    FOpen = true;
    do {
        Step();
    } while (!FEof);
    // The count belongs to the connection, so it is taken before another statement can run. A
    // failing Step leaves the earlier value in place.
    FRowsAffected = sqlite3_changes64(FDB.FConn);
    sqlite3_reset(FStmt);
    FOpen = false;
}

// ---------------------------------------------------------------------------------------------------
// TQuorlTransaction

TQuorlTransaction::TQuorlTransaction(TQuorlDB& ADB) : FDB(ADB) {
    // If this raises, the constructor has not finished and the destructor does not run, so no
    // rollback is tried.
    FDB.BeginTransaction();
}

TQuorlTransaction::~TQuorlTransaction() {
    if (FDone) return;
    // An exception leaving a destructor, perhaps while another is already unwinding the stack,
    // would end the program, so a failed rollback is dropped.
    try {
        FDB.Rollback();
    } catch (const Exception&) {
    }
}

void TQuorlTransaction::Commit() {
    // FDone is set only after Commit returns; when Commit raises, the destructor still calls
    // Rollback.
    FDB.Commit();
    FDone = true;
}

// ---------------------------------------------------------------------------------------------------
// Cache times

std::string FormatCacheTime(system_clock::time_point ATime) {
    const int64_t ms = duration_cast<milliseconds>(ATime.time_since_epoch()).count();
    int64_t secs = ms / 1000;
    int64_t milli = ms % 1000;
    // Division truncates towards zero, so times before 1970 need a borrow: -1 ms gives 0 s and -1
    // ms, which becomes -1 s and 999 ms.
    if (milli < 0) {
        milli += 1000;
        secs -= 1;
    }
    const time_t t = static_cast<time_t>(secs);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) throw EConvertError("Invalid date-time");
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                          static_cast<int>(milli));
    std::string out(buf, static_cast<std::size_t>(n));
    const long off = local.tm_gmtoff;
    if (off == 0) {
        out += 'Z';
    } else {
        // The sign is split off so that hours and minutes divide as positive numbers: -12600 gives
        // 12600, then 3 and 30, written "-03:30".
        const long a = off < 0 ? -off : off;
        std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
        out += buf;
    }
    return out;
}

std::optional<system_clock::time_point> ParseCacheTime(std::string_view AText) {
    std::string_view s = AText;
    std::size_t pos = 0;
    bool ok = true;
    const int year = ParseDigits(s, pos, 4, ok);
    if (!ok || !Accept(s, pos, '-')) return std::nullopt;
    const int month = ParseDigits(s, pos, 2, ok);
    if (!ok || !Accept(s, pos, '-')) return std::nullopt;
    const int day = ParseDigits(s, pos, 2, ok);
    if (!ok) return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    int64_t nanos = 0;
    // The time part is optional: a date alone means midnight. Seconds may be missing too, but a
    // fraction can only follow seconds.
    if (Accept(s, pos, 'T') || Accept(s, pos, ' ')) {
        hour = ParseDigits(s, pos, 2, ok);
        if (!ok || !Accept(s, pos, ':')) return std::nullopt;
        minute = ParseDigits(s, pos, 2, ok);
        if (!ok) return std::nullopt;
        if (Accept(s, pos, ':')) {
            second = ParseDigits(s, pos, 2, ok);
            if (!ok) return std::nullopt;
            if (Accept(s, pos, '.') || Accept(s, pos, ',')) {
                int digits = 0;
                int64_t scale = 100000000;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // Each digit adds its share of a second in nanoseconds: ".123" gives 100000000
                    // + 20000000 + 3000000. Digits after the ninth are read but not counted.
                    if (digits < 9) nanos += (s[pos] - '0') * scale;
                    scale /= 10;
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
            }
        }
    }
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // ymd.ok() refuses dates such as 30 February. Hour 24 and a leap second 60 are refused as
    // well.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::optional<long> offset;  // seconds east of UTC
    if (Accept(s, pos, 'Z')) {
        offset = 0;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const bool negative = s[pos++] == '-';
        const int oh = ParseDigits(s, pos, 2, ok);
        int om = 0;
        if (!ok) return std::nullopt;
        // Minutes and their colon are optional: "+01", "+0100" and "+01:00" all give 3600.
        if (pos < s.size()) {
            Accept(s, pos, ':');
            om = ParseDigits(s, pos, 2, ok);
            if (!ok) return std::nullopt;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offset = (negative ? -1L : 1L) * (oh * 3600L + om * 60L);
    }
    if (pos != s.size()) return std::nullopt;

    const auto frac = duration_cast<system_clock::duration>(nanoseconds(nanos));
    if (offset) {
        // The offset counts east of UTC and is subtracted: 14:05:09+01:00 becomes 13:05:09 UTC.
        const sys_seconds utc =
            sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) - seconds(*offset);
        return system_clock::time_point(utc) + frac;
    }
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets the C library decide whether summer time applied at that local moment.
    local.tm_isdst = -1;
    const time_t t = mktime(&local);
    if (t == static_cast<time_t>(-1)) return std::nullopt;
    return system_clock::from_time_t(t) + frac;
}

}  // namespace quorl
