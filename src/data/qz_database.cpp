#include "data/qz_database.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "data/qz_database_sqlite.h"
#include "data/qz_settingsfile.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/os_random.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "vault/crypto/qz_sha256.h"

namespace quorl {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const char* const SchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS menu_nodes (id TEXT PRIMARY KEY, parent_id TEXT NOT NULL, name TEXT, "
    "item_type TEXT NOT NULL, entry_id TEXT, path TEXT, arguments TEXT, icon_data TEXT, open_mode TEXT, "
    "expanded INTEGER DEFAULT 0, sort_order INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS blocked_domains (domain TEXT NOT NULL, source TEXT NOT NULL, "
    "PRIMARY KEY (domain, source))",
    "CREATE TABLE IF NOT EXISTS blocked_patterns (pattern TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS cosmetic_filters (target TEXT NOT NULL, selector TEXT NOT NULL, "
    "PRIMARY KEY (target, selector))",
    "CREATE TABLE IF NOT EXISTS visited_domains (domain TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS whitelist (domain TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS cache_meta (cache_key TEXT PRIMARY KEY, last_update TEXT)",
    "CREATE INDEX IF NOT EXISTS idx_menu_parent ON menu_nodes (parent_id, sort_order)",
    "CREATE INDEX IF NOT EXISTS idx_blocked_source ON blocked_domains (source)",
    "CREATE INDEX IF NOT EXISTS idx_cosmetic_target ON cosmetic_filters (target)",
};

// Removes a file when it is there; other failures raise.
void RemoveIfExists(const std::string& path) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) throw EInOutError(TFileAction::faRemove, path, errno);
}

void RemoveQuietly(const std::string& path) {
    unlink(path.c_str());
}

void SyncPath(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw EInOutError(TFileAction::faOpen, path, errno);
    int rc = fsync(fd);
    int err = errno;
    close(fd);
    errno = err;
    if (rc != 0 && (flags & O_DIRECTORY) == 0) throw EInOutError(TFileAction::faFlush, path, err);
}

std::string FolderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The size and SHA-256 (lower-case hex) of a file's bytes.
struct TFileDigest {
    unsigned long long Size = 0;
    std::string SHA256;
};

// Reads the file at APath whole; when ACopyTo is an open file the bytes are written there too (errors
// then name ATarget, the file the copy is for).
TFileDigest DigestFile(const std::string& APath, int ACopyTo, const std::string& ATarget) {
    platform::TUniqueFd in(open(APath.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw EInOutError(TFileAction::faOpen, APath, errno);
    IHashPtr hash = CreateSHA256Hash();
    hash->Initialize();
    TFileDigest digest;
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        const ssize_t r = read(in.get(), buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw EInOutError(TFileAction::faRead, APath, errno);
        if (r == 0) break;
        hash->TransformUntyped(buf.data(), r);
        digest.Size += static_cast<unsigned long long>(r);
        for (ssize_t put = 0; ACopyTo >= 0 && put < r;) {
            const ssize_t w = write(ACopyTo, buf.data() + put, static_cast<std::size_t>(r - put));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw EInOutError(TFileAction::faWrite, ATarget, w == 0 ? ENOSPC : errno);
            put += w;
        }
    }
    if (ACopyTo >= 0 && fsync(ACopyTo) != 0) throw EInOutError(TFileAction::faFlush, ATarget, errno);
    const std::vector<uint8_t> sum = hash->TransformFinal()->GetBytes();
    digest.SHA256 = platform::LowerHex(sum.data(), sum.size());
    return digest;
}

// Closes a connection we opened ourselves, whatever state it is in.
struct TConnGuard {
    sqlite3* Conn = nullptr;
    ~TConnGuard() {
        if (Conn != nullptr) sqlite3_close_v2(Conn);
    }
};

// The error number behind a file that could not be opened. A missing file that could not be created
// reports ENOENT (the read-only retry's); its folder then tells why: read-only, no write right, or
// missing itself.
int MissingFileCause(const std::string& path, int sys) {
    if (sys != ENOENT || path.empty()) return sys;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return sys;
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return sys;
}

// The cause of a failed database operation in words a user understands.
std::string SQLiteCause(sqlite3* conn, int rc, const std::string& path) {
    const int sys = conn != nullptr ? sqlite3_system_errno(conn) : 0;
    switch (rc & 0xff) {
        case SQLITE_FULL:
            return platform::ErrorCause(ENOSPC);
        case SQLITE_READONLY:
            return sys == EROFS || sys == ENOSPC ? platform::ErrorCause(sys) : platform::ErrorCause(EACCES);
        default:
            return sys != 0 ? platform::ErrorCause(MissingFileCause(path, sys))
                            : std::string(sqlite3_errstr(rc));
    }
}

}  // namespace

[[noreturn]] void RaiseSQLite(sqlite3* conn, int rc, const std::string& msg, const std::string& path,
                              const std::string& context) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            throw EDatabaseDamaged("De database " + path + " is beschadigd (" + msg + ").");
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_PERM:
            throw EDatabaseWriteError("De database " + path +
                                      " kan niet worden beschreven: " + SQLiteCause(conn, rc, path) + ".");
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            throw EDatabaseWriteError("De database " + path + " kan niet worden geopend of beschreven: " +
                                      SQLiteCause(conn, rc, path) + ".");
        default:
            throw EDatabaseError(context.empty() ? msg : msg + ": " + context);
    }
}

namespace {

void ExecOn(sqlite3* conn, const char* sql, const std::string& path, const std::string& context) {
    char* err = nullptr;
    const int rc = sqlite3_exec(conn, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err != nullptr ? err : sqlite3_errmsg(conn);
        sqlite3_free(err);
        RaiseSQLite(conn, sqlite3_extended_errcode(conn) != 0 ? sqlite3_extended_errcode(conn) : rc, msg,
                    path, context);
    }
}

// The name a damaged database is set aside under: "<file>.damaged-<YYYYMMDD-HHMMSS>".
std::string DamagedName(const std::string& path) {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = path + ".damaged-" + stamp;
    for (int i = 2; access(aside.c_str(), F_OK) == 0; ++i)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(i);
    return aside;
}

// Moves a damaged database and its companions aside (never deletes them: they hold the menu and
// bookmark trees). Returns the new name of the database file.
std::string SetAsideDamaged(const std::string& path) {
    const std::string aside = DamagedName(path);
    if (rename(path.c_str(), aside.c_str()) != 0) {
        const int code = errno;
        throw EDatabaseWriteError("De database " + path +
                                  " kan niet opzij worden gezet: " + platform::ErrorCause(code) + ".");
    }
    for (const char* side : {"-wal", "-shm"}) rename((path + side).c_str(), (aside + side).c_str());
    return aside;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TQuorlDB

TQuorlDB::TQuorlDB() : FClock([] { return system_clock::now(); }) {
    std::string path;
    if (SettingsFileExists()) path = ReadDatabasePath();
    if (path.empty()) path = platform::JoinPath(platform::RoamingFolder(), "quorl.db");
    FDBPath = path;
    OpenAtStart();
}

TQuorlDB::TQuorlDB(const std::string& APath) : FDBPath(APath), FClock([] { return system_clock::now(); }) {
    OpenAtStart();
}

void TQuorlDB::OpenAtStart() {
    // Closes a connection that failed half-way, keeping its "-wal" and the file as they are.
    auto drop = [this] {
        if (FConn == nullptr) return;
        int one = 1;
        sqlite3_db_config(FConn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(FConn, "main", SQLITE_FCNTL_PERSIST_WAL, &one);
        sqlite3_close_v2(FConn);
        FConn = nullptr;
    };
    auto openWritable = [this] {
        Open();
        CreateSchema();
        ProbeRead();
        if (sqlite3_db_readonly(FConn, "main") == 1) {
            errno = EACCES;
            RaiseSQLite(FConn, SQLITE_READONLY, "read-only", FDBPath, "");
        }
    };
    std::string problem;
    try {
        openWritable();
        return;
    } catch (const EDatabaseDamaged&) {
        try {
            // Renamed while still open: closing a damaged file's connection removes its "-wal".
            std::string aside;
            try {
                aside = SetAsideDamaged(FDBPath);
            } catch (...) {
                drop();
                throw;
            }
            drop();
            openWritable();
            Notify("De database " + FDBPath + " is beschadigd. Het bestand is opzijgezet als " + aside +
                   " en Quorl gaat verder met een nieuwe, lege database. Het oude menu en de bladwijzers "
                   "staan nog in het opzijgezette bestand.");
            return;
        } catch (const EDatabaseError& e) {
            drop();
            problem = e.what();
        }
    } catch (const EDatabaseWriteError& e) {
        drop();
        problem = e.what();
        try {
            OpenReadOnly();
            FMode = TDatabaseMode::dmReadOnly;
            FUnwritableReason = problem;
            Notify(problem +
                   " Quorl kan de database alleen lezen: wijzigingen in het menu, de bladwijzers en "
                   "de instellingen worden niet bewaard.");
            return;
        } catch (const EDatabaseError&) {
            drop();
        }
    }
    OpenWithoutFile();
    FMode = TDatabaseMode::dmWithoutFile;
    FUnwritableReason = problem;
    Notify(problem +
           " Quorl werkt zonder database verder: het menu, de bladwijzers en de instellingen worden "
           "niet geladen en wijzigingen worden niet bewaard.");
}

void TQuorlDB::OpenReadOnly() {
    // Without a "-shm" that can be made, a read-only open may still fail; an immutable open reads the
    // file as it is.
    std::string uri = "file:";
    for (char c : FDBPath) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    for (const std::string& name : {uri + "?mode=ro", uri + "?immutable=1"}) {
        sqlite3* conn = nullptr;
        const int rc = sqlite3_open_v2(name.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(conn);
            continue;
        }
        sqlite3_extended_result_codes(conn, 1);
        sqlite3_busy_timeout(conn, 5000);
        FConn = conn;
        try {
            CreateSchemaReadOnly();
            ProbeRead();
            return;
        } catch (const EDatabaseError&) {
            sqlite3_close_v2(FConn);
            FConn = nullptr;
        }
    }
    throw EDatabaseWriteError("De database " + FDBPath + " kan ook niet worden gelezen.");
}

void TQuorlDB::OpenWithoutFile() {
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(":memory:", &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(conn);
        throw EDatabaseError("out of memory");
    }
    sqlite3_extended_result_codes(conn, 1);
    FConn = conn;
    CreateSchema();
    // Every change is refused, as with a read-only file.
    Exec("PRAGMA query_only = 1");
}

void TQuorlDB::CreateSchemaReadOnly() {
    std::lock_guard lock(FLock);
    for (const char* sql : SchemaStatements) {
        try {
            Exec(sql);
        } catch (const EDatabaseWriteError&) {
            // A table the file lacks lives in memory for this run (empty); a missing index is only slower.
            std::string text = sql;
            if (text.rfind("CREATE TABLE", 0) != 0) continue;
            Exec(("CREATE TEMP TABLE" + text.substr(12)).c_str());
        }
    }
    Exec("PRAGMA query_only = 1");
}

// The first read: a file damaged beyond its header shows here rather than in the middle of the run.
void TQuorlDB::ProbeRead() {
    std::lock_guard lock(FLock);
    Exec("SELECT * FROM meta NOT INDEXED");
    Exec("SELECT * FROM menu_nodes NOT INDEXED");
}

std::string TQuorlDB::UnwritableReason() const {
    return Writable() ? std::string() : FUnwritableReason;
}

TDatabaseMode TQuorlDB::Mode() const {
    return FMode.load();
}

bool TQuorlDB::TryAutomaticWrite(const std::function<void()>& AWrite) {
    const TDatabaseMode mode = Mode();
    if (mode == TDatabaseMode::dmReadOnly) return false;
    if (mode == TDatabaseMode::dmWithoutFile) {
        // The database in memory keeps what the program makes itself for this run (seeded menu,
        // lists); only the user's changes are refused there.
        std::lock_guard lock(FLock);
        Exec("PRAGMA query_only = 0");
        try {
            AWrite();
        } catch (...) {
            Exec("PRAGMA query_only = 1");
            throw;
        }
        Exec("PRAGMA query_only = 1");
        return true;
    }
    try {
        AWrite();
        return true;
    } catch (const EDatabaseWriteError& e) {
        Notify(std::string(e.what()) +
               " Automatische wijzigingen (lettergrootte, lijsten, pictogrammen) "
               "worden niet bewaard.");
        return false;
    }
}

void TQuorlDB::Notify(const std::string& AText) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(FNoticeLock);
        if (FNoticeGiven) return;
        FNoticeGiven = true;
        if (!FNoticeSink) {
            FPendingNotice = AText;
            return;
        }
        sink = FNoticeSink;
    }
    sink(AText);
}

void TQuorlDB::SetNoticeSink(std::function<void(const std::string&)> ASink) {
    std::string pending;
    {
        std::lock_guard lock(FNoticeLock);
        FNoticeSink = std::move(ASink);
        if (!FNoticeSink) return;
        pending.swap(FPendingNotice);
    }
    if (!pending.empty()) FNoticeSink(pending);
}

std::string TQuorlDB::TakeNotice() {
    std::lock_guard lock(FNoticeLock);
    std::string out;
    out.swap(FPendingNotice);
    return out;
}

TQuorlDB::~TQuorlDB() {
    if (FConn != nullptr) sqlite3_close_v2(FConn);
}

void TQuorlDB::Open() {
    struct stat st {};
    const bool existed = stat(FDBPath.c_str(), &st) == 0;
    sqlite3* conn = nullptr;
    int rc = sqlite3_open_v2(FDBPath.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    TConnGuard guard{conn};
    if (rc != SQLITE_OK) {
        if (conn == nullptr) throw EDatabaseError("out of memory: " + FDBPath);
        RaiseSQLite(conn, sqlite3_extended_errcode(conn), sqlite3_errmsg(conn), FDBPath, FDBPath);
    }
    sqlite3_extended_result_codes(conn, 1);
    sqlite3_busy_timeout(conn, 5000);
    try {
        ExecOn(conn, "PRAGMA locking_mode = NORMAL", FDBPath, FDBPath);
        ExecOn(conn, "PRAGMA journal_mode = WAL", FDBPath, FDBPath);
        ExecOn(conn, "PRAGMA synchronous = NORMAL", FDBPath, FDBPath);
    } catch (const EDatabaseDamaged&) {
        // Closing now would delete the "-wal" beside a damaged file; the caller sets the files aside
        // first and closes then.
        FConn = conn;
        guard.Conn = nullptr;
        throw;
    }
    if (!existed) chmod(FDBPath.c_str(), 0600);  // browsing data: for this user only
    FConn = conn;
    guard.Conn = nullptr;
}

void TQuorlDB::CloseConnection() {
    if (FConn == nullptr) return;
    if (sqlite3_close(FConn) != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(FConn));
    FConn = nullptr;
}

void TQuorlDB::Exec(const char* ASQL) {
    if (FConn == nullptr) throw EDatabaseError("The database is not open");
    try {
        ExecOn(FConn, ASQL, FDBPath, "");
    } catch (const EDatabaseWriteError&) {
        RaiseRefused(sqlite3_extended_errcode(FConn));
        throw;
    }
}

void TQuorlDB::RaiseRefused(int ACode) const {
    // A database opened read-only (or in memory) refuses writes; the reason is what was found at open.
    if ((ACode & 0xff) == SQLITE_READONLY && FMode.load() != TDatabaseMode::dmNormal &&
        !FUnwritableReason.empty())
        throw EDatabaseWriteError(FUnwritableReason);
}

void TQuorlDB::CreateSchema() {
    std::lock_guard lock(FLock);
    for (const char* sql : SchemaStatements) Exec(sql);
}

std::string TQuorlDB::DBPath() const {
    std::lock_guard lock(FLock);  // a move on another thread changes it
    return FDBPath;
}

std::unique_ptr<TQuorlQuery> TQuorlDB::NewQuery() {
    return std::unique_ptr<TQuorlQuery>(new TQuorlQuery(*this));
}

void TQuorlDB::ExecSQL(const std::string& ASQL) {
    std::lock_guard lock(FLock);
    Exec(ASQL.c_str());
}

std::string TQuorlDB::GetMeta(const std::string& AKey, const std::string& ADefault) {
    auto q = NewQuery();
    q->SetSQL("SELECT value FROM meta WHERE key = :k");
    q->BindString(":k", AKey);
    q->Open();
    return q->Eof() ? ADefault : q->FieldAsString(0);
}

void TQuorlDB::SetMeta(const std::string& AKey, const std::string& AValue) {
    auto q = NewQuery();
    q->SetSQL("INSERT OR REPLACE INTO meta (key, value) VALUES (:k, :v)");
    q->BindString(":k", AKey);
    q->BindString(":v", AValue);
    q->ExecSQL();
}

void TQuorlDB::SetClock(TCacheClock AClock) {
    std::lock_guard lock(FLock);
    FClock = AClock ? std::move(AClock) : TCacheClock([] { return system_clock::now(); });
}

std::optional<system_clock::time_point> TQuorlDB::GetCacheTime(const std::string& ACacheKey) {
    auto q = NewQuery();
    q->SetSQL("SELECT last_update FROM cache_meta WHERE cache_key = :k");
    q->BindString(":k", ACacheKey);
    q->Open();
    if (q->Eof()) return std::nullopt;
    return ParseCacheTime(q->FieldAsString(0));
}

bool TQuorlDB::IsCacheFresh(const std::string& ACacheKey, double AMaxAgeDays) {
    std::lock_guard lock(FLock);
    auto stored = GetCacheTime(ACacheKey);
    if (!stored) return false;  // never stored, or a time we cannot read: fetch again
    // Elapsed time, not the difference of wall clocks, so a change to or from summer time in between
    // does not add or take away an hour.
    const double ageDays = duration<double>(FClock() - *stored).count() / 86400.0;
    return ageDays < AMaxAgeDays;
}

void TQuorlDB::TouchCache(const std::string& ACacheKey) {
    std::lock_guard lock(FLock);
    auto q = NewQuery();
    q->SetSQL("INSERT OR REPLACE INTO cache_meta (cache_key, last_update) VALUES (:k, :v)");
    q->BindString(":k", ACacheKey);
    q->BindString(":v", FormatCacheTime(FClock()));
    q->ExecSQL();
}

void TQuorlDB::BeginTransaction() {
    FLock.lock();  // kept until Commit or Rollback
    try {
        if (FInTxn) throw EDatabaseError("A transaction is already active");
        Exec("BEGIN");
        FInTxn = true;
        FTxnThread = std::this_thread::get_id();
    } catch (...) {
        FLock.unlock();
        throw;
    }
}

void TQuorlDB::Commit() {
    std::lock_guard lock(FLock);
    if (!FInTxn) throw EDatabaseError("No transaction is active");
    EndTransaction("COMMIT");
}

void TQuorlDB::Rollback() {
    std::lock_guard lock(FLock);
    if (!FInTxn) return;
    EndTransaction("ROLLBACK");
}

void TQuorlDB::EndTransaction(const char* ASQL) {
    try {
        Exec(ASQL);
    } catch (...) {
        // A statement that failed may have ended the transaction already; only then is the lock given back.
        if (FConn == nullptr || sqlite3_get_autocommit(FConn) != 0) {
            FInTxn = false;
            FLock.unlock();
        }
        throw;
    }
    FInTxn = false;
    FLock.unlock();  // the hold BeginTransaction took
}

bool TQuorlDB::InTransaction() {
    // Never waits: when another thread holds the lock, this thread holds no transaction.
    std::unique_lock lock(FLock, std::try_to_lock);
    return lock.owns_lock() && FInTxn && FTxnThread == std::this_thread::get_id();
}

void TQuorlDB::StoreDatabasePath(const std::string& APath) {
    WriteDatabasePath(APath);
}

void TQuorlDB::CheckCanMove(const std::string& ANewPath) const {
    if (FInTxn) throw EDatabaseError("De database is in gebruik.");
    if (FConn != nullptr && sqlite3_next_stmt(FConn, nullptr) != nullptr)
        throw EDatabaseError("De database is in gebruik.");
    if (platform::SameFile(ANewPath, FDBPath))
        throw EArgumentException("Het doel is hetzelfde bestand als de database.");

    // The copy replaces the target and removes its "-wal" and "-shm": none of them may be a file the
    // program lives on.
    std::vector<std::string> own = {FDBPath + "-wal", FDBPath + "-shm", SettingsFilePath()};
    if (std::string vault = SettingsFileExists() ? ReadVaultPath() : std::string(); !vault.empty())
        own.push_back(vault);
    try {
        own.push_back(platform::ProgramFile());
    } catch (const Exception&) {
    }
    own.push_back(FDBPath);
    for (const std::string& target : {ANewPath, ANewPath + "-wal", ANewPath + "-shm"})
        for (const std::string& file : own)
            if (platform::SameFile(target, file))
                throw EArgumentException("Het doel is een bestand van het programma zelf: " + file);
}

bool TQuorlDB::WholeInMainFile() {
    if (FMode.load() != TDatabaseMode::dmNormal || FConn == nullptr) return false;
    // Every page of the "-wal" into the main file, and the "-wal" emptied.
    int logFrames = -1, done = -1;
    if (sqlite3_wal_checkpoint_v2(FConn, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done) !=
            SQLITE_OK ||
        logFrames != done)
        return false;
    // A damaged file is not copied byte for byte: the backup's check of its copy reports it.
    sqlite3_stmt* check = nullptr;
    const bool ok = sqlite3_prepare_v2(FConn, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
                    sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0) != nullptr &&
                    std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    return ok;
}

void TQuorlDB::CopyByBackup(const std::string& ATemp, const std::string& ATarget) {
    TConnGuard dst;
    if (const int rc = sqlite3_open_v2(ATemp.c_str(), &dst.Conn, SQLITE_OPEN_READWRITE, nullptr);
        rc != SQLITE_OK)
        RaiseSQLite(dst.Conn, rc, dst.Conn ? sqlite3_errmsg(dst.Conn) : "out of memory", ATarget, ATemp);
    sqlite3_backup* backup = sqlite3_backup_init(dst.Conn, "main", FConn, "main");
    if (backup == nullptr) throw EDatabaseError(std::string(sqlite3_errmsg(dst.Conn)) + ": " + ATemp);
    int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) RaiseSQLite(dst.Conn, rc, sqlite3_errmsg(dst.Conn), ATarget, ATemp);
    // Verify the copy before anything depends on it.
    sqlite3_stmt* check = nullptr;
    bool ok = sqlite3_prepare_v2(dst.Conn, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
              sqlite3_step(check) == SQLITE_ROW && sqlite3_column_text(check, 0) != nullptr &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
    sqlite3_finalize(check);
    if (!ok) throw EDatabaseError("De kopie van de database is beschadigd: " + ATemp);
    if (sqlite3_close(dst.Conn) != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(dst.Conn));
    dst.Conn = nullptr;
}

void TQuorlDB::MoveDatabase(const std::string& ANewPath) {
    std::lock_guard lock(FLock);
    if (ANewPath.empty()) throw EArgumentException("Geen doelbestand opgegeven.");
    const std::string newPath = fs::absolute(ANewPath).string();
    CheckCanMove(newPath);
    if (FConn == nullptr) throw EDatabaseError("The database is not open");

    // With the whole database in its main file the copy is that file byte for byte, so that a start
    // after a move cut short before its switch can tell a complete copy from the old file by comparing
    // them, and remove it. A database that cannot be brought there (read-only, in memory, damaged) is
    // copied by SQLite's backup; its record then names no size and hash, and such a copy stays.
    const bool asBytes = WholeInMainFile();
    TFileDigest old;
    if (asBytes) old = DigestFile(FDBPath, -1, FDBPath);
    // The target is recorded before the copy starts, so that a start after a move cut short removes
    // the partial copy.
    WriteMoveRecord(TMovedFile::mfDatabase, {FDBPath, old.Size, old.SHA256, newPath});
    auto clearRecord = [] {
        try {
            ClearMoveRecord(TMovedFile::mfDatabase);
        } catch (const std::exception&) {
            // A record left behind only names a target whose partial copy is gone already.
        }
    };

    // 1. A consistent copy of the open database (WAL content included) beside the target.
    const std::string tmp = platform::WriterTempPath(newPath);
    try {
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw EInOutError(TFileAction::faCreate, newPath, errno);
        if (asBytes) {
            platform::TUniqueFd out(fd);
            const TFileDigest copy = DigestFile(FDBPath, out.get(), newPath);
            if (close(out.release()) != 0) throw EInOutError(TFileAction::faClose, newPath, errno);
            if (copy.Size != old.Size || copy.SHA256 != old.SHA256)
                throw EInOutError("De kopie van de database wijkt af van het origineel: " + newPath);
        } else {
            close(fd);
            CopyByBackup(tmp, newPath);
        }
        RemoveIfExists(tmp + "-wal");
        RemoveIfExists(tmp + "-shm");
        RemoveIfExists(tmp + "-journal");
        SyncPath(tmp, O_RDONLY);
        // A stale "-wal" at the target would be replayed into the copy when it opens.
        RemoveIfExists(newPath + "-wal");
        RemoveIfExists(newPath + "-shm");
        if (rename(tmp.c_str(), newPath.c_str()) != 0)
            throw EInOutError(TFileAction::faReplace, newPath, errno);
        SyncPath(FolderOf(newPath), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        RemoveQuietly(tmp);
        RemoveQuietly(tmp + "-wal");
        RemoveQuietly(tmp + "-shm");
        RemoveQuietly(tmp + "-journal");
        clearRecord();
        throw;
    }

    // 2. Switch to the copy and name it in the settings file; until both are done the old file rules.
    const std::string oldPath = FDBPath;
    try {
        CloseConnection();
        FDBPath = newPath;
        Open();
        StoreDatabasePath(newPath);
        FMode = TDatabaseMode::dmNormal;  // the new file takes writes
    } catch (...) {
        if (FConn != nullptr) {
            sqlite3_close_v2(FConn);
            FConn = nullptr;
        }
        FDBPath = oldPath;
        try {
            Open();
        } catch (const Exception&) {
            // The first error is the one to report; statements will say the database is not open.
        }
        RemoveQuietly(newPath);
        RemoveQuietly(newPath + "-wal");
        RemoveQuietly(newPath + "-shm");
        clearRecord();
        throw;
    }

    // 3. Only now the old files go.
    RemoveQuietly(oldPath);
    RemoveQuietly(oldPath + "-wal");
    RemoveQuietly(oldPath + "-shm");
    clearRecord();
}

}  // namespace quorl
