// The program's one SQLite database ("quorl.db"): options, the menu and bookmark trees, the blocker's
// lists and filters, the whitelist, visited domains and cache times.
//
// Every use is serialised by one re-entrant lock inside TQuorlDB: ExecSQL, GetMeta, SetMeta,
// IsCacheFresh, TouchCache and MoveDatabase hold it for their run, a statement object from NewQuery
// holds it from creation until it is freed, and a transaction holds it from BeginTransaction until
// Commit or Rollback. Statements a thread runs inside its own transaction join that transaction; other
// threads wait for it to end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/exceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorl {

class TQuorlDB;

// A statement on the database. Values enter only as named parameters (":k", ":pid"), never spliced
// into the SQL text. Holds the database lock for its whole life.
//
//   auto q = db.NewQuery();
//   q->SetSQL("SELECT value FROM meta WHERE key = :k");
//   q->BindString(":k", key);
//   for (q->Open(); !q->Eof(); q->Next()) use(q->FieldAsString("value"));
//
// Bulk writes prepare once and execute per row: SetSQL, then per row Bind...(), ExecSQL().
class TQuorlQuery {
public:
    ~TQuorlQuery();
    TQuorlQuery(const TQuorlQuery&) = delete;
    TQuorlQuery& operator=(const TQuorlQuery&) = delete;

    // Compiles the statement (one statement; trailing text other than blanks and ";" is refused).
    // Replaces any earlier statement of this object.
    void SetSQL(std::string_view ASQL);
    const std::string& SQL() const { return FSQL; }

    // Binds a named parameter; the name may be given with or without its ":" prefix. An unknown name
    // raises EDatabaseError. Bindings stay until rebound, also across executions.
    void BindString(std::string_view AName, std::string_view AValue);
    void BindInteger(std::string_view AName, int64_t AValue);

    // Runs a statement that returns rows and moves to the first one (Eof when there is none).
    void Open();
    bool Eof() const { return FEof; }
    void Next();
    void Close();  // ends reading; the statement and its bindings stay ready for another Open

    // Fields of the current row. A NULL reads as "" or 0. An unknown column name or an index outside
    // the row raises ERangeError; reading past the last row raises EDatabaseError.
    int FieldCount() const;
    bool HasField(std::string_view AName) const;
    bool FieldIsNull(std::string_view AName) const;
    bool FieldIsNull(int AIndex) const;
    std::string FieldAsString(std::string_view AName) const;
    std::string FieldAsString(int AIndex) const;
    int64_t FieldAsInteger(std::string_view AName) const;
    int64_t FieldAsInteger(int AIndex) const;

    // Runs a statement to its end (rows it would return are skipped) and resets it, keeping the
    // bindings, so it can run again with new values.
    void ExecSQL();
    // Rows changed by the last ExecSQL.
    int64_t RowsAffected() const { return FRowsAffected; }

private:
    friend class TQuorlDB;
    explicit TQuorlQuery(TQuorlDB& ADB);
    sqlite3_stmt* Stmt() const;
    int ParamIndex(std::string_view AName) const;
    int ColumnIndex(std::string_view AName) const;
    void CheckRow(int AIndex) const;
    void Step();

    TQuorlDB& FDB;
    std::unique_lock<std::recursive_mutex> FLock;
    sqlite3_stmt* FStmt = nullptr;
    std::string FSQL;
    bool FEof = true;
    bool FOpen = false;
    int64_t FRowsAffected = 0;
};

// A database file that cannot take a write (read-only folder or file, full disk, device error). The
// message names the file and the cause in Dutch.
class EDatabaseWriteError : public EDatabaseError {
public:
    explicit EDatabaseWriteError(const std::string& msg) : EDatabaseError(msg) {}
};
// A file that is not a database or whose content is damaged.
class EDatabaseDamaged : public EDatabaseError {
public:
    explicit EDatabaseDamaged(const std::string& msg) : EDatabaseError(msg) {}
};

// How the program's database was opened at start.
enum class TDatabaseMode {
    dmNormal,
    dmReadOnly,     // the file could be opened for reading only: nothing the user changes is stored
    dmWithoutFile,  // not even that: an empty database in memory that takes no writes
};

// The clock the cache times are read from; replaceable for tests.
using TCacheClock = std::function<std::chrono::system_clock::time_point()>;

class TQuorlDB {
public:
    // Opens "quorl.db" in the roaming folder, or the file that the settings file's Database Path
    // names, creating it and any missing tables and indexes. A file that cannot be written is opened
    // read-only, or else an empty database in memory is used; a damaged file is set aside as
    // "<file>.damaged-<YYYYMMDD-HHMMSS>" with its "-wal" and "-shm" and a new one is made. Each of
    // these leaves a notice for the user (Notice).
    TQuorlDB();
    // The same at an explicit path (tests and tools).
    explicit TQuorlDB(const std::string& APath);
    virtual ~TQuorlDB();
    TQuorlDB(const TQuorlDB&) = delete;
    TQuorlDB& operator=(const TQuorlDB&) = delete;

    // A new statement object bound to the connection; it holds the lock until it is freed.
    std::unique_ptr<TQuorlQuery> NewQuery();

    // Runs SQL without values directly on the connection (schema, emptying a table).
    void ExecSQL(const std::string& ASQL);

    // Option values of the meta table; a key never written gives ADefault.
    std::string GetMeta(const std::string& AKey, const std::string& ADefault);
    void SetMeta(const std::string& AKey, const std::string& AValue);

    // Cache times of downloaded lists. TouchCache stores the clock's now as local ISO 8601 text;
    // IsCacheFresh is true when the stored time is less than AMaxAgeDays old. A missing or unreadable
    // time is not fresh.
    bool IsCacheFresh(const std::string& ACacheKey, double AMaxAgeDays);
    void TouchCache(const std::string& ACacheKey);
    // The stored time of a cache key; empty when missing or unreadable.
    std::optional<std::chrono::system_clock::time_point> GetCacheTime(const std::string& ACacheKey);
    void SetClock(TCacheClock AClock);

    // Moves the database file to ANewPath and records it in the settings file. Refuses the current
    // file itself (by identity: links, "..", other spellings) and the program's own files. The old
    // files are removed only after the new file is open and named in the settings file; on any
    // failure before that the database stays open at its old place and the copy is removed. A
    // database that takes writes is checkpointed and copied byte for byte, and the move's record
    // names the old file's size and SHA-256, so that a start after a move cut short before its switch
    // can remove a complete copy.
    void MoveDatabase(const std::string& ANewPath);

    // An explicit (deferred) transaction. BeginTransaction takes the lock and keeps it; Commit and
    // Rollback give it back. Rollback without a transaction of this thread does nothing.
    void BeginTransaction();
    void Commit();
    void Rollback();
    // True when the calling thread holds an open transaction (never waits for the lock).
    bool InTransaction();

    std::string DBPath() const;
    sqlite3* Connection() const { return FConn; }

    TDatabaseMode Mode() const;
    // False when changes cannot be stored (read-only or without file).
    bool Writable() const { return Mode() == TDatabaseMode::dmNormal; }
    // Why the database takes no writes (the file and the cause, Dutch); empty while it does.
    std::string UnwritableReason() const;

    // An automatic write (font sizes, menu seeding, visited domains, list refreshes, favicons): skipped
    // without a word when the database takes no writes, or when it fails for that reason (the first
    // such failure of a run gives the run's one notice). Other errors reach the caller. True when it ran.
    bool TryAutomaticWrite(const std::function<void()>& AWrite);

    // What the user is told about the database, at most once per run: handed to the sink as soon as
    // there is one (the sink may be called on any thread).
    void SetNoticeSink(std::function<void(const std::string&)> ASink);
    // The notice of this run not yet handed to a sink (empty when none); it is not given again.
    std::string TakeNotice();

protected:
    // Records the database location in the settings file (the last step of a move before the old
    // files go).
    virtual void StoreDatabasePath(const std::string& APath);

private:
    friend class TQuorlQuery;
    void OpenAtStart();
    void OpenReadOnly();
    void OpenWithoutFile();
    void CreateSchemaReadOnly();
    void ProbeRead();
    void Notify(const std::string& AText);
    void RaiseRefused(int ACode) const;
    void Open();
    void CloseConnection();
    void CreateSchema();
    void Exec(const char* ASQL);
    // Runs COMMIT or ROLLBACK of the open transaction and gives back its hold on FLock (caller holds FLock).
    void EndTransaction(const char* ASQL);
    void CheckCanMove(const std::string& ANewPath) const;
    // Checkpoints the "-wal" into the main file and checks the file: true when the main file alone is
    // the whole, sound database (only for a database that takes writes).
    bool WholeInMainFile();
    // Copies the open database into the empty file ATemp with SQLite's backup and checks the copy.
    void CopyByBackup(const std::string& ATemp, const std::string& ATarget);

    sqlite3* FConn = nullptr;
    std::string FDBPath;
    mutable std::recursive_mutex FLock;
    std::thread::id FTxnThread;  // the thread holding an open transaction (guarded by FLock)
    bool FInTxn = false;
    TCacheClock FClock;
    std::atomic<TDatabaseMode> FMode{TDatabaseMode::dmNormal};  // read without the lock: never waits
    std::mutex FNoticeLock;
    std::function<void(const std::string&)> FNoticeSink;
    std::string FPendingNotice;
    std::string FUnwritableReason;  // set once at open, before any other thread uses the database
    bool FNoticeGiven = false;
};

// Begins a transaction and rolls it back when it goes out of scope without Commit.
class TQuorlTransaction {
public:
    explicit TQuorlTransaction(TQuorlDB& ADB);
    ~TQuorlTransaction();
    TQuorlTransaction(const TQuorlTransaction&) = delete;
    TQuorlTransaction& operator=(const TQuorlTransaction&) = delete;
    void Commit();

private:
    TQuorlDB& FDB;
    bool FDone = false;
};

// Cache-time text: local time with milliseconds and the local offset, e.g.
// "2026-03-08T14:05:09.123+01:00", or a trailing "Z" when the offset is zero.
std::string FormatCacheTime(std::chrono::system_clock::time_point ATime);
// Reads ISO 8601 date-times (with or without fraction and offset; without an offset the text is local
// time). Empty on anything it cannot read.
std::optional<std::chrono::system_clock::time_point> ParseCacheTime(std::string_view AText);

}  // namespace quorl
