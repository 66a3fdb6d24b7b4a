// The database object: file creation, format check, durability, backup, threads.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "nos_fixture.h"

namespace {

void InsertVlan(const char* name, uint32_t tag) {
    _mib_vlan_t rec{};
    rec.m_Name = name;
    rec.m_Tag = tag;
    rec.m_Index = tag;
    NosVlanAction vlan;
    vlan.SetSearchKey(name);
    ASSERT_EQ(vlan.InsertUnique(&rec), 1);
}

int CountVlans() {
    NosVlanAction vlan;
    return vlan.FetchAll();
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

}  // namespace

TEST_F(NosTest, NewDirectoryGetsOwnerOnlyFileWithEveryTable) {
    EXPECT_EQ(ModeOf(DbFile()), 0600u);
    std::string count = Sqlite(DbFile(), "SELECT count(*) FROM sqlite_master WHERE type='table'");
    EXPECT_EQ(count, "56\n");
    InsertVlan("corp", 12);
    ASSERT_TRUE(Nos::instance().Commit());
    // The shell sees the table and the committed row while the agent holds the file open.
    EXPECT_EQ(Sqlite(DbFile(), "SELECT m_Name, m_Tag FROM NosVlan"), "corp|12\n");
    EXPECT_NE(Sqlite(DbFile(), ".tables").find("NosWncVars"), std::string::npos);
    EXPECT_NE(Sqlite(DbFile(), ".indexes NosEss").find("NosEss_m_EssIdNumber"), std::string::npos);
}

class NosUnopenedTest : public NosTest {
  protected:
    bool OpenOnSetUp() override { return false; }
};

TEST_F(NosUnopenedTest, TextFileInPlaceOfTheDatabaseFailsInit) {
    FILE* f = fopen("quordb.dbs", "w");
    ASSERT_NE(f, nullptr);
    fputs("this is not a database, only some text that fills the first page\n", f);
    fclose(f);
    EXPECT_FALSE(Nos::instance().Init());
    // A table operation after the failed open is refused, not a crash.
    NosVlanAction vlan;
    EXPECT_EQ(vlan.FetchAll(), 0);
}

TEST_F(NosUnopenedTest, UnreadableDirectoryFailsInit) {
    if (geteuid() == 0) {
        // root reads anything: a name that is a directory cannot be opened either.
        std::filesystem::create_directory("quordb.dbs");
    } else {
        chmod(m_Dir.c_str(), 0500);
    }
    EXPECT_FALSE(Nos::instance().Init());
    chmod(m_Dir.c_str(), 0700);
}

TEST_F(NosUnopenedTest, CommittedRowSurvivesKillOfTheProcess) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = Nos::instance().Init();
        _mib_vlan_t rec{};
        rec.m_Name = "durable";
        rec.m_Tag = 7;
        NosVlanAction vlan;
        ok = ok && vlan.Insert(&rec) && Nos::instance().Commit();
        // A change after the commit that is never committed.
        rec.m_Name = "pending";
        vlan.Insert(&rec);
        char c = ok ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) {
            _exit(2);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(c, 'y');
    ASSERT_TRUE(Nos::instance().Init());
    NosVlanAction vlan;
    vlan.SetSearchKey("durable");
    EXPECT_EQ(vlan.Fetch(), 1);
    vlan.SetSearchKey("pending");
    EXPECT_EQ(vlan.Fetch(), 0);
    EXPECT_TRUE(Nos::instance().Commit());
}

// Runs body in a child of its own mount namespace whose database directory is a 1 MB tmpfs,
// with the database opened there (pool pages of cache) and every file but the database's
// filled: body's checks say what failed, and the test fails with those lines.
class NosFullDiskTest : public NosUnopenedTest {
  protected:
    using Check = std::function<void(bool ok, const std::string& what)>;
    void OnFullDisk(uint16_t pool, const std::function<void(const Check&)>& body) {
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            std::string failures;
            Check check = [&](bool ok, const std::string& what) {
                if (!ok) {
                    failures += what + "\n";
                }
            };
            bool mounted = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("tmpfs", m_Dir.c_str(), "tmpfs", 0, "size=1m") == 0 &&
                           chdir(m_Dir.c_str()) == 0;
            check(mounted, "mount");
            Nos::instance().setPoolSize(pool);
            if (mounted && Nos::instance().Init()) {
                body(check);
            } else {
                check(false, "init");
            }
            Nos::instance().Close();
            ssize_t w = write(report[1], failures.data(), failures.size());
            _exit(w == static_cast<ssize_t>(failures.size()) ? 0 : 2);
        }
        close(report[1]);
        std::string failures;
        char buf[256];
        ssize_t n;
        while ((n = read(report[0], buf, sizeof buf)) > 0) {
            failures.append(buf, static_cast<size_t>(n));
        }
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(failures, "");
    }
    // Stores one row, "kept", then fills the file system but for what the database holds.
    static void KeepOneRowAndFill(const Check& check) {
        _mib_vlan_t rec{};
        rec.m_Name = "kept";
        rec.m_Tag = 1;
        NosVlanAction vlan;
        check(vlan.Insert(&rec) && Nos::instance().Commit(), "first commit");
        int fd = open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string block(4096, 'x');
        while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
        }
        check(errno == ENOSPC, "filled");
        close(fd);
    }
};

// On a full file system a transaction that cannot be stored is undone whole: Commit says so
// with SQLite's reason, the rows committed before stay, and once there is room again the next
// change is stored.
TEST_F(NosFullDiskTest, AChangeTheFullDiskCannotTakeIsUndoneWholeAndTheNextIsStored) {
    OnFullDisk(2560, [](const Check& check) {
        KeepOneRowAndFill(check);
        _mib_vlan_t rec{};
        NosVlanAction vlan;
        uint64_t failed = Nos::FailedCommits();
        std::string name[300];
        for (int i = 0; i < 300; ++i) {
            name[i] = "lost-" + std::to_string(i) + std::string(200, 'n');
            rec.m_Name = name[i].c_str();
            rec.m_Tag = 2 + i;
            vlan.Insert(&rec);
        }
        check(!Nos::instance().Commit(), "the commit fails");
        check(std::string(Nos::CommitError()) == "database or disk is full",
              std::string("reason: ") + Nos::CommitError());
        check(Nos::FailedCommits() == failed + 1, "counted");
        check(vlan.FetchAll() == 1, "only the row committed before");
        Nos::instance().EndRead();
        check(unlink("filler") == 0, "room again");
        rec.m_Name = "stored";
        rec.m_Tag = 500;
        check(vlan.Insert(&rec) && Nos::instance().Commit(), "the next commit");
        check(vlan.FetchAll() == 2, "two rows");
        Nos::instance().EndRead();
    });
}

// A write that fails inside a change (its rows past the little cache, which SQLite must
// write out and cannot) may have SQLite undo the whole transaction on its own; a later
// write of the same change, made once there is room again, is refused rather than stored
// by itself while the commit says that the change was undone.
TEST_F(NosFullDiskTest, AfterAWriteThatFailedNoWriteOfTheSameChangeIsStored) {
    OnFullDisk(16, [](const Check& check) {
        KeepOneRowAndFill(check);
        _mib_vlan_t rec{};
        NosVlanAction vlan;
        std::string name;
        bool failed = false;
        for (int i = 0; i < 5000 && !failed; ++i) {
            name = "lost-" + std::to_string(i) + std::string(200, 'n');
            rec.m_Name = name.c_str();
            rec.m_Tag = 2 + i;
            failed = !vlan.Insert(&rec);
        }
        check(failed, "a write of the change fails");
        check(unlink("filler") == 0, "room again");
        rec.m_Name = "late";
        rec.m_Tag = 9000;
        check(!vlan.Insert(&rec), "the later write is refused");
        check(!Nos::instance().Commit(), "the commit fails");
        check(vlan.FetchAll() == 1, "only the row committed before");
        Nos::instance().EndRead();
    });
}

// A commit is complete in the file itself: copied alone, or copied with the journal kept
// beside it, the file holds the committed row, and a closed database leaves no journal.
TEST_F(NosTest, CommittedRowIsInTheFileAloneAndCloseLeavesNoJournal) {
    InsertVlan("first", 1);
    ASSERT_TRUE(Nos::instance().Commit());
    InsertVlan("second", 2);
    ASSERT_TRUE(Nos::instance().Commit());
    std::filesystem::path journal = DbFile() + "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    for (bool withJournal : {false, true}) {
        std::filesystem::path copy = m_Dir + (withJournal ? "/both" : "/alone");
        std::filesystem::create_directory(copy);
        std::filesystem::copy_file(DbFile(), copy / "quordb.dbs");
        if (withJournal) {
            std::filesystem::copy_file(journal, copy / "quordb.dbs-journal");
        }
        EXPECT_EQ(
            Sqlite((copy / "quordb.dbs").string(), "SELECT m_Name FROM NosVlan ORDER BY m_Tag"),
            "first\nsecond\n")
            << (withJournal ? "with the journal" : "alone");
    }
    Nos::instance().Close();
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(Sqlite(DbFile(), "SELECT count(*) FROM NosVlan"), "2\n");
}

// A thread whose last transaction only read, and which then stays idle, keeps the file
// from other processes' writes for a moment only.
TEST_F(NosTest, IdleReaderLetsAnotherProcessWrite) {
    InsertVlan("mine", 1);
    ASSERT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(CountVlans(), 1);
    ASSERT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(Sqlite(DbFile(),
                     "PRAGMA busy_timeout=5000; INSERT INTO NosVlan (m_Name) VALUES ('theirs')"),
              "5000\n");
    EXPECT_EQ(CountVlans(), 2);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, BackupToMissingDirectoryFailsAndDatabaseStaysUsable) {
    InsertVlan("before", 1);
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_FALSE(Nos::instance().Backup((m_Dir + "/no/such/dir/dbbackup.dbs").c_str()));
    InsertVlan("after", 2);
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(CountVlans(), 2);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, BackupIsAnOwnerOnlyDatabaseWithTheSameRows) {
    InsertVlan("one", 1);
    InsertVlan("two", 2);
    EXPECT_TRUE(Nos::instance().Commit());
    std::string target = m_Dir + "/dbbackup.dbs";
    // An earlier, world-readable file of that name is replaced.
    FILE* f = fopen(target.c_str(), "w");
    fputs("old", f);
    fclose(f);
    chmod(target.c_str(), 0644);
    ASSERT_TRUE(Nos::instance().Backup(target.c_str()));
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(Sqlite(target, "SELECT m_Name FROM NosVlan ORDER BY m_Tag"), "one\ntwo\n");
    // The backup opens as the agent's database.
    Nos::instance().Close();
    std::filesystem::rename(target, DbFile());
    ASSERT_TRUE(Nos::instance().Init());
    EXPECT_EQ(CountVlans(), 2);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, ThreadThatHasNotAttachedIsRefused) {
    int fetched = -1;
    bool inserted = true;
    std::thread t([&] {
        _mib_vlan_t rec{};
        rec.m_Name = "stray";
        NosVlanAction vlan;
        inserted = vlan.Insert(&rec);
        fetched = vlan.FetchAll();
    });
    t.join();
    EXPECT_FALSE(inserted);
    EXPECT_EQ(fetched, 0);
}

TEST_F(NosTest, SearchKeysArePerThread) {
    InsertVlan("red", 1);
    InsertVlan("blue", 2);
    EXPECT_TRUE(Nos::instance().Commit());
    // The main thread's key stays while another thread sets and uses its own.
    NosVlanAction mine;
    mine.SetSearchKey("red");
    std::thread t([] {
        Nos::instance().Attach();
        NosVlanAction other;
        other.SetSearchKey("blue");
        EXPECT_EQ(other.Fetch(), 1);
        EXPECT_EQ(other.GetFirst()->m_Tag, 2);
        EXPECT_TRUE(Nos::instance().Commit());
    });
    t.join();
    ASSERT_EQ(mine.Fetch(), 1);
    EXPECT_STREQ(mine.GetFirst()->m_Name, "red");
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, TransactionsOfThreadsAreSerialised) {
    EXPECT_TRUE(Nos::instance().Commit());
    constexpr int kThreads = 4;
    constexpr int kRows = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; n++) {
        threads.emplace_back([n, &failures] {
            Nos::instance().Attach();
            for (int i = 0; i < kRows; i++) {
                // Read, then write what was read plus one: lost updates show as a short count.
                NosAction<NosQuorVars> vars;
                if (vars.FetchAllForUpdate() == 0) {
                    _mib_quor_vars_t rec{};
                    vars.Insert(&rec);
                    vars.FetchAllForUpdate();
                }
                NosQuorVars* row = vars.GetFirst();
                row->m_LastIkePolicyId++;
                vars.UpdateCurrentRow();
                std::string name = "t" + std::to_string(n) + "-" + std::to_string(i);
                _mib_vlan_t rec{};
                rec.m_Name = name.c_str();
                NosVlanAction vlan;
                if (!vlan.Insert(&rec) || !Nos::instance().Commit()) {
                    failures++;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(CountVlans(), kThreads * kRows);
    NosAction<NosQuorVars> vars;
    ASSERT_EQ(vars.FetchAll(), 1);
    EXPECT_EQ(vars.GetFirst()->m_LastIkePolicyId, kThreads * kRows);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, ChangeLeftPendingIsMadeDurable) {
    // A thread that ends inside its transaction does not hold the database from the others.
    std::thread t([] {
        Nos::instance().Attach();
        _mib_vlan_t rec{};
        rec.m_Name = "left";
        NosVlanAction vlan;
        vlan.Insert(&rec);
    });
    t.join();
    EXPECT_EQ(CountVlans(), 1);
    // And what the closing thread leaves pending is committed by Close.
    InsertVlan("closing", 2);
    Nos::instance().Close();
    ASSERT_TRUE(Nos::instance().Init());
    EXPECT_EQ(CountVlans(), 2);
    EXPECT_TRUE(Nos::instance().Commit());
}
