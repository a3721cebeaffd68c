/*
 * Exercises a SQLite-backed store on real files in temporary folders, from opening and damage
 * through options, statements, transactions and cache ages to moving the file. The fixture
 * redirects the configuration folder before each test body, so a TQuorlDB made without a path
 * lands in a folder of its own, while tests that prepare a particular file pass its path. Results
 * are read back through the store's own query objects, which must be gone again before a move is
 * tried. Environment, time zone and folder permissions are wider than one object, so they have to
 * be set before the database call that depends on them.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <thread>

#include "common/file_faults.h"
#include "common/test_env.h"
#include "common/test_util.h"
#include "data/qz_database.h"
#include "data/qz_settingsfile.h"
#include "platform/exceptions.h"
#include "platform/files.h"

namespace quorl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

// Each test gets its own roaming folder, so "quorl.db" and "quorl.ini" start absent.
class Database : public testing::Test {
protected:
    // Runs before the test body, hence before a TQuorlDB can look up its folder. The final
    // argument 1 makes setenv overwrite the value left by the previous test in the same process;
    // with 0 later tests would share the first folder.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", test::MakeTempFolder("cfg").c_str(), 1);
        roaming = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quorl";
    }
    // Has no trailing slash, so callers append "/quorl.db" themselves.
    std::string roaming;
};

// Gives the first field of each row as text; a NULL arrives as an empty string and no rows give an
// empty vector. The query is destroyed on return, which matters because MoveDatabase refuses to
// run while a query object is alive.
std::vector<std::string> Column(TQuorlDB& db, const std::string& sql) {
    std::vector<std::string> out;
    auto q = db.NewQuery();
    q->SetSQL(sql);
    for (q->Open(); !q->Eof(); q->Next()) out.push_back(q->FieldAsString(0));
    return out;
}

std::string Pragma(TQuorlDB& db, const std::string& name) {
    return Column(db, "PRAGMA " + name).at(0);
}

// --------------------------------------------------------------------------------------------------
// Opening and schema

TEST_F(Database, FirstStartCreatesSchemaAndSecondKeepsRows) {
    {
        TQuorlDB db;
        EXPECT_EQ(db.DBPath(), roaming + "/quorl.db");
        // Ordering by rowid lists the tables as they were created, so this pins the creation order
        // as well as the names, and an extra table fails it too.
        EXPECT_EQ(
            Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
            (std::vector<std::string>{"meta", "menu_nodes", "blocked_domains", "blocked_patterns",
                                      "cosmetic_filters", "visited_domains", "whitelist", "cache_meta"}));
        // The name filter leaves out the sqlite_autoindex entries that SQLite adds by itself for
        // primary keys.
        EXPECT_EQ(
            Column(
                db,
                "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY rowid"),
            (std::vector<std::string>{"idx_menu_parent", "idx_blocked_source", "idx_cosmetic_target"}));
        EXPECT_EQ(
            Column(db, "SELECT name FROM pragma_table_info('menu_nodes')"),
            (std::vector<std::string>{"id", "parent_id", "name", "item_type", "entry_id", "path", "arguments",
                                      "icon_data", "open_mode", "expanded", "sort_order"}));
        // Column order counts in an index: with parent_id first, the children of one parent can be
        // found together and already in sort_order.
        EXPECT_EQ(Column(db, "SELECT name FROM pragma_index_info('idx_menu_parent')"),
                  (std::vector<std::string>{"parent_id", "sort_order"}));
        // The journal mode is stored in the file, but synchronous, locking_mode and busy_timeout
        // belong to a connection. They must be asked through db itself; a second connection would
        // report its own values.
        EXPECT_EQ(Pragma(db, "journal_mode"), "wal");
        EXPECT_EQ(Pragma(db, "synchronous"), "1");  // NORMAL
        EXPECT_EQ(Pragma(db, "locking_mode"), "normal");
        EXPECT_EQ(Pragma(db, "busy_timeout"), "5000");
        db.SetMeta("fontSize", "14");
        db.ExecSQL("INSERT INTO whitelist (domain) VALUES ('example.com')");
    }
    struct stat st {};
    ASSERT_EQ(stat((roaming + "/quorl.db").c_str(), &st), 0);
    // st_mode also holds the file type, which the mask 0777 removes. What stays, 0600, is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TQuorlDB again;
    // The fallback differs from the stored value on purpose: "9" here would mean that the row was
    // lost and the default was returned.
    EXPECT_EQ(again.GetMeta("fontSize", "9"), "14");
    EXPECT_EQ(Column(again, "SELECT domain FROM whitelist"), std::vector<std::string>{"example.com"});
}

TEST_F(Database, LocationFromTheSettingsFile) {
    const std::string elsewhere = test::MakeTempFolder("db") + "/mine.db";
    // The last case writes section and key in lower case and the path must still be found. The
    // first three share the default file, which the first of them creates.
    const std::pair<std::string, std::string> cases[] = {
        {"", roaming + "/quorl.db"},                          // no settings file
        {"[Vault]\nPath=/v\n", roaming + "/quorl.db"},        // no Database section
        {"[Database]\nPath=\n", roaming + "/quorl.db"},       // empty Path
        {"[database]\npath=" + elsewhere + "\n", elsewhere},  // the named file
    };
    for (const auto& [ini, expected] : cases) {
        SCOPED_TRACE(ini);
        // Clears the settings of the previous case, so an empty ini really means no file. Removing
        // a file that does not exist is no error for fs::remove.
        fs::remove(SettingsFilePath());
        if (!ini.empty()) test::WriteFile(SettingsFilePath(), ini);
        TQuorlDB db;
        EXPECT_EQ(db.DBPath(), expected);
        EXPECT_TRUE(platform::FileExists(expected));
    }
}

// The files of a folder whose names start with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can only match at the very start, so a name that holds
    // the prefix further on is not taken.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. After sorting, a bare name comes before the same
    // name with "-shm", and that before "-wal"; the damage test indexes the result on that basis.
    std::sort(out.begin(), out.end());
    return out;
}

// A database with one option and one menu row, closed cleanly.
void MakeDatabase(const std::string& path) {
    // When the last connection closes, SQLite copies the WAL into the main file and removes the
    // companions. The tests rely on this when they read or damage the main file alone.
    TQuorlDB db(path);
    db.SetMeta("fontSize", "11");
    db.ExecSQL("INSERT INTO menu_nodes (id, parent_id, item_type) VALUES ('n1', '', 'folder')");
}

// Damaged at open (not a database at all), at schema creation (its schema page) or at the first read
// (the menu table's page): set aside with its companions, never deleted, and a new one goes on.
TEST_F(Database, DamagedFileIsSetAsideWithItsCompanionsAndANewOneIsMade) {
    enum TDamage { dmHeader, dmSchema, dmMenuPage };
    for (TDamage damage : {dmHeader, dmSchema, dmMenuPage}) {
        const std::string folder = test::MakeTempFolder("damaged");
        const std::string path = folder + "/quorl.db";
        std::string bytes;
        if (damage == dmHeader) {
            // A SQLite file starts with a fixed 16-byte text, so a page of x characters is
            // rejected as soon as the header is read.
            bytes = std::string(4096, 'x');
        } else {
            MakeDatabase(path);
            int64_t root = 0;
            {
                // Opened again only to learn where the table lives. The inner block closes it
                // before the bytes are read, so that no connection still holds the file when it is
                // overwritten.
                TQuorlDB db(path);
                auto q = db.NewQuery();
                q->SetSQL("SELECT rootpage FROM sqlite_master WHERE name = 'menu_nodes'");
                q->Open();
                root = q->FieldAsInteger(0);
            }
            bytes = test::ReadFile(path);
            // Pages count from 1 and are taken to be 4096 bytes, so a root page of 3 would start
            // at (3 - 1) * 4096 = 8192. The schema's own page is page 1, at offset 0.
            const std::size_t page = damage == dmSchema ? 0 : static_cast<std::size_t>(root - 1) * 4096;
            ASSERT_LE(page + 4096, bytes.size());
            // Page 1 begins with the 100-byte file header. For the schema case the loop starts at
            // byte 100 and keeps that header whole, so the file still passes for a database until
            // its schema is read; the menu page is overwritten from its first byte.
            for (std::size_t i = page + (damage == dmSchema ? 100 : 0); i < page + 4096; ++i)
                bytes[i] = '\xA5';
        }
        test::WriteFile(path, bytes);
        // Recognisable text, so the checks below can tell these companions from the ones the new
        // database makes for itself.
        test::WriteFile(path + "-wal", "wal bytes");
        test::WriteFile(path + "-shm", "shm bytes");

        TQuorlDB db(path);
        EXPECT_EQ(db.Mode(), TDatabaseMode::dmNormal) << damage;
        // MakeDatabase stored "11" in two of the cases. Getting the default shows that the
        // replacement starts empty and nothing is salvaged into it.
        EXPECT_EQ(db.GetMeta("fontSize", "9"), "9");
        db.SetMeta("fontSize", "12");  // the new one takes writes
        const std::vector<std::string> aside = FilesStartingWith(folder, "quorl.db.damaged-");
        // An assertion that stops the test, because aside[0] to aside[2] are used next. The live
        // quorl.db and its companions lack the prefix and are not counted.
        ASSERT_EQ(aside.size(), 3u) << damage;
        const std::string name = aside[0];
        // regex_match has to cover the whole name: quorl.db.damaged-20260308-140509 passes, the
        // same name with "-wal" behind it does not. This also confirms that aside[0] is the main
        // file.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(quorl\.db\.damaged-\d{8}-\d{6})"))) << name;
        EXPECT_EQ(aside[1], name + "-shm");
        EXPECT_EQ(aside[2], name + "-wal");
        EXPECT_EQ(test::ReadFile(folder + "/" + name), bytes);
        EXPECT_EQ(test::ReadFile(folder + "/" + name + "-wal"), "wal bytes");
        const std::string notice = db.TakeNotice();
        EXPECT_NE(notice.find("De database " + path + " is beschadigd."), std::string::npos) << notice;
        EXPECT_NE(notice.find(folder + "/" + name), std::string::npos) << notice;
    }
}

TEST_F(Database, ReadOnlyFolderOpensTheFileForReadingOrGoesOnWithout) {
    const std::string folder = test::MakeTempFolder("ro");
    const std::string path = folder + "/quorl.db";
    MakeDatabase(path);
    const std::string empty = test::MakeTempFolder("ro-empty");
    test::SetReadOnly(folder, true);
    test::SetReadOnly(empty, true);
    // Declared outside the block, so both databases are closed at the end of the test, after the
    // folders have become writable again.
    std::unique_ptr<TQuorlDB> existing, missing;
    {
        // A process with root's file capability ignores permission bits, and the read-only folders
        // would then prove nothing. The override must be in force before the databases are opened.
        test::TNoFileOverride readOnly;
        if (!readOnly.Active()) {
            // GTEST_SKIP returns from the test at once and the restoring calls at the end are not
            // reached, so write permission is given back here first.
            test::SetReadOnly(folder, false);
            test::SetReadOnly(empty, false);
            GTEST_SKIP() << "cannot drop the capability that writes into read-only folders";
        }
        existing = std::make_unique<TQuorlDB>(path);
        missing = std::make_unique<TQuorlDB>(empty + "/quorl.db");
        const std::string cause = "de map of het bestand is alleen-lezen (geen schrijfrechten).";

        EXPECT_EQ(existing->Mode(), TDatabaseMode::dmReadOnly);
        EXPECT_EQ(existing->GetMeta("fontSize", "9"), "11");
        EXPECT_EQ(Column(*existing, "SELECT id FROM menu_nodes"), std::vector<std::string>{"n1"});
        const std::string refused =
            test::ErrorOf<EDatabaseWriteError>([&] { existing->SetMeta("fontSize", "14"); });
        EXPECT_EQ(refused, "De database " + path + " kan niet worden beschreven: " + cause);
        // The same kind of SetMeta that threw above is reported as false when wrapped this way.
        // The reason is not lost: it turns up in the notice taken next.
        EXPECT_FALSE(existing->TryAutomaticWrite([&] { existing->SetMeta("toolbarFontSize", "14"); }));
        EXPECT_NE(existing->TakeNotice().find(refused), std::string::npos);

        EXPECT_EQ(missing->Mode(), TDatabaseMode::dmWithoutFile);
        EXPECT_EQ(missing->GetMeta("fontSize", "9"), "9");
        // Without a file the two kinds of write part ways: a direct change throws, since it could
        // not be kept, while the wrapped one below succeeds.
        EXPECT_THROW(missing->SetMeta("fontSize", "14"), EDatabaseWriteError);
        // What the program makes itself stays in memory for the run.
        EXPECT_TRUE(missing->TryAutomaticWrite([&] { missing->SetMeta("toolbarFontSize", "14"); }));
        EXPECT_EQ(missing->GetMeta("toolbarFontSize", "12"), "14");
        // The file is missing; why it could not be made is the folder's to tell.
        const std::string notice = missing->TakeNotice();
        EXPECT_NE(notice.find("Quorl werkt zonder database verder"), std::string::npos);
        EXPECT_NE(
            notice.find("De database " + empty + "/quorl.db kan niet worden geopend of beschreven: " + cause),
            std::string::npos)
            << notice;
        EXPECT_EQ(notice.find("bestaat niet"), std::string::npos) << notice;
        EXPECT_EQ(missing->TakeNotice(), "");  // once per run
    }
    test::SetReadOnly(folder, false);
    test::SetReadOnly(empty, false);
    EXPECT_FALSE(fs::exists(empty + "/quorl.db"));
}

// A full file system: the file is read as it is, a change is refused naming the cause, and an automatic
// write is skipped without an error.
TEST_F(Database, FullFileSystemOpensTheFileForReading) {
    const std::string folder = test::MakeTempFolder("full");
    const std::string path = folder + "/quorl.db";
    std::string why;
    // The second callback reports through one number, so each check returns its own: 12 means an
    // automatic write claimed success, 13 that a direct write did not throw, 0 that everything
    // held. A result of -1 comes from the helper, when no small file system could be set up.
    const int code = test::RunInFullFileSystem(
        folder, 256, [&] { MakeDatabase(path); },
        [&]() -> int {
            TQuorlDB db(path);
            if (db.Writable()) return 10;
            if (db.GetMeta("fontSize", "9") != "11") return 11;
            if (db.TryAutomaticWrite([&] { db.SetMeta("toolbarFontSize", "14"); })) return 12;
            const std::string expected = "De database " + path + " kan niet worden";
            try {
                db.SetMeta("fontSize", "14");
                return 13;
            } catch (const EDatabaseWriteError& e) {
                if (std::string(e.what()).find("er is geen ruimte meer op het apparaat") == std::string::npos)
                    return 14;
            }
            return db.TakeNotice().find(expected) == std::string::npos ? 15 : 0;
        },
        why);
    if (code == -1) GTEST_SKIP() << "no small file system of our own here: " << why;
    EXPECT_EQ(code, 0);
}

// --------------------------------------------------------------------------------------------------
// Options and statements

TEST_F(Database, MetaDefaultsAndReplacement) {
    TQuorlDB db;
    const std::pair<const char*, const char*> defaults[] = {
        {"fontSize", "9"},
        {"toolbarFontSize", "12"},
        {"visited_sites_enabled", "0"},
        {"blocklist_enabled_0", "1"},
        {"sponsored_filter", "1"},
    };
    // The table is empty here, so each answer is the caller's own fallback; the store keeps no
    // defaults itself.
    for (const auto& [key, dflt] : defaults) EXPECT_EQ(db.GetMeta(key, dflt), dflt) << key;
    db.SetMeta("fontSize", "11");
    EXPECT_EQ(db.GetMeta("fontSize", "9"), "11");
    db.SetMeta("fontSize", "12");
    EXPECT_EQ(db.GetMeta("fontSize", "9"), "12");
    // One row after five reads and two writes: reading a default stores nothing, and a second
    // SetMeta replaces the value instead of adding a row.
    EXPECT_EQ(Column(db, "SELECT count(*) FROM meta"), std::vector<std::string>{"1"});
    // Values are bound, never spliced: quotes and SQL stay plain text.
    const std::string tricky = "x'); DROP TABLE meta; --";
    db.SetMeta(tricky, tricky);
    EXPECT_EQ(db.GetMeta(tricky, ""), tricky);
    EXPECT_EQ(db.GetMeta("", "d"), "d");
}

TEST_F(Database, StatementObject) {
    TQuorlDB db;
    auto q = db.NewQuery();
    // Bulk insert: prepared once, executed per row with new values.
    q->SetSQL("INSERT INTO blocked_domains (domain, source) VALUES (:d, :s)");
    for (int i = 0; i < 5; ++i) {
        // A parameter may be named with or without its colon; this loop uses both forms.
        q->BindString("d", "host" + std::to_string(i) + ".example");
        q->BindString(":s", "tarvic");
        q->ExecSQL();
        EXPECT_EQ(q->RowsAffected(), 1);
    }
    q->SetSQL(
        "SELECT domain, source, NULL AS blank, 42 AS answer FROM blocked_domains WHERE source = :s "
        "ORDER BY domain");
    q->BindString(":s", "tarvic");
    std::vector<std::string> got;
    // Open already stands on the first row, so Next belongs at the end of each pass. Calling it
    // before the first read would skip host0.example.
    for (q->Open(); !q->Eof(); q->Next()) {
        got.push_back(q->FieldAsString("domain"));
        EXPECT_EQ(q->FieldAsString(1), "tarvic");
        EXPECT_TRUE(q->FieldIsNull("blank"));
        // Column names are matched without regard to case. A NULL reads as empty text, so only
        // FieldIsNull can tell it from a stored empty string.
        EXPECT_EQ(q->FieldAsString("BLANK"), "");
        EXPECT_EQ(q->FieldAsInteger("answer"), 42);
    }
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front(), "host0.example");
    EXPECT_THROW(q->FieldAsString("domain"), EDatabaseError);  // past the last row
    // The columns stay known after the last row. An unknown name or index is therefore a range
    // error, while a known column without a row, as above, is a database error.
    EXPECT_THROW(q->FieldAsString("nope"), ERangeError);
    EXPECT_THROW(q->FieldAsString(9), ERangeError);

    // Errors: positional parameters, unknown names, two statements, constraint violations.
    EXPECT_THROW(q->SetSQL("SELECT value FROM meta WHERE key = ?"), EDatabaseError);
    EXPECT_THROW(q->SetSQL("SELECT 1; SELECT 2"), EDatabaseError);
    EXPECT_THROW(q->SetSQL("SELEKT 1"), EDatabaseError);
    // A closing semicolon followed by blanks is accepted; only a real second statement is refused.
    q->SetSQL("SELECT value FROM meta WHERE key = :k;  ");
    EXPECT_THROW(q->BindString(":nope", "x"), EDatabaseError);
    q->SetSQL("INSERT INTO whitelist (domain) VALUES (:d)");
    q->BindString(":d", "same.example");
    q->ExecSQL();
    // Bound values survive ExecSQL, so running again without binding inserts "same.example" a
    // second time and hits the key.
    EXPECT_THROW(q->ExecSQL(), EDatabaseError);  // primary key
    q->BindString(":d", "other.example");
    q->ExecSQL();  // the statement and the connection stay usable
    q.reset();
    EXPECT_EQ(Column(db, "SELECT count(*) FROM whitelist"), std::vector<std::string>{"2"});
}

TEST_F(Database, Transactions) {
    TQuorlDB db;
    db.BeginTransaction();
    EXPECT_TRUE(db.InTransaction());
    db.SetMeta("a", "1");  // joins the transaction
    // Transactions do not nest. The refused call must leave the first one open, because the
    // Rollback after it still has to undo "a".
    EXPECT_THROW(db.BeginTransaction(), EDatabaseError);
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.GetMeta("a", "none"), "none");
    db.Rollback();  // nothing to roll back: does nothing
    // Unlike Rollback, which may be called at any time as cleanup, a Commit with no transaction
    // open is an error, so a caller cannot believe that something was saved.
    EXPECT_THROW(db.Commit(), EDatabaseError);

    {
        TQuorlTransaction txn(db);
        db.SetMeta("b", "1");
    }  // left without Commit: rolled back
    EXPECT_EQ(db.GetMeta("b", "none"), "none");
    {
        TQuorlTransaction txn(db);
        db.SetMeta("c", "1");
        txn.Commit();
    }
    EXPECT_EQ(db.GetMeta("c", "none"), "1");
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(Database, OtherThreadWaitsForATransaction) {
    auto db = std::make_shared<TQuorlDB>();
    std::promise<void> begun;
    std::promise<void> release;
    // This thread owns the transaction. The first promise says that the rows are in and the
    // transaction is open, the second holds it open until the main thread has made its checks.
    std::thread refresh([&] {
        db->BeginTransaction();
        auto q = db->NewQuery();
        q->SetSQL("INSERT INTO blocked_domains (domain, source) VALUES (:d, 'tarvic')");
        for (int i = 0; i < 1000; ++i) {
            q->BindString(":d", "h" + std::to_string(i));
            q->ExecSQL();
        }
        q.reset();
        begun.set_value();
        release.get_future().wait();
        db->Commit();
    });
    begun.get_future().wait();

    std::atomic<bool> done{false};
    std::string seen;
    // SetMeta has to block here and not join the other thread's transaction; GetMeta then reads
    // back this thread's own value.
    std::thread ui([&] {
        db->SetMeta("fontSize", "10");
        seen = db->GetMeta("fontSize", "");
        done = true;
    });
    // Gives the ui thread time to finish if nothing held it back. On a slow machine a late start
    // can only let the check pass, so the delay cannot cause a false failure.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done);                 // still waiting for the transaction
    // Must also answer without waiting: the transaction is released only on the next line, so a
    // blocking call here would hang the test.
    EXPECT_FALSE(db->InTransaction());  // that transaction belongs to the other thread
    release.set_value();
    refresh.join();
    ui.join();
    EXPECT_TRUE(done);
    // seen is a plain string and may be read only after the join, whereas done is atomic because
    // it is read while the thread runs.
    EXPECT_EQ(seen, "10");
    EXPECT_EQ(Column(*db, "SELECT count(*) FROM blocked_domains"), std::vector<std::string>{"1000"});
}

// --------------------------------------------------------------------------------------------------
// Cache times

// POSIX rules, so the tests need no time-zone database.
const char* const Amsterdam = "CET-1CEST,M3.5.0,M10.5.0/3";  // summer time from 2026-03-29 01:00 UTC
// POSIX counts offsets westward, so EST5 is UTC-5 and CET-1 is UTC+1. M3.2.0 means the second
// Sunday of March, at 02:00 local time unless a slash gives another hour; 02:00 EST is the 07:00
// UTC named here.
const char* const NewYork = "EST5EDT,M3.2.0,M11.1.0";        // summer time from 2026-03-08 07:00 UTC

// sys_days is midnight UTC whatever TZ says, so expected values do not depend on the zone under
// test.
system_clock::time_point Utc(int y, unsigned m, unsigned d, int h, int min, int s = 0, int ms = 0) {
    return sys_days(year{y} / month{m} / day{d}) + hours(h) + minutes(min) + seconds(s) + milliseconds(ms);
}

TEST(CacheTime, FormatsLocalTimeWithOffset) {
    // Six hours after New York changed to summer time but three weeks before Amsterdam does. Hence
    // the offsets -04:00 and +01:00 for the same instant.
    const auto t = Utc(2026, 3, 8, 13, 5, 9, 123);
    const std::pair<const char*, const char*> cases[] = {
        {Amsterdam, "2026-03-08T14:05:09.123+01:00"},
        {NewYork, "2026-03-08T09:05:09.123-04:00"},
        {"UTC0", "2026-03-08T13:05:09.123Z"},
        {"IST-5:30", "2026-03-08T18:35:09.123+05:30"},
    };
    for (const auto& [tz, text] : cases) {
        test::TTimeZone zone(tz);
        EXPECT_EQ(FormatCacheTime(t), text) << tz;
        // Parsing the text must give back the same instant to the millisecond, in the zone that
        // wrote it.
        EXPECT_EQ(ParseCacheTime(text), t) << tz;
    }
    test::TTimeZone zone(Amsterdam);
    EXPECT_EQ(FormatCacheTime(Utc(2026, 7, 1, 0, 0)), "2026-07-01T02:00:00.000+02:00");
}

TEST(CacheTime, Parses) {
    test::TTimeZone zone(Amsterdam);
    const auto t = Utc(2026, 3, 8, 13, 5, 9);
    // The offset is subtracted from the written time: 14:05:09+01:00 and 08:05:09-05 are both
    // 13:05:09 UTC. A bare date is local midnight, which in Amsterdam is 23:00 UTC the day before.
    // Dates, hours and offsets out of range, one-digit fields, a dot without digits and trailing
    // text give no value at all.
    const std::pair<const char*, std::optional<system_clock::time_point>> cases[] = {
        {"2026-03-08T13:05:09Z", t},
        {"2026-03-08T13:05:09.000Z", t},
        {"2026-03-08T14:05:09+01:00", t},
        {"2026-03-08T14:05:09+0100", t},
        {"2026-03-08T08:05:09-05", t},
        {"2026-03-08T14:05:09", t},  // no offset: local time
        {"2026-03-08T13:05:09.5Z", t + 500ms},
        {"2026-03-08", Utc(2026, 3, 7, 23, 0)},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        {"2026-02-30T10:00:00Z", std::nullopt},
        {"2026-03-08T24:00:00Z", std::nullopt},
        {"2026-03-08T13:05:09Zjunk", std::nullopt},
        {"2026-03-08T13:05:09.Z", std::nullopt},
        {"2026-3-8T13:05:09Z", std::nullopt},
        {"2026-03-08T13:05:09+25:00", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseCacheTime(text), expected) << text;
}

TEST_F(Database, CacheFreshnessAcrossSummerTime) {
    struct TCase {
        const char* WriteZone;
        const char* ReadZone;
        system_clock::time_point Stored;
        // Hours as a floating-point number, so that 23.99h can be written: that is 36 seconds
        // short of a day.
        duration<double, std::ratio<3600>> Age;
        bool Fresh;
    };
    // Both zones change to summer time inside the 23-hour window; a difference of wall-clock times
    // would be off by an hour there.
    const auto nlStore = Utc(2026, 3, 28, 12, 0);
    const auto usStore = Utc(2026, 3, 7, 18, 0);
    // The limit is one day and is exclusive: 23.99h is still fresh, exactly 24h is not.
    const TCase cases[] = {
        {Amsterdam, Amsterdam, nlStore, 23h, true},  {Amsterdam, Amsterdam, nlStore, 23.99h, true},
        {Amsterdam, Amsterdam, nlStore, 24h, false}, {Amsterdam, Amsterdam, nlStore, 25h, false},
        {NewYork, NewYork, usStore, 23h, true},      {NewYork, NewYork, usStore, 25h, false},
        {Amsterdam, NewYork, nlStore, 23h, true},  // written in one zone, read in another
        {NewYork, Amsterdam, usStore, 25h, false},
    };
    TQuorlDB db;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.WriteZone) + " -> " + c.ReadZone + " after " +
                     std::to_string(c.Age.count()));
        {
            test::TTimeZone zone(c.WriteZone);
            db.SetClock([&] { return c.Stored; });
            db.TouchCache("blocklist_tarvic");
        }
        test::TTimeZone zone(c.ReadZone);
        // The cast is needed because fractional hours do not convert implicitly to the clock's
        // whole ticks. The captured case outlives the clock, since cases is declared before db.
        db.SetClock([&] { return c.Stored + duration_cast<system_clock::duration>(c.Age); });
        EXPECT_EQ(db.IsCacheFresh("blocklist_tarvic", 1.0), c.Fresh);
        // The stored instant comes back unchanged even when the reading zone differs from the
        // writing one.
        EXPECT_EQ(db.GetCacheTime("blocklist_tarvic"), c.Stored);
    }
}

TEST_F(Database, CacheTimeStoredTextAndBadValues) {
    test::TTimeZone zone(Amsterdam);
    TQuorlDB db;
    db.SetClock([] { return Utc(2026, 3, 8, 13, 5, 9, 123); });
    db.TouchCache("cosmetic_easylist");
    EXPECT_EQ(Column(db, "SELECT last_update FROM cache_meta WHERE cache_key = 'cosmetic_easylist'"),
              std::vector<std::string>{"2026-03-08T14:05:09.123+01:00"});
    EXPECT_TRUE(db.IsCacheFresh("cosmetic_easylist", 1.0));
    // The clock stands still, so the age is 0. A limit of 0.0001 day is 8.64 seconds and 0 is
    // below it; the limit of 0.0 next is not above the age, so nothing is fresh.
    EXPECT_TRUE(db.IsCacheFresh("cosmetic_easylist", 0.0001));
    EXPECT_FALSE(db.IsCacheFresh("cosmetic_easylist", 0.0));
    EXPECT_FALSE(db.IsCacheFresh("never_touched", 1.0));
    for (const char* bad : {"", "yesterday", "2026-13-01T00:00:00Z"}) {
        // Written with plain SQL because TouchCache only stores well-formed times. OR REPLACE is
        // needed since each round uses the same key.
        auto q = db.NewQuery();
        q->SetSQL(
            "INSERT OR REPLACE INTO cache_meta (cache_key, last_update) VALUES ('blocklist_malware', :v)");
        q->BindString(":v", bad);
        q->ExecSQL();
        q.reset();
        EXPECT_FALSE(db.IsCacheFresh("blocklist_malware", 1.0)) << bad;  // not fresh, no error
        EXPECT_EQ(db.GetCacheTime("blocklist_malware"), std::nullopt);
    }
}

// --------------------------------------------------------------------------------------------------
// Moving the file

// A database that fails while naming its new location, after the copy is in place.
class TFailingStoreDB : public TQuorlDB {
public:
    using TQuorlDB::TQuorlDB;

protected:
    // Only this step of the move is replaced, so the copying before it and the undoing after it
    // are the real ones.
    void StoreDatabasePath(const std::string&) override {
        throw EInOutError("Cannot write the settings file");
    }
};

// The database works and holds the row written before the move.
void ExpectWorking(TQuorlDB& db, const std::string& path) {
    // Expects that the caller stored "marker" before the move. It also writes, which a database
    // reopened only for reading would refuse, and it can be called repeatedly because "after" is
    // simply replaced.
    EXPECT_EQ(db.DBPath(), path);
    EXPECT_EQ(db.GetMeta("marker", ""), "kept");
    db.SetMeta("after", "1");
    EXPECT_EQ(db.GetMeta("after", ""), "1");
    EXPECT_EQ(Column(db, "PRAGMA quick_check"), std::vector<std::string>{"ok"});
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Database, MoveSucceeds) {
    const std::string target = test::MakeTempFolder("moved") + "/quorl-new.db";
    const std::string old = roaming + "/quorl.db";
    {
        TQuorlDB db;
        db.SetMeta("marker", "kept");
        db.MoveDatabase(target);
        ExpectWorking(db, target);
        EXPECT_FALSE(fs::exists(old));
        EXPECT_FALSE(fs::exists(old + "-wal"));
        EXPECT_FALSE(fs::exists(old + "-shm"));
        EXPECT_EQ(ReadDatabasePath(), target);
        // The open database may have its own companions beside it, so the names are searched for
        // temporary parts instead of expecting a single file.
        for (const std::string& name : FilesIn(fs::path(target).parent_path()))
            EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find("quorltmp") == std::string::npos)
                << name;  // no copy left behind
    }
    // Made without a path, so it can find the moved file only through the settings that
    // MoveDatabase wrote.
    TQuorlDB next;  // the next start opens the moved file
    ExpectWorking(next, target);
}

TEST_F(Database, MoveReplacesAStaleWalAtTheTarget) {
    const std::string target = test::MakeTempFolder("stale") + "/target.db";
    {
        // Another database with an uncheckpointed WAL, whose companions are left behind.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(target.c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other,
                               "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                               "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
                               "INSERT INTO meta VALUES ('marker', 'stale');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Copied while the connection is open, because closing it checkpoints the WAL and deletes
        // it. The copy is renamed back afterwards, as if that program had stopped midway.
        fs::copy_file(target + "-wal", target + "-wal.keep");
        sqlite3_close(other);
        fs::rename(target + "-wal.keep", target + "-wal");
        ASSERT_GT(fs::file_size(target + "-wal"), 0u);
    }
    TQuorlDB db;
    db.SetMeta("marker", "kept");
    db.MoveDatabase(target);
    // "stale" instead of "kept" would mean that SQLite had replayed the leftover WAL over the
    // moved file.
    ExpectWorking(db, target);
}

TEST_F(Database, MoveToAMissingFolderChangesNothing) {
    test::WriteFile(SettingsFilePath(), "[Vault]\nPath=/v\n");
    const std::string folder = test::MakeTempFolder("parent");
    TQuorlDB db;
    db.SetMeta("marker", "kept");
    try {
        db.MoveDatabase(folder + "/missing/quorl.db");
        FAIL() << "moved into a missing folder";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    ExpectWorking(db, roaming + "/quorl.db");
    // The whole text is compared, so even an added empty Database section would fail.
    EXPECT_EQ(test::ReadFile(SettingsFilePath()), "[Vault]\nPath=/v\n");
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST_F(Database, MoveOntoTheSameFileIsRefused) {
    const std::string dbPath = roaming + "/quorl.db";
    const std::string links = test::MakeTempFolder("links");
    TQuorlDB db;
    fs::create_symlink(dbPath, links + "/link.db");
    // The folder must exist, or the system could not resolve the "sub/.." spelling used below.
    fs::create_directory(roaming + "/sub");
    db.SetMeta("marker", "kept");
    fs::create_hard_link(dbPath, links + "/hard.db");
    // The location and the vault are recorded before the snapshot is taken, so each refused move
    // is compared with settings that already hold both paths.
    WriteDatabasePath(dbPath);
    const std::string vault = links + "/my.vault";
    test::WriteFile(vault, "vault bytes");
    WriteVaultPath(vault);
    const std::string withVault = test::ReadFile(SettingsFilePath());
    const std::string targets[] = {
        dbPath,
        links + "/link.db",            // a symbolic link to it
        links + "/hard.db",            // a hard link
        roaming + "/sub/../quorl.db",  // another spelling
        roaming + "/./quorl.db",
        dbPath + "-wal",     // its own companion
        SettingsFilePath(),  // the program's own files
        vault,
    };
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        // Comparing path texts would miss the links, and a hard link has no target to follow: only
        // the identity of the file itself shows that it is the same one.
        EXPECT_THROW(db.MoveDatabase(target), EArgumentException);
        ExpectWorking(db, dbPath);
        EXPECT_EQ(test::ReadFile(SettingsFilePath()), withVault);
    }
    EXPECT_EQ(test::ReadFile(vault), "vault bytes");
}

TEST_F(Database, MoveFailingAfterTheCopyKeepsTheOldFile) {
    const std::string dbPath = roaming + "/quorl.db";
    const std::string folder = test::MakeTempFolder("failing");
    // Stores the location explicitly, so there is a settings file whose text can be compared after
    // the failed move.
    WriteDatabasePath(dbPath);
    const std::string ini = test::ReadFile(SettingsFilePath());
    {
        TFailingStoreDB db;
        db.SetMeta("marker", "kept");
        EXPECT_THROW(db.MoveDatabase(folder + "/new.db"), EInOutError);
        ExpectWorking(db, dbPath);
        EXPECT_TRUE(FilesIn(folder).empty());  // the copy is gone
        EXPECT_EQ(test::ReadFile(SettingsFilePath()), ini);
    }
    // The plain class stands for the next start and must still be led to the old file.
    TQuorlDB next;
    ExpectWorking(next, dbPath);
}

TEST_F(Database, MoveRefusedWhileInUse) {
    const std::string target = test::MakeTempFolder("busy") + "/x.db";
    TQuorlDB db;
    db.SetMeta("marker", "kept");
    {
        TQuorlTransaction txn(db);
        // The refusal leaves the transaction to its owner; the guard rolls it back at the end of
        // the block.
        EXPECT_THROW(db.MoveDatabase(target), EDatabaseError);
    }
    {
        auto q = db.NewQuery();
        q->SetSQL("SELECT 1");
        // The query was only given its SQL and never opened; its existence alone is enough to
        // refuse the move.
        EXPECT_THROW(db.MoveDatabase(target), EDatabaseError);
    }
    EXPECT_FALSE(fs::exists(target));
    // Both refusals were temporary states: once transaction and query are gone, the same object
    // reads and writes as before.
    ExpectWorking(db, roaming + "/quorl.db");
}

}  // namespace
}  // namespace quorl
