// The system-services modules in a running agent: configuration backup, DNS servers,
// the zero-net switch, the location engine's settings and the roaming peers, with peerd
// as the location agent (95) and the roaming daemon (99) and the appliance kernel's
// /proc files served by its stand-in module.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "system_fixture.h"

using namespace QuorTest;

namespace {

const char kMailboxes[] = "mailbox 38 discovery\nmailbox 95 location\nmailbox 99 icr\n";

class SystemServices : public SystemNode {
  protected:
    void SetUp() override {
        Node::Options o;
        o.modules = {"knmsmsg", "kpost", "kappliance"};
        MakeDirs(o);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({"/sbin/ip"}));
        std::ofstream(Resolver()) << "search a\nnameserver 10.1.1.1\ndomain x\n";
        StartAgent(kMailboxes);
    }

    std::string Resolver() { return node.Path("/opt/quor/var/run/running-db/resolv.conf"); }
    std::string Zeronet() {
        std::string v = ReadFile(node.NsPath("/proc/sys/net/core/quor_mod_zeronet"));
        return v.empty() ? v : v.substr(0, v.size() - 1);
    }

    // The text dump of a database file (sqlite3's .dump).
    std::string Dump(const std::string& file) {
        std::string command = "sqlite3 -batch -cmd '.timeout 3000' '" + file + "' .dump 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
};

}  // namespace

TEST_F(SystemServices, BackupWritesACopyOfTheDatabaseWhereItMayGo) {
    auto r = Request("backup", "CREATE", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS") << (r.empty() ? "" : r[0]);
    std::string copy = node.Path("/db/dbbackup.dbs");
    // The same tables and rows as the live database.
    std::string dump = Dump(copy);
    EXPECT_NE(dump.find("CREATE TABLE IF NOT EXISTS \"NosWncAeroscout\""), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("INSERT INTO NosWncAeroscout VALUES(0,0,12092)"), std::string::npos);
    EXPECT_EQ(dump, Dump(node.Path("/db/quordb.dbs")));
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An empty name: the log directory.
    r = Request("backup", "CREATE", {"m_OutputFileName="});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(access(node.Path("/opt/quor/var/log/dbbackup.dbs").c_str(), F_OK), 0);
    // A name elsewhere is refused and nothing is written.
    r = Request("backup", "CREATE", {"m_OutputFileName=/tmp/evil.dbs"});
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    EXPECT_NE(access(node.Path("/tmp/evil.dbs").c_str(), F_OK), 0);
    r = Request("backup", "CREATE", {"m_OutputFileName=quordb.dbs"});
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    // A missing directory.
    ASSERT_EQ(system(("rm -rf '" + node.Path("/opt/quor/var/log") + "'").c_str()), 0);
    r = Request("backup", "CREATE", {"m_OutputFileName="});
    ASSERT_EQ(Status(r), "DB_FAILED");
    EXPECT_TRUE(Has(r[0],
                    "\"ErrorDescr\": \"Error: Failed to backup Quor configuration database "
                    "quordb.dbs. Possible reason could be insufficient space left on device\""))
        << r[0];

    r = Request("backup", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_TRUE(Has(r[0], "\"OutputFileName\": \"\"")) << r[0];
    EXPECT_EQ(Status(Request("backup", "SET_REQUEST", {"--mask", "0"})), "UNSUPPORTED");
}

TEST_F(SystemServices, NameServersInTheResolverFile) {
    auto r = Request("dns_server", "CREATE", {"m_DnsServer=10.1.1.2"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(ReadFile(Resolver()),
              "search a\nnameserver 10.1.1.1\ndomain x\nnameserver 10.1.1.2\n");
    EXPECT_NE(node.WaitSyslog("10.1.1.2"), "");  // the audit line of the change
    r = Request("dns_server", "CREATE", {"m_DnsServer=10.1.1.2"});
    EXPECT_EQ(Status(r), "ENTRY_EXIST");
    for (const char* bad : {"m_DnsServer=0.0.0.0", "m_DnsServer=255.255.255.255"})
        EXPECT_EQ(Status(Request("dns_server", "CREATE", {bad})), "INVALID_PARAMETER") << bad;
    EXPECT_EQ(ReadFile(Resolver()),
              "search a\nnameserver 10.1.1.1\ndomain x\nnameserver 10.1.1.2\n");

    r = Request("dns_server", "GET_ALL_REQUEST");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(Has(r[0], "\"MoreFlag\": 1") && Has(r[0], "10.1.1.1")) << r[0];
    EXPECT_TRUE(Has(r[1], "\"MoreFlag\": 0") && Has(r[1], "10.1.1.2")) << r[1];
    EXPECT_TRUE(Has(r[1], "\"TotalRecords\": 2")) << r[1];

    EXPECT_EQ(Status(Request("dns_server", "DELETE", {"m_DnsServer=10.1.1.1"})), "SUCCESS");
    EXPECT_EQ(ReadFile(Resolver()), "search a\ndomain x\nnameserver 10.1.1.2\n");
    EXPECT_EQ(Status(Request("dns_server", "DELETE", {"m_DnsServer=10.9.9.9"})),
              "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("dns_server", "DELETE", {"m_DnsServer=10.1.1.2"})), "SUCCESS");
    r = Request("dns_server", "GET_ALL_REQUEST");
    ASSERT_EQ(Status(r), "NO_SUCH_INSTANCE");
    EXPECT_TRUE(Has(r[0], "\"MoreFlag\": 0")) << r[0];
    EXPECT_EQ(ReadFile(Resolver()), "search a\ndomain x\n");

    // A file that cannot be replaced: RESOURCE_ERROR, the file as it was.
    std::string dir = node.Path("/opt/quor/var/run/running-db");
    ASSERT_EQ(rename(dir.c_str(), (dir + ".away").c_str()), 0);
    EXPECT_EQ(Status(Request("dns_server", "CREATE", {"m_DnsServer=10.1.1.3"})), "RESOURCE_ERROR");
    ASSERT_EQ(rename((dir + ".away").c_str(), dir.c_str()), 0);
    EXPECT_EQ(ReadFile(Resolver()), "search a\ndomain x\n");
}

TEST_F(SystemServices, ZeroNetSwitch) {
    EXPECT_EQ(Zeronet(), "0");
    // The kernel's file takes "0" or "1" only.
    for (const char* bad : {"2\n", "on\n", "10\n", "1 \n"}) {
        int fd = open(node.NsPath("/proc/sys/net/core/quor_mod_zeronet").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        errno = 0;
        EXPECT_EQ(write(fd, bad, strlen(bad)), -1) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
        close(fd);
    }
    EXPECT_EQ(Zeronet(), "0");
    auto r = Request("wnc_misc", "SET_REQUEST", {"m_ZeronetPacket=1"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Zeronet(), "1");
    EXPECT_TRUE(Calls().empty());
    r = Request("wnc_misc", "SET_REQUEST", {"m_ZeronetPacket=1"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_TRUE(Calls().empty());
    // Stored as on: switched on again at the next start.
    ASSERT_EQ(node.Stop("cfgagent"), 0);
    std::ofstream(node.NsPath("/proc/sys/net/core/quor_mod_zeronet")) << "0\n";
    ASSERT_EQ(Zeronet(), "0");
    RestartAgent();
    ASSERT_FALSE(HasFatalFailure());
    r = Request("wnc_misc", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_TRUE(Has(r[0], "\"ZeronetPacket\": 1")) << r[0];
    EXPECT_EQ(Zeronet(), "1");

    r = Request("wnc_misc", "SET_REQUEST", {"m_ZeronetPacket=0"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Zeronet(), "0");
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(Has(calls[0], "\"path\": \"/sbin/ip\"") &&
                Has(calls[0], "\"route\", \"flush\", \"cache\"]"))
        << calls[0];
    r = Request("wnc_misc", "SET_REQUEST", {"m_ZeronetPacket=0"});
    EXPECT_EQ(Calls().size(), 1u);

    r = Request("wnc_misc", "CREATE", {"--mask", "0"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"Operation\": \"GET RESPONSE\"")) << r[0];
    EXPECT_EQ(Status(r), "UNSUPPORTED");
}

TEST_F(SystemServices, LocationEngineSettingsReachTheLocationAgent) {
    auto r = Request("aeroscout", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    for (const char* part : {"\"Mode\": 0", "\"IpAddr\": \"0.0.0.0\"", "\"Port\": 12092"})
        EXPECT_TRUE(Has(r[0], part)) << part << " in " << r[0];

    r = Request("aeroscout", "SET_REQUEST", {"m_IpAddr=10.20.30.40"});
    EXPECT_EQ(Status(r), "SUCCESS");
    auto got = Received("location", "AVC NOTIF");
    ASSERT_EQ(got.size(), 1u);
    for (const char* part : {"\"FieldMask\": 2", "10.20.30.40", "\"ClassType\": 122,"})
        EXPECT_TRUE(Has(got[0], part)) << part << " in " << got[0];
    // The unchanged port: written and answered, nothing sent.
    r = Request("aeroscout", "SET_REQUEST", {"m_Port=12092"});
    EXPECT_EQ(Status(r), "SUCCESS");
    r = Request("aeroscout", "SET_REQUEST", {"m_Port=12093"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Received("location", "AVC NOTIF", 2).size(), 2u);
    EXPECT_EQ(Sql("select m_AeroscoutEngineIp, m_AeroscoutEnginePort from NosWncAeroscout"),
              std::to_string(0x0A141E28) + "|12093\n");
    EXPECT_EQ(Received("location", "AVC NOTIF", 3, 300).size(), 2u);
    EXPECT_EQ(Status(Request("aeroscout", "DELETE", {"--mask", "0"})), "UNSUPPORTED");
}

TEST_F(SystemServices, RoamingPeers) {
    // The start notice, also with an empty table.
    auto start = Received("icr", "\"len\": 56");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_TRUE(Has(start[0],
                    "\"raw\": \"00000000150000000000000000000000000001000100780000000100"
                    "00000000010000000000000000000000000000000000000000000000\""))
        << start[0];

    for (int i = 1; i <= 30; ++i) {
        auto r =
            Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.0." + std::to_string(i)});
        ASSERT_EQ(Status(r), "SUCCESS") << i << ": " << (r.empty() ? "" : r[0]);
    }
    auto r = Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.1.1"});
    ASSERT_EQ(Status(r), "INVALID_PARAMETER");
    EXPECT_TRUE(
        Has(r[0], "\"ErrorDescr\": \"Maximum of 30 controllers can be added into roaming domain\""))
        << r[0];
    EXPECT_EQ(
        Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.0.5", "m_EssId=guest"})),
        "SUCCESS");
    EXPECT_EQ(Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.0.5"})),
              "PARM_DUPLICATED");
    EXPECT_EQ(
        Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.0.5", "m_EssId=guest"})),
        "PARM_DUPLICATED");
    EXPECT_EQ(Status(Request("icr", "CREATE", {"m_ControllerIp=10.0.0.6"})), "UNSUPPORTED");
    EXPECT_EQ(Sql("select count(*) from NosIcr"), "31\n");
    EXPECT_EQ(Received("icr", "CREATE NOTIF", 31).size(), 31u);

    // Deletes: all rows of one peer, then everything.
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_ControllerIp=10.0.0.5"})), "SUCCESS");
    EXPECT_EQ(Sql("select count(*) from NosIcr"), "29\n");
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_ControllerIp=10.0.0.5"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_EssId=guest"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Received("icr", "DELETE NOTIF", 1).size(), 1u);
    // Room for a new peer again.
    EXPECT_EQ(Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.0.1.1"})), "SUCCESS");
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_ControllerIp=0.0.0.0"})), "SUCCESS");
    EXPECT_EQ(Sql("select count(*) from NosIcr"), "0\n");
    EXPECT_EQ(Received("icr", "DELETE NOTIF", 2).size(), 2u);
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_ControllerIp=0.0.0.0"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Received("icr", "DELETE NOTIF", 3, 300).size(), 2u);

    // An ESS row of a new peer comes with the peer's default row; a window over five rows.
    EXPECT_EQ(
        Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.2.0.1", "m_EssId=corp"})),
        "SUCCESS");
    EXPECT_EQ(Sql("select m_ControllerIp, m_EssId from NosIcr order by rowid"),
              std::to_string(0x0A020001) + "|\n" + std::to_string(0x0A020001) + "|corp\n");
    for (const char* more : {"m_EssId=guest", "m_EssId=voice"})
        EXPECT_EQ(Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.2.0.1", more})),
                  "SUCCESS");
    EXPECT_EQ(Status(Request("icr", "CREATE_UPDATE_REQ", {"m_ControllerIp=10.2.0.2"})), "SUCCESS");
    r = Request("icr", "GET_ALL_REQUEST", {"--window", "2", "3"});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(Has(r[0], "\"EssId\": \"corp\"") && Has(r[0], "\"MoreFlag\": 1")) << r[0];
    EXPECT_TRUE(Has(r[1], "\"EssId\": \"guest\"") && Has(r[1], "\"MoreFlag\": 0")) << r[1];
    EXPECT_TRUE(Has(r[1], "\"TotalRecords\": 5")) << r[1];
    EXPECT_EQ(Status(Request("icr", "GET_ALL_REQUEST", {"--window", "6", "7"})),
              "NO_SUCH_INSTANCE");
    // One ESS row goes; the peer stays.
    EXPECT_EQ(Status(Request("icr", "DELETE", {"m_ControllerIp=10.2.0.1", "m_EssId=guest"})),
              "SUCCESS");
    EXPECT_EQ(Sql("select count(*) from NosIcr where m_ControllerIp=" + std::to_string(0x0A020001)),
              "3\n");
    r = Request("icr", "GET_REQUEST", {"m_ControllerIp=10.2.0.2"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Status(Request("icr", "GET_REQUEST", {"m_ControllerIp=10.2.0.9"})),
              "NO_SUCH_INSTANCE");
}
