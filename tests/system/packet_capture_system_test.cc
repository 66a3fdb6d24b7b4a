// Packet-capture profiles (class 117) against a running agent and peerd's fleet of APs 5,
// 6 and 7: the APs told of each change by their lists, the SNMP agent's notices, the
// checks of a request, the four-profile limit per AP and an AP's own GET-ALL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../nodes2/ap_fixture.h"
#include "system_fixture.h"

using namespace QuorTest;

namespace {

const char kCls[] = "\"ClassType\": 117,";

class Pcap : public ApFleet {
  protected:
    std::string MoreDaemons() override { return "mailbox 27 snmp\n"; }

    // Brings APs 5 and 6 up; their management ids.
    void TwoAps() {
        Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS4 NUMIF=2");
        Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS4 NUMIF=2");
        ASSERT_EQ(ApNotices("wncreg", 2).size(), 2u);
        id5 = Sql("select id from NosAts where commNodeId=5");
        id6 = Sql("select id from NosAts where commNodeId=6");
        id5.pop_back();
        id6.pop_back();
        ASSERT_FALSE(id5.empty());
        ASSERT_FALSE(id6.empty());
    }
    // A request from the XML CLI: its one reply.
    std::string Ask(const std::string& op, const std::vector<std::string>& fields) {
        std::vector<std::string> argv = {
            BuildDir() + "/bin/nmsmsg", "request", "--from", "71", "--to", "0:0:29",
            "packet_capture_profile",   "--op",    op};
        for (const std::string& f : fields) {
            if (f.rfind("--", 0) == 0) {  // an option and its value
                argv.push_back(f.substr(0, f.find(' ')));
                argv.push_back(f.substr(f.find(' ') + 1));
                continue;
            }
            argv.push_back("--field");
            argv.push_back(f);
        }
        std::string out;
        node.Run(argv, &out);
        node.Syslog();
        return out;
    }
    static std::string StatusOf(const std::string& reply) { return Field(reply, "Status"); }
    // Class-117 messages at AP ap with the operation text, waiting for count.
    std::vector<std::string> At(int ap, const std::string& op, size_t count = 1, int ms = 5000) {
        const std::string at = "\"at\": \"3:" + std::to_string(ap) + ":28\"";
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (const std::string& l : aps.PeerLog("aps"))
                    if (Has(l, at) && Has(l, kCls) && Has(l, op))
                        out.push_back(l);
                return out.size() >= count;
            },
            ms);
        return out;
    }
    std::string id5, id6;
};

const char kOk[] = "\"SUCCESS\"";
const char kInvalid[] = "\"INVALID_PARAMETER\"";

}  // namespace

TEST_F(Pcap, ChangesReachTheApsOfTheirListsAndTheSnmpAgent) {
    TwoAps();
    if (HasFatalFailure())
        return;
    std::string r = Ask("CREATE", {"m_Name=p1", "m_ApList=" + id5});
    ASSERT_EQ(StatusOf(r), kOk) << r;
    auto got = At(5, "CREATE NOTIF");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "\"Name\": \"p1\"")) << got[0];
    EXPECT_EQ(Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", kCls).size(), 1u);
    EXPECT_TRUE(Has(node.WaitSyslog("[CREATE:"), "[CREATE:"));

    // A new list: the old APs lose the profile, the new ones get it.
    ASSERT_EQ(StatusOf(Ask("SET_REQUEST", {"m_Name=p1", "m_ApList=" + id6})), kOk);
    EXPECT_EQ(At(5, "DELETE NOTIF").size(), 1u);
    EXPECT_EQ(At(6, "CREATE NOTIF").size(), 1u);
    // An emptied list: only the removal.
    ASSERT_EQ(StatusOf(Ask("SET_REQUEST", {"m_Name=p1", "m_ApList="})), kOk);
    EXPECT_EQ(At(6, "DELETE NOTIF").size(), 1u);
    // A change without the list goes to the stored list as an AVC.
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=p2", "m_ApList=" + id5 + "," + id6})), kOk);
    ASSERT_EQ(StatusOf(Ask("SET_REQUEST", {"m_Name=p2", "m_Status=1"})), kOk);
    EXPECT_EQ(At(5, "AVC NOTIF").size(), 1u);
    EXPECT_EQ(At(6, "AVC NOTIF").size(), 1u);
    EXPECT_EQ(Sql("select m_Status, m_ApList from NosPacketCapture where m_Name='p2'"),
              "1|" + id5 + "," + id6 + "\n");

    // A create-or-update of a stored name is a change answered as such.
    r = Ask("CREATE_UPDATE_REQ", {"m_Name=p2", "m_Status=0"});
    EXPECT_EQ(StatusOf(r), kOk) << r;
    EXPECT_TRUE(Has(r, "\"Operation\": \"CREATE UPDATE RESPONSE\"")) << r;
    EXPECT_EQ(Sql("select m_Status from NosPacketCapture where m_Name='p2'"), "0\n");

    // A delete of an unknown name answers so and tells nobody; a known one tells its APs.
    r = Ask("DELETE", {"m_Name=nope", "m_ApList=" + id5});
    EXPECT_EQ(StatusOf(r), "\"NO_SUCH_INSTANCE\"") << r;
    ASSERT_EQ(StatusOf(Ask("DELETE", {"m_Name=p2"})), kOk);
    EXPECT_EQ(At(6, "DELETE NOTIF", 2).size(), 2u);
    auto deletes = Received("snmp", "\"Operation\": \"DELETE\"", 1, 5000, nullptr, "peerd", kCls);
    ASSERT_EQ(deletes.size(), 1u);
    // The notice's header counts no record; the profile follows it all the same.
    EXPECT_EQ(Field(deletes[0], "NumOfRecords"), "0");
    EXPECT_TRUE(Has(deletes[0], "\"trailing\": ")) << deletes[0];
    EXPECT_EQ(Sql("select count(*) from NosPacketCapture"), "1\n");
}

TEST_F(Pcap, FourProfilesPerApAndTheApsOwnGetAll) {
    TwoAps();
    if (HasFatalFailure())
        return;
    // Three other profiles name AP 5 (one through "all"): a fourth is accepted, a fifth not.
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=a", "m_ApList=all"})), kOk);
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=b", "m_ApList=" + id5})), kOk);
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=c", "m_ApList=" + id6 + "," + id5})), kOk);
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=d", "m_ApList=" + id5})), kOk);
    std::string r = Ask("CREATE", {"m_Name=e", "m_ApList=" + id5});
    EXPECT_EQ(StatusOf(r), kInvalid) << r;
    EXPECT_TRUE(Has(r, "Error : Max number of profiles are already configured for AP " + id5)) << r;
    // A profile is not counted against itself.
    EXPECT_EQ(StatusOf(Ask("SET_REQUEST", {"m_Name=d", "m_ApList=" + id5})), kOk);
    // "all" is checked against every AP: AP 5 has four.
    r = Ask("CREATE", {"m_Name=f", "m_ApList=all"});
    EXPECT_TRUE(Has(r, "configured for AP " + id5)) << r;

    // AP 5 asks for its profiles: a, b, c and d, the last with more flag 0.
    aps.Peer("aps", "ap send 5 1:1:29 packet_capture_profile get_all_request nodetype 3");
    auto got = At(5, "GET RESPONSE", 4);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Field(got[i], "MoreFlag"), i == 3 ? "0" : "1") << got[i];
        EXPECT_EQ(Field(got[i], "TotalRecords"), "4") << got[i];
    }
    // AP 6 is named by a and c; after their deletion, by none.
    ASSERT_EQ(StatusOf(Ask("DELETE", {"m_Name=a"})), kOk);
    ASSERT_EQ(StatusOf(Ask("DELETE", {"m_Name=c"})), kOk);
    aps.Peer("aps", "ap send 6 1:1:29 packet_capture_profile get_all_request nodetype 3");
    got = At(6, "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Has(got[0], "NO_SUCH_INSTANCE")) << got[0];
    EXPECT_EQ(Field(got[0], "MoreFlag"), "0");
}

TEST_F(Pcap, TheChecksOfARequest) {
    TwoAps();
    if (HasFatalFailure())
        return;
    struct Case {
        std::vector<std::string> fields;
        std::string error;  // "" when accepted
    };
    const std::string trunc = "Error : Valid range for packet truncation length is 82-1400 or 0";
    const Case cases[] = {
        {{"m_PacketTruncationLength=0"}, ""},
        {{"m_PacketTruncationLength=82"}, ""},
        {{"m_PacketTruncationLength=1400"}, ""},
        {{"m_PacketTruncationLength=1"}, trunc},
        {{"m_PacketTruncationLength=81"}, trunc},
        {{"m_PacketTruncationLength=1401"}, trunc},
        {{"m_RxTx=2"}, "Error : Only Rx is supported"},
        {{"m_RxTx=1"}, "Error : Only Rx is supported"},
        {{"m_RateLimitMode=1"}, "Error : Only station mode is supported"},
        {{"m_ApList=abc"}, "Error : AP 0 does not exist"},
        {{"m_ApList=,,"}, "Error : AP 0 does not exist"},
        {{"m_ApList=999"}, "Error : AP 999 does not exist"},
        {{"m_TokenBucketRate=5"}, "Error : Token bucket rate cannot be greater than token"},
        {{"m_TokenBucketRate=65537", "m_TokenBucketSize=70000"}, ""},
        {{"m_Filter=tcp port \"80\""}, "Error : Filter must be at most 255 printable"},
        {{"m_InterfaceList=" + std::string(256, 'a')}, "Error : Interface list must be"},
        {{"m_Filter=" + std::string(255, 'a')}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> fields = c.fields;
        fields.push_back("m_Name=t" + std::to_string(++n));
        std::string r = Ask("CREATE", fields);
        if (c.error.empty()) {
            EXPECT_EQ(StatusOf(r), kOk) << c.fields[0] << r;
        } else {
            EXPECT_EQ(StatusOf(r), kInvalid) << c.fields[0] << r;
            EXPECT_TRUE(Has(r, c.error)) << c.fields[0] << r;
        }
    }
    EXPECT_EQ(Sql("select count(*) from NosPacketCapture"), "5\n");
    std::string r = Ask("CREATE", {"--mask 0"});
    EXPECT_EQ(StatusOf(r), kInvalid) << r;
    EXPECT_TRUE(Has(r, "Error : No Profile is selected")) << r;
    // Layer-2 mode stores no address or port; layer 3 no MAC.
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=l2", "m_ConnectivityMode=0",
                                      "m_DestinationIp=10.1.2.3", "m_UDPPort=5555"})),
              kOk);
    ASSERT_EQ(StatusOf(Ask("CREATE", {"m_Name=l3", "m_ConnectivityMode=1",
                                      "m_DestinationMac=00:11:22:33:44:55", "m_UDPPort=5555"})),
              kOk);
    EXPECT_EQ(Sql("select m_DestinationIp, m_UDPPort from NosPacketCapture where m_Name='l2'"),
              "0|0\n");
    EXPECT_EQ(Sql("select m_DestinationMac, m_UDPPort from NosPacketCapture where m_Name='l3'"),
              "0|5555\n");
    // A stored name again; a change or a GET of an unknown one.
    EXPECT_EQ(StatusOf(Ask("CREATE", {"m_Name=l2"})), "\"NMS_OPERATION_STATUS_ENTRY_EXIST\"");
    EXPECT_EQ(StatusOf(Ask("SET_REQUEST", {"m_Name=zz", "m_Status=1"})), "\"NO_SUCH_INSTANCE\"");
    r = Ask("GET_REQUEST", {"m_Name=l3"});
    EXPECT_EQ(StatusOf(r), kOk) << r;
    EXPECT_TRUE(Has(r, "\"UDPPort\": 5555")) << r;
    EXPECT_EQ(StatusOf(Ask("GET_REQUEST", {"m_Name=zz"})), "\"NO_SUCH_INSTANCE\"");
}
