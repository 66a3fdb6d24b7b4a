// Operator upgrade requests (class 13) against peerd's fleet: which APs are asked, in what
// order and form, the replies, the status entries (class 47) and the system log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade_fixture.h"

using namespace QuorTest;

namespace {

class UpgradeRequest : public UpgradeFleet {
  protected:
    // The at-addresses of the upgrade commands the fleet received, in arrival order.
    std::vector<std::string> CommandOrder() {
        std::vector<std::string> order;
        for (auto& l : aps.PeerLog("aps"))
            if (l.find("\"ClassType\": 48,") != std::string::npos)
                order.push_back(Field(l, "at"));
        return order;
    }
};

}  // namespace

TEST_F(UpgradeRequest, ListAsksEachApOnceInOrderInTheFormOfItsHeaderVersion) {
    std::string reply = Request("m_NodeId=1-3,3,2,7 m_NodeType=3 m_Version=5.0");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    ASSERT_EQ(Upgrades(7).size(), 1u);
    ASSERT_EQ(Upgrades(5).size(), 1u);
    ASSERT_EQ(Upgrades(6).size(), 1u);
    EXPECT_EQ(CommandOrder(), (std::vector<std::string>{"\"3:5:28\"", "\"3:6:28\"", "\"3:7:28\""}));
    // No recorded version: the 40-byte header (version 19) and the 32-bit-mask record;
    // 27: the 56-byte header with the 32-bit-mask record; 4101: both in the full form.
    std::string one = Upgrades(5)[0], two = Upgrades(6)[0], three = Upgrades(7)[0];
    EXPECT_NE(one.find("\"Version\": 19,"), std::string::npos) << one;
    EXPECT_NE(one.find(OldFormMask(1)), std::string::npos) << one;
    EXPECT_NE(two.find("\"Version\": 4101,"), std::string::npos) << two;
    EXPECT_NE(two.find(OldFormMask(2)), std::string::npos) << two;
    for (const char* field :
         {"\"Operation\": \"ACTION\"", "\"Version\": 4101,", "\"PlatformNumber\": 3,",
          "\"FieldMask\": 7,", "\"NodeId\": 3,", "\"NodeType\": 3,",
          "\"Script\": \"file source /opt/quor/images/quor-5.0/mips/rn05/atssetup.cli\\u000a\""})
        EXPECT_NE(three.find(field), std::string::npos) << field << " in " << three;
    for (int id : {1, 2, 3})
        EXPECT_NE(node.WaitSyslog("Software version of AP " + std::to_string(id) +
                                  " is being changed from 4.0 to 5.0"),
                  "");
    // One entry per asked AP, none for the unknown id 7.
    auto table = StatusTable();
    ASSERT_EQ(table.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(table[i], "NodeId"), std::to_string(i + 1)) << table[i];
        EXPECT_EQ(Field(table[i], "StateDesc"), "\"Upgrade Requested\"") << table[i];
        EXPECT_EQ(Field(table[i], "Files"), "2") << table[i];
        EXPECT_EQ(Field(table[i], "States"), "13") << table[i];
        EXPECT_EQ(Field(table[i], "MoreFlag"), i == 2 ? "0" : "1") << table[i];
        EXPECT_EQ(Field(table[i], "NodeName"), "\"AP-" + std::to_string(i + 1) + "\"");
    }
    EXPECT_EQ(StatusTable().size(), 3u);
    // The next request purges the entries whose APs never reported progress: AP 3 is
    // asked again rather than found "already in progress".
    reply = Request("m_NodeId=3 m_NodeType=3 m_Version=5.0");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    EXPECT_EQ(Upgrades(7, 2).size(), 2u);
    EXPECT_EQ(StatusTable().size(), 1u);
}

TEST_F(UpgradeRequest, SingleApsGetTheirOutcomeAndWhatNamesNoApAsksNone) {
    struct Case {
        const char* fields;
        const char* status;
        const char* entry;  // the entry's text, or null for none
    } cases[] = {
        {"m_NodeId=7 m_NodeType=3 m_Version=5.0", "1", nullptr},
        {"m_NodeId=3 m_NodeType=3 m_Version=5.1", "6", "\"Failed: upgrade script not fou\""},
        {"m_NodeId=3 m_NodeType=3 m_Version=5.2", "6", "\"Failed: upgrade script contain\""},
        {"m_NodeId=3 m_NodeType=3 m_Version=4.0", "0", nullptr},  // its own version
        {"m_NodeId=3 m_NodeType=5 m_Version=5.0", "3", nullptr},
        {"m_NodeId=all m_NodeType=3 m_Version=5.0", "0", nullptr},
        {"m_NodeId=5-3 m_NodeType=3 m_Version=5.0", "0", nullptr},
        {"m_NodeId=,4,,6, m_NodeType=3 m_Version=5.0", "0", nullptr},
        {"m_NodeId=0 m_NodeType=3 m_Version=5.0", "0", nullptr},
        {"m_NodeId=1-1001 m_NodeType=3 m_Version=5.0", "6", nullptr},
        {"m_NodeId=3 m_NodeType=3 m_Version=../../etc", "6", nullptr},
        {"m_NodeId=3 m_NodeType=3 m_Version=5.0;reboot", "6", nullptr},
    };
    SeedImage("5.2", "/mips/rn05/atssetup", "sys echo nothing to fetch\n");
    for (const Case& c : cases) {
        std::string reply = Request(c.fields);
        EXPECT_EQ(Field(reply, "OpStatus"), c.status) << c.fields << ": " << reply;
        std::string entry = OnlyEntry();
        if (c.entry == nullptr) {
            EXPECT_EQ(Field(entry, "OpStatus"), "1") << c.fields << ": " << entry;
        } else {
            EXPECT_EQ(Field(entry, "StateDesc"), c.entry) << c.fields << ": " << entry;
        }
    }
    // None of them sent a command: with force, the AP's own version is sent, the first
    // command any AP got.
    SeedImage("4.0", "/mips/rn05/atssetup", "file download a.img\n");
    std::string reply = Request("m_NodeId=3 m_NodeType=3 m_Version=4.0 m_Force=1");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    auto up = Upgrades(7);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NE(up[0].find("quor-4.0/mips/rn05/atssetup.cli"), std::string::npos) << up[0];
    EXPECT_EQ(Upgrades(5, 1, 0).size() + Upgrades(6, 1, 0).size(), 0u);

    // An empty version is the controller's own.
    SeedImage("4.1-61", "/mips/rn05/atssetup", "file download a.img\n");
    reply = Request("m_NodeId=3 m_NodeType=3");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    EXPECT_NE(reply.find("\"Version\": \"4.1-61\""), std::string::npos) << reply;
    up = Upgrades(7, 2);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_NE(up[1].find("quor-4.1-61/mips/rn05/atssetup.cli"), std::string::npos) << up[1];

    // An AP off line: its entry says so; node type 0xFFFF asks every AP, this one too.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts where id=1", "2\n"), "2\n");
    reply = Request("m_NodeId=1 m_NodeType=3 m_Version=5.0");
    EXPECT_EQ(Field(reply, "OpStatus"), "13") << reply;
    EXPECT_EQ(Field(OnlyEntry(), "StateDesc"), "\"Failed: Not online\"");
    reply = Request("m_NodeType=65535 m_Version=5.0");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    EXPECT_EQ(Upgrades(6).size(), 1u);
    EXPECT_EQ(Upgrades(7, 3).size(), 3u);
    auto table = StatusTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(Field(table[0], "StateDesc"), "\"Failed: Not online\"");
    EXPECT_EQ(Field(table[1], "StateDesc"), "\"Upgrade Requested\"");
    EXPECT_EQ(Upgrades(5, 1, 0).size(), 0u);
}
