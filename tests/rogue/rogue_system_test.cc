// Rogue detection in a running agent: peerd plays the rogue-AP manager (69), the operator's
// CLI (43), the SNMP agent (27) and the discovery service, and a fleet of APs on a second
// node; the settings (class 6), the allowed and blocked lists (45, 46), the rogue-AP list
// (85) and the IDS/IPS settings (95).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../ess/ess_rows.h"
#include "../harness/agent_fixture.h"

namespace QuorTest {
namespace {

const char kMailboxes[] =
    "mailbox 38 discovery\nmailbox 43 clid\nmailbox 27 snmp\nmailbox 69 rogued\n"
    "mailbox 6 wncreg\n";

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The i-th BSSID of a test (00:aa:bb:00:HH:LL).
std::string Bssid(int i) {
    char b[24];
    snprintf(b, sizeof b, "00:aa:bb:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    return b;
}
std::vector<std::string> Bssids(int from, int count) {
    std::vector<std::string> v;
    for (int i = from; i < from + count; ++i)
        v.push_back(Bssid(i));
    return v;
}

class Rogue : public AgentTest {
  protected:
    // Rows put into the database before the agent starts.
    virtual void Fill(EssTest::Db&) {}
    // The manager's rules, after the mailboxes.
    virtual std::string Rules() {
        return "on 69 rogueap_vars set_request\nreply\n"
               "on 69 rogueap_acl_entry *\nreply echo\n"
               "on 69 rogueap_block_entry *\nreply echo\n";
    }

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        {
            EssTest::Db db(node.Path("/db"));
            Fill(db);
        }
        StartAgent(std::string(kMailboxes) + Rules(), Env());
        if (HasFatalFailure())
            return;
        // The APs announce no software: the controller is not to upgrade them by itself.
        auto off = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_AutoApUpgrade=0"});
        ASSERT_EQ(off.size(), 1u);
        ASSERT_TRUE(Has(off[0], "\"OpStatus\": 0,")) << off[0];
    }
    virtual std::vector<std::string> Env() { return {"CFGAGENT_TICK_MS=10"}; }

    // The fleet's APs (transport ids from 5) come online as node ids 1..count.
    void StartAps(int count) {
        const int first = 5;
        StartFleet("10.86.0", first, count,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n");
        if (HasFatalFailure())
            return;
        for (int ap = first; ap < first + count; ++ap) {
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" +
                 std::to_string(ap) + " APHW=ATS2 NUMIF=2");
            ASSERT_EQ(Received("wncreg", "AVC NOTIF", ap - first + 1, 8000, nullptr, "peerd",
                               "\"ClassType\": 20,")
                          .size(),
                      static_cast<size_t>(ap - first + 1));
        }
    }

    // Lines of the rogue-AP manager (from the agent's mailbox 29) with text.
    std::vector<std::string> AtManager(const std::string& text, size_t count = 1, int ms = 5000) {
        return Received("rogued", text, count, ms);
    }
    size_t CountAtManager(const std::string& text) {
        size_t n = 0;
        for (auto& l : node.PeerLog("peerd"))
            if (Has(l, "\"peer\": \"rogued\"") && Has(l, text))
                ++n;
        return n;
    }
    // The lines of class 6 at the fleet's mailboxes 28.
    std::vector<std::string> AtAps(const std::string& text, size_t count, int ms = 5000) {
        return Received("ap", text, count, ms, &aps, "aps");
    }
    // nmsmsg request from 44 (peerd plays 43) to the mailbox: the answer lines.
    std::vector<std::string> Nms(const std::string& to, const std::string& cls,
                                 const std::string& op, const std::vector<std::string>& more) {
        std::vector<std::string> argv = {
            BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", to, cls, "--op", op};
        for (const std::string& m : more) {
            if (m.find('=') != std::string::npos && m.rfind("--", 0) != 0)
                argv.push_back("--field");
            argv.push_back(m);
        }
        std::string out;
        node.Run(argv, &out);
        return Node::Lines(out);
    }
    std::string Vars(const std::string& fields) {
        return Ask("rogueap_vars", "set_request", fields, "SET RESPONSE");
    }
    std::string GetVars() { return Ask("rogueap_vars", "get_request", "", "GET RESPONSE"); }
};

TEST_F(Rogue, StartPushesTheDefaultSettingsAndFlushesBothLists) {
    auto set = AtManager("\"ClassType\": 6,");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(Has(set[0], "\"from\": \"1:1:29\"")) << set[0];
    EXPECT_TRUE(Has(set[0], "\"len\": 609")) << set[0];
    EXPECT_TRUE(Has(set[0], "SET REQUEST")) << set[0];
    for (const char* f : {"\"Aging\": 60", "\"MitigateAps\": 3", "\"ScanningTime\": 100",
                          "\"OperationalTime\": 400", "\"MitigationFrames\": 10",
                          "\"MinRSSI\": -100", "\"Detection\": 0", "\"Block\": 0"})
        EXPECT_TRUE(Has(set[0], f)) << f << " " << set[0];
    std::string scan = Field(set[0], "ScanChannelMask");
    EXPECT_EQ(scan.substr(0, 7), "\"010203") << scan;
    EXPECT_EQ(scan, Field(set[0], "MitigateChannelMask"));
    for (const char* cls : {"45", "46"}) {
        auto flush = AtManager(std::string("\"ClassType\": ") + cls + ",");
        ASSERT_EQ(flush.size(), 1u) << cls;
        EXPECT_TRUE(Has(flush[0], "FLUSH")) << flush[0];
        EXPECT_TRUE(Has(flush[0], "\"len\": 56")) << flush[0];
    }
    // The settings as stored.
    std::string got = GetVars();
    EXPECT_EQ(Field(got, "OpStatus"), "0") << got;
    EXPECT_EQ(Field(got, "Aging"), "60") << got;
    EXPECT_EQ(Field(got, "ScanChannelMask"), scan);
}

class RogueStored : public Rogue {
  protected:
    void Fill(EssTest::Db& db) override {
        db.AllowAll(Bssids(1, 3));
        db.BlockAll(Bssids(10, 2));
    }
};

TEST_F(RogueStored, StartUploadsEachStoredRowNumberedFromOne) {
    auto allowed = AtManager("\"ClassType\": 45,", 4);
    ASSERT_EQ(allowed.size(), 4u);
    EXPECT_TRUE(Has(allowed[0], "FLUSH")) << allowed[0];
    for (int i = 1; i <= 3; ++i) {
        const std::string& l = allowed[i];
        EXPECT_TRUE(Has(l, "CREATE")) << l;
        EXPECT_EQ(Field(l, "InstanceId"), std::to_string(i)) << l;
        EXPECT_EQ(Field(l, "MoreFlag"), i < 3 ? "1" : "0") << l;
        EXPECT_EQ(Field(l, "BssId"), "\"" + Bssid(i) + "\"") << l;
    }
    auto blocked = AtManager("\"ClassType\": 46,", 3);
    ASSERT_EQ(blocked.size(), 3u);
    EXPECT_TRUE(Has(blocked[0], "FLUSH")) << blocked[0];
    EXPECT_EQ(Field(blocked[2], "MoreFlag"), "0") << blocked[2];
    // The manager's echoes of the upload find no waiting request: nobody gets an answer.
    EXPECT_EQ(Received("clid", "RESPONSE", 1, 300).size(), 0u);
}

TEST_F(Rogue, RefusedSettingsAreAnsweredAtOnceAndReachNobody) {
    struct Case {
        const char* fields;
        const char* text;
    } cases[] = {
        {"Aging=59", nullptr},
        {"Aging=86401", nullptr},
        {"MitigateAps=0", nullptr},
        {"ScanningTime=501", nullptr},
        {"OperationalTime=99", nullptr},
        {"MitigationFrames=51", nullptr},
        {"Block=2", "Error: Detection should be enabled to turn on mitigation"},
        {"Detection=0 Block=1", "Error: Detection should be enabled to turn on mitigation"},
        {"ScanChannelMask=01c8", "Error: Channel 200 is not supported in all 802.11 channel list."},
    };
    for (const Case& c : cases) {
        std::string a = Vars(c.fields);
        EXPECT_EQ(Field(a, "OpStatus"), "6") << c.fields << ": " << a;
        if (c.text != nullptr) {
            EXPECT_EQ(Field(a, "ErrorDescr"), std::string("\"") + c.text + "\"") << a;
        }
    }
    EXPECT_EQ(CountAtManager("\"ClassType\": 6,"), 1u);  // the start-up push only
    EXPECT_EQ(Field(GetVars(), "Aging"), "60");
    // The limits themselves are accepted.
    EXPECT_EQ(Field(Vars("Aging=86400"), "OpStatus"), "0");
    EXPECT_EQ(Field(GetVars(), "Aging"), "86400");
}

TEST_F(Rogue, ConfirmedSettingsAreStoredSentToEveryApAndNotifiedOnce) {
    StartAps(3);
    if (HasFatalFailure())
        return;
    Peer("send 27 0:0:29 rogueap_vars get_request");  // the SNMP agent registers
    ASSERT_EQ(Received("snmp", "GET RESPONSE").size(), 1u);
    auto r = Nms("0:0:29", "rogueap_vars", "SET_REQUEST",
                 {"ScanChannelMask=060106000b", "Detection=1", "Block=2"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(Has(r[0], "\"OpStatus\": 0,")) << r[0];
    auto sent = AtManager("SET REQUEST", 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Field(sent[1], "ScanChannelMask").substr(0, 9), "\"01060b00") << sent[1];
    std::string got = GetVars();
    EXPECT_EQ(Field(got, "ScanChannelMask").substr(0, 9), "\"01060b00") << got;
    EXPECT_EQ(Field(got, "Detection"), "1") << got;
    EXPECT_EQ(Field(got, "Block"), "2") << got;
    EXPECT_EQ(Received("snmp", "AVC NOTIF", 1).size(), 1u);
    auto at = AtAps("\"ClassType\": 6,", 3);
    ASSERT_EQ(at.size(), 3u);
    for (auto& l : at) {
        EXPECT_TRUE(Has(l, "SET REQUEST")) << l;
        EXPECT_TRUE(Has(l, ":28\"")) << l;
        EXPECT_EQ(Field(l, "Block"), "2") << l;
    }
    EXPECT_EQ(Received("snmp", "AVC NOTIF", 2, 300).size(), 1u);  // once

    // Detection off takes mitigation with it and empties the rogue-AP list.
    Peer("send 69 0:0:119 rogue_ap_list create more 1 record Mac=00:de:ad:00:00:01");
    Peer("send 69 0:0:119 rogue_ap_list create more 0 record Mac=00:de:ad:00:00:02");
    auto list = Nms("0:0:119", "rogue_ap_list", "GET_ALL_REQUEST", {});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Field(Vars("Detection=0"), "OpStatus"), "0");
    got = GetVars();
    EXPECT_EQ(Field(got, "Detection"), "0") << got;
    EXPECT_EQ(Field(got, "Block"), "0") << got;
    list = Nms("0:0:119", "rogue_ap_list", "GET_ALL_REQUEST", {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(Has(list[0], "NO_SUCH_INSTANCE")) << list[0];
    EXPECT_NE(node.WaitSyslog("rogue-ap detection OFF"), "");
}

class RogueSilent : public Rogue {
  protected:
    std::string Rules() override { return "on 69 rogueap_vars set_request\nsilent\n"; }
};

TEST_F(RogueSilent, AnUnconfirmedChangeTimesOutAndChangesNothing) {
    std::string a = Vars("Aging=120");
    EXPECT_EQ(Field(a, "OpStatus"), "2") << a;
    EXPECT_EQ(Field(GetVars(), "Aging"), "60");
    EXPECT_EQ(CountAtManager("SET REQUEST"), 2u);
}

TEST_F(Rogue, ListChangesWaitForTheManager) {
    Peer("on 69 rogueap_acl_entry create");
    Peer("silent");
    Peer("send 43 0:0:29 rogueap_acl_entry create transaction 7 record BssId=" + Bssid(1));
    auto out = AtManager("\"Operation\": \"CREATE\"");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Field(out[0], "BssId"), "\"" + Bssid(1) + "\"") << out[0];
    EXPECT_EQ(Field(Ask("rogueap_acl_entry", "get_request", "BssId=" + Bssid(1), "GET RESPONSE"),
                    "OpStatus"),
              "1");
    Peer("send 69 0:0:29 rogueap_acl_entry create_response transaction " +
         Field(out[0], "TransactionId") + " record BssId=" + Bssid(1));
    auto done = Received("clid", "CREATE RESPONSE");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(Field(done[0], "OpStatus"), "0") << done[0];
    EXPECT_EQ(Field(done[0], "TransactionId"), "7") << done[0];
    EXPECT_EQ(Field(Ask("rogueap_acl_entry", "get_request", "BssId=" + Bssid(1), "GET RESPONSE"),
                    "OpStatus"),
              "0");

    // The same BSSID cannot be blocked; a refused change reaches neither the manager nor
    // the table.
    std::string a = Ask("rogueap_block_entry", "create", "BssId=" + Bssid(1), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "16") << a;
    EXPECT_EQ(Field(a, "ErrorDescr"),
              "\"BSSID 0:aa:bb:0:0:1 cannot be in the Blocked list, it has been assigned to "
              "Allowed AP list\"")
        << a;
    EXPECT_EQ(CountAtManager("\"ClassType\": 46,"), 1u);  // the flush
    // Unknown BSSIDs: the allowed list answers SUCCESS, the blocked list NO_SUCH_INSTANCE.
    EXPECT_EQ(Field(Ask("rogueap_acl_entry", "delete", "BssId=" + Bssid(9), "DELETE RESPONSE"),
                    "OpStatus"),
              "0");
    EXPECT_EQ(Field(Ask("rogueap_block_entry", "delete", "BssId=" + Bssid(9), "DELETE RESPONSE"),
                    "OpStatus"),
              "1");
    EXPECT_EQ(CountAtManager("DELETE"), 0u);

    // A blocked entry: stored on the echo, with its creation date; DELETE through the
    // manager too.
    a = Ask("rogueap_block_entry", "create", "BssId=" + Bssid(2), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    a = Ask("rogueap_block_entry", "get_request", "BssId=" + Bssid(2), "GET RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_NE(Field(a, "CreationDate"), "\"0\"") << a;
    a = Ask("rogueap_block_entry", "delete", "BssId=" + Bssid(2), "DELETE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_EQ(CountAtManager("DELETE"), 1u);
    EXPECT_EQ(Field(Ask("rogueap_block_entry", "get_request", "BssId=" + Bssid(2), "GET RESPONSE"),
                    "OpStatus"),
              "1");
    EXPECT_EQ(Sql("select count(*) from NosRogueApBlockEntry"), "0\n");
}

TEST_F(Rogue, ApReportsOfABlockedBssidSetItsLastReportedTime) {
    StartAps(1);
    if (HasFatalFailure())
        return;
    std::string a = Ask("rogueap_block_entry", "create", "BssId=" + Bssid(4), "CREATE RESPONSE");
    ASSERT_EQ(Field(a, "OpStatus"), "0") << a;
    auto lastReported = [&] {
        return Field(Ask("rogueap_block_entry", "get_request", "BssId=" + Bssid(4), "GET RESPONSE"),
                     "LastReported");
    };
    ASSERT_EQ(lastReported(), "0");
    // AP 1 (transport id 5) reports the blocked BSSID and a foreign one among the APs it
    // sees.
    for (const std::string& seen : {Bssid(4), Bssid(5)}) {
        std::string sent =
            aps.Peer("aps",
                     "ap send 5 1:1:119 ap_discovered create_notif nodetype 3 nodenum 1 "
                     "record Bssid=" +
                         seen + " ApMac=" + seen);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }
    EXPECT_TRUE(WaitUntil([&] { return lastReported() != "0"; }));
    // The foreign BSSID was not blocked, and is not now.
    EXPECT_EQ(Field(Ask("rogueap_block_entry", "get_request", "BssId=" + Bssid(5), "GET RESPONSE"),
                    "OpStatus"),
              "1");
}

class RogueFull : public Rogue {
  protected:
    void Fill(EssTest::Db& db) override {
        db.AllowAll(Bssids(1, 2047));
        db.BlockAll(Bssids(3000, 150));
    }
};

TEST_F(RogueFull, ListsHoldAtMost2048AndAnswerTheirRowsInPages) {
    // The upload of the stored rows ends first.
    ASSERT_EQ(AtManager("\"ClassType\": 46,", 151, 20000).size(), 151u);
    EXPECT_EQ(Field(Ask("rogueap_acl_entry", "create", "BssId=" + Bssid(5000), "CREATE RESPONSE"),
                    "OpStatus"),
              "0");
    std::string a = Ask("rogueap_acl_entry", "create", "BssId=" + Bssid(5001), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "6") << a;
    EXPECT_EQ(Field(a, "ErrorDescr"),
              "\"Error: Maximum of 2048 APs can be configured in Allowed APs list\"")
        << a;
    EXPECT_EQ(Sql("select count(*) from NosRogueApAclEntry"), "2048\n");

    auto pages = AskAll("rogueap_block_entry", "get_all_request", "", "GET RESPONSE", 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(Field(pages[0], "NumOfRecords"), "61");
    EXPECT_EQ(Field(pages[1], "NumOfRecords"), "61");
    EXPECT_EQ(Field(pages[2], "NumOfRecords"), "28");
    EXPECT_EQ(Field(pages[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(pages[2], "MoreFlag"), "0");
    EXPECT_EQ(Field(pages[2], "TotalRecords"), "150");

    auto window = Nms("0:0:29", "rogueap_acl_entry", "GET_ALL_REQUEST", {"--window", "3", "5"});
    ASSERT_EQ(window.size(), 3u);
    EXPECT_TRUE(Has(window[0], "\"BssId\": \"" + Bssid(3) + "\"")) << window[0];
    EXPECT_TRUE(Has(window[2], "\"MoreFlag\": 0")) << window[2];
    EXPECT_TRUE(Has(window[1], "\"MoreFlag\": 1")) << window[1];
}

TEST_F(Rogue, TheRogueListIsTheManagersLastUploadAgedByTheAudit) {
    auto upload = [&](const std::vector<std::string>& macs) {
        for (size_t i = 0; i < macs.size(); ++i)
            Peer("send 69 0:0:119 rogue_ap_list create more " + std::string(i == 0 ? "1" : "0") +
                 " record Mac=" + macs[i] + " Essid=net" + std::to_string(i));
    };
    auto list = [&](const std::vector<std::string>& more) {
        return Nms("0:0:119", "rogue_ap_list", "GET_ALL_REQUEST", more);
    };
    upload({"00:de:ad:00:00:03", "00:de:ad:00:00:01", "00:de:ad:00:00:02"});
    ASSERT_EQ(list({}).size(), 3u);
    upload({"00:de:ad:00:00:09", "00:de:ad:00:00:05"});
    auto got = list({});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(Has(got[0], "\"Mac\": \"00:de:ad:00:00:05\"")) << got[0];
    EXPECT_TRUE(Has(got[1], "\"Mac\": \"00:de:ad:00:00:09\"")) << got[1];
    EXPECT_TRUE(Has(got[1], "\"MoreFlag\": 0")) << got[1];
    // Nobody but the manager uploads.
    Peer("send 43 0:0:119 rogue_ap_list create more 1 record Mac=00:de:ad:00:00:07");
    upload({"00:de:ad:00:00:01", "00:de:ad:00:00:02", "00:de:ad:00:00:03", "00:de:ad:00:00:04",
            "00:de:ad:00:00:05"});
    got = list({"--window", "2", "3"});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(Has(got[0], "\"Mac\": \"00:de:ad:00:00:02\"")) << got[0];
    EXPECT_TRUE(Has(got[1], "\"MoreFlag\": 0")) << got[1];
    got = list({"--window", "7", "0"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "NO_SUCH_INSTANCE")) << got[0];
    // GET, SET and DELETE are not served.
    got = Nms("0:0:119", "rogue_ap_list", "GET_REQUEST", {"Mac=00:de:ad:00:00:01"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "UNSUPPORTED")) << got[0];
    // Each audit ages the list: ten passes without an upload leave it, the eleventh ends it.
    // (The audit runs once discovery has reported a node.)
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    EXPECT_TRUE(WaitUntil(
        [&] {
            auto now = list({});
            return now.size() == 1 && Has(now[0], "NO_SUCH_INSTANCE");
        },
        20000));
}

TEST_F(Rogue, IdsIpsSettingsTellEachApWhetherItIsSelected) {
    StartAps(12);
    if (HasFatalFailure())
        return;
    std::string a = Ask("thrd_party_ids_ips", "set_request",
                        "integration=1 ids_ips_port=9000 \"ap_sel=3, 7 12\"", "SET RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    auto at = AtAps("\"ClassType\": 95,", 12);
    ASSERT_EQ(at.size(), 12u);
    for (auto& l : at) {
        std::string ap = Field(l, "InstanceId");
        bool selected = ap == "3" || ap == "7" || ap == "12";
        EXPECT_EQ(Field(l, "ap_sel"), selected ? "\"1\"" : "\"0\"") << l;
        EXPECT_EQ(Field(l, "ids_ips_port"), "9000") << l;
    }
    std::string sent = aps.Peer(
        "aps", "ap send 11 1:1:29 thrd_party_ids_ips get_request nodetype 3 nodenum 7 instance 11");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    auto fromAp = AtAps("GET RESPONSE", 1);
    ASSERT_EQ(fromAp.size(), 1u);
    EXPECT_EQ(Field(fromAp[0], "ap_sel"), "\"1\"") << fromAp[0];
    a = Ask("thrd_party_ids_ips", "get_request", "", "GET RESPONSE");
    EXPECT_EQ(Field(a, "ap_sel"), "\"3, 7 12\"") << a;
    EXPECT_EQ(Sql("select m_ap_sel, m_ids_ips_port from NosThrdPartyIdsIps"), "3, 7 12|9000\n");
}

// The air firewall's window, with the local time the window reads from a file.
class OffHours : public Rogue {
  protected:
    void Fill(EssTest::Db& db) override {
        db.Profile("sp1", "wepsecret123");
        db.Ess(1, "corp", "CorpNet", "sp1");
        db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
        db.Bind({"corp", 1, 1, "00:aa:bb:00:00:01"});
        Clock("12:00");
    }
    std::vector<std::string> Env() override {
        return {"CFGAGENT_TICK_MS=10", "CFGAGENT_CLOCK_FILE=" + node.Path("/clock")};
    }
    void Clock(const std::string& hhmm) {
        std::string path = node.Path("/clock"), temp = path + ".new";
        FILE* f = fopen(temp.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs((hhmm + "\n").c_str(), f);
        fclose(f);
        ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
    }
    std::string Firewall(const std::string& fields) {
        return Ask("air_firewall", "set_request", fields, "SET RESPONSE");
    }
    std::vector<std::string> Services(const std::string& op, size_t count, int ms = 5000) {
        return Received("ap", op, count, ms, &aps, "aps", "\"ClassType\": 37,");
    }
    std::string AdminModes() { return Sql("select m_AdminMode from NosEssAts"); }
};

TEST_F(OffHours, TheWindowWithdrawsAndRestoresTheServices) {
    StartAps(1);
    if (HasFatalFailure())
        return;
    std::string a = Firewall("OffHours=1 off_start=22:00 off_end=06:00");
    ASSERT_EQ(Field(a, "OpStatus"), "0") << a;
    Clock("23:30");
    auto gone = Services("DELETE NOTIF", 1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "BssId"), "\"00:aa:bb:00:00:01\"") << gone[0];
    EXPECT_EQ(SqlUntil("select m_AdminMode from NosEssAts", "6\n"), "6\n");
    Clock("05:59");
    EXPECT_EQ(Services("CREATE NOTIF", 1, 1500).size(), 0u);
    EXPECT_EQ(AdminModes(), "6\n");
    Clock("06:00");
    auto back = Services("CREATE NOTIF", 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(Field(back[0], "BssId"), "\"00:aa:bb:00:00:01\"") << back[0];
    EXPECT_EQ(AdminModes(), "2\n");

    // Inside the window again, switching it off gives the services back at once.
    Clock("23:00");
    ASSERT_EQ(Services("DELETE NOTIF", 2).size(), 2u);
    EXPECT_EQ(Field(Firewall("OffHours=0"), "OpStatus"), "0");
    EXPECT_EQ(Services("CREATE NOTIF", 2).size(), 2u);
    EXPECT_EQ(AdminModes(), "2\n");
}

TEST_F(OffHours, SettingsAreCheckedWholeAndOnlyTheModeAndOuisReachTheAps) {
    StartAps(1);
    if (HasFatalFailure())
        return;
    std::string a = Ask("air_firewall", "get_request", "", "GET RESPONSE");
    EXPECT_EQ(Field(a, "OUI_1"), "\"02:4b:9d:00:00:00\"") << a;
    EXPECT_EQ(Field(a, "off_start"), "\"00:00\"") << a;
    ASSERT_EQ(Field(Firewall("off_start=07:00 off_end=08:00"), "OpStatus"), "0");
    a = Firewall("off_start=08:00");
    EXPECT_EQ(Field(a, "OpStatus"), "3") << a;
    EXPECT_EQ(Field(a, "ErrorDescr"), "\"Error: Start Time and End Time cannot be the same.\"");
    a = Firewall("OffHours=1 off_start=08:00 off_end=08:00");
    EXPECT_EQ(Field(a, "OpStatus"), "3") << a;
    for (const char* bad : {"24:00", "7:5", "07:60", "ab:cd", "07:00x"}) {
        a = Firewall(std::string("off_start=") + bad);
        EXPECT_EQ(Field(a, "OpStatus"), "6") << bad << ": " << a;
    }
    // Nothing of the refused requests was kept, the window state neither.
    a = Ask("air_firewall", "get_request", "", "GET RESPONSE");
    EXPECT_EQ(Field(a, "off_start"), "\"07:00\"") << a;
    EXPECT_EQ(Field(a, "OffHours"), "0") << a;
    EXPECT_EQ(Sql("select m_off_start, m_off_end, m_OffHours from NosAirFirewall"),
              "07:00|08:00|0\n");

    EXPECT_EQ(Field(Firewall("Service=1"), "OpStatus"), "0");
    EXPECT_EQ(Field(Firewall("AirFirewall=1 OUI_2=00:11:22:00:00:00"), "OpStatus"), "0");
    auto at = AtAps("\"ClassType\": 96,", 1);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(Field(at[0], "FieldMask"), "31") << at[0];
    EXPECT_EQ(Field(at[0], "OUI_2"), "\"00:11:22:00:00:00\"") << at[0];
    EXPECT_EQ(Field(at[0], "off_start"), "\"00:00\"") << at[0];
    EXPECT_EQ(Field(at[0], "Service"), "0") << at[0];
    EXPECT_EQ(Received("ap", "\"ClassType\": 96,", 2, 300, &aps, "aps").size(), 1u);
}

}  // namespace
}  // namespace QuorTest
