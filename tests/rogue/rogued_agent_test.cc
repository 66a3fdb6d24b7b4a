// The real agent with the real rogued: detection switched on through the agent, a fleet AP's
// report of a foreign AP becomes the agent's rogue-AP list, and allowing its BSSID empties it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace QuorTest {
namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RoguedAgent : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent("mailbox 38 discovery\nmailbox 27 snmp\nmailbox 6 wncreg\n");
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(
            node.StartDaemon("rogued", {BuildDir() + "/bin/rogued"}, node.MailboxReady(69)));
        // The APs announce no software: the controller is not to upgrade them by itself.
        auto off = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_AutoApUpgrade=0"});
        ASSERT_EQ(off.size(), 1u);
        ASSERT_TRUE(Has(off[0], "\"OpStatus\": 0,")) << off[0];
        // The AP answers its record (ENABLED) and reports its radio 1 up.
        StartFleet("10.48.0", 5, 1,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap if_802_11_entry get_all_request\n"
                   "reply record mask=68 m_IfIndex=1 m_IfOperStatus=1\n");
        if (HasFatalFailure())
            return;
        Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=2 IF1TYPE=RF2 IF2TYPE=RF2");
        ASSERT_EQ(
            Received("wncreg", "AVC NOTIF", 1, 8000, nullptr, "peerd", "\"ClassType\": 20,").size(),
            1u);
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << ReadFile(node.Path("/var/log/harness/rogued.out"));
        AgentTest::TearDown();
    }
    // nmsmsg request from 43 to the mailbox: the answer lines.
    std::vector<std::string> Nms(const std::string& to, const std::string& cls,
                                 const std::string& op, const std::vector<std::string>& fields) {
        std::vector<std::string> argv = {
            BuildDir() + "/bin/nmsmsg", "request", "--from", "43", "--to", to, cls, "--op", op};
        for (const std::string& f : fields) {
            argv.push_back("--field");
            argv.push_back(f);
        }
        std::string out;
        node.Run(argv, &out);
        return Node::Lines(out);
    }
    std::vector<std::string> RogueList() {
        return Nms("0:0:119", "rogue_ap_list", "GET_ALL_REQUEST", {});
    }
};

TEST_F(RoguedAgent, AReportedForeignApIsListedUntilItsBssidIsAllowed) {
    auto on = Nms("0:0:29", "rogueap_vars", "SET_REQUEST", {"Detection=1"});
    ASSERT_EQ(on.size(), 1u);
    EXPECT_TRUE(Has(on[0], "\"OpStatus\": 0,")) << on[0];
    EXPECT_TRUE(Has(on[0], "SET RESPONSE")) << on[0];

    // The AP's first radio up, and its channel, as the agent holds it.
    std::vector<std::string> radios;
    ASSERT_TRUE(WaitUntil([&] {
        radios = Nms("0:0:29", "if_802_11_entry", "GET_ALL_REQUEST", {});
        return !radios.empty() && Field(radios[0], "IfOperStatus") == "1";
    })) << (radios.empty() ? "" : radios[0]);
    std::string channel = Field(radios[0], "IfChannel");
    ASSERT_NE(channel, "") << (radios.empty() ? "" : radios[0]);
    const std::string foreign = "00:1b:2c:00:00:01";
    std::string sent = aps.Peer(
        "aps",
        "ap send 5 1:1:98 ap_discovered create_notif nodetype 3 nodenum 1 record "
        "NmsAtsNodeId=1 ApMac=" +
            foreign + " ApDeviceType=2 Channel=" + channel + " ConfirmedChannel=" + channel +
            " Essid=evil Bssid=" + foreign + " CurrentRssi=-50");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;

    std::vector<std::string> list;
    EXPECT_TRUE(WaitUntil(
        [&] {
            list = RogueList();
            return list.size() == 1 && Has(list[0], "\"Mac\": \"" + foreign + "\"");
        },
        15000))
        << (list.empty() ? "" : list[0]);
    EXPECT_TRUE(Has(list[0], "\"Essid\": \"evil\"")) << list[0];

    auto allow = Nms("0:0:29", "rogueap_acl_entry", "CREATE", {"BssId=" + foreign});
    ASSERT_EQ(allow.size(), 1u);
    EXPECT_TRUE(Has(allow[0], "\"OpStatus\": 0,")) << allow[0];
    EXPECT_TRUE(WaitUntil(
        [&] {
            list = RogueList();
            return list.size() == 1 && Has(list[0], "NO_SUCH_INSTANCE");
        },
        10000))
        << (list.empty() ? "" : list[0]);
}

// One AP reports many more foreign devices and stations than it may have kept: the agent
// keeps the newest 256 of each kind, counts the others as dropped, keeps each SSID to its
// 32 bytes, and the reports that no AP repeats age out as the rogue list does.
TEST_F(RoguedAgent, OneApsReportsAreBoundedCountedAndAgeOut) {
    const int reports = 300, perMessage = 5;
    const std::string ssid(60, 's');
    for (const char* cls : {"ap_discovered", "ap_assigned"}) {
        for (int first = 0; first < reports; first += perMessage) {
            std::string command =
                std::string("ap send 5 1:1:98 ") + cls + " create_notif nodetype 3 nodenum 1";
            for (int i = first; i < first + perMessage; ++i) {
                char mac[18];
                snprintf(mac, sizeof mac, "00:1b:2c:00:%02x:%02x", i / 256, i % 256);
                command += std::string(" record NmsAtsNodeId=1 ApMac=") + mac +
                           " ApDeviceType=2 Channel=1 Essid=" + ssid + " Bssid=" + mac +
                           " CurrentRssi=-50";
            }
            std::string sent = aps.Peer("aps", command);
            ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
        }
    }
    // The agent's audits say what they dropped and aged; the sums over their lines.
    const std::regex line(
        "since the last audit ([0-9]+) discovered and ([0-9]+) assigned dropped past the "
        "bounds, ([0-9]+) and ([0-9]+) aged out");
    auto sums = [&] {
        std::vector<long> sum(4, 0);
        std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
            for (int i = 0; i < 4; ++i)
                sum[i] += std::stol((*it)[i + 1]);
        return sum;
    };
    EXPECT_TRUE(WaitUntil([&] { return sums()[0] == 44 && sums()[1] == 44; }, 15000))
        << sums()[0] << " " << sums()[1];
    // What the agent holds: the newest 256 devices, their SSIDs cut.
    std::vector<std::string> held = Nms("0:0:98", "ap_discovered", "GET_ALL_REQUEST", {});
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(Field(held[0], "TotalRecords"), "256") << held[0];
    EXPECT_TRUE(Has(held[0], "\"Essid\": \"" + ssid.substr(0, 32) + "\"")) << held[0];
    EXPECT_FALSE(Has(held[0], "00:1b:2c:00:00:2b")) << held[0];  // report 43 gave way
    EXPECT_TRUE(Has(held[0], "00:1b:2c:00:00:2c")) << held[0];
    // Ten audits later, none repeated, they are gone.
    EXPECT_TRUE(WaitUntil([&] { return sums()[2] == 256 && sums()[3] == 256; }, 30000))
        << sums()[2] << " " << sums()[3];
    held = Nms("0:0:98", "ap_discovered", "GET_ALL_REQUEST", {});
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(Field(held[0], "TotalRecords"), "0") << held[0];
}

}  // namespace
}  // namespace QuorTest
