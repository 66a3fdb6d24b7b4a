// The system summary (class 93) and the feature-support record (class 79) in a running
// agent: the summary's counts against what the other classes report (the settings, the
// alarm list, the APs of a fleet going up and down, the stations read back through their
// views) and the support record's GET, GET-ALL and SET.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "../nodes2/ap_fixture.h"
#include "nms/nms_all_mibs.h"
#include "system_fixture.h"

using namespace QuorTest;

namespace {

// A number field of a reply line; -1 when it is not there.
long long Num(const std::string& line, const std::string& name) {
    std::string v = Field(line, name);
    return v.empty() ? -1 : std::stoll(v);
}

// nmsmsg request from mailbox 44 (the fixture's peerd plays the CLI daemon on 43) to the
// agent on the node: the replies.
std::vector<std::string> Request(Node& node, const std::string& cls, const std::string& op,
                                 const std::vector<std::string>& more = {},
                                 const std::string& to = "0:0:29") {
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

// The one GET answer of the summary ("" unless exactly one came).
std::string Summary(Node& node) {
    auto r = Request(node, "sys_summary", "GET_REQUEST");
    return r.size() == 1 ? r[0] : "";
}

// Alarms of the alarm list by severity (3 critical, 1 major, 2 minor) and in all.
struct Severities {
    long long critical = 0, major = 0, minor = 0, total = 0;
};
Severities AlarmList(Node& node) {
    Severities s;
    for (const std::string& l : Request(node, "alarm_entry", "GET_ALL_REQUEST", {}, "0:0:31")) {
        if (Num(l, "OpStatus") != 0)
            continue;
        ++s.total;
        long long sev = Num(l, "Severity");
        s.critical += sev == ALARM_SEV_CRITICAL;
        s.major += sev == ALARM_SEV_MAJOR;
        s.minor += sev == ALARM_SEV_MINOR;
    }
    return s;
}

class SummaryFleet : public ApFleet {};

// One node; the QoS daemons take the QoS settings' changes (class 5 is forwarded to them).
class SummaryNode : public ApNode {
  protected:
    std::string MoreDaemons() override {
        return "mailbox 13 classifier raw\nmailbox 15 rm raw\nmailbox 16 h323 raw\n"
               "mailbox 17 sip raw\n"
               "on 13 raw *\nreply echo status 0\non 15 raw *\nreply echo status 0\n"
               "on 16 raw *\nreply echo status 0\non 17 raw *\nreply echo status 0\n";
    }
};

}  // namespace

// The summary of a fresh controller: the answer's form, nothing counted but the alarms,
// the settings as class 8 has them after a change; then the APs of the fleet: AP 7,
// on line and DISABLED, counts up; AP 6 lost counts not up, its AP-down alarm critical.
TEST_F(SummaryFleet, CountsFollowTheSettingsTheAlarmListAndTheApsGoingDown) {
    auto set = Request(node, "wnc_vars", "SET_REQUEST", {"m_StatPollingPeriod=23"});
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(Num(set[0], "OpStatus"), 0) << set[0];
    auto vars = Request(node, "wnc_vars", "GET_REQUEST");
    ASSERT_EQ(vars.size(), 1u);
    std::string s = Summary(node);
    ASSERT_NE(s, "");
    EXPECT_TRUE(Has(s, "\"Operation\": \"GET RESPONSE\"")) << s;
    EXPECT_EQ(Num(s, "OpStatus"), 0) << s;
    EXPECT_EQ(Num(s, "NumOfRecords"), 1) << s;
    EXPECT_EQ(Field(s, "FieldMask"), "18446744073709551615") << s;
    for (const char* zero : {"gr2_f1",
                             "gr2_f2",
                             "gr2_f3",
                             "gr3_f1",
                             "gr3_f2",
                             "gr3_f3",
                             "gr3_f4",
                             "gr3_f5",
                             "gr4_f1",
                             "gr4_f2",
                             "clear",
                             "secure",
                             "cportal",
                             "numberOfVlans",
                             "snmpManagement",
                             "Total11aStations",
                             "Total11bStations",
                             "Total11gStations",
                             "Total11nStations",
                             "TotalUnknownStations",
                             "PhoneCalls"})
        EXPECT_EQ(Num(s, zero), 0) << zero << " in " << s;
    EXPECT_EQ(Num(s, "statPollingPeriod"), 23) << s;
    EXPECT_EQ(Num(s, "statPollingPeriod"), Num(vars[0], "StatPollingPeriod"));
    EXPECT_EQ(Num(s, "autoApUpgrade"), Num(vars[0], "AutoApUpgrade"));
    EXPECT_EQ(Num(s, "managementFromWirelessClients"),
              Num(vars[0], "ManagementFromWirelessClients"));
    EXPECT_EQ(Num(s, "dhcpRelayPassThroughFlag"), Num(vars[0], "DhcpRelayPassThroughFlag"));
    EXPECT_LE(llabs(Num(s, "upTime") - Num(vars[0], "UpTime")), 2) << s << "\n" << vars[0];

    // The alarm list and the summary read apart: an alarm the agent raises in between
    // would part them, so they are read until they agree.
    Severities alarms;
    auto agree = [&] {
        s = Summary(node);
        alarms = AlarmList(node);
        return Num(s, "gr1_f1") == alarms.critical && Num(s, "gr1_f2") == alarms.major &&
               Num(s, "gr1_f3") == alarms.minor && Num(s, "TotalAlarms") == alarms.total;
    };
    EXPECT_TRUE(WaitUntil(agree, 5000)) << s;
    EXPECT_EQ(Num(s, "gr1_f1"), alarms.critical) << s;
    EXPECT_EQ(Num(s, "gr1_f2"), alarms.major) << s;
    EXPECT_EQ(Num(s, "gr1_f3"), alarms.minor) << s;
    EXPECT_EQ(Num(s, "TotalAlarms"), alarms.total) << s;

    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=2");
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS4 NUMIF=2");
    ASSERT_EQ(SqlUntil("select operState, availStatus from NosAts where commNodeId = 7", "2|3\n"),
              "2|3\n");
    ASSERT_TRUE(WaitUntil([&] { return Num(s = Summary(node), "gr3_f1") == 2; }, 10000)) << s;
    EXPECT_EQ(Num(s, "gr3_f2"), 0) << s;
    const long long critical = Num(s, "gr1_f1");
    Peer("discovery delete 3 6 SERIAL_NUMBER=SER-6");
    ASSERT_TRUE(WaitUntil(
        [&] {
            s = Summary(node);
            return Num(s, "gr3_f1") == 1 && Num(s, "gr3_f3") == 1 && Num(s, "gr1_f1") > critical;
        },
        10000))
        << s;
    EXPECT_EQ(Num(s, "gr3_f2"), 1) << s;
    EXPECT_EQ(Num(s, "gr1_f1"), critical + 1) << s;
    EXPECT_EQ(Sql("select availStatus, alarmState from NosAts order by availStatus"), "2|4\n3|1\n")
        << "the AP rows the summary counted";
    EXPECT_TRUE(WaitUntil(agree, 5000)) << s;
    EXPECT_EQ(Num(s, "gr1_f1"), alarms.critical) << s;
    EXPECT_EQ(Num(s, "TotalAlarms"), alarms.total) << s;
}

// Only GET is served: GET-ALL and SET are answered unsupported, without a record.
TEST_F(SummaryNode, OtherOperationsAreUnsupported) {
    for (auto [op, answer] :
         {std::pair<const char*, const char*>{"GET_ALL_REQUEST", "GET RESPONSE"},
          {"SET_REQUEST", "SET RESPONSE"}}) {
        auto r = Request(node, "sys_summary", op, {"m_clear=1"});
        ASSERT_EQ(r.size(), 1u) << op;
        EXPECT_TRUE(Has(r[0], std::string("\"Operation\": \"") + answer + "\"")) << r[0];
        EXPECT_EQ(Num(r[0], "OpStatus"), NMS_OPERATION_STATUS_UNSUPPORTED) << r[0];
        EXPECT_TRUE(Has(r[0], "\"records\": []")) << r[0];
    }
}

// Stations by radio type as the station views show them: the stored radio type until a
// class-109 read sets it (and the signal strength) from the AP reports, 0 without any.
TEST_F(SummaryNode, StationsCountByTheStoredRadioTypeThatAClass109ReadResets) {
    struct Sta {
        const char* mac;
        int radio;
    } const stations[] = {{"02:00:00:00:00:01", ATS_B_MODE},
                          {"02:00:00:00:00:02", ATS_A_MODE},
                          {"02:00:00:00:00:03", ATS_BGN_MODE},
                          {"02:00:00:00:00:04", ATS_BG_MODE}};
    const uint64_t mask =
        M_STATION_ALL_MAC_ADDRESS | M_STATION_ALL_RADIO_TYPE | M_STATION_ALL_CURRENT_RSSI;
    for (const Sta& st : stations)
        Peer("send 45 0:0:29 station_all avc_notif record mask=" + std::to_string(mask) +
             " m_MacAddress=" + st.mac + " m_RadioType=" + std::to_string(st.radio) +
             " m_CurrentRssi=-60");
    std::string s;
    ASSERT_TRUE(WaitUntil(
        [&] {
            s = Summary(node);
            return Num(s, "Total11bStations") + Num(s, "Total11aStations") +
                       Num(s, "Total11nStations") + Num(s, "TotalUnknownStations") ==
                   4;
        },
        5000))
        << s;
    EXPECT_EQ(Num(s, "Total11bStations"), 1) << s;
    EXPECT_EQ(Num(s, "Total11aStations"), 1) << s;
    EXPECT_EQ(Num(s, "Total11nStations"), 1) << s;
    EXPECT_EQ(Num(s, "TotalUnknownStations"), 1) << s;
    EXPECT_EQ(Num(s, "Total11gStations"), 0) << s;
    // None is associated: no AP-station row counts.
    EXPECT_EQ(Num(s, "gr4_f1"), 0) << s;
    for (const Sta& st : stations) {
        auto v =
            Request(node, "station_80211", "GET_REQUEST", {std::string("m_MacAddress=") + st.mac});
        ASSERT_EQ(v.size(), 1u) << st.mac;
        EXPECT_EQ(Num(v[0], "RadioType"), st.radio) << v[0];
    }
    // The class-109 read of one station: its radio type and signal strength come from the
    // AP reports (none here), in the station database too.
    auto all = Request(node, "station_all", "GET_REQUEST", {"m_MacAddress=02:00:00:00:00:03"});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Num(all[0], "RadioType"), 0) << all[0];
    EXPECT_EQ(Num(all[0], "CurrentRssi"), 0) << all[0];
    auto v = Request(node, "station_80211", "GET_REQUEST", {"m_MacAddress=02:00:00:00:00:03"});
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(Num(v[0], "RadioType"), 0) << v[0];
    s = Summary(node);
    EXPECT_EQ(Num(s, "Total11nStations"), 0) << s;
    EXPECT_EQ(Num(s, "TotalUnknownStations"), 2) << s;
    EXPECT_EQ(Num(s, "Total11bStations"), 1) << s;
}

// The support record: the check's state and the proxy type class 5 holds; a SET answers
// with the request's own record, and one of a value that is neither off nor on is refused
// naming the field, the check as it was.
TEST_F(SummaryNode, SupportRecordReadsAndSetsTheChannelDomainCheck) {
    auto q = Request(node, "qos_vars", "SET_REQUEST", {"m_QosProxyType=2"});
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(Num(q[0], "OpStatus"), 0) << q[0];
    auto qos = Request(node, "qos_vars", "GET_REQUEST");
    ASSERT_EQ(qos.size(), 1u);
    auto expect = [&](const std::string& line, long long check) {
        EXPECT_TRUE(Has(line, "\"Operation\": \"GET RESPONSE\"")) << line;
        EXPECT_EQ(Num(line, "OpStatus"), 0) << line;
        EXPECT_EQ(Num(line, "NumOfRecords"), 1) << line;
        EXPECT_EQ(Field(line, "FieldMask"), "18446744073709551615") << line;
        EXPECT_EQ(Num(line, "ChannelDomainCheck"), check) << line;
        EXPECT_EQ(Num(line, "SipProxy"), Num(qos[0], "QosProxyType")) << line;
    };
    for (const char* op : {"GET_REQUEST", "GET_ALL_REQUEST"}) {
        auto r = Request(node, "support", op);
        ASSERT_EQ(r.size(), 1u) << op;
        expect(r[0], 1);
    }
    EXPECT_EQ(Num(qos[0], "QosProxyType"), 2) << qos[0];

    struct Step {
        std::vector<std::string> request;
        long long after;  // the check's state afterwards
        int status = 0;
    } const steps[] = {
        {{"m_ChannelDomainCheck=0"}, 0},
        {{"m_ChannelDomainCheck=1"}, 1},
        {{"m_ChannelDomainCheck=7", "m_SipProxy=1"}, 1, 6},
        {{"m_ChannelDomainCheck=0"}, 0},
        {{"m_ChannelDomainCheck=1"}, 1},
        {{"--mask", "0", "m_ChannelDomainCheck=0"}, 1},
    };
    for (const Step& st : steps) {
        auto r = Request(node, "support", "SET_REQUEST", st.request);
        ASSERT_EQ(r.size(), 1u) << st.request[0];
        EXPECT_TRUE(Has(r[0], "\"Operation\": \"SET RESPONSE\"")) << r[0];
        EXPECT_EQ(Num(r[0], "OpStatus"), st.status) << r[0];
        if (st.status != 0) {
            EXPECT_TRUE(Has(r[0], "ChannelDomainCheck: 7 is none of its values")) << r[0];
            auto g = Request(node, "support", "GET_REQUEST");
            ASSERT_EQ(g.size(), 1u);
            expect(g[0], st.after);
            continue;
        }
        EXPECT_EQ(Num(r[0], "NumOfRecords"), 1) << r[0];
        // The request's own record comes back.
        const std::string value = st.request.back().substr(st.request.back().find('=') + 1);
        if (st.request[0] != "--mask") {
            EXPECT_EQ(Field(r[0], "ChannelDomainCheck"), st.request[0].substr(21)) << r[0];
        } else {
            EXPECT_EQ(Field(r[0], "FieldMask"), "0") << r[0];
            EXPECT_EQ(Field(r[0], "ChannelDomainCheck"), value) << r[0];
        }
        auto g = Request(node, "support", "GET_REQUEST");
        ASSERT_EQ(g.size(), 1u);
        expect(g[0], st.after);
    }
}

// A SET whose record runs past the message: CORRUPTED_DATA, the check as it was.
TEST_F(SummaryNode, SupportSetWithACutRecordChangesNothing) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_SUPPORT, 0);
    h.m_TransactionId = 77;
    h.m_NumOfRecords = 1;
    _mib_support_t r{};
    r.m_FieldMask = M_SUPPORT_CHANNEL_DOMAIN_CHECK;
    r.m_ChannelDomainCheck = NMS_OFF;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    nms_msg_support_write(&b, &r);
    std::string hex;
    char byte[3];
    for (uint32_t i = 0; i + 3 < NmsBufSize(&b); ++i) {
        snprintf(byte, sizeof byte, "%02x", NmsBufGetData(&b)[i]);
        hex += byte;
    }
    Peer("sendraw 43 0:0:29 " + hex);
    auto answer =
        Received("clid", "SET RESPONSE", 1, 5000, nullptr, "peerd", "\"TransactionId\": 77,");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Num(answer[0], "OpStatus"), NMS_OPERATION_STATUS_CORRUPTED_DATA) << answer[0];
    EXPECT_TRUE(Has(answer[0], "\"records\": []")) << answer[0];
    auto g = Request(node, "support", "GET_REQUEST");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(Num(g[0], "ChannelDomainCheck"), 1) << g[0];
}
