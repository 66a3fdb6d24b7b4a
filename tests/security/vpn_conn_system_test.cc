// The live VPN connections in a running agent: the VPN daemon's notifications make,
// move and remove connections labelled with their template and interface, the SNMP
// agent hears of each accepted change, and reads by MAC, user, address or all answer
// them, GET-ALL in messages of several records in address order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn_fixture.h"

using namespace VpnTest;

namespace {

class VpnConn : public VpnNode {
  protected:
    // A notification of class 55 from the VPN daemon (mailbox 80) with these records.
    void Notify(const std::string& op, const std::vector<std::string>& records) {
        std::string words = "send 80 0:0:29 vpn_connection " + op;
        for (const auto& r : records)
            words += " record " + r;
        Peer(words);
    }
    std::string Get(const std::string& fields) {
        return Ask("vpn_connection", "get_request", fields, "GET RESPONSE");
    }
    // Every value of a field in a line, in order.
    static std::vector<std::string> All(const std::string& line, const std::string& field) {
        std::vector<std::string> out;
        std::string key = "\"" + field + "\": ";
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
            size_t from = at + key.size();
            size_t end =
                line[from] == '"' ? line.find('"', from + 1) + 1 : line.find_first_of(",}", from);
            out.push_back(line.substr(from, end - from));
        }
        return out;
    }
    size_t SnmpCount(const std::string& op) { return Count("snmp", op, "\"ClassType\": 55,"); }
};

const char kMac[] = "00:11:22:33:44:55";

}  // namespace

TEST_F(VpnConn, NotificationsMakeMoveAndRemoveConnections) {
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0"), "0");
    Notify("avc_notif",
           {"ClientIpAddr=10.9.0.5 MacAddress=" + std::string(kMac) + " PUserName=alice",
            "ClientIpAddr=10.9.0.6 PUserName=bob"});
    auto told = Received("snmp", "AVC NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 55,");
    ASSERT_EQ(told.size(), 2u);
    for (const auto& t : told)
        EXPECT_EQ(Field(t, "NumOfRecords"), "1") << t;
    // The most specific template labels both, not "default".
    EXPECT_EQ(Field(told[0], "IpSecConnTemplateId"), "2") << told[0];
    EXPECT_EQ(Field(told[1], "IpSecConnTemplateId"), "2") << told[1];

    std::string c = Get("MacAddress=" + std::string(kMac));
    EXPECT_EQ(Field(c, "OpStatus"), "0") << c;
    EXPECT_EQ(Field(c, "ClientIpAddr"), "\"10.9.0.5\"") << c;
    EXPECT_EQ(Field(c, "LocalVirtualIfName"), "\"ipsec0\"") << c;
    EXPECT_EQ(Field(c, "IpSecConnTemplateName"), "\"conntemplate-2\"") << c;
    EXPECT_EQ(Field(c, "PUserName"), "\"alice\"") << c;
    EXPECT_EQ(Field(c, "FieldMask"), "255") << c;
    c = Get("ClientIpAddr=10.9.0.6");
    EXPECT_EQ(Field(c, "OpStatus"), "0") << c;
    EXPECT_EQ(Field(c, "PUserName"), "\"bob\"") << c;
    // By user: among the connections whose MAC is known.
    c = Get("PUserName=alice");
    EXPECT_EQ(Field(c, "OpStatus"), "0") << c;
    EXPECT_EQ(Field(c, "NumOfRecords"), "1") << c;
    EXPECT_EQ(Field(c, "ClientIpAddr"), "\"10.9.0.5\"") << c;
    EXPECT_EQ(Field(Get("PUserName=bob"), "OpStatus"), "1");
    EXPECT_EQ(Field(Get("mask=0"), "OpStatus"), "6");
    EXPECT_EQ(Field(Get("MacAddress=00:99:99:99:99:99"), "OpStatus"), "1");

    // The client comes back under another address: the old connection goes.  An address
    // outside every other subnet falls into "default".
    Notify("avc_notif", {"ClientIpAddr=10.50.0.7 MacAddress=" + std::string(kMac)});
    ASSERT_EQ(Received("snmp", "AVC NOTIF", 3, 5000, nullptr, "peerd", "\"ClassType\": 55,").size(),
              3u);
    EXPECT_EQ(Field(Get("ClientIpAddr=10.9.0.5"), "OpStatus"), "1");
    c = Get("MacAddress=" + std::string(kMac));
    EXPECT_EQ(Field(c, "ClientIpAddr"), "\"10.50.0.7\"") << c;
    EXPECT_EQ(Field(c, "IpSecConnTemplateName"), "\"default\"") << c;
    // A known address: only the marked fields change.
    Notify("avc_notif", {"ClientIpAddr=10.9.0.6 PUserName=robert"});
    ASSERT_EQ(Received("snmp", "AVC NOTIF", 4, 5000, nullptr, "peerd", "\"ClassType\": 55,").size(),
              4u);
    c = Get("ClientIpAddr=10.9.0.6");
    EXPECT_EQ(Field(c, "PUserName"), "\"robert\"") << c;
    EXPECT_EQ(Field(c, "IpSecConnTemplateName"), "\"conntemplate-2\"") << c;

    // A removal of an unknown client tells nobody; a known one is told.
    Notify("delete_notif", {"MacAddress=00:99:99:99:99:99"});
    Notify("delete_notif", {"ClientIpAddr=10.9.0.6"});
    auto gone = Received("snmp", "DELETE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 55,");
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "ClientIpAddr"), "\"10.9.0.6\"") << gone[0];
    EXPECT_EQ(Field(Get("ClientIpAddr=10.9.0.6"), "OpStatus"), "1");
    Notify("delete_notif", {"MacAddress=" + std::string(kMac)});
    ASSERT_EQ(
        Received("snmp", "DELETE NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 55,").size(),
        2u);
    EXPECT_EQ(SnmpCount("DELETE NOTIF"), 2u);
    auto none = AskAll("vpn_connection", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "MoreFlag"), "0") << none[0];
}

TEST_F(VpnConn, GetAllComesInSeveralMessagesInAddressOrder) {
    // 20 clients with 100-character user names, reported from the highest address down.
    const std::string user(100, 'u');
    for (int first = 20; first > 0; first -= 8) {
        std::vector<std::string> records;
        for (int n = first; n > first - 8 && n > 0; --n)
            records.push_back("ClientIpAddr=10.9.0." + std::to_string(n) + " PUserName=" + user);
        Notify("avc_notif", records);
    }
    ASSERT_EQ(
        Received("snmp", "AVC NOTIF", 20, 5000, nullptr, "peerd", "\"ClassType\": 55,").size(),
        20u);
    Peer("send 43 0:0:29 vpn_connection get_all_request transaction 900");
    const std::string tx = "\"TransactionId\": 900,";
    ASSERT_EQ(Received("clid", "\"MoreFlag\": 0", 1, 5000, nullptr, "peerd", tx).size(), 1u);
    auto answers = Received("clid", "GET RESPONSE", 1, 0, nullptr, "peerd", tx);
    ASSERT_GT(answers.size(), 2u);
    std::vector<std::string> order, interfaces;
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(Field(answers[i], "MoreFlag"), i + 1 < answers.size() ? "1" : "0") << answers[i];
        EXPECT_LE(std::stoul(Field(answers[i], "len")), 1344u) << answers[i];
        for (auto& a : All(answers[i], "ClientIpAddr"))
            order.push_back(a);
        for (auto& a : All(answers[i], "LocalVirtualIfName"))
            interfaces.push_back(a);
    }
    ASSERT_EQ(order.size(), 20u);
    // Every connection of every message names the tunnels' interface.
    EXPECT_EQ(interfaces, std::vector<std::string>(20, "\"ipsec0\""));
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(order[n - 1], "\"10.9.0." + std::to_string(n) + "\"");
}
