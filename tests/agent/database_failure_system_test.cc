// The agent's database failing under it: a file system that is full while changes come (a
// small tmpfs in the node's mount namespace), and a database file that is empty, holds no
// tables or is damaged when the agent starts.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

const char kFull[] = "database or disk is full";

long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The audit lines of the system log.
std::vector<std::string> AuditLines(Node& node) {
    std::vector<std::string> out;
    for (const std::string& line : node.Syslog())
        if (line.find("[CREATE:") != std::string::npos ||
            line.find("[MODIFY:") != std::string::npos)
            out.push_back(line);
    return out;
}

// A change of one class as the XML CLI asks it, the row it leaves and a read of that class.
struct Change {
    const char* what;
    std::string cls, op, fields, answerOp;
    std::string query, stored;
    std::string readOp, readFields, readAnswerOp;
};

std::vector<Change> Changes(const std::string& tag) {
    return {
        {"a named row", "vlan", "create",
         "Name=v" + tag + " Tag=" + tag + " IpAddress=10.9." + tag +
             ".5 NetMask=255.255.255.0 DefaultGateway=10.9." + tag + ".1",
         "CREATE RESPONSE", "select count(*) from NosVlan where m_Name='v" + tag + "'", "1\n",
         "get_request", "Name=vpre", "GET RESPONSE"},
        {"a table row", "wnc_snmp_community", "create",
         "CommunityStr=c" + tag + " ClientIpAddress=10.0.0.9 Priviledge=1", "CREATE RESPONSE",
         "select count(*) from NosWncSnmpCommunity where m_pCommunityStr='c" + tag + "'", "1\n",
         "get_all_request", "", "GET RESPONSE"},
        {"a setting", "wnc_vars", "set_request", "Location=S" + tag, "SET RESPONSE",
         "select m_Location from NosWncVars", "S" + tag + "\n", "get_request", "", "GET RESPONSE"},
        {"an AP's row", "ats_entry", "set_request", "mask=33 m_NodeId=1 m_Location=L" + tag,
         "SET RESPONSE", "select location from NosAts where id=1", "L" + tag + "\n", "get_request",
         "mask=1 m_NodeId=1", "GET RESPONSE"},
    };
}

class FullDisk : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        // The database's folder is a file system of its own, small enough to fill.
        ASSERT_EQ(node.Run({"/bin/mount", "-t", "tmpfs", "-o", "size=4m,mode=0755", "tmpfs",
                            node.Path("/db")}),
                  0);
        StartAgent("mailbox 38 discovery\nmailbox 71 xshell\n");
        StartFleet("10.86.0", 5, 1,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n");
        if (HasFatalFailure())
            return;
        Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
        ASSERT_EQ(DbUntil("select operState from NosAts where id=1", "1\n", 10000), "1\n");
        ASSERT_EQ(Field(Ask("vlan", "create",
                            "Name=vpre Tag=99 IpAddress=10.9.99.5 NetMask=255.255.255.0 "
                            "DefaultGateway=10.9.99.1",
                            "CREATE RESPONSE", 71),
                        "OpStatus"),
                  "0");
        ASSERT_EQ(Field(Ask("wnc_snmp_community", "create",
                            "CommunityStr=cpre ClientIpAddress=10.0.0.9 Priviledge=1",
                            "CREATE RESPONSE", 71),
                        "OpStatus"),
                  "0");
    }

    // The database, read inside the node: only its mount namespace has the tmpfs (and
    // SQLite resolves the /proc/PID/root link of a path from outside to this namespace's /).
    std::string DbQuery(const std::string& query) {
        std::string out;
        node.Run({"/usr/bin/sqlite3", "-batch", "-cmd", ".timeout 5000",
                  node.Path("/db/quordb.dbs"), query},
                 &out);
        return out;
    }
    std::string DbUntil(const std::string& query, const std::string& expected, int ms = 5000) {
        std::string got;
        WaitUntil([&] { return (got = DbQuery(query)) == expected; }, ms);
        return got;
    }

    // Fills the file system. The database is held locked meanwhile, so that no change of
    // the agent's is under way, and the journal it keeps between changes is emptied: the
    // agent's next change finds no room even for its journal.
    void Fill() {
        std::string db = node.Path("/db/quordb.dbs");
        std::string out;
        node.Run({"/usr/bin/sqlite3", "-batch", "-cmd", ".timeout 10000", "-cmd", "BEGIN EXCLUSIVE",
                  "-cmd",
                  ".shell truncate -s 0 '" + db + "-journal'; dd if=/dev/zero of='" +
                      node.Path("/db/filler") + "' bs=4096 2>&1 | grep -c 'No space left'",
                  db, "COMMIT"},
                 &out);
        ASSERT_EQ(out, "1\n");
    }
};

}  // namespace

TEST_F(FullDisk, ChangesThatCannotBeStoredAreAnsweredSoAndNotAuditedAndWorkOnceThereIsRoom) {
    ASSERT_TRUE(WaitUntil([&] { return AuditLines(node).size() == 2; }, 5000));
    ASSERT_NO_FATAL_FAILURE(Fill());
    for (const Change& c : Changes("41")) {
        std::string a = Ask(c.cls, c.op, c.fields, c.answerOp, 71);
        EXPECT_EQ(Field(a, "OpStatus"), "11") << c.what << "\n" << a;
        EXPECT_NE(Field(a, "ErrorDescr").find(kFull), std::string::npos) << c.what << "\n" << a;
        EXPECT_NE(DbQuery(c.query), c.stored) << c.what;
        std::string read = Ask(c.cls, c.readOp, c.readFields, c.readAnswerOp, 71);
        EXPECT_EQ(Field(read, "OpStatus"), "0") << c.what << " read\n" << read;
    }
    std::string logged = node.WaitSyslog(std::string("could not store a change (") + kFull);
    EXPECT_NE(logged.find(node.Path("/db/quordb.dbs")), std::string::npos) << logged;
    EXPECT_NE(ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")).find(kFull), std::string::npos);

    // Room again: the same changes are stored, answered and audited.
    ASSERT_EQ(unlink(node.NsPath("/db/filler").c_str()), 0);
    for (const Change& c : Changes("42")) {
        std::string a = Ask(c.cls, c.op, c.fields, c.answerOp, 71);
        EXPECT_EQ(Field(a, "OpStatus"), "0") << c.what << "\n" << a;
        EXPECT_EQ(DbUntil(c.query, c.stored), c.stored) << c.what;
    }
    // Only the stored changes are audited, after the two of the set-up.
    std::vector<std::string> audited;
    EXPECT_TRUE(WaitUntil([&] { return (audited = AuditLines(node)).size() >= 6; }, 5000));
    EXPECT_EQ(audited.size(), 6u);
    for (const std::string& line : audited)
        for (const char* unstored : {"v41", "c41", "S41", "L41"})
            EXPECT_EQ(line.find(unstored), std::string::npos) << line;
}

namespace {

// A database file that is there when the agent starts, and what the agent says of it.
class PresentFile : public AgentTest {
  protected:
    void SetUp() override { MakeDirs(); }
    std::string File() const { return node.Path("/db/quordb.dbs"); }
    // The agent on the folder: its exit status, with its output in out.
    int Start(std::string& out) {
        return node.Run({BuildDir() + "/bin/cfgagent", node.Path("/db")}, &out, 20000,
                        {"CFGAGENT_TICK_MS=10"});
    }
};

}  // namespace

TEST_F(PresentFile, EmptyTablelessOrDamagedDatabasesAreRefusedWithThePathAndTheReason) {
    // A database as the agent makes it, cut short or written over for the damaged ones.
    std::string out;
    ASSERT_EQ(node.Run({BuildDir() + "/bin/cfgagent", node.Path("/db"), "-i"}, &out), 0) << out;
    std::string whole = ReadFile(File());
    ASSERT_GT(whole.size(), 16384u);
    struct Case {
        const char* what;
        std::string content;
        std::string reason;
    } cases[] = {
        {"empty", "", "is an empty file"},
        {"without tables", "", "holds no configuration tables"},
        {"text", std::string(8192, 't'), "is damaged: file is not a database"},
        {"cut short", whole.substr(0, whole.size() / 2), "is damaged: "},
        {"written over", whole.substr(0, 4096) + std::string(whole.size() - 4096, '\xA5'),
         "is damaged: "},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(truncate(node.Path("/opt/quor/var/log/cfgagent.log").c_str(), 0) == 0 ||
                      errno == ENOENT,
                  true);
        if (std::string(c.what) == "without tables") {
            unlink(File().c_str());
            ASSERT_EQ(system(("sqlite3 '" + File() + "' 'PRAGMA user_version=7'").c_str()), 0);
        } else {
            FILE* f = fopen(File().c_str(), "w");
            ASSERT_NE(f, nullptr);
            fwrite(c.content.data(), 1, c.content.size(), f);
            fclose(f);
        }
        std::string size = std::to_string(FileSize(File()));
        std::string said;
        EXPECT_NE(Start(said), 0) << c.what << "\n" << said;
        std::string expected = "the database at " + File() + " " + c.reason;
        EXPECT_NE(said.find(expected), std::string::npos) << c.what << "\n" << said;
        EXPECT_NE(ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")).find(expected),
                  std::string::npos)
            << c.what;
        std::string logged = node.WaitSyslog(expected);
        EXPECT_NE(logged, "") << c.what;
        // The file is left as it was.
        EXPECT_EQ(std::to_string(FileSize(File())), size) << c.what;
        EXPECT_EQ(access((File() + "-journal").c_str(), F_OK), -1) << c.what;
    }
    // Removed by the operator: a first start on a new configuration.
    ASSERT_EQ(unlink(File().c_str()), 0);
    StartAgent("mailbox 38 discovery\n");
    EXPECT_EQ(Sql("select count(*) from sqlite_master where type='table'"), "56\n");
}
