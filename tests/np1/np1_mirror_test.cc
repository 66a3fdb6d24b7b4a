/* The mirror of a master's database through the member state machine and the copy
 * scripts: each copy is one committed state of the master's file, taken there while its
 * agent writes, fetched and put in place whole. */
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>

#include "np1_db_fixture.h"
#include "np1_unit_fixture.h"

using np1test::Sql;

namespace {

constexpr const char* kMaster = "10.9.0.1";

class Np1Mirror : public Np1Unit {
  protected:
    // A master known to the standby, brought to Up with its files mirrored once.
    void MasterUp() {
        np1test::WriteFile(P("/root/.ssh/known_hosts"),
                           std::string(kMaster) + " " + master_.path() + "\n");
        np1ka_addMember(Ip(kMaster), "mc1", true);
        Feed(Advert(kMaster, "4.1-61", 100, 1));
        Feed(Advert(kMaster, "4.1-61", 100, 1));
        ASSERT_EQ(Member(kMaster).status, np1OperStatusUp);
        ASSERT_EQ(Member(kMaster).db_mtime, 1);
    }
    std::string Live() const { return master_ / "/opt/wlan/etc/quordb.dbs"; }
    std::string Copy() const {
        return P(std::string("/opt/wlan/np1/config/") + kMaster + "/quordb.dbs");
    }
    np1test::Root master_;
};

}  // namespace

// Mirror copies taken while the master's agent runs 1,000 commits, each adding a row and
// counting it: every copy in the store opens as a sound database holding a prefix of the
// rows and the count that goes with them, and so does its backup beside it.
TEST_F(Np1Mirror, CopiesTakenWhileCommitsRunAreCommittedStates) {
    np1test::MakeMasterFiles(master_, "mc1", kMaster);
    std::filesystem::remove(Live());
    ASSERT_EQ(Sql(Live(),
                  "PRAGMA journal_mode=PERSIST; CREATE TABLE NosCfgMark(id INTEGER); "
                  "CREATE TABLE t(id INTEGER PRIMARY KEY, pad BLOB); CREATE TABLE c(n INTEGER); "
                  "INSERT INTO c VALUES (0); "
                  "SELECT n FROM c"),
              "0");
    MasterUp();
    if (HasFatalFailure())
        return;
    constexpr int kCommits = 1000;
    const std::string live = Live();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(live.c_str(), &db) != SQLITE_OK)
            _exit(1);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "PRAGMA journal_mode=PERSIST; PRAGMA synchronous=FULL", nullptr, nullptr,
                     nullptr);
        for (int i = 1; i <= kCommits; ++i) {
            std::string sql = "BEGIN IMMEDIATE; INSERT INTO t VALUES (" + std::to_string(i) +
                              ", randomblob(700)); UPDATE c SET n = " + std::to_string(i) +
                              "; COMMIT;";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(2);
        }
        sqlite3_close(db);
        _exit(0);
    }
    int copies = 0, last = 0, status = 0;
    int32_t db_mtime = 1;
    bool running = true;
    while (running) {
        running = waitpid(child, &status, WNOHANG) == 0;
        // A new database time advertised: the mirror copies the file.
        Feed(Advert(kMaster, "4.1-61", 100, ++db_mtime));
        ASSERT_EQ(Member(kMaster).db_mtime, db_mtime) << "copy " << copies << " failed";
        ++copies;
        for (const std::string& f : {Copy(), Copy() + ".np1"}) {
            ASSERT_EQ(Sql(f, "PRAGMA integrity_check"), "ok") << f << " copy " << copies;
            int rows = std::stoi(Sql(f, "SELECT count(*) FROM t"));
            EXPECT_EQ(Sql(f, "SELECT n FROM c"), std::to_string(rows)) << f << " " << copies;
            if (rows > 0) {
                EXPECT_EQ(Sql(f, "SELECT max(id) FROM t"), std::to_string(rows)) << copies;
            }
            EXPECT_GE(rows, last) << f << " " << copies;
        }
        last = std::stoi(Sql(Copy(), "SELECT count(*) FROM t"));
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(last, kCommits) << copies << " copies";
    EXPECT_FALSE(std::filesystem::exists(Copy() + ".part"));
}

// A master whose file cannot be copied as a database (here it is none) leaves the store's
// copy as it was, and its time unrecorded so that the next advertisement tries again.
TEST_F(Np1Mirror, AFileThatIsNoDatabaseLeavesTheStoreAsItWas) {
    np1test::MakeMasterFiles(master_, "mc1", kMaster);
    MasterUp();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Sql(Copy(), "SELECT count(*) FROM t WHERE v = 'mc1'"), "20");
    np1test::WriteFile(Live(), "not a database, but long enough to look at it\n");
    Feed(Advert(kMaster, "4.1-61", 100, 2));
    EXPECT_EQ(Member(kMaster).db_mtime, 1);
    EXPECT_EQ(Sql(Copy(), "SELECT count(*) FROM t WHERE v = 'mc1'"), "20");
    EXPECT_EQ(Sql(Copy() + ".np1", "SELECT count(*) FROM t WHERE v = 'mc1'"), "20");
    for (const auto& e :
         std::filesystem::directory_iterator(P(std::string("/opt/wlan/np1/config/") + kMaster)))
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
    // Sound again: the next advertisement's copy goes through.
    ASSERT_TRUE(np1test::MakeDatabase(Live(), 5, "mc1 again"));
    Feed(Advert(kMaster, "4.1-61", 100, 3));
    EXPECT_EQ(Member(kMaster).db_mtime, 3);
    EXPECT_EQ(Sql(Copy(), "SELECT count(*) FROM t WHERE v = 'mc1 again'"), "5");
}
