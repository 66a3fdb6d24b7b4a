// The configuration database copied and replaced for N+1 redundancy, on real SQLite files
// in the database's own journal mode (the journal kept between transactions): a writer
// killed inside a commit leaves its journal, which must never be played back into the
// database that replaces the file; and a copy taken while commits run is one committed
// state of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "np1_db_file.h"
#include "np1_db_fixture.h"
#include "np1_node.h"

namespace {

using np1test::NetPair;
using np1test::Root;

using np1test::KillInsideCommit;
using np1test::SizeOf;
using np1test::Sql;

void MakeDatabase(const std::string& path, int rows, const char* value) {
    ASSERT_TRUE(np1test::MakeDatabase(path, rows, value)) << path;
}

// The agent killed inside a large commit, then the configuration copied back by the
// standby applied: the database opens as exactly the copied rows, and the old file's
// journal is gone.
TEST(Np1DbFile, TheKilledCommitsJournalIsNotPlayedIntoTheAppliedCopy) {
    Root r;
    const std::string local = r / "/opt/wlan/etc/quordb.dbs";
    MakeDatabase(local, 3000, "old");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(KillInsideCommit(local), "");
    const std::string save = r / "/opt/wlan/np1/config/save";
    MakeDatabase(save + "/quordb.dbs", 2000, "copied");
    if (HasFatalFailure())
        return;
    np1test::WriteFile(save + "/.copyback", "");
    const std::string cmd = "QUOR_ROOT='" + r.path() + "' '" + r.path() +
                            "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(SizeOf(local + "-journal"), -1);
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t"), "2000");
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'copied'"), "2000");
    EXPECT_EQ(Sql(local, "PRAGMA integrity_check"), "ok");
    EXPECT_FALSE(std::filesystem::exists(save + "/quordb.dbs"));
    EXPECT_FALSE(std::filesystem::exists(save + "/.copyback"));
}

// The configuration copied back replaces the local database, which is kept beside it as
// it was last committed (the commit the killed agent cut short rolled back at its opening),
// and the replacement is logged with the replaced file's time and size.
TEST(Np1DbFile, TheReplacedDatabaseIsKeptBesideItAndLogged) {
    Root r;
    np1test::Syslog log(r);
    const std::string local = r / "/opt/wlan/etc/quordb.dbs";
    MakeDatabase(local, 3000, "own");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(KillInsideCommit(local), "");
    struct stat own;
    ASSERT_EQ(stat(local.c_str(), &own), 0);
    const std::string save = r / "/opt/wlan/np1/config/save";
    MakeDatabase(save + "/quordb.dbs", 2000, "copied");
    if (HasFatalFailure())
        return;
    np1test::WriteFile(save + "/.copyback", "");
    const std::string cmd = "QUOR_ROOT='" + r.path() + "' '" + r.path() +
                            "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh' >'" + r.path() +
                            "/out'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'copied'"), "2000");

    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("quordb.dbs.replaced-", 0) == 0 &&
            name.find("-journal") == std::string::npos)
            kept.push_back(e.path().string());
    }
    ASSERT_EQ(kept.size(), 1u);
    char when[40];
    struct tm tm;
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", gmtime_r(&own.st_mtime, &tm));
    const std::string line = local + " (last changed " + when + ", " + std::to_string(own.st_size) +
                             " bytes) replaced by " + save + "/quordb.dbs; kept as " + kept[0];
    EXPECT_EQ(np1test::ReadFile(r / "/out"), line + "\n");
    EXPECT_TRUE(log.WaitFor(line, 5)) << log.All();
    EXPECT_EQ(Sql(kept[0], "SELECT count(*) FROM t"), "3000");
    EXPECT_EQ(Sql(kept[0], "SELECT count(*) FROM t WHERE v = 'own'"), "3000");
    EXPECT_EQ(Sql(kept[0], "PRAGMA integrity_check"), "ok");
}

// A file that is no database is not applied: the local database stays as it was, and so
// does the saved file, with the reason on standard error and a failing status.
TEST(Np1DbFile, AFileThatIsNoDatabaseIsNotApplied) {
    Root r;
    const std::string local = r / "/opt/wlan/etc/quordb.dbs";
    MakeDatabase(local, 10, "old");
    if (HasFatalFailure())
        return;
    const std::string save = r / "/opt/wlan/np1/config/save";
    np1test::WriteFile(save + "/quordb.dbs", "not a database, but long enough to look at it\n");
    const std::string cmd = "QUOR_ROOT='" + r.path() + "' '" + r.path() +
                            "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh' 2>'" +
                            r.path() + "/err'";
    int status = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(np1test::ReadFile(r / "/err")
                  .find("np1dbswap: the database at " + save +
                        "/quordb.dbs is damaged: file is not a database"),
              std::string::npos)
        << np1test::ReadFile(r / "/err");
    EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'old'"), "10");
    EXPECT_TRUE(std::filesystem::exists(save + "/quordb.dbs"));
    for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc"))
        EXPECT_EQ(e.path().filename().string().find("quordb.dbs."), std::string::npos)
            << e.path();  // no temporary file left
}

// Every install checks the copy it puts in place as the agent's start checks its database:
// an empty file, one without the configuration tables or one whose pages were written over
// is refused with the reason and exit status 1, by the tool (with and without keeping the
// replaced file), the copy-back and the takeover, and the local database stays as it was;
// a sound one is installed.
TEST(Np1DbFile, OnlyADatabaseTheAgentStartsOnIsInstalled) {
    NetPair net;
    const char* kinds[] = {"empty", "table-less", "written over", "sound"};
    struct Caller {
        const char* what;
        std::string candidate;  // where the file handed to it lies
        std::vector<std::string> argv;
    };
    for (const char* kind : kinds) {
        Root r;
        const std::string local = r / "/opt/wlan/etc/quordb.dbs";
        const std::string swap = r / "/opt/wlan/bin/np1dbswap";
        const std::string saved = r / "/opt/wlan/np1/config/save/quordb.dbs";
        const std::string store = r / "/opt/wlan/np1/config/10.77.0.1/quordb.dbs";
        const Caller callers[] = {
            {"np1dbswap install", saved, {swap, "install", saved, local}},
            {"np1dbswap install -k", saved, {swap, "install", "-k", saved, local}},
            {"copy-back", saved, {r / "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh"}},
            {"takeover", store, {r / "/opt/wlan/np1/scripts/np1s2m.sh", "eth0", "10.77.0.1"}},
        };
        for (const Caller& c : callers) {
            SCOPED_TRACE(std::string(c.what) + ", " + kind);
            for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc"))
                std::filesystem::remove(e.path());
            MakeDatabase(local, 30, "live");
            if (HasFatalFailure())
                return;
            const std::string reason = np1test::MakeInstallCandidate(c.candidate, kind, "copied");
            ASSERT_NE(reason, "(cannot make)");
            std::string out;
            int code = np1test::Run(net.standby(), r, c.argv, &out);
            if (reason.empty()) {
                EXPECT_EQ(code, 0) << out;
                EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'copied'"), "2000");
                continue;
            }
            EXPECT_EQ(code, 1) << out;
            EXPECT_NE(out.find("the database at " + c.candidate + " " + reason), std::string::npos)
                << out;
            EXPECT_NE(out.find(local + " is left as it was"), std::string::npos) << out;
            EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'live'"), "30");
            EXPECT_EQ(Sql(local, "PRAGMA integrity_check"), "ok");
            for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc"))
                EXPECT_EQ(e.path().filename().string().find("quordb.dbs."), std::string::npos)
                    << e.path();  // nothing kept aside, no temporary file left
            EXPECT_TRUE(std::filesystem::exists(c.candidate));
        }
    }
}

// A process that keeps the database open, named as the agent; ended when it goes.
class OpenDatabase {
  public:
    explicit OpenDatabase(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            prctl(PR_SET_NAME, "cfgagent", 0, 0, 0);
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
                sqlite3_exec(db, "SELECT count(*) FROM t", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(1);
            char c = 1;
            if (write(ready[1], &c, 1) != 1)
                _exit(2);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        ready_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~OpenDatabase() { Stop(); }
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The database is replaced only while no process has it open: with the agent holding it
// the swap is refused, by the tool and by the script that applies the copied-back
// configuration, and nothing changes; once the agent has gone the same swap goes through.
TEST(Np1DbFile, NoSwapWhileTheAgentHasTheDatabaseOpen) {
    struct Case {
        const char* what;
        bool script;
    };
    for (const Case& c : {Case{"np1dbswap install", false}, Case{"copy-back script", true}}) {
        SCOPED_TRACE(c.what);
        Root r;
        const std::string local = r / "/opt/wlan/etc/quordb.dbs";
        const std::string saved = r / "/opt/wlan/np1/config/save/quordb.dbs";
        MakeDatabase(local, 30, "old");
        MakeDatabase(saved, 20, "copied");
        if (HasFatalFailure())
            return;
        np1test::WriteFile(r / "/opt/wlan/images/startup-config", "hostname old\n");
        np1test::WriteFile(r / "/opt/wlan/np1/config/save/startup-config", "hostname copied\n");
        const std::string cmd =
            "QUOR_ROOT='" + r.path() + "' " +
            (c.script ? "'" + r.path() + "/opt/wlan/np1/scripts/np1_source_rm_startup_config.sh'"
                      : "'" + r.path() + "/opt/wlan/bin/np1dbswap' install '" + saved + "' '" +
                            local + "'") +
            " 2>'" + r.path() + "/err'";
        OpenDatabase agent(local);
        ASSERT_TRUE(agent.ready());
        int status = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string err = np1test::ReadFile(r / "/err");
        EXPECT_NE(err.find("np1dbswap: cannot replace " + local + ": it is open in process " +
                           std::to_string(agent.pid()) + " (cfgagent); stop it first"),
                  std::string::npos)
            << err;
        EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'old'"), "30");
        EXPECT_EQ(Sql(saved, "SELECT count(*) FROM t WHERE v = 'copied'"), "20");
        // The configuration is applied whole or not at all.
        EXPECT_EQ(np1test::ReadFile(r / "/opt/wlan/images/startup-config"), "hostname old\n");
        for (const auto& e : std::filesystem::directory_iterator(r / "/opt/wlan/etc"))
            EXPECT_EQ(e.path().filename().string().find("quordb.dbs."), std::string::npos)
                << e.path();

        agent.Stop();
        status = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << " " << np1test::ReadFile(r / "/err");
        EXPECT_EQ(Sql(local, "SELECT count(*) FROM t WHERE v = 'copied'"), "20");
        EXPECT_EQ(Sql(local, "SELECT count(*) FROM t"), "20");
        if (c.script) {
            EXPECT_EQ(np1test::ReadFile(r / "/opt/wlan/images/startup-config"),
                      "hostname copied\n");
        }
    }
}

// Copies taken while another process runs 1,000 commits, each adding a row and counting
// it: every copy opens as a sound database holding a prefix of the rows, and the count
// that goes with them.
TEST(Np1DbFile, CopiesTakenWhileCommitsRunAreCommittedStates) {
    Root r;
    const std::string live = r / "/opt/wlan/etc/quordb.dbs";
    const std::string copy = r / "/opt/wlan/np1/config/10.9.0.1/quordb.dbs";
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    ASSERT_EQ(Sql(live,
                  "PRAGMA journal_mode=PERSIST; CREATE TABLE t(id INTEGER PRIMARY KEY, "
                  "pad BLOB); CREATE TABLE c(n INTEGER); INSERT INTO c VALUES (0); "
                  "SELECT n FROM c"),
              "0");
    constexpr int kCommits = 1000;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(live.c_str(), &db) != SQLITE_OK)
            _exit(1);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "PRAGMA journal_mode=PERSIST", nullptr, nullptr, nullptr);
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
    bool running = true;
    while (running) {
        running = waitpid(child, &status, WNOHANG) == 0;
        std::string error;
        ASSERT_TRUE(Quor::SnapshotDatabase(live, copy, &error)) << error;
        ++copies;
        ASSERT_EQ(Sql(copy, "PRAGMA integrity_check"), "ok") << copies;
        int rows = std::stoi(Sql(copy, "SELECT count(*) FROM t"));
        EXPECT_EQ(Sql(copy, "SELECT n FROM c"), std::to_string(rows)) << copies;
        if (rows > 0) {
            EXPECT_EQ(Sql(copy, "SELECT max(id) FROM t"), std::to_string(rows)) << copies;
        }
        EXPECT_GE(rows, last) << copies;
        last = rows;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(last, kCommits) << copies << " copies";
}

}  // namespace
