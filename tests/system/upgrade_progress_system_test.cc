// An AP's acknowledgement and progress reports (class 48) moving its status entry, the
// reboot after the last file, and node management telling of the reboot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "upgrade_fixture.h"

using namespace QuorTest;

namespace {

class UpgradeProgress : public UpgradeFleet {
  protected:
    // The entry of the table once it satisfies ok (the last one read otherwise).
    std::string EntryUntil(const std::function<bool(const std::string&)>& ok) {
        std::string entry;
        WaitUntil([&] { return ok(entry = OnlyEntry()); }, 5000);
        return entry;
    }
    std::string EntryWith(const std::string& name, const std::string& value) {
        return EntryUntil([&](const std::string& e) { return Field(e, name) == value; });
    }
    void Reports(int ap, int id, const std::string& text) {
        ApSends(ap, "upgrade AVC_NOTIF record m_NodeId=" + std::to_string(id) +
                        " m_NodeType=3 m_UpgradeProgress=\"" + text + "\"");
    }
};

}  // namespace

TEST_F(UpgradeProgress, ReportsMoveTheEntryAndTheLastFileRebootsTheAp) {
    SeedImage("6.0", "/mips/rn05/atssetup", "file download a.img\n");
    std::string reply = Request("m_NodeId=3 m_NodeType=3 m_Version=6.0 m_Reboot=1");
    ASSERT_EQ(Field(reply, "OpStatus"), "0") << reply;
    std::string e = EntryWith("ActionInProgress", "1");  // the AP acknowledged
    EXPECT_EQ(Field(e, "Files"), "1") << e;
    EXPECT_EQ(Field(e, "Progress"), "0") << e;

    Reports(7, 3, "V1 w 10 5 0 0 0 x y");
    e = EntryWith("ActivityCount", "1");
    EXPECT_EQ(Field(e, "StateDesc"), "\"Writing Flash\"") << e;
    EXPECT_EQ(Field(e, "StatesDone"), "7") << e;
    EXPECT_EQ(Field(e, "Steps"), "10") << e;
    EXPECT_EQ(Field(e, "StepsDone"), "5") << e;
    EXPECT_EQ(Field(e, "Progress"), "576") << e;
    // w after h moves to the second w.
    Reports(7, 3, "V1 h 4 4 0 0 0 x y");
    EXPECT_EQ(Field(EntryWith("ActivityCount", "2"), "StatesDone"), "10");
    Reports(7, 3, "V1 w 4 0 0 0 0 x y");
    EXPECT_EQ(Field(EntryWith("ActivityCount", "3"), "StatesDone"), "11");
    // A V2 text, a report naming AP 3 from another AP and a report from AP 2, which has
    // no entry, change nothing of the entry; the next report counts as the fourth.
    Reports(7, 3, "V2 e 1 1 0 0 0 x y");
    Reports(6, 3, "V1 e 1 1 0 0 0 x y");
    Reports(6, 2, "V1 e 1 1 0 0 0 x y");
    Reports(7, 3, "V1 W 2 1 0 0 0 x y");
    e = EntryWith("ActivityCount", "4");
    EXPECT_EQ(Field(e, "StateDesc"), "\"Writing Flash Done\"") << e;
    EXPECT_EQ(Field(e, "StatesDone"), "12") << e;

    // The last file done with a reboot asked: the AP gets the reboot command.
    Reports(7, 3, "V1 S 1 1 0 0 0 x y");
    e = EntryWith("StateDesc", "\"Reboot Requested\"");
    EXPECT_EQ(Field(e, "Progress"), "1000") << e;
    EXPECT_EQ(Field(e, "FilesDone"), "1") << e;
    auto up = Upgrades(7, 2);
    ASSERT_EQ(up.size(), 2u);
    EXPECT_NE(up[1].find("\"Script\": \"sys reboot cold \\\"controller\\\"\\u000a\""),
              std::string::npos)
        << up[1];
    EXPECT_NE(up[1].find("\"Operation\": \"ACTION\""), std::string::npos) << up[1];

    // Node management tells of the reboot.
    Peer("discovery delete 3 7 SERIAL_NUMBER=SER-7");
    e = EntryWith("StateDesc", "\"Rebooting\"");
    EXPECT_EQ(Field(e, "Progress"), "1000") << e;
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS6 NUMIF=2 SWVERSION=6.0");
    EntryWith("StateDesc", "\"Success: Rebooted\"");

    // AP 2's report was read (it spoke 4101 there): its command comes in the full form,
    // and the request's purge leaves only its entry.
    reply = Request("m_NodeId=2 m_NodeType=3 m_Version=5.0");
    EXPECT_EQ(Field(reply, "OpStatus"), "0") << reply;
    up = Upgrades(6);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NE(up[0].find("\"FieldMask\": 7,"), std::string::npos) << up[0];
    auto table = StatusTable();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(Field(table[0], "NodeId"), "2") << table[0];
}

TEST_F(UpgradeProgress, AFailureKeepsTheFileCountAndTheProgress) {
    SeedImage("7.0", "/mips/rn05/atssetup",
              "file download a.img\nfile download b.img\nfile download c.img\n");
    std::string reply = Request("m_NodeId=3 m_NodeType=3 m_Version=7.0");
    ASSERT_EQ(Field(reply, "OpStatus"), "0") << reply;
    EntryWith("ActionInProgress", "1");
    Reports(7, 3, "V1 e 2 1 0 0 0 x y");
    std::string e = EntryWith("ActivityCount", "1");
    std::string progress = Field(e, "Progress");
    EXPECT_EQ(progress, "141") << e;  // ((1/2 + 5) / 13) / 3
    Reports(7, 3, "V1 F 3 2 -5 0 0 x y");
    e = EntryWith("StateDesc", "\"Failed\"");
    EXPECT_EQ(Field(e, "Files"), "3") << e;
    EXPECT_EQ(Field(e, "Progress"), progress) << e;
    EXPECT_EQ(Field(e, "StatesDone"), "5") << e;
    EXPECT_EQ(Field(e, "Steps"), "3") << e;
    // Without a reboot asked, S sends nothing more.
    reply = Request("m_NodeId=3 m_NodeType=3 m_Version=7.0");
    ASSERT_EQ(Field(reply, "OpStatus"), "0") << reply;  // the failed entry was purged
    EntryWith("ActionInProgress", "1");
    for (int i = 1; i <= 3; ++i)
        Reports(7, 3, "V1 S 1 1 0 0 0 x y");
    e = EntryWith("FilesDone", "3");
    EXPECT_EQ(Field(e, "StateDesc"), "\"Success\"") << e;
    EXPECT_EQ(Field(e, "Progress"), "1000") << e;
    EXPECT_EQ(Upgrades(7, 3, 500).size(), 2u);
}

TEST_F(UpgradeProgress, AnApOfHeaderVersion27ReportsInTheOldRecordForm) {
    std::string reply = Request("m_NodeId=2 m_NodeType=3 m_Version=5.0");
    ASSERT_EQ(Field(reply, "OpStatus"), "0") << reply;
    ASSERT_EQ(Upgrades(6).size(), 1u);
    // The old form read from peerd's full record: the mask carries node id and node type,
    // the empty node id and type fields read as an absent script, and the script field as
    // the progress text.
    ApSends(6, "upgrade AVC_NOTIF version 27 record mask=" +
                   std::to_string(7 + (uint64_t{2} << 32) + (uint64_t{3} << 48)) +
                   " m_NodeId=0 m_NodeType=0 m_Script=\"V1 w 10 5 0 0 0 x y\"");
    std::string e = EntryWith("ActivityCount", "1");
    EXPECT_EQ(Field(e, "NodeId"), "2") << e;
    EXPECT_EQ(Field(e, "StateDesc"), "\"Writing Flash\"") << e;
    EXPECT_EQ(Field(e, "StatesDone"), "7") << e;
    EXPECT_EQ(Field(e, "Progress"), "288") << e;  // ((5/10 + 7) / 13) / 2 files
    // An entry that has moved survives the next request's purge: that request finds it.
    reply = Request("m_NodeId=2 m_NodeType=3 m_Version=5.0 m_Force=1");
    ASSERT_EQ(Field(reply, "OpStatus"), "13") << reply;  // its upgrade is under way
    EXPECT_EQ(Field(OnlyEntry(), "StateDesc"), "\"Upgrade already in progress\"");
}
