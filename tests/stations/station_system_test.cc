// The station database in a running agent: peerd plays the client registrar (6), the SNMP
// agent (27), the 802.1X authenticator (41), the security management module (73) and the
// diagnostics daemon (111); the views are read with nmsmsg request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ess/ess_rows.h"
#include "../harness/agent_fixture.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at && text[at] == '{')
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

const char* kDaemons =
    "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox 41 auth\n"
    "mailbox 73 smm\nmailbox 111 diag\n";

// A registrar record: MAC, AP (transport id) and BSSID.
std::string Sta(const std::string& mac, const std::string& extra = "") {
    return "record mask=2 m_MacAddress=" + mac + (extra.empty() ? "" : " " + extra);
}

class StationNode : public AgentTest {
  protected:
    // Rows before the agent starts.
    virtual void Fill(EssTest::Db& db) { (void)db; }
    virtual std::vector<std::string> Env() { return {"CFGAGENT_TICK_MS=10"}; }
    virtual std::string Daemons() { return kDaemons; }

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        {
            EssTest::Db db(node.Path("/db"));
            Fill(db);
        }
        StartAgent(Daemons(), Env());
    }

    // The registrar's answer to the first listing request, then the controller's
    // discovery that triggers it.
    // A rule of the registrar's script, one control command a line (each connection of
    // the control socket is served on its own, so a line waits for the one before).
    void Rule(const std::string& lines) {
        size_t at = 0;
        while (at < lines.size()) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos)
                end = lines.size();
            if (end > at)
                Peer(lines.substr(at, end - at));
            at = end + 1;
        }
    }

    void List(const std::string& records) {
        Rule("on 6 station get_next_request\nreply more 0 transaction 10\n" + records);
        Peer("discovery add 1 1 NAME=c1");
        ASSERT_EQ(Received("wncreg", "GET NEXT", 1).size(), 1u);
    }

    // A request to the agent from mailbox from (44 unless said); its JSON replies.
    std::vector<std::string> Request(const std::vector<std::string>& args, int from = 44) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg", "request", "--from",
                                         std::to_string(from),       "--to",    "0:0:29"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        int rc = node.Run(argv, &out);
        EXPECT_EQ(rc, 0) << out;
        return Lines(out);
    }

    void Send(const std::string& what) { Peer("send 6 0:0:29 station " + what); }
};

TEST_F(StationNode, FirstDiscoveryListsTheRegistrarsStationsAndTheViewsPageThem) {
    List(Sta("02:00:00:00:00:03") + "\n" + Sta("02:00:00:00:00:01") + "\n" +
         Sta("02:00:00:00:00:02"));
    auto asked = Received("wncreg", "GET NEXT", 1);
    EXPECT_EQ(Field(asked[0], "from"), "\"1:1:115\"") << asked[0];
    EXPECT_EQ(Field(asked[0], "TransactionId"), "0") << asked[0];
    EXPECT_EQ(Field(asked[0], "ClassType"), "38") << asked[0];
    auto created = Received("diag", "CREATE NOTIF", 3);
    ASSERT_EQ(created.size(), 3u);
    for (auto& l : created)
        EXPECT_NE(l.find("\"STATION_ALL\""), std::string::npos) << l;
    auto auth = Received("auth", "GET ALL", 1);
    auto smm = Received("smm", "GET ALL", 1);
    ASSERT_EQ(auth.size(), 1u);
    ASSERT_EQ(smm.size(), 1u);
    EXPECT_LE(Field(auth[0], "time"), Field(smm[0], "time"));

    auto gen = Request({"station_gen", "--op", "GET_ALL_REQUEST", "--window", "2", "2"});
    ASSERT_EQ(gen.size(), 1u);
    EXPECT_EQ(Field(gen[0], "MacAddress"), "\"02:00:00:00:00:02\"") << gen[0];
    EXPECT_EQ(Field(gen[0], "MoreFlag"), "0") << gen[0];
    EXPECT_EQ(Field(gen[0], "StartRecord"), "2") << gen[0];
    EXPECT_EQ(Field(gen[0], "EndRecord"), "2") << gen[0];
    EXPECT_EQ(Field(gen[0], "TotalRecords"), "3") << gen[0];
    EXPECT_EQ(Field(gen[0], "CurrentState"), "4") << gen[0];
    EXPECT_EQ(Field(gen[0], "ClientType"), "1") << gen[0];
    EXPECT_EQ(Field(gen[0], "FieldMask"), "4294967295") << gen[0];
}

// The rows of the station tests: two APs (node ids 5 and 7), three security
// profiles on three ESSs bound to one BSSID each, and the settings row with an aging-out
// period of 0 minutes unless the fixture says otherwise.
constexpr const char* kBss1 = "00:0b:0c:00:01:01";  // WPA2, logging on
constexpr const char* kBss2 = "00:0b:0c:00:01:02";  // MIXED, logging off
constexpr const char* kBss3 = "00:0b:0c:00:01:03";  // captive portal, web login
constexpr const char* kBss4 = "00:0b:0c:00:01:04";  // bound to no ESS
constexpr const char* kBss5 = "00:0b:0c:00:01:05";  // WPA2, logging on, odd ESS name

void Profile(const char* name, uint32_t l2, NmsCaptivePortalMode_t cp, bool logging) {
    _mib_security_profile_t p{};
    p.m_Name = name;
    p.m_L2ModesAllowed = l2;
    p.m_CaptivePortalEnabled = cp;
    p.m_SecurityLogging = logging ? NMS_ON : NMS_OFF;
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    a.Insert(&p);
    EXPECT_TRUE(Nos::instance().Commit());
}

void Settings(uint32_t agingMinutes) {
    _mib_wnc_vars_t v{};
    v.m_NodeId = 1;
    v.m_StationAgingOutPeriod = agingMinutes;
    v.m_AuditPeriod = 60;  // the agent's own first-start periods
    v.m_StatPollingPeriod = 60;
    v.m_FieldMask = ~0ULL;
    NosWncVarsAction a;
    a.Insert(&v);
    EXPECT_TRUE(Nos::instance().Commit());
}

class StationRows : public StationNode {
  protected:
    void Fill(EssTest::Db& db) override {
        db.Ap(5, "SER-5", AP_ROLE_GATEWAY);
        db.Ap(7, "SER-7", AP_ROLE_GATEWAY);
        Profile("p1", 32, CAPTIVE_PORTAL_DISABLED, true);
        Profile("p2", 128, CAPTIVE_PORTAL_DISABLED, false);
        Profile("p3", 1, CAPTIVE_PORTAL_MODE_WEBAUTH, false);
        db.Ess(1, "corp", "Corp", "p1");
        db.Ess(2, "guest", "Guest", "p2");
        db.Ess(3, "web", "Web", "p3");
        db.Ess(4, "lab\x01net", "Lab", "p1");
        db.Bind({"corp", 5, 1, kBss1});
        db.Bind({"guest", 5, 2, kBss2});
        db.Bind({"web", 7, 1, kBss3});
        db.Bind({"lab\x01net", 7, 2, kBss5});
        Settings(agingMinutes);
    }
    // The settings row's aging-out period: a departed station goes at the first audit
    // once a second has passed.
    uint32_t agingMinutes = 0;

    // APs 5 and 7 come on line (the agent's start cleared their transport ids): the
    // registrar's transport ids 5 and 7 then name them.
    void DiscoverAps() {
        for (int ap : {5, 7}) {
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" +
                 std::to_string(ap) + " APHW=ATS2 NUMIF=2");
            std::string id = std::to_string(ap);
            ASSERT_EQ(SqlUntil("select id from NosAts where commNodeId=" + id, id + "\n"),
                      id + "\n");
        }
    }

    // The record of mac in the view class once its field reads value (a message sent
    // just before may still be on its way); the last record read.
    std::string GetUntil(const std::string& cls, const std::string& mac, const std::string& field,
                         const std::string& value) {
        std::string got;
        WaitUntil([&] { return Field(got = Get(cls, mac), field) == value; }, 5000);
        return got;
    }

    // One record of the view class for mac (a GET).
    std::string Get(const std::string& cls, const std::string& mac) {
        auto r = Request({cls, "--op", "GET_REQUEST", "--field", "m_MacAddress=" + mac});
        return r.size() == 1 ? r[0] : "";
    }
};

// The rows above with a departed station kept for an hour, however slowly the steps
// after its departure come.
class StationDepartures : public StationRows {
  protected:
    StationDepartures() { agingMinutes = 60; }
};

// Mask bits of the registrar's record.
constexpr uint64_t kMac = 0x2, kIp = 0x8, kAts = 0x20, kL2 = 0x800, kL3 = 0x1000, kBss = 0x20000;

std::string Rec(uint64_t mask, const std::string& fields) {
    return "record mask=" + std::to_string(mask) + " " + fields;
}

TEST_F(StationNode, ViewsAnswerEmptyMapsUnknownStationsAndSkippedPositions) {
    // An empty map: one header-only reply with status 1 and more 0.
    for (const char* cls : {"station_all", "station_gen", "station_counter"}) {
        auto r = Request({cls, "--op", "GET_ALL_REQUEST"});
        ASSERT_EQ(r.size(), 1u) << cls;
        EXPECT_EQ(Field(r[0], "OpStatus"), "1") << r[0];
        EXPECT_EQ(Field(r[0], "NumOfRecords"), "0") << r[0];
        EXPECT_EQ(Field(r[0], "MoreFlag"), "0") << r[0];
    }
    // The zero MAC orders first: position 1 of 3.
    List(Sta("00:00:00:00:00:00") + "\n" + Sta("02:00:00:00:00:01") + "\n" +
         Sta("02:00:00:00:00:02"));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 3).size(), 3u);
    auto all = Request({"station_network", "--op", "GET_ALL_REQUEST"});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "MacAddress"), "\"02:00:00:00:00:01\"") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "1") << all[0];
    EXPECT_EQ(Field(all[1], "MacAddress"), "\"02:00:00:00:00:02\"") << all[1];
    EXPECT_EQ(Field(all[1], "MoreFlag"), "0") << all[1];
    EXPECT_EQ(Field(all[1], "TotalRecords"), "3") << all[1];
    EXPECT_EQ(Field(all[1], "StartRecord"), "1") << all[1];
    EXPECT_EQ(Field(all[1], "EndRecord"), "3") << all[1];
    // A window that holds only the zero MAC, or lies beyond the map: one empty answer
    // ends the exchange instead of the requester's time-out.
    for (const char* w : {"1", "7"}) {
        auto none = Request({"station_gen", "--op", "GET_ALL_REQUEST", "--window", w, w});
        ASSERT_EQ(none.size(), 1u) << w;
        EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
        EXPECT_EQ(Field(none[0], "MoreFlag"), "0") << none[0];
    }
    // The time-stamp filter of class 109: every station is older.
    auto late = Request({"station_all", "--op", "GET_ALL_REQUEST", "--mask", "128", "--field",
                         "m_LastUpdateTime=2000000000"});
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(Field(late[0], "OpStatus"), "1") << late[0];
    EXPECT_EQ(Field(late[0], "NumOfRecords"), "0") << late[0];
    auto early = Request({"station_all", "--op", "GET_ALL_REQUEST", "--mask", "128", "--field",
                          "m_LastUpdateTime=1"});
    EXPECT_EQ(early.size(), 2u);
    // A GET of an unknown MAC: a zeroed record from the sub-views, none from class 109.
    for (const char* cls : {"station_gen", "station_80211", "station_network", "station_security",
                            "station_counter"}) {
        auto r = Request({cls, "--op", "GET_REQUEST", "--field", "m_MacAddress=02:00:00:00:00:09"});
        ASSERT_EQ(r.size(), 1u) << cls;
        EXPECT_EQ(Field(r[0], "OpStatus"), "1") << r[0];
        EXPECT_EQ(Field(r[0], "FieldMask"), "0") << r[0];
        EXPECT_EQ(Field(r[0], "MacAddress"), "\"00:00:00:00:00:00\"") << r[0];
    }
    auto r = Request(
        {"station_all", "--op", "GET_REQUEST", "--field", "m_MacAddress=02:00:00:00:00:09"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Field(r[0], "OpStatus"), "1") << r[0];
    EXPECT_NE(r[0].find("\"records\": []"), std::string::npos) << r[0];
}

TEST_F(StationDepartures, MovesDeparturesAndClass109NotificationsMerge) {
    const std::string a = "02:00:00:00:00:0a";
    List(Sta(a));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 1).size(), 1u);
    DiscoverAps();
    // First seen on AP 5: an association.  From AP 5 to AP 7 on the same BSSID: a soft
    // handoff; then to AP 5 on another BSSID: an association.
    Send("avc_notif transaction 11 " +
         Rec(kMac | kAts | kBss, "m_MacAddress=" + a + " m_Ats=5 m_BssId=" + kBss1));
    Send("avc_notif transaction 12 " +
         Rec(kMac | kAts | kBss | kIp,
             "m_MacAddress=" + a + " m_Ats=7 m_BssId=" + kBss1 + " m_IpAddress=10.0.0.9"));
    std::string c = GetUntil("station_counter", a, "SoftHandoffCount", "1");
    EXPECT_EQ(Field(c, "SoftHandoffCount"), "1") << c;
    EXPECT_EQ(Field(c, "AssociationCount"), "1") << c;
    Send("avc_notif transaction 13 " +
         Rec(kMac | kAts | kBss, "m_MacAddress=" + a + " m_Ats=5 m_BssId=" + kBss2));
    c = GetUntil("station_counter", a, "AssociationCount", "2");
    EXPECT_EQ(Field(c, "SoftHandoffCount"), "1") << c;
    EXPECT_EQ(Field(c, "AssociationCount"), "2") << c;
    std::string s = Get("station_80211", a);
    EXPECT_EQ(Field(s, "EssId"), "\"guest\"") << s;
    EXPECT_EQ(Field(s, "AtsId"), "5") << s;

    // A departure keeps the station, disassociated, with its address and counters; the
    // SNMP agent hears of it once it has registered, so only the diagnostics side shows.
    Send("delete_notif transaction 14 " + Rec(kMac, "m_MacAddress=" + a));
    std::string all = GetUntil("station_all", a, "CurrentState", "9");
    EXPECT_EQ(Field(all, "CurrentState"), "9") << all;
    EXPECT_EQ(Field(all, "AddrAssignmentType"), "4") << all;
    EXPECT_EQ(Field(all, "AtsId"), "0") << all;
    EXPECT_EQ(Field(all, "IpAddress"), "\"10.0.0.9\"") << all;
    EXPECT_EQ(Field(all, "AssociationCount"), "2") << all;
    EXPECT_EQ(Field(all, "BssId"), "\"00:00:00:00:00:00\"") << all;
    EXPECT_EQ(Field(all, "EssId"), "\"\"") << all;

    // A class-109 change for an unknown MAC creates it disassociated with mask 0; for a
    // known one its counters are added, the packet counts left alone.
    const std::string b = "02:00:00:00:00:0b";
    Peer("send 45 0:0:29 station_all avc_notif record mask=" +
         std::to_string(0x2 | 0x80000000000ULL) + " m_MacAddress=" + b + " m_AssociationCount=6");
    auto created = Received("diag", "CREATE NOTIF", 2);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(created[1].find(b), std::string::npos) << created[1];
    all = Get("station_all", b);
    EXPECT_EQ(Field(all, "CurrentState"), "9") << all;
    EXPECT_EQ(Field(all, "FieldMask"), "0") << all;
    EXPECT_EQ(Field(all, "AssociationCount"), "6") << all;
    Peer("send 45 0:0:29 station_all avc_notif record mask=" +
         std::to_string(0x2 | 0x80000000000ULL | 0x2000000000000ULL) + " m_MacAddress=" + a +
         " m_AssociationCount=3 m_TxPackets=7");
    c = GetUntil("station_counter", a, "AssociationCount", "5");
    EXPECT_EQ(Field(c, "AssociationCount"), "5") << c;
    EXPECT_EQ(Field(c, "TxPackets"), "0") << c;
    // A zero MAC stores nothing.  (The rows are not counted: an audit's re-listing may
    // already have swept b, which the registrar does not list.)
    Peer("send 45 0:0:29 station_all avc_notif record mask=2 m_MacAddress=00:00:00:00:00:00");
    auto gen = Request({"station_gen", "--op", "GET_ALL_REQUEST"});
    ASSERT_FALSE(gen.empty());
    for (const std::string& row : gen)
        EXPECT_NE(Field(row, "MacAddress"), "\"00:00:00:00:00:00\"") << row;
}

TEST_F(StationRows, SecurityStatesFollowTheProfileAndTheReports) {
    const std::string s1 = "02:00:00:00:01:01", s2 = "02:00:00:00:01:02", s3 = "02:00:00:00:01:03",
                      s4 = "02:00:00:00:01:04", s5 = "02:00:00:00:01:05";
    List(Rec(kMac | kBss | kL2, "m_MacAddress=" + s1 + " m_BssId=" + kBss1 + " m_L2ModeState=0") +
         "\n" +
         Rec(kMac | kBss | kL2, "m_MacAddress=" + s2 + " m_BssId=" + kBss2 + " m_L2ModeState=8") +
         "\n" +
         Rec(kMac | kBss | kL2, "m_MacAddress=" + s3 + " m_BssId=" + kBss2 + " m_L2ModeState=64") +
         "\n" +
         Rec(kMac | kBss | kL2, "m_MacAddress=" + s4 + " m_BssId=" + kBss3 + " m_L2ModeState=1") +
         "\n" +
         Rec(kMac | kBss | kL2, "m_MacAddress=" + s5 + " m_BssId=" + kBss4 + " m_L2ModeState=32"));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 5).size(), 5u);
    struct Case {
        std::string mac, l2, l3;
    };
    for (const Case& c : {Case{s1, "4096", "0"}, Case{s2, "8", "0"}, Case{s3, "16384", "0"},
                          Case{s4, "1", "16"}, Case{s5, "0", "0"}}) {
        std::string r = Get("station_security", c.mac);
        EXPECT_EQ(Field(r, "L2ModeState"), c.l2) << r;
        EXPECT_EQ(Field(r, "L3State"), c.l3) << r;
        EXPECT_EQ(Field(r, "FieldMask"), "4294967295") << r;
    }
    // The web login in progress survives a clear report; a web-auth report replaces it and
    // a clear one after that clears it.
    uint16_t seq = 11;
    for (auto [reported, expected] : {std::pair{"0", "16"}, {"4", "4"}, {"0", "0"}}) {
        Send("avc_notif transaction " + std::to_string(seq++) + " " +
             Rec(kMac | kL3, "m_MacAddress=" + s4 + " m_L3State=" + reported));
        std::string r = GetUntil("station_security", s4, "L3State", expected);
        EXPECT_EQ(Field(r, "L3State"), expected) << reported << ": " << r;
    }
}

TEST_F(StationRows, EventLinesFollowTheProfilesLoggingFlag) {
    const std::string on = "02:00:00:00:02:01", off = "02:00:00:00:02:02";
    List(Rec(kMac | kBss | kIp | kL2, "m_MacAddress=" + on + " m_BssId=" + kBss1 +
                                          " m_IpAddress=192.168.1.20 m_L2ModeState=32") +
         "\n" + Rec(kMac | kBss, "m_MacAddress=" + off + " m_BssId=" + kBss2));
    std::string line = node.WaitSyslog("New Station Connected");
    EXPECT_NE(line.find("<142>"), std::string::npos) << line;
    EXPECT_NE(line.find("ALR"), std::string::npos) << line;
    EXPECT_NE(line.find("New Station Connected : MacAddress : 02:00:00:00:02:01, UserName : , "
                        "AP-Id : 0, AP-Name : , BSSID : 00:0b:0c:00:01:01, ESSID : corp, "
                        "Ip-Type : unknown, Ip-Address : 192.168.1.20, L2mode : wpa2, "
                        "L3-mode : clear, Vlan-Name : None, Vlan-Tag : 0"),
              std::string::npos)
        << line;
    Send("avc_notif transaction 11 " +
         Rec(kMac | kIp, "m_MacAddress=" + on + " m_IpAddress=192.168.1.21"));
    line = node.WaitSyslog("Station Info Update");
    EXPECT_NE(line.find("Ip-Address : 192.168.1.21"), std::string::npos) << line;
    Send("avc_notif transaction 12 " + Rec(kMac, "m_MacAddress=" + off));
    Send("delete_notif transaction 13 " +
         Rec(kMac | kBss, "m_MacAddress=" + on + " m_BssId=" + kBss1));
    line = node.WaitSyslog("Station Disconnected");
    EXPECT_NE(line.find("Station Disconnected : MacAddress : 02:00:00:00:02:01"), std::string::npos)
        << line;
    Send("delete_notif transaction 14 " +
         Rec(kMac | kBss, "m_MacAddress=" + off + " m_BssId=" + kBss2));
    // A control character of a name reaches the line escaped.
    Send("avc_notif transaction 15 " +
         Rec(kMac | kBss, "m_MacAddress=02:00:00:00:02:03 m_BssId=" + std::string(kBss5)));
    line = node.WaitSyslog("02:00:00:00:02:03");
    EXPECT_NE(line.find("ESSID : lab\\x01net, Ip-Type"), std::string::npos) << line;
    // The departure of the station without logging was taken before this answer; it wrote
    // nothing.
    ASSERT_NE(Get("station_gen", off), "");
    int lines = 0;
    for (auto& l : node.Syslog())
        lines += l.find("ALR") != std::string::npos;
    EXPECT_EQ(lines, 4);
    for (auto& l : node.Syslog())
        EXPECT_EQ(l.find(off), std::string::npos) << l;
}

TEST_F(StationRows, GapsResynchroniseCompleteListingsSweepAndStationsAgeOut) {
    const std::string a = "02:00:00:00:03:01", b = "02:00:00:00:03:02", c = "02:00:00:00:03:03";
    List(Sta(a) + "\n" + Sta(b) + "\n" + Sta(c));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 3).size(), 3u);
    // The registrar has lost c.  Notifications 11 and 14: the next audit lists from 0.
    Peer("clear");
    Rule("on 6 station get_next_request\nreply more 0 transaction 20\n" + Sta(a) + "\n" + Sta(b));
    Send("avc_notif transaction 11 " + Sta(a));
    Send("avc_notif transaction 14 " + Sta(a));
    auto asked = Received("wncreg", "GET NEXT", 2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(Field(asked[1], "TransactionId"), "0") << asked[1];
    auto gone = Received("diag", "DELETE NOTIF", 1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_NE(gone[0].find(c), std::string::npos) << gone[0];
    auto gen = Request({"station_gen", "--op", "GET_ALL_REQUEST"});
    EXPECT_EQ(gen.size(), 2u);

    // 21 and 22 follow the listing's 20: no listing.  b leaves and ages out (period 0):
    // an audit after b's departure removes it and tells the diagnostics daemon.
    Send("avc_notif transaction 21 " + Sta(a));
    Send("avc_notif transaction 22 " + Sta(a));
    Send("delete_notif transaction 23 " + Sta(b));
    gone = Received("diag", "DELETE NOTIF", 2, 8000);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_NE(gone[1].find(b), std::string::npos) << gone[1];
    EXPECT_EQ(Received("wncreg", "GET NEXT", 3, 0).size(), 2u);
    gen = Request({"station_gen", "--op", "GET_ALL_REQUEST"});
    ASSERT_EQ(gen.size(), 1u);
    EXPECT_EQ(Field(gen[0], "MacAddress"), "\"" + a + "\"") << gen[0];
}

// The station requests: peerd also plays the coordinator (26) and its topology interface
// (67, raw: the removal notice has no management header).  A station that a DELETE marked
// gone is kept for an hour: with a period of 0 the next audit would remove it as soon as
// the clock's second changes.
class StationRequests : public StationDepartures {
  protected:
    std::string Daemons() override {
        return std::string(kDaemons) + "mailbox 26 coord\nmailbox 67 topo raw\n";
    }
    // One answer of a class-38 or class-98 request from mailbox from.
    std::string One(const std::string& cls, const std::string& op,
                    const std::vector<std::string>& fields, int from = 43) {
        std::vector<std::string> args = {cls, "--op", op};
        for (auto& f : fields) {
            args.push_back("--field");
            args.push_back(f);
        }
        auto r = Request(args, from);
        EXPECT_EQ(r.size(), 1u) << cls << " " << op;
        return r.empty() ? "" : r[0];
    }
    // The SET_REQUESTs the registrar got.
    std::vector<std::string> RegistrarSets(size_t count, int ms = 5000) {
        return Received("wncreg", "\"OperationType\": 4,", count, ms);
    }
    // The audit lines of the static-station table.
    std::vector<std::string> AuditLines() {
        std::vector<std::string> out;
        for (auto& l : node.Syslog())
            if (l.find("Static Station Table") != std::string::npos)
                out.push_back(l);
        return out;
    }
};

TEST_F(StationRequests, GetAllFiltersAndPagesAndDeleteMarksTheStationGone) {
    const std::string s1 = "02:00:00:00:04:01", s2 = "02:00:00:00:04:02", s3 = "02:00:00:00:04:03",
                      s4 = "02:00:00:00:04:04";
    List(Rec(kMac | kBss, "m_MacAddress=" + s4 + " m_BssId=" + kBss1) + "\n" +
         Rec(kMac | kBss | kIp,
             "m_MacAddress=" + s3 + " m_BssId=" + kBss2 + " m_IpAddress=10.0.0.3") +
         "\n" + Rec(kMac | kBss, "m_MacAddress=" + s2 + " m_BssId=" + kBss3) + "\n" +
         Rec(kMac | kBss, "m_MacAddress=" + s1 + " m_BssId=" + kBss1));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 4).size(), 4u);

    auto bss = Request(
        {"station", "--op", "GET_ALL_REQUEST", "--field", std::string("m_BssId=") + kBss1}, 43);
    ASSERT_EQ(bss.size(), 2u);
    EXPECT_EQ(Field(bss[0], "MacAddress"), "\"" + s1 + "\"") << bss[0];
    EXPECT_EQ(Field(bss[0], "MoreFlag"), "1") << bss[0];
    EXPECT_EQ(Field(bss[1], "MacAddress"), "\"" + s4 + "\"") << bss[1];
    EXPECT_EQ(Field(bss[1], "MoreFlag"), "0") << bss[1];
    for (auto& r : bss) {
        EXPECT_EQ(Field(r, "TotalRecords"), "2") << r;
        EXPECT_EQ(Field(r, "OperationType"), "3") << r;
        EXPECT_EQ(Field(r, "FieldMask"), "0") << r;
    }
    // Address and user name together: the address alone filters.
    auto ip = Request({"station", "--op", "GET_ALL_REQUEST", "--field", "m_IpAddress=10.0.0.3",
                       "--field", "m_AuthUser=nobody"},
                      43);
    ASSERT_EQ(ip.size(), 1u);
    EXPECT_EQ(Field(ip[0], "MacAddress"), "\"" + s3 + "\"") << ip[0];
    EXPECT_EQ(Field(ip[0], "Ipv6Address"), "\"::10.0.0.3\"") << ip[0];
    // A window beyond the matches: one empty answer.
    auto beyond = Request({"station", "--op", "GET_ALL_REQUEST", "--window", "3", "3", "--field",
                           std::string("m_BssId=") + kBss1},
                          43);
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(Field(beyond[0], "OpStatus"), "1") << beyond[0];
    EXPECT_EQ(Field(beyond[0], "MoreFlag"), "0") << beyond[0];
    EXPECT_EQ(Field(beyond[0], "NumOfRecords"), "0") << beyond[0];

    // SET and CREATE of stations are not supported.
    for (const char* op : {"SET_REQUEST", "CREATE"})
        EXPECT_EQ(Field(One("station", op, {"m_MacAddress=" + s1}), "OpStatus"), "8") << op;

    // DELETE: the topology interface's notice, each time; the station stays, gone.
    const std::string notice = "\"raw\": \"0000000102000000040102000000000000000010\"";
    for (size_t n : {1u, 2u}) {
        std::string r = One("station", "DELETE", {"m_MacAddress=" + s1});
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
        EXPECT_EQ(Field(r, "OperationType"), "14") << r;
        auto got = Received("topo", notice, n);
        ASSERT_EQ(got.size(), n);
        EXPECT_EQ(Field(got[0], "len"), "20") << got[0];
    }
    EXPECT_EQ(Received("topo", "\"raw\"", 3, 0).size(), 2u);
    EXPECT_EQ(Field(Get("station_gen", s1), "CurrentState"), "9");
    EXPECT_EQ(Field(One("station", "GET_REQUEST", {"m_MacAddress=" + s1}), "OpStatus"), "1");
    std::string got = One("station", "GET_REQUEST", {"m_MacAddress=" + s4});
    EXPECT_EQ(Field(got, "OpStatus"), "0") << got;
    EXPECT_EQ(Field(got, "BssId"), std::string("\"") + kBss1 + "\"") << got;
    EXPECT_EQ(Field(One("station", "DELETE", {"m_MacAddress=02:00:00:00:04:09"}), "OpStatus"), "1");
}

TEST_F(StationRequests, StaticStationsStayUniqueTellTheRegistrarAndLeaveAuditLines) {
    const std::string a = "00:11:22:33:44:55", b = "00:11:22:33:44:66", c = "00:11:22:33:44:77";
    auto create = [&](const std::string& mac, const std::string& ip, int from) {
        return One("static_station", "CREATE", {"m_MacAddress=" + mac, "m_IpAddress=" + ip}, from);
    };
    std::string r = create(a, "10.0.0.9", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "OperationType"), "11") << r;
    EXPECT_NE(node.WaitSyslog("[CREATE:Static Station Table]<00:11:22:33:44:55>, Client IP "
                              "(V4):10.0.0.9"),
              "");
    r = create(b, "10.0.0.9", 43);
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: The ip-address is already mapped to a different mac-address\"")
        << r;
    EXPECT_EQ(Field(One("static_station", "CREATE", {"m_MacAddress=" + b}), "OpStatus"), "6");
    EXPECT_EQ(Field(create(a, "10.0.0.9", 71), "OpStatus"), "0");

    // A reported station with a static entry goes back with the static address.
    List(Sta(a));
    auto sets = RegistrarSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Field(sets[0], "IpAddress"), "\"10.0.0.9\"") << sets[0];
    EXPECT_EQ(Field(sets[0], "AddrAssignmentType"), "1") << sets[0];

    // A new address of a station in the map reaches the registrar.
    r = One("static_station", "SET_REQUEST", {"m_MacAddress=" + a, "m_IpAddress=10.0.0.10"}, 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_NE(node.WaitSyslog("[MODIFY:Static Station Table]<00:11:22:33:44:55>, Client IP "
                              "(V4):10.0.0.9->10.0.0.10"),
              "");
    sets = RegistrarSets(2);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Field(sets[1], "IpAddress"), "\"10.0.0.10\"") << sets[1];
    EXPECT_EQ(Field(sets[1], "FieldMask"), "10") << sets[1];
    EXPECT_EQ(Field(sets[1], "ClassType"), "38") << sets[1];

    // Station c is not in the map: no notice.  A change from 43 leaves its line in the
    // buffer, which the next request from 71 does not carry.
    EXPECT_EQ(Field(create(c, "10.0.0.20", 43), "OpStatus"), "0");
    EXPECT_EQ(Field(create(c, "10.0.0.21", 43), "OpStatus"), "0");
    EXPECT_EQ(Field(create(c, "10.0.0.22", 71), "OpStatus"), "0");
    std::string modified = node.WaitSyslog("10.0.0.21->10.0.0.22");
    EXPECT_NE(modified.find("[MODIFY:Static Station Table]<00:11:22:33:44:77>, Client IP "
                            "(V4):10.0.0.21->10.0.0.22"),
              std::string::npos)
        << modified;
    EXPECT_EQ(modified.find("10.0.0.20"), std::string::npos) << modified;
    EXPECT_EQ(Field(One("static_station", "SET_REQUEST",
                        {"m_MacAddress=02:00:00:00:00:99", "m_IpAddress=10.0.0.30"}),
                    "OpStatus"),
              "1");
    EXPECT_EQ(Field(create(b, "10.0.0.30", 43), "OpStatus"), "0");

    // Paging over three rows.
    auto all = Request({"static_station", "--op", "GET_ALL_REQUEST", "--window", "3", "0"}, 43);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    all = Request({"static_station", "--op", "GET_ALL_REQUEST", "--window", "2", "2"}, 43);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "TotalRecords"), "3") << all[0];
    EXPECT_EQ(Field(all[0], "OpStatus"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "MacAddress"), "\"" + c + "\"") << all[0];
    r = One("static_station", "GET_REQUEST", {"m_MacAddress=" + a});
    EXPECT_EQ(Field(r, "IpAddress"), "\"10.0.0.10\"") << r;

    // The registrar reports a as static; then its entry goes, and the registrar's address
    // is taken again.
    Send("avc_notif transaction 11 " + Rec(kMac | kIp | 0x10, "m_MacAddress=" + a +
                                                                  " m_IpAddress=10.0.0.10 "
                                                                  "m_AddrAssignmentType=1"));
    ASSERT_EQ(RegistrarSets(3).size(), 3u);
    r = One("static_station", "DELETE", {"m_MacAddress=" + a}, 71);
    EXPECT_EQ(Field(r, "OperationType"), "14") << r;
    EXPECT_EQ(Field(r, "IpAddress"), "\"10.0.0.10\"") << r;
    EXPECT_NE(node.WaitSyslog("[DELETE:Static Station Table]<00:11:22:33:44:55>"), "");
    Send("avc_notif transaction 12 " +
         Rec(kMac | kIp, "m_MacAddress=" + a + " m_IpAddress=10.0.0.50"));
    std::string net = GetUntil("station_network", a, "IpAddress", "\"10.0.0.50\"");
    EXPECT_EQ(Field(net, "IpAddress"), "\"10.0.0.50\"") << net;
    EXPECT_EQ(RegistrarSets(4, 0).size(), 3u);

    // Only the requests from 71 left lines.
    auto lines = AuditLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("<150>"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("| CONFIG |"), std::string::npos) << lines[0];
    // Gone: a second DELETE finds nothing and writes nothing.
    EXPECT_EQ(Field(One("static_station", "DELETE", {"m_MacAddress=" + a}, 71), "OpStatus"), "1");
    EXPECT_EQ(Field(One("static_station", "GET_REQUEST", {"m_MacAddress=" + a}), "OpStatus"), "1");
    EXPECT_EQ(AuditLines().size(), 4u);
}

// A static station reported again after its entry got a new address goes back to the
// registrar with the new address, whatever address the report (and the map) still had.
TEST_F(StationRequests, NewAddressOfAStaticEntryWinsOverTheReportedOne) {
    const std::string a = "00:11:22:33:44:55";
    EXPECT_EQ(Field(One("static_station", "CREATE", {"m_MacAddress=" + a, "m_IpAddress=10.0.0.9"}),
                    "OpStatus"),
              "0");
    List(Sta(a));
    ASSERT_EQ(RegistrarSets(1).size(), 1u);
    // The registrar takes the static address: the map now holds a static station.
    Send("avc_notif transaction 11 " + Rec(kMac | kIp | 0x10, "m_MacAddress=" + a +
                                                                  " m_IpAddress=10.0.0.9 "
                                                                  "m_AddrAssignmentType=1"));
    auto sets = RegistrarSets(2);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Field(sets[1], "IpAddress"), "\"10.0.0.9\"") << sets[1];
    EXPECT_EQ(
        Field(One("static_station", "SET_REQUEST", {"m_MacAddress=" + a, "m_IpAddress=10.0.0.10"}),
              "OpStatus"),
        "0");
    sets = RegistrarSets(3);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(Field(sets[2], "IpAddress"), "\"10.0.0.10\"") << sets[2];
    // A report from before the registrar took the notice.
    Send("avc_notif transaction 12 " + Rec(kMac | kIp | 0x10, "m_MacAddress=" + a +
                                                                  " m_IpAddress=10.0.0.9 "
                                                                  "m_AddrAssignmentType=1"));
    sets = RegistrarSets(4);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(Field(sets[3], "IpAddress"), "\"10.0.0.10\"") << sets[3];
    EXPECT_EQ(Field(sets[3], "AddrAssignmentType"), "1") << sets[3];
    std::string net = GetUntil("station_network", a, "IpAddress", "\"10.0.0.10\"");
    EXPECT_EQ(Field(net, "IpAddress"), "\"10.0.0.10\"") << net;
}

TEST_F(StationRequests, UserNamesComeFromTheAuthenticatorAndAGetWidensTheStoredMask) {
    const std::string a = "02:00:00:00:06:01";
    List(Rec(kMac | kL2, "m_MacAddress=" + a + " m_L2ModeState=2"));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 1).size(), 1u);
    const std::string names = std::to_string(0x2 | 0x2000 | 0x8000);
    Peer("send 41 0:0:29 station avc_notif record mask=" + names + " m_MacAddress=" + a +
         " m_AuthUser=alice m_VlanTag=7");
    std::string r;
    WaitUntil(
        [&] {
            r = One("station", "GET_REQUEST", {"m_MacAddress=" + a});
            return Field(r, "VlanTag") == "7";
        },
        5000);
    EXPECT_EQ(Field(r, "AuthUser"), "\"alice\"") << r;
    EXPECT_EQ(Field(r, "FieldMask"), "2") << "the request's mask: " << r;
    // A name of 65 characters is refused; the tag beside it is taken.
    Peer("send 41 0:0:29 station avc_notif record mask=" + names + " m_MacAddress=" + a +
         " m_AuthUser=" + std::string(65, 'x') + " m_VlanTag=9");
    WaitUntil(
        [&] {
            r = One("station", "GET_REQUEST", {"m_MacAddress=" + a});
            return Field(r, "VlanTag") == "9";
        },
        5000);
    EXPECT_EQ(Field(r, "AuthUser"), "\"alice\"") << r;
    // An unknown MAC stores nothing.
    Peer("send 73 0:0:29 station avc_notif record mask=" + names +
         " m_MacAddress=02:00:00:00:06:09 m_AuthUser=bob");
    ASSERT_NE(Get("station_gen", a), "");
    EXPECT_EQ(Request({"station_gen", "--op", "GET_ALL_REQUEST"}).size(), 1u);
    // The user-name filter.
    auto byName =
        Request({"station", "--op", "GET_ALL_REQUEST", "--field", "m_AuthUser=alice"}, 43);
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(Field(byName[0], "MacAddress"), "\"" + a + "\"") << byName[0];
    // The class-38 GET set the stored mask to all ones, which the all-stations view shows.
    EXPECT_EQ(Field(Get("station_all", a), "FieldMask"), "18446744073709551615");
}

TEST_F(StationRequests, VpnBypassIsStrippedBackToTheRegistrar) {
    const std::string a = "02:00:00:00:05:01";
    List(Sta(a));
    ASSERT_EQ(Received("diag", "CREATE NOTIF", 1).size(), 1u);
    Send("avc_notif transaction 11 " + Rec(kMac | kL3, "m_MacAddress=" + a + " m_L3State=1"));
    auto sets = RegistrarSets(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Field(sets[0], "L3State"), "0") << sets[0];
    EXPECT_NE(std::stoull(Field(sets[0], "FieldMask")) & kL3, 0u) << sets[0];
}

}  // namespace
