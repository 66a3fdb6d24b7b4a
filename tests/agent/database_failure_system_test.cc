// The agent's database failing under it: a file system that is full while changes come (a
// small tmpfs in the node's mount namespace), reads that fail (the agent out of file
// descriptors), and a database file that is empty, holds no tables or is damaged when the
// agent starts.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "../harness/controller_interface.h"
#include "../harness/withheld_descriptors.h"

using namespace QuorTest;

namespace {

const char kFull[] = "database or disk is full";
const char kLocked[] = "database is locked";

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
    std::string readStatus = "0";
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
        // Stored once the SIP flow detector has taken it.
        {"a codec rule", "qos_codec_transl_rule", "create",
         "Id=" + tag + " QosCtrCodecEnum=" + std::to_string(std::stoi(tag) % 10) +
             " QosCtrTspecTokenBucketRate=8000 QosCtrTspecMaxDatagramSize=200 "
             "QosCtrTspecMinPolicedUnit=100 QosCtrSampleRate=20 QosCtrProtocol=1",
         "CREATE RESPONSE", "select count(*) from NosQosCtr where m_Id=" + tag, "1\n",
         "get_all_request", "", "GET RESPONSE", "1"},
    };
}

class FullDisk : public AgentTest {
  protected:
    void SetUp() override {
        Node::Options options;
        if (onAppliance_)
            options.modules = {"knmsmsg", "kpost", "kappliance"};
        MakeDirs(options);
        if (HasFatalFailure())
            return;
        // The database's folder is a file system of its own, small enough to fill.
        ASSERT_EQ(node.Run({"/bin/mount", "-t", "tmpfs", "-o", "size=4m,mode=0755", "tmpfs",
                            node.Path("/db")}),
                  0);
        if (onAppliance_) {
            ASSERT_TRUE(AddControllerInterface(node, node.NsPath("/db")));
            ASSERT_TRUE(node.InstallScriptStubs({"/opt/quor/bin/fastpath"}));
        }
        StartAgent(
            "mailbox 38 discovery\nmailbox 71 xshell\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox "
            "41 auth\n"
            "mailbox 16 h323 raw\nmailbox 17 sip raw\non 16 raw *\nreply echo status 0\n"
            "on 17 raw *\nreply echo status 0\n");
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

    // The node is an appliance: it has the controller's own interface, whose row answers
    // with the controller's name, the appliance kernel's /proc files and the fast path's
    // script (a stand-in).
    bool onAppliance_ = false;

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

    // Another process inside the node (only its mount namespace has the tmpfs) reads the
    // database in a transaction it keeps open until ReleaseReadLock: the agent's writes take
    // their lock beside the reader's, but a commit waits for the reader to leave (the agent's
    // busy timeout) and then fails, the database locked.
    void HoldReadLock() {
        const std::string held = "/var/run/dblock.held", release = "/var/run/dblock.release";
        unlink(node.Path(held).c_str());
        unlink(node.Path(release).c_str());
        // The wait ends by itself after five minutes, should the test that holds the lock end
        // without giving it back.
        ASSERT_TRUE(node.StartDaemon(
            "dblock",
            {"/usr/bin/sqlite3", "-batch", "-bail", "-cmd", ".timeout 10000", "-cmd", "BEGIN",
             "-cmd", "SELECT count(*) FROM sqlite_master", "-cmd",
             ".shell touch '" + node.Path(held) + "'; i=0; while [ ! -e '" + node.Path(release) +
                 "' ] && [ $i -lt 6000 ]; do sleep 0.05; i=$((i+1)); done",
             node.Path("/db/quordb.dbs"), "COMMIT"},
            node.FileReady(held), 15000));
    }
    void ReleaseReadLock() {
        std::ofstream(node.Path("/var/run/dblock.release")).put('\n');
        ASSERT_TRUE(WaitUntil([&] { return !node.Alive("dblock"); }, 5000));
    }
};

class FullDiskOnAnAppliance : public FullDisk {
  protected:
    FullDiskOnAnAppliance() { onAppliance_ = true; }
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
        EXPECT_EQ(Field(read, "OpStatus"), c.readStatus) << c.what << " read\n" << read;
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
    EXPECT_TRUE(WaitUntil([&] { return (audited = AuditLines(node)).size() >= 7; }, 5000));
    EXPECT_EQ(audited.size(), 7u);
    for (const std::string& line : audited)
        for (const char* unstored : {"v41", "c41", "S41", "L41"})
            EXPECT_EQ(line.find(unstored), std::string::npos) << line;
}

// The notifications one peer has had: lines of the controller's peerd (or of the APs')
// with all of the texts.
size_t Told(Node& at, const std::string& log, const std::string& peer,
            const std::vector<std::string>& texts) {
    size_t n = 0;
    for (const std::string& l : at.PeerLog(log)) {
        bool all = l.find("\"peer\": \"" + peer + "\"") != std::string::npos;
        for (const std::string& t : texts)
            all = all && l.find(t) != std::string::npos;
        n += all ? 1 : 0;
    }
    return n;
}

TEST_F(FullDisk, ChangesThatCannotBeStoredTellNobodyAndKeepWhatTheyHeld) {
    ASSERT_EQ(Field(Ask("packet_capture_profile", "create", "Name=ppre ApList=all",
                        "CREATE RESPONSE", 71),
                    "OpStatus"),
              "0");
    ASSERT_EQ(Received("ap", "CREATE NOTIF", 1, 5000, &aps, "aps").size(), 1u);
    ASSERT_EQ(Received("snmp", "AVC NOTIF").size(), 1u);
    ASSERT_EQ(Received("wncreg", "CREATE NOTIF").size(), 1u);
    const std::string radius = "\"ClassType\": 76,";
    ASSERT_EQ(Field(Ask("radius_profile", "create",
                        "Name=rpre RadiusIp=10.1.2.3 RadiusPort=1812 RadiusSecret=s3cret",
                        "CREATE RESPONSE", 71),
                    "OpStatus"),
              "0");
    ASSERT_EQ(Received("auth", radius).size(), 1u);
    const std::string vpreIndex = DbQuery("select m_Index from NosVlan where m_Name='vpre'");
    // What each peer has been told of the two classes so far.
    const std::string pcap = "\"ClassType\": 117,", vlan = "\"ClassType\": 24,";
    struct Listener {
        Node* at;
        const char *log, *peer;
        std::string cls;
        size_t before;
    } peers[] = {{&aps, "aps", "ap", pcap, 0},
                 {&node, "peerd", "snmp", pcap, 0},
                 {&node, "peerd", "wncreg", vlan, 0},
                 {&node, "peerd", "auth", radius, 0}};
    for (Listener& p : peers)
        p.before = Told(*p.at, p.log, p.peer, {p.cls});

    ASSERT_NO_FATAL_FAILURE(Fill());
    struct Case {
        const char* what;
        std::string cls, op, fields, answerOp, query, stored;
    } cases[] = {
        {"a capture profile's delete", "packet_capture_profile", "delete", "Name=ppre",
         "DELETE RESPONSE", "select count(*) from NosPacketCapture where m_Name='ppre'", "1\n"},
        {"a capture profile's create", "packet_capture_profile", "create", "Name=p41 ApList=all",
         "CREATE RESPONSE", "select count(*) from NosPacketCapture where m_Name='p41'", "0\n"},
        {"a VLAN's delete", "vlan", "delete", "Name=vpre", "DELETE RESPONSE",
         "select count(*) from NosVlan where m_Name='vpre'", "1\n"},
        {"a VLAN's create", "vlan", "create",
         "Name=v41 Tag=41 IpAddress=10.9.41.5 NetMask=255.255.255.0 DefaultGateway=10.9.41.1",
         "CREATE RESPONSE", "select count(*) from NosVlan where m_Name='v41'", "0\n"},
        {"a RADIUS profile's delete", "radius_profile", "delete", "Name=rpre", "DELETE RESPONSE",
         "select count(*) from NosRadiusProfile where m_Name='rpre'", "1\n"},
        {"a RADIUS profile's create", "radius_profile", "create",
         "Name=r41 RadiusIp=10.1.2.4 RadiusPort=1812 RadiusSecret=s3cret", "CREATE RESPONSE",
         "select count(*) from NosRadiusProfile where m_Name='r41'", "0\n"},
    };
    for (const Case& c : cases) {
        std::string a = Ask(c.cls, c.op, c.fields, c.answerOp, 71);
        EXPECT_EQ(Field(a, "OpStatus"), "11") << c.what << "\n" << a;
        EXPECT_NE(Field(a, "ErrorDescr").find(kFull), std::string::npos) << c.what << "\n" << a;
        EXPECT_EQ(DbQuery(c.query), c.stored) << c.what;
    }

    // Room again: one change of each class is stored and told. Each peer hears of it after
    // whatever it would have heard of the changes above, and hears of nothing else.
    ASSERT_EQ(unlink(node.NsPath("/db/filler").c_str()), 0);
    ASSERT_EQ(
        Field(Ask("packet_capture_profile", "create", "Name=p42 ApList=all", "CREATE RESPONSE", 71),
              "OpStatus"),
        "0");
    std::string a = Ask("vlan", "create",
                        "Name=v42 Tag=42 IpAddress=10.9.42.5 NetMask=255.255.255.0 "
                        "DefaultGateway=10.9.42.1",
                        "CREATE RESPONSE", 71);
    ASSERT_EQ(Field(a, "OpStatus"), "0") << a;
    ASSERT_EQ(Field(Ask("radius_profile", "create",
                        "Name=r42 RadiusIp=10.1.2.5 RadiusPort=1812 RadiusSecret=s3cret",
                        "CREATE RESPONSE", 71),
                    "OpStatus"),
              "0");
    ASSERT_EQ(Received("auth", radius, 2).size(), 2u);
    ASSERT_EQ(Received("ap", "\"Name\": \"p42\"", 1, 5000, &aps, "aps").size(), 1u);
    ASSERT_EQ(Received("snmp", "AVC NOTIF", 2).size(), 2u);
    ASSERT_EQ(Received("wncreg", "CREATE NOTIF", 2).size(), 2u);
    for (const Listener& p : peers)
        EXPECT_EQ(Told(*p.at, p.log, p.peer, {p.cls}), p.before + 1) << p.peer;
    // The VLAN kept its interface index: the new one has one of its own.
    EXPECT_NE(Field(a, "Index") + "\n", vpreIndex) << a;
    EXPECT_NE(DbQuery("select m_Index from NosVlan where m_Name='v42'"), vpreIndex);
    EXPECT_EQ(DbQuery("select count(*) from NosPacketCapture"), "2\n");
}

// What modules keep in memory beside their rows (the next GRE tag, the IPsec profiles' names,
// the roaming peers, an AP's discovery order, the controller's name), and what they set in the
// kernel (the zero-net switch, the fast path, the controller's interface up), is as the database
// has it after a change that could not be stored: each case stores its rows, fills the disk, has
// its changes refused, and once there is room its requests are answered as the stored rows say and
// the kernel has what they say. The cases run in turn on one agent: the AP's delete is of the AP
// the case before stored.
TEST_F(FullDiskOnAnAppliance, ChangesThatCannotBeStoredLeaveTheModulesMemoryAsTheRowsAre) {
    struct Step {
        std::string cls, op, fields, answerOp;
        std::string field = "OpStatus", expected = "0";
    };
    const std::string gre =
        " RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=192.168.50.1 "
        "LocalInternalNetmask=255.255.255.0 DHCPServerIpAddress=10.0.0.1";
    // As many roaming peers as the controller takes.
    std::vector<Step> peers;
    for (int host = 1; host <= 30; ++host)
        peers.push_back({"icr", "create_update_req", "ControllerIp=10.7.0." + std::to_string(host),
                         "CREATE UPDATE RESP"});
    struct Case {
        const char* what;
        std::vector<Step> stored, refused, after;
        // What the kernel has once there is room, and what it should have.
        std::function<std::string()> kernel = nullptr;
        std::string kernelHas = "";
    } cases[] = {
        {"a GRE tunnel's create leaves its tag to the next",
         {},
         {{"gre", "create", "Name=g41" + gre, "CREATE RESPONSE"}},
         {{"gre", "create", "Name=g42" + gre, "CREATE RESPONSE", "Tag", "4096"}}},
        {"an IPsec profile's delete keeps its name for the templates",
         {{"ipsec_profile", "create", "ProfileId=43 ProfileName=i43", "CREATE RESPONSE"}},
         {{"ipsec_profile", "delete", "ProfileName=i43", "DELETE RESPONSE"}},
         {{"connection_template", "create",
           "ConnTemplateName=t43 RemotePeerIpAddr=10.43.0.0 RemotePeerSubnetMask=255.255.0.0 "
           "IpSecProfileName=i43",
           "CREATE RESPONSE"},
          {"connection_template", "get_request", "ConnTemplateName=t43", "GET RESPONSE",
           "IpSecProfileName", "\"i43\""}}},
        {"a roaming peer's delete keeps the peer in the count",
         peers,
         {{"icr", "delete", "ControllerIp=10.7.0.1", "DELETE RESPONSE"}},
         {{"icr", "create_update_req", "ControllerIp=10.7.0.31", "CREATE UPDATE RESP", "OpStatus",
           "6"}}},
        {"an AP's discovery order stays as stored",
         {{"ats_entry", "create", "mask=17179869192 m_SerialNumber=SER-45 m_ApHwType=8",
           "CREATE RESPONSE"}},
         {{"ats_entry", "set_request", "mask=16777217 m_NodeId=2 m_ConfiguredDiscoveryOrder=3",
           "SET RESPONSE"}},
         {{"ats_entry", "get_request", "mask=1 m_NodeId=2", "GET RESPONSE",
           "ConfiguredDiscoveryOrder", "0"},
          {"ats_entry", "set_request", "mask=16777217 m_NodeId=2 m_ConfiguredDiscoveryOrder=1",
           "SET RESPONSE"}}},
        {"an AP's delete keeps its discovery order",
         {},
         {{"ats_entry", "delete", "mask=1 m_NodeId=2", "DELETE RESPONSE"}},
         {{"ats_entry", "get_request", "mask=1 m_NodeId=2", "GET RESPONSE",
           "ConfiguredDiscoveryOrder", "1"}}},
        {"the controller's name stays on its interface",
         {},
         {{"wnc_vars", "set_request", "Descr=d41", "SET RESPONSE"}},
         {{"if_entry", "get_request", "", "GET RESPONSE", "IfNodeName", "\"controller\""}}},
        {"the zero-net switch stays as stored",
         {},
         {{"wnc_misc", "set_request", "ZeronetPacket=1", "SET RESPONSE"}},
         {},
         [&] { return ReadFile(node.NsPath("/proc/sys/net/core/quor_mod_zeronet")); },
         "0\n"},
        {"the fast path stays as stored",
         {},
         {{"wnc_vars", "set_request", "FastPath=1", "SET RESPONSE"}},
         {},
         [&] {
             // The last word the fast path's script was given.
             std::string last;
             for (const std::string& l : node.ScriptCalls())
                 if (l.find("/opt/quor/bin/fastpath") != std::string::npos)
                     last = l.substr(0, l.find(']'));
             return last.substr(last.rfind(' ') + 1);
         },
         "\"disable\""},
        {"the controller's interface stays up as stored",
         {},
         {{"if_entry", "set_request", "IfAdminStatus=1", "SET RESPONSE"}},
         {},
         [&] {
             std::string out;
             node.Run({"/usr/sbin/ip", "-o", "link", "show", "eth0"}, &out);
             std::string flags = out.substr(0, out.find('>') + 1);
             return flags.find(",UP") != std::string::npos ? "up" : "down: " + flags;
         },
         "up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Step& s : c.stored)
            ASSERT_EQ(Field(Ask(s.cls, s.op, s.fields, s.answerOp, 71), "OpStatus"), "0")
                << s.cls << " " << s.fields;
        ASSERT_NO_FATAL_FAILURE(Fill());
        for (const Step& s : c.refused) {
            std::string a = Ask(s.cls, s.op, s.fields, s.answerOp, 71);
            EXPECT_EQ(Field(a, "OpStatus"), "11") << a;
            EXPECT_NE(Field(a, "ErrorDescr").find(kFull), std::string::npos) << a;
        }
        ASSERT_EQ(unlink(node.NsPath("/db/filler").c_str()), 0);
        for (const Step& s : c.after) {
            std::string a = Ask(s.cls, s.op, s.fields, s.answerOp, 71);
            EXPECT_EQ(Field(a, s.field), s.expected) << s.cls << " " << s.fields << "\n" << a;
        }
        if (c.kernel) {
            EXPECT_EQ(c.kernel(), c.kernelHas);
        }
    }
}

// The same holds for a change whose writes were taken but whose commit failed (another
// process reading the database, so that the commit waits out the agent's busy timeout and is
// refused): a full disk refuses the first write instead, and a module that acts before the
// commit, or on a write that was taken, shows only here. Every case's rows are stored first,
// the cases' changes are then refused under one held reader, and once it is gone their
// requests are answered as the stored rows say, the files the controller starts from (its
// interfaces' files, the hosts file, the controller template) read as the stored rows left
// them, and no audit line tells of a refused change.
TEST_F(FullDiskOnAnAppliance, ChangesWhoseCommitFailsLeaveTheModulesMemoryAsTheRowsAre) {
    struct Step {
        std::string cls, op, fields, answerOp;
        std::string field = "OpStatus", expected = "0";
    };
    // All but one of the roaming peers the controller takes.
    std::vector<Step> peers;
    for (int host = 1; host <= 29; ++host)
        peers.push_back({"icr", "create_update_req", "ControllerIp=10.8.0." + std::to_string(host),
                         "CREATE UPDATE RESP"});
    const std::string ap = "mask=17179869192 m_SerialNumber=SER-46 m_ApHwType=8";
    // A file of the database's folder and a text the stored rows put in it.
    struct File {
        std::string name, has;
    };
    const std::string second = "m_IfNumber=2";
    struct Case {
        const char* what;
        std::vector<Step> stored, refused, after;
        std::vector<File> files = {};
        // What no audit line may tell.
        std::string unaudited = "";
    } cases[] = {
        {"an address change leaves the first interface's files as stored",
         {{"ipaddr_entry", "set_request",
           "m_IfNumber=1 m_InterfaceType=0 m_IpAddr=10.61.0.5 m_NetMask=255.255.0.0 "
           "m_DefaultGatewayAddr=10.61.0.1",
           "SET RESPONSE"}},
         {{"ipaddr_entry", "set_request", "m_IfNumber=1 m_IpAddr=10.61.0.6", "SET RESPONSE"}},
         {},
         {{"ifcfg-eth0", "IPADDR='10.61.0.5'"}, {"hosts", "10.61.0.5\t"}},
         "10.61.0.6"},
        {"the second interface made redundant keeps its file and its mode",
         {{"ipaddr_entry", "set_request",
           second + " m_InterfaceType=0 m_IpAddr=10.62.0.5 m_NetMask=255.255.0.0", "SET RESPONSE"}},
         {{"ipaddr_entry", "set_request", second + " m_InterfaceType=1", "SET RESPONSE"}},
         {{"ipaddr_entry", "get_request", second, "GET RESPONSE", "InterfaceType", "0"}},
         {{"ifcfg-eth1", "IPADDR='10.62.0.5'"}, {"quor.conf", "SECOND_INTERFACE_MODE=active"}},
         "10.62.0.5->"},
        {"the second interface's delete keeps its file and its mode",
         {},
         {{"ipaddr_entry", "delete", second, "DELETE RESPONSE"}},
         {{"ipaddr_entry", "get_request", second, "GET RESPONSE", "IpAddr", "\"10.62.0.5\""}},
         {{"ifcfg-eth1", "IPADDR='10.62.0.5'"}, {"quor.conf", "SECOND_INTERFACE_MODE=active"}},
         "[DELETE:IP Addresses]"},
        {"the controller's interface settings leave its files as stored",
         {{"if_entry", "set_request", "IfMtu=1400", "SET RESPONSE"}},
         {{"if_entry", "set_request", "IfMtu=1300 DefaultGatewayAddr=10.61.0.2", "SET RESPONSE"}},
         {{"if_entry", "get_request", "", "GET RESPONSE", "IfMtu", "1400"}},
         {{"ifcfg-eth0", "MTU='1400'"}}},
        {"an IPsec profile's create leaves its name free",
         {},
         {{"ipsec_profile", "create", "ProfileId=44 ProfileName=i44", "CREATE RESPONSE"}},
         {{"ipsec_profile", "create", "ProfileId=44 ProfileName=i44", "CREATE RESPONSE"}}},
        {"a roaming peer's create leaves its place to the next",
         peers,
         {{"icr", "create_update_req", "ControllerIp=10.8.0.30", "CREATE UPDATE RESP"}},
         {{"icr", "create_update_req", "ControllerIp=10.8.0.31", "CREATE UPDATE RESP"}}},
        {"a pre-configured AP's create leaves its node to the next",
         {},
         {{"ats_entry", "create", ap, "CREATE RESPONSE"}},
         {{"ats_entry", "create", ap, "CREATE RESPONSE"}}},
    };
    for (const Case& c : cases)
        for (const Step& s : c.stored)
            ASSERT_EQ(Field(Ask(s.cls, s.op, s.fields, s.answerOp, 71), "OpStatus"), "0")
                << c.what << ": " << s.cls << " " << s.fields;
    // The files as the stored rows left them.
    auto content = [&](const File& f) { return ReadFile(node.NsPath("/db/" + f.name)); };
    std::vector<std::vector<std::string>> storedFiles;
    for (const Case& c : cases) {
        storedFiles.emplace_back();
        for (const File& f : c.files) {
            storedFiles.back().push_back(content(f));
            EXPECT_NE(storedFiles.back().back().find(f.has), std::string::npos)
                << c.what << ": " << f.name << "\n"
                << storedFiles.back().back();
        }
    }
    ASSERT_NO_FATAL_FAILURE(HoldReadLock());
    for (const Case& c : cases)
        for (const Step& s : c.refused) {
            std::string a = Ask(s.cls, s.op, s.fields, s.answerOp, 71, 30000);
            EXPECT_EQ(Field(a, "OpStatus"), "11") << c.what << "\n" << a;
            EXPECT_NE(Field(a, "ErrorDescr").find(kLocked), std::string::npos) << c.what << "\n"
                                                                               << a;
        }
    ASSERT_NO_FATAL_FAILURE(ReleaseReadLock());
    for (const Case& c : cases)
        for (const Step& s : c.after) {
            std::string a = Ask(s.cls, s.op, s.fields, s.answerOp, 71);
            EXPECT_EQ(Field(a, s.field), s.expected)
                << c.what << ": " << s.cls << " " << s.fields << "\n"
                << a;
        }
    std::vector<std::string> audited = node.Syslog();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (size_t j = 0; j < c.files.size(); ++j)
            EXPECT_EQ(content(c.files[j]), storedFiles[i][j]) << c.what << ": " << c.files[j].name;
        if (c.unaudited.empty())
            continue;
        for (const std::string& line : audited)
            EXPECT_EQ(line.find(c.unaudited), std::string::npos) << c.what << "\n" << line;
    }
}

// Reads that fail (the agent without a file descriptor to spare, so that SQLite cannot open
// the journal a read looks at first) are answered as database failures with SQLite's
// reason (the CLI says a database failure, not a missing row), and said in the agent's log; with
// descriptors back the same reads find their rows.
TEST_F(FullDisk, ReadsThatFailAreAnsweredAsDatabaseFailuresWithTheReason) {
    if (QuorTest::kSanitizersNeedDescriptors)
        GTEST_SKIP() << QuorTest::kSanitizersNeedDescriptorsWhy;
    const char kUnreadable[] = "unable to open database file";
    std::string pidfile = node.Path("/opt/wlan/var/run/cmdd.pid");
    ASSERT_TRUE(node.StartDaemon("cmdd", {BuildDir() + "/bin/cmdd"}, [=, this] {
        std::string pid = ReadFile(pidfile);
        return !pid.empty() && access(node.Path("/tmp/cli/" + pid).c_str(), F_OK) == 0;
    }));
    auto kivcli = [&](const std::string& line) {
        std::string out;
        node.Run({BuildDir() + "/bin/kivcli", "-c", line}, &out, 30000, {"PRV_LVL=2"});
        return out;
    };
    pid_t agent = node.Pid("cfgagent");
    ASSERT_GT(agent, 0);
    // Every descriptor the agent opens from here on is refused.
    QuorTest::WithheldDescriptors withheld(agent);
    ASSERT_TRUE(withheld.held());
    struct Read {
        const char* what;
        std::string cls, op, fields;
    } reads[] = {
        {"a named row", "vlan", "get_request", "Name=vpre"},
        {"a table", "wnc_snmp_community", "get_all_request", ""},
        {"an AP's row", "ats_entry", "get_request", "mask=1 m_NodeId=1"},
        {"a capture profile", "packet_capture_profile", "get_request", "Name=pnone"},
    };
    for (const Read& r : reads) {
        std::string a = Ask(r.cls, r.op, r.fields, "GET RESPONSE", 71);
        EXPECT_EQ(Field(a, "OpStatus"), "7") << r.what << "\n" << a;
        EXPECT_NE(Field(a, "ErrorDescr").find(kUnreadable), std::string::npos) << r.what << "\n"
                                                                               << a;
    }
    std::string cli = kivcli("snmp get trap 10.0.0.7");
    EXPECT_EQ(cli.find("No such instance"), std::string::npos) << cli;
    EXPECT_NE(cli.find("Error: Operation on database failed."), std::string::npos) << cli;
    EXPECT_NE(node.Output("cfgagent").find(std::string("could not be read (") + kUnreadable),
              std::string::npos);

    ASSERT_TRUE(withheld.Release());
    for (const Read& r : reads) {
        std::string a = Ask(r.cls, r.op, r.fields, "GET RESPONSE", 71);
        EXPECT_EQ(Field(a, "OpStatus"), r.cls == "packet_capture_profile" ? "1" : "0")
            << r.what << "\n"
            << a;
    }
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
