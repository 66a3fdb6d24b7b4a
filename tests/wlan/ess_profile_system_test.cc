// ESS profiles in a running agent, created through class 26: their numbers, checks and
// notifications, the derived key for the authenticator, overflow profiles, and the
// bindings and service records on a fleet of three two-radio APs.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

// Every supported and base pair given, each base within its supported set.
const std::string kRates =
    " SupportedTxRates=15 BaseTxRates=3 ASupportedTxRates=16368 ABaseTxRates=16"
    " GSupportedTxRates=16368 GBaseTxRates=16 BGSupportedTxRates=16383 BGBaseTxRates=3"
    " BGNSupportedTxRates=16383 BGNBaseTxRates=3 ANSupportedTxRates=16368 ANBaseTxRates=16";

std::string Hex(const std::string& text) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}

std::string DerivedKey(const std::string& pass, const std::string& ssid) {
    unsigned char key[32];
    PKCS5_PBKDF2_HMAC_SHA1(pass.data(), static_cast<int>(pass.size()),
                           reinterpret_cast<const unsigned char*>(ssid.data()),
                           static_cast<int>(ssid.size()), 4096, sizeof key, key);
    return "\"" + Hex(key, sizeof key) + "\"";
}

uint64_t Mask(const std::string& line) {
    std::string m = Field(line, "FieldMask");
    return m.empty() ? 0 : std::stoull(m);
}

class EssProfileNode : public WlanNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        for (auto [name, pass] :
             {std::pair<const char*, const char*>{"p1", "password1"}, {"p2", "other-pass"}}) {
            _mib_security_profile_t p{};
            p.m_Name = name;
            p.m_L2ModesAllowed = L2_SECURITY_MODE_WPA2_PSK;
            p.m_CypherSuites = CYPHER_CCMP;
            p.m_AuthenticationSuites = 1;
            memcpy(p.m_PskKey.m_Buf, pass, strlen(pass));
            p.m_PskKey.m_Length = static_cast<uint32_t>(strlen(pass));
            p.m_StaticWepKeyPos = 1;
            rows.Add<NosSecurityProfileAction>(p);
        }
        _mib_vlan_t v{};
        v.m_Name = "v1";
        v.m_Index = 7;
        v.m_Tag = 70;
        v.m_InterfaceIndex = 1;
        rows.Add<NosVlanAction>(v);
        // The radios of the three APs discovery brings (node ids 1..3).
        for (uint16_t n = 1; n <= 3; ++n)
            for (uint16_t r = 1; r <= 2; ++r) {
                _mib_if_802_11_entry_t i{};
                i.m_IfNodeId = n;
                i.m_IfIndex = r;
                i.m_IfChannel = r == 1 ? 1 : 11;
                i.m_IfMode = ATS_CONFIG_BG_MODE;
                i.m_IfApMode = AP_MODE_NORMAL;
                i.m_IfPhysAddress.data[0] = 0x00;
                i.m_IfPhysAddress.data[1] = 0x0b;
                i.m_IfPhysAddress.data[4] = static_cast<uint8_t>(n);
                i.m_IfPhysAddress.data[5] = static_cast<uint8_t>(r);
                rows.Add<NosIf80211Action>(i);
            }
    }
    std::string MoreMailboxes() override { return "mailbox 26 coord\n"; }

    // Three two-radio APs on line and enabled.
    void Fleet() {
        StartFleet("10.79.0", 5, 3,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n");
        if (HasFatalFailure())
            return;
        for (int ap = 5; ap <= 7; ++ap) {
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" +
                 std::to_string(ap) + " APHW=ATS2 NUMIF=2");
            ASSERT_EQ(Received("wncreg", "AVC NOTIF", ap - 4, 8000, nullptr, "peerd",
                               "\"ClassType\": 20,")
                          .size(),
                      static_cast<size_t>(ap - 4));
        }
    }
    std::vector<std::string> AtAp(int ap, const std::string& op, size_t count) {
        return Received("ap", op, count, 5000, &aps, "aps",
                        "\"at\": \"3:" + std::to_string(ap) + ":28\"");
    }

    std::string Create(const std::string& fields, int from = 43) {
        return Ask("ess", "create", fields, "CREATE RESPONSE", from);
    }
    std::string CreateEss(const std::string& name, const std::string& more = "") {
        return Create("EssId=" + name + " SecurityProfileName=p1" + kRates + more);
    }
    std::string Set(const std::string& fields, int from = 43) {
        return Ask("ess", "set_request", fields, "SET RESPONSE", from);
    }
    std::string Get(const std::string& name, int from = 43) {
        return Ask("ess", "get_request", "EssId=" + name, "GET RESPONSE", from);
    }
    std::string Delete(const std::string& name) {
        return Ask("ess", "delete", "EssId=" + name, "DELETE RESPONSE");
    }
    // Notifications of class 26 a peer got with that operation.
    std::vector<std::string> Notes(const std::string& peer, const std::string& op, size_t count) {
        return Received(peer, op, count, 5000, nullptr, "peerd", "\"ClassType\": 26,");
    }
    void RegisterSnmp() { AskAll("ess", "get_all_request", "", "GET RESPONSE", 1, 27); }
};

}  // namespace

TEST_F(EssProfileNode, CreateJoinsEveryRadioAndNotifies) {
    Fleet();
    if (HasFatalFailure())
        return;
    RegisterSnmp();
    std::string r = CreateEss("IEEE", " JoinOnDiscovery=1");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "EssIdNumber"), "1") << r;
    EXPECT_EQ(Field(r, "SendBeacons"), "1") << r;
    EXPECT_EQ(Field(r, "SsId"), "\"IEEE\"") << r;
    // Every radio gets a binding with its own BSSID and its service record.
    std::set<std::string> bssids;
    for (int ap = 5; ap <= 7; ++ap) {
        auto at = AtAp(ap, "CREATE NOTIF", 2);
        ASSERT_EQ(at.size(), 2u) << ap;
        for (const auto& l : at) {
            EXPECT_EQ(Field(l, "SsId"), "\"IEEE\"") << l;
            EXPECT_NE(Mask(l) & (1ULL << 1), 0u) << l;  // the ESS name
            bssids.insert(Field(l, "BssId"));
        }
    }
    EXPECT_EQ(bssids.size(), 6u);
    EXPECT_EQ(SqlUntil("select count(*) from NosEssAts", "6\n"), "6\n");
    for (const char* peer : {"wncreg", "coord"})
        EXPECT_EQ(
            Received(peer, "CREATE NOTIF", 6, 5000, nullptr, "peerd", "\"ClassType\": 37,").size(),
            6u)
            << peer;
    for (const char* peer : {"wncreg", "auth", "snmp"}) {
        auto n = Notes(peer, "CREATE NOTIF", 1);
        ASSERT_EQ(n.size(), 1u) << peer;
        EXPECT_EQ(Field(n[0], "EssId"), "\"IEEE\"") << n[0];
    }

    // The authenticator gets the key derived from p1's pass phrase and the SSID.
    const std::string key = DerivedKey("password1", "IEEE");
    r = Get("IEEE", 41);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "EncryptedPskKey"), key) << r;
    EXPECT_NE(Mask(r) & (1ULL << 60), 0u);
    r = Get("IEEE", 43);
    EXPECT_NE(Field(r, "EncryptedPskKey"), key) << r;
    ASSERT_EQ(Field(CreateEss("second"), "OpStatus"), "0");
    auto all = AskAll("ess", "get_all_request", "", "GET RESPONSE", 2, 41);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "EncryptedPskKey"), key) << all[0];
    EXPECT_EQ(Field(all[1], "EncryptedPskKey"), DerivedKey("password1", "second")) << all[1];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(all[1], "MoreFlag"), "0");

    // A new pass phrase: the authenticator hears of each ESS with its newly derived key.
    r = Ask("security_profile", "set_request", "Name=p1 PskKey=" + Hex("newpassword1"),
            "SET RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto avc = Received("auth", "AVC NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 26,");
    ASSERT_EQ(avc.size(), 2u);
    for (const auto& l : avc)
        EXPECT_EQ(
            Field(l, "EncryptedPskKey"),
            DerivedKey("newpassword1", Field(l, "SsId").substr(1, Field(l, "SsId").size() - 2)))
            << l;
    // And the next GET-ALL reads the new pass phrase: the profiles' PSKs are kept for one
    // request's replies only.
    all = AskAll("ess", "get_all_request", "", "GET RESPONSE", 2, 41);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(Field(all[0], "EncryptedPskKey"), DerivedKey("newpassword1", "IEEE")) << all[0];
    EXPECT_EQ(Field(all[1], "EncryptedPskKey"), DerivedKey("newpassword1", "second")) << all[1];
}

TEST_F(EssProfileNode, NumbersLimitsAndRefusals) {
    for (int i = 1; i <= 5; ++i) {
        std::string r = CreateEss("e" + std::to_string(i));
        ASSERT_EQ(Field(r, "EssIdNumber"), std::to_string(i)) << r;
    }
    EXPECT_EQ(Field(Delete("e3"), "OpStatus"), "0");
    EXPECT_EQ(Field(CreateEss("e6"), "EssIdNumber"), "3");
    struct Case {
        std::string fields, status, text;
    } cases[] = {
        {"EssId=e1 SecurityProfileName=p1" + kRates, "18", "\"Failed to update database\""},
        {"EssId=b1 SecurityProfileName=p1 BeaconInterval=110" + kRates, "6",
         "\"Error: The beacon interval is not a multiple of 20\""},
        {"EssId=b2 SecurityProfileName=p1" + kRates + " SupportedTxRates=16", "6",
         "\"Error: Invalid 802.11b supported rate.\""},
        {"EssId=b3 SecurityProfileName=p1 SupportedTxRates=15 BaseTxRates=3", "15",
         "\"Error: Cannot clear all speed setting for 802.11a.\""},
        {"EssId=b4 SecurityProfileName=p1 DataplaneMode=1 VlanName=v1" + kRates, "6",
         "\"Error: Cannot configure VLAN Name on Bridged Profile.\""},
        {"EssId=b5" + kRates, "15", "\"No Security Profile Selected.\""},
        {"EssId=b6 SecurityProfileName=nosuch" + kRates, "15",
         "\"Reference to non existing security profile.\""},
        {"EssId=quor-backhaul SecurityProfileName=p1" + kRates, "6",
         "\"ESSID quor-backhaul cannot be configured on the controller\""},
    };
    for (const Case& c : cases) {
        std::string r = Create(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    EXPECT_EQ(Sql("select count(*) from NosEss"), "5\n");

    // A VLAN binding, then the dataplane set to bridged clears it.
    std::string r = CreateEss("tun", " VlanSupport=1 VlanName=v1");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Get("tun");
    EXPECT_EQ(Field(r, "VlanIndex"), "7") << r;
    r = Set("EssId=tun DataplaneMode=1");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Get("tun");
    EXPECT_EQ(Field(r, "VlanSupport"), "0") << r;
    EXPECT_EQ(Field(r, "VlanName"), "\"\"") << r;
    EXPECT_EQ(Field(r, "GreName"), "\"\"") << r;
    EXPECT_EQ(Field(r, "VlanIndex"), "0") << r;
    EXPECT_EQ(Field(Set("EssId=tun BeaconInterval=110"), "OpStatus"), "6");
    EXPECT_EQ(Field(Set("EssId=nosuch BeaconInterval=100"), "OpStatus"), "1");

    // The 65th new name is refused; a CREATE-UPDATE of a stored one still works.
    for (int i = 7; i <= 64; ++i)
        Peer("send 43 0:0:29 ess create transaction " + std::to_string(5000 + i) +
             " record EssId=f" + std::to_string(i) + " SecurityProfileName=p1" + kRates);
    ASSERT_EQ(
        Received("clid", "CREATE RESPONSE", 58, 30000, nullptr, "peerd", "\"TransactionId\": 50")
            .size(),
        58u);
    EXPECT_EQ(Sql("select count(*) from NosEss"), "64\n");
    r = CreateEss("x65");
    EXPECT_EQ(Field(r, "OpStatus"), "30") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "null") << r;
    r = Ask("ess", "create_update_req", "EssId=e1 BeaconInterval=200", "CREATE UPDATE RESP");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(Get("e1"), "BeaconInterval"), "200");
}

TEST_F(EssProfileNode, OverflowProfiles) {
    ASSERT_EQ(Field(CreateEss("src", " APsShareChannelAndBssId=1 BzoneType=0"), "OpStatus"), "0");
    ASSERT_EQ(Field(CreateEss("plain"), "OpStatus"), "0");
    ASSERT_EQ(Field(CreateEss("bzone", " APsShareChannelAndBssId=1 BzoneType=1"), "OpStatus"), "0");
    struct Case {
        std::string name, from, text;
    } cases[] = {
        {"self", "self", "\"Error: ESS ID and Overflow-from ESS profile should be different.\""},
        {"o1", "nosuch", "\"Error: Overflow-from ESS profile is not exist.\""},
        {"o2", "plain", "\"Error: Overflow-from ESS profile should be Blanket Zone enabled.\""},
        {"o3", "bzone", "\"Error: Overflow-from ESS profile should be Sole Lane enabled.\""},
    };
    for (const Case& c : cases) {
        std::string r = CreateEss(c.name, " EssIDOverflowFrom=" + c.from);
        EXPECT_EQ(Field(r, "OpStatus"), "15") << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << r;
    }
    std::string r = CreateEss("over", " EssIDOverflowFrom=src");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Get("over");
    EXPECT_EQ(Field(r, "SsId"), "\"src\"") << r;
    EXPECT_EQ(Field(r, "APsShareChannelAndBssId"), "0") << r;
    EXPECT_EQ(Field(r, "BzoneType"), "1") << r;
    r = CreateEss("over2", " EssIDOverflowFrom=src");
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Overflow-from ESS profile is already taken.\"");

    // The source's new SSID reaches its overflow profile, which gets its own AVC.
    ASSERT_EQ(Field(Set("EssId=src SsId=Fresh"), "OpStatus"), "0");
    EXPECT_EQ(Field(Get("over"), "SsId"), "\"Fresh\"");
    auto avc = Received("auth", "AVC NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 26,");
    ASSERT_EQ(avc.size(), 2u);
    std::set<std::string> named{Field(avc[0], "EssId"), Field(avc[1], "EssId")};
    EXPECT_EQ(named, (std::set<std::string>{"\"src\"", "\"over\""}));
    // The overflow profile's own SSID is not its to change.
    r = Set("EssId=over SsId=Mine");
    EXPECT_EQ(Field(r, "OpStatus"), "15") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Cannot config parameter in Overflowed profile \"") << r;

    r = Delete("src");
    EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Cannot remove ESS is used in Overflow-from\"") << r;
    // GET-ALL: sources by number, then the overflow profiles.
    auto all = AskAll("ess", "get_all_request", "", "GET RESPONSE", 4);
    ASSERT_EQ(all.size(), 4u);
    std::vector<std::string> order;
    for (const auto& l : all)
        order.push_back(Field(l, "EssId"));
    EXPECT_EQ(order, (std::vector<std::string>{"\"src\"", "\"plain\"", "\"bzone\"", "\"over\""}));
    EXPECT_EQ(Field(Delete("over"), "OpStatus"), "0");
    EXPECT_EQ(Field(Delete("src"), "OpStatus"), "0");
}

TEST_F(EssProfileNode, ChangesReachTheApsAndDeleteUnbinds) {
    Fleet();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Field(CreateEss("corp", " JoinOnDiscovery=1"), "OpStatus"), "0");
    std::set<std::string> before;
    for (int ap = 5; ap <= 7; ++ap)
        for (const auto& l : AtAp(ap, "CREATE NOTIF", 2))
            before.insert(Field(l, "BssId"));
    ASSERT_EQ(before.size(), 6u);

    // A new security profile: the services go again with the mapped mask, same BSSIDs.
    ASSERT_EQ(Field(Set("EssId=corp SecurityProfileName=p2"), "OpStatus"), "0");
    for (int ap = 5; ap <= 7; ++ap) {
        auto at = AtAp(ap, "AVC NOTIF", 2);
        ASSERT_EQ(at.size(), 2u) << ap;
        for (const auto& l : at) {
            EXPECT_EQ(before.count(Field(l, "BssId")), 1u) << l;
            uint64_t m = Mask(l);
            EXPECT_NE(m & (1ULL << 15), 0u) << l;  // the security profile name
            EXPECT_EQ(m & (1ULL << 2), 0u) << l;   // the SSID did not change
        }
    }
    // Sharing channel and BSSID gives every binding a new BSSID.
    ASSERT_EQ(Field(Set("EssId=corp APsShareChannelAndBssId=1"), "OpStatus"), "0");
    std::set<std::string> after;
    for (int ap = 5; ap <= 7; ++ap)
        for (const auto& l : AtAp(ap, "CREATE NOTIF", 4))
            after.insert(Field(l, "BssId"));
    EXPECT_GT(after.size(), before.size());

    // DELETE withdraws the services, removes the bindings, then notifies.
    ASSERT_EQ(Field(Delete("corp"), "OpStatus"), "0");
    for (int ap = 5; ap <= 7; ++ap)
        EXPECT_GE(AtAp(ap, "DELETE NOTIF", 2).size(), 2u) << ap;
    EXPECT_EQ(SqlUntil("select count(*) from NosEssAts", "0\n"), "0\n");
    auto del = Notes("auth", "DELETE NOTIF", 1);
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(Field(del[0], "EssId"), "\"corp\"");
}
