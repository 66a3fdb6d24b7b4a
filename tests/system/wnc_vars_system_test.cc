// The controller settings module in a running agent: a CN07 controller with the encryption
// module fitted, its template file, peerd as the daemons the settings are pushed to, and
// the script stand-ins as the option scripts and reboots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "system_fixture.h"

using namespace QuorTest;

namespace {

const char kMailboxes[] =
    "mailbox 38 discovery\nmailbox 43 clid\nmailbox 26 coord\nmailbox 8 dhcp\n"
    "mailbox 6 wncreg\nmailbox 37 discoctl\nmailbox 99 icr\nmailbox 123 web\n"
    "mailbox 73 smm\nmailbox 79 rsync\n";
const char kTemplate[] =
    "export PATH=/bin\nUDP_IF=eth0\nREAL_IF=eth0\nFOO_KEY=bar\nQUOR_MAC=00:11:22:33:44:55\n"
    "DHCP_SERVER_IP=10.9.8.7\nRADIUS_SECRET=s3cret\n";
const char kMac[] = "02:00:0a:01:00:05";
const char* const kNotified[] = {"coord", "dhcp", "wncreg", "discoctl", "icr", "web"};

class WncVars : public SystemNode {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        std::string ip = "/usr/sbin/ip";
        ASSERT_EQ(node.Run({ip, "link", "add", "eth0", "address", kMac, "type", "veth", "peer",
                            "name", "eth0p"}),
                  0);
        ASSERT_EQ(node.Run({ip, "addr", "add", "10.1.0.5/24", "dev", "eth0"}), 0);
        ASSERT_EQ(node.Run({ip, "link", "set", "eth0", "up"}), 0);
        ASSERT_EQ(node.Run({ip, "link", "set", "eth0p", "up"}), 0);
        std::string db = node.Path("/db");
        std::ofstream(db + "/quor.conf") << kTemplate;
        std::ofstream(db + "/ifcfg-eth0") << "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='static'\n"
                                             "IPADDR='10.1.0.5'\nNETMASK='255.255.255.0'\n";
        std::ofstream(db + "/network") << "HOSTNAME=wnc\n";
        std::ofstream(db + "/hosts") << "127.0.0.1\tlocalhost\n10.1.0.5\twnc\n";
        std::string proc = node.Path("/hostproc");
        ASSERT_EQ(mkdir(proc.c_str(), 0755), 0);
        ASSERT_EQ(symlink("/proc/net", (proc + "/net").c_str()), 0);
        std::ofstream(proc + "/pci")
            << "PCI devices found:\n  Bus  0, device   9, function  0:\n"
               "    Network and computing encryption device: PCI device 177d:0010 (rev 1).\n";
        std::ofstream(proc + "/cpuinfo") << "model name\t: Intel(R) Xeon(R) CPU\n";
        ASSERT_TRUE(node.InstallScriptStubs());
        env = {"CFGAGENT_TICK_MS=10", "PLATFORM=CN07", "QUOR_HOSTPROC=" + proc};
        StartAgent(kMailboxes, env);
    }

    // The reply's field, or "" when there is not exactly one reply.
    std::string Reply(const std::vector<std::string>& replies, const std::string& field) {
        return replies.size() == 1 ? Field(replies[0], field) : "";
    }
    // The notices of class 8 a peer got.
    std::vector<std::string> Notices(const std::string& peer, size_t count = 1, int ms = 5000) {
        return Received(peer, "AVC NOTIF", count, ms, nullptr, "peerd", "\"ClassType\": 8,");
    }
    // The script calls, each as "path arg...".
    std::vector<std::string> Commands() {
        std::vector<std::string> out;
        for (const std::string& l : node.ScriptCalls()) {
            std::string args = l.substr(l.find("\"argv\": [") + 9);
            args = args.substr(0, args.find(']'));
            std::string path = Field(l, "path");
            std::string text = path.substr(1, path.size() - 2);
            size_t at = args.find(", ");  // past the program's own name
            while (at != std::string::npos) {
                size_t next = args.find(", ", at + 2);
                std::string word = args.substr(
                    at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                text += " " + word.substr(1, word.size() - 2);
                at = next;
            }
            out.push_back(text);
        }
        return out;
    }
    std::string Template() { return ReadFile(node.Path("/db/quor.conf")); }

    std::vector<std::string> env;
};

}  // namespace

TEST_F(WncVars, StartNotifiesEveryDaemonAndGetAnswersTheControllersValues) {
    for (const char* peer : kNotified) {
        auto got = Notices(peer);
        ASSERT_EQ(got.size(), 1u) << peer;
        EXPECT_EQ(Field(got[0], "FieldMask"), "18446744073709551615") << got[0];
        EXPECT_TRUE(Has(got[0], "\"SoftwareVersion\": \"4.1-61\"")) << got[0];
        EXPECT_TRUE(Has(got[0], "\"EssId\": \"VOID\"")) << got[0];
    }
    auto r = Request("wnc_vars", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Reply(r, "HardwareType"), "9") << r[0];
    EXPECT_EQ(Reply(r, "EncryptionModuleAvail"), "3");
    EXPECT_EQ(Reply(r, "SoftwareVersion"), "\"4.1-61\"");
    EXPECT_EQ(Reply(r, "SerialNumber"), std::string("\"") + kMac + "\"");
    EXPECT_EQ(Reply(r, "DhcpServer"), "\"10.9.8.7\"");
    EXPECT_EQ(Reply(r, "ManSerialNumber"), "\"N/A\"");
    std::ofstream(node.Path("/opt/quor/etc/quor-serial-number")) << "AB12cd-99 rest\n";
    r = Request("wnc_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "ManSerialNumber"), "\"AB12cd\"");
    // Start-up ran the option scripts for the stored switches.
    auto calls = Commands();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/opt/quor/bin/fastpath disable"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/opt/quor/bin/bonding check single"),
              calls.end());

    r = Request("system_file_vars", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Reply(r, "pHostName"), "\"wnc\"") << r[0];
    EXPECT_EQ(Reply(r, "pUdpIfName"), "\"eth0\"");
    EXPECT_EQ(Reply(r, "FieldMask"), "3");  // no resolver file: no domain
}

TEST_F(WncVars, SetChecksTheWholeRequestFirst) {
    struct Case {
        std::string field, status;
    } cases[] = {
        {"m_StatPollingPeriod=4", "INVALID_PARAMETER"},
        {"m_StatPollingPeriod=0", "SUCCESS"},
        {"m_StatPollingPeriod=5", "SUCCESS"},
        {"m_StatPollingPeriod=65535", "SUCCESS"},
        {"m_StatPollingPeriod=65536", "INVALID_PARAMETER"},
        {"m_AuditPeriod=3", "INVALID_PARAMETER"},
        {"m_ControllerIndex=31", "SUCCESS"},
        {"m_ControllerIndex=32", "INVALID_PARAMETER"},
        {"m_XmlVersion=x", "UNSUPPORTED"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Status(Request("wnc_vars", "SET_REQUEST", {c.field})), c.status) << c.field;
    // A refused field leaves every other one of the request unapplied, the template too.
    std::string before = Template();
    auto r = Request("wnc_vars", "SET_REQUEST",
                     {"m_DhcpServer=10.3.3.3", "m_Descr=changed", "m_StatPollingPeriod=4"});
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    EXPECT_EQ(Template(), before);
    r = Request("wnc_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "Descr"), "\"controller\"");
    EXPECT_EQ(Reply(r, "StatPollingPeriod"), "65535");

    // The alarm state alone is taken from a request that marks it.
    r = Request("wnc_vars", "SET_REQUEST", {"m_AlarmState=3", "m_Descr=other"});
    EXPECT_EQ(Status(r), "SUCCESS");
    r = Request("wnc_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "AlarmState"), "3");
    EXPECT_EQ(Reply(r, "Descr"), "\"controller\"");

    r = Request("wnc_vars", "CREATE", {"--mask", "0"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"Operation\": \"GET RESPONSE\"")) << r[0];
    EXPECT_EQ(Status(r), "UNSUPPORTED");
}

TEST_F(WncVars, DhcpServerRewritesTheTemplateInItsLayout) {
    ASSERT_EQ(Notices("dhcp").size(), 1u);
    auto r = Request("wnc_vars", "SET_REQUEST", {"m_DhcpServer=10.4.4.4"});
    EXPECT_EQ(Status(r), "SUCCESS");
    std::string conf = Template();
    EXPECT_TRUE(Has(conf, "# Quor controller template configuration parameters\n#\n\n")) << conf;
    EXPECT_TRUE(Has(conf, "# The data interface\nUDP_IF=eth0\nREAL_IF=eth0\n")) << conf;
    EXPECT_TRUE(Has(conf, "#DHCP_IF=eth1\nDHCP_SERVER_IP=10.4.4.4\n")) << conf;
    // The identity MAC is kept, the shell line and the unknown key are not.
    EXPECT_TRUE(Has(conf, "QUOR_MAC=00:11:22:33:44:55\n#QUOR_ESSID=quor-default\n")) << conf;
    EXPECT_FALSE(Has(conf, "export")) << conf;
    EXPECT_FALSE(Has(conf, "FOO_KEY")) << conf;
    EXPECT_TRUE(Has(conf, "RADIUS_SECRET=s3cret\n#AUTH_PORT") == false) << conf;
    EXPECT_TRUE(Has(conf, "RADIUS_SECRET=s3cret\n#REKEY_PERIOD=0\n")) << conf;
    EXPECT_TRUE(Has(conf,
                    "\n#This parameter determines the second interface behaviour, values "
                    "are redundant/active/none\n"))
        << conf;
    EXPECT_EQ(ReadFile(node.Path("/db/quor.conf.bak")), kTemplate);
    for (const char* file : {"/db/quor.conf", "/db/quor.conf.bak"}) {
        struct stat st;
        ASSERT_EQ(stat(node.Path(file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    EXPECT_EQ(Notices("dhcp", 2).size(), 2u);
    EXPECT_EQ(Notices("wncreg", 2).size(), 2u);
    EXPECT_EQ(Notices("coord", 2, 0).size(), 1u);
    // The same value again: no reboot needed, and the daemons are told again.
    r = Request("wnc_vars", "SET_REQUEST", {"m_DhcpServer=10.4.4.4"});
    EXPECT_EQ(Reply(r, "OpStatus"), "29");  // no reboot required
    EXPECT_EQ(Notices("dhcp", 3).size(), 3u);
    EXPECT_EQ(Notices("wncreg", 3).size(), 3u);
}

TEST_F(WncVars, OptionScriptsAndReboots) {
    auto r = Request("wnc_vars", "SET_REQUEST", {"m_FastPath=1"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Commands().back(), "/opt/quor/bin/fastpath enable");
    node.SetScriptAnswer("/opt/quor/bin/fastpath", 1);
    r = Request("wnc_vars", "SET_REQUEST", {"m_FastPath=1"});
    EXPECT_EQ(Status(r), "OTHER_ERROR");
    EXPECT_EQ(Reply(r, "ErrorDescr"), "\"Can't execute fastpath script.\"");
    // The template change of a request whose script fails is not written, then or later.
    std::string conf = Template();
    r = Request("wnc_vars", "SET_REQUEST", {"m_FastPath=1", "m_DhcpServer=10.5.5.5"});
    EXPECT_EQ(Status(r), "OTHER_ERROR");
    node.SetScriptAnswer("/opt/quor/bin/fastpath", 0);
    EXPECT_EQ(Status(Request("wnc_vars", "SET_REQUEST", {"m_Descr=after"})), "SUCCESS");
    EXPECT_EQ(Template(), conf);

    // The marker counts only as a regular file: a link in the shared directory is no
    // resynchronisation, and the controller reboots.
    std::string marker = node.Path("/tmp/RSYNC_IN_PROGRESS");
    ASSERT_EQ(symlink("/etc/hostname", marker.c_str()), 0);
    r = Request("wnc_vars", "SET_REQUEST", {"m_AdministrativeState=3"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Commands().back(), "/sbin/reboot -n");
    ASSERT_EQ(unlink(marker.c_str()), 0);

    // A resynchronisation in progress holds an ordinary reboot back; a forced one removes
    // the marker and reboots the slave, the APs and then the controller.
    std::ofstream(marker) << "";
    size_t before = Commands().size();
    r = Request("wnc_vars", "SET_REQUEST", {"m_GlobalReboot=1"});
    EXPECT_EQ(Status(r), "NODE_IN_SERVICE");
    EXPECT_EQ(Reply(r, "ErrorDescr"), "\"HA Synchronization is in progress. Please try later.\"");
    EXPECT_EQ(Commands().size(), before);
    r = Request("wnc_vars", "SET_REQUEST", {"m_GlobalReboot=6"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    auto calls = Commands();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before], "/etc/init.d/quor-rsync killslave");
    EXPECT_EQ(calls[before + 1], "/sbin/reboot -n");
    auto lines = node.ScriptCalls();
    double stopped = std::stod(Field(lines[before], "time"));
    double rebooted = std::stod(Field(lines[before + 1], "time"));
    EXPECT_GE(rebooted - stopped, 2.0);  // the nodes' reboots wait for the slave to stop
    EXPECT_NE(node.WaitSyslog("| NOT | Controller administrative reboot requested"), "");
}

TEST_F(WncVars, BondingIsRefusedWhereTheModelHasNone) {
    env[1] = "PLATFORM=CN02";
    RestartAgent(env);
    ASSERT_FALSE(HasFatalFailure());
    // Both starts ran their two option scripts.
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() == 4; }, 5000));
    size_t before = Commands().size();
    auto r = Request("wnc_vars", "SET_REQUEST", {"m_Bonding=1"});
    EXPECT_EQ(Status(r), "OTHER_ERROR");
    EXPECT_EQ(Reply(r, "ErrorDescr"), "\"Bonding is not supported by this platform.\"");
    r = Request("wnc_vars", "SET_REQUEST", {"m_Bonding=0"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(Commands().size(), before);
    r = Request("wnc_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "HardwareType"), "2");
}

TEST_F(WncVars, DiscoveryServiceActionSetsTheRoleAndIsAnswered) {
    Peer("send 37 0:0:29 wnc_vars action state 2 record m_NodeId=1");
    auto got =
        Received("discovery", "NO OPERATION", 1, 5000, nullptr, "peerd", "\"ClassType\": 24,");
    ASSERT_EQ(got.size(), 1u);
    // The HA status is now slave: the CLI's changes are refused.
    auto vlan = Ask("vlan", "set_request", "m_Name=v1", "SET RESPONSE");
    EXPECT_EQ(Field(vlan, "OpStatus"), "27") << vlan;
}

TEST_F(WncVars, HeartbeatRoleGatesTheCliAndTellsTheSecurityModule) {
    Peer("sendraw 76 0:0:29 01000000");
    auto got = Received("smm", "ACTION");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Field(got[0], "ClassType"), "125") << got[0];
    EXPECT_EQ(Field(got[0], "TransactionState"), "2") << got[0];
    auto vlan = Ask("vlan", "set_request", "m_Name=v1", "SET RESPONSE");
    EXPECT_EQ(Field(vlan, "OpStatus"), "27") << vlan;
    EXPECT_TRUE(Has(vlan, "Error: All configurations can only be executed from Master.")) << vlan;
    auto vars = Ask("wnc_vars", "get_request", "m_NodeId=1", "GET RESPONSE");
    EXPECT_EQ(Field(vars, "OpStatus"), "0") << vars;
}

TEST_F(WncVars, FileArrivedActionFromTheLocalSynchronisationService) {
    std::ofstream(node.Path("/opt/quor/etc/black_spot")) << "";
    std::ofstream(node.Path("/opt/quor/etc/ha.cf")) << "";
    size_t before = Commands().size();
    Peer("send 79 0:0:29 wnc_vars action state 1 record m_NodeId=1");
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() >= before + 3; }, 5000));
    auto calls = Commands();
    EXPECT_EQ(calls[before], "/sbin/reboot -n");
    EXPECT_EQ(calls[before + 1], "/opt/quor/bin/ha-peer-config.sh replace");
    EXPECT_EQ(calls[before + 2], "/opt/quor/bin/high-availability.sh start");
    EXPECT_NE(access(node.Path("/opt/quor/etc/black_spot").c_str(), F_OK), 0);
}

TEST_F(WncVars, SystemFileVarsChangeTheHostNameAndTheDomain) {
    std::string resolver = node.Path("/opt/quor/var/run/running-db/resolv.conf");
    std::ofstream(resolver) << "nameserver 10.1.1.1\n";
    auto r = Request("system_file_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "FieldMask"), "7");  // a resolver without a domain: bit 2, empty
    EXPECT_EQ(Reply(r, "pDnsDomainName"), "\"\"");
    r = Request("system_file_vars", "SET_REQUEST", {"m_pDnsDomainName=corp.example"});
    EXPECT_EQ(Status(r), "SUCCESS");
    EXPECT_EQ(ReadFile(resolver), "nameserver 10.1.1.1\ndomain corp.example\n");
    EXPECT_NE(node.WaitSyslog("corp.example"), "");  // the change's audit line
    r = Request("system_file_vars", "SET_REQUEST", {"m_pDnsDomainName=corp.example"});
    EXPECT_EQ(Reply(r, "OpStatus"), "29");  // already set
    r = Request("system_file_vars", "SET_REQUEST", {"m_pDnsDomainName=bad;name"});
    EXPECT_EQ(Status(r), "INVALID_PARAMETER");
    r = Request("system_file_vars", "SET_REQUEST", {"m_pHostName=wnc2"});
    EXPECT_EQ(Status(r), "SUCCESS");
    r = Request("system_file_vars", "GET_REQUEST", {"--mask", "0"});
    EXPECT_EQ(Reply(r, "pHostName"), "\"wnc2\"");
    EXPECT_EQ(Reply(r, "pDnsDomainName"), "\"corp.example\"");
}
