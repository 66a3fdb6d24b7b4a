// The pieces of the AP upgrade modules that need no agent: AP lists, the state sequence
// and the progress value, the status texts, setup script paths, version texts and the
// canonical MAC text of AP replacements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/system/WncCmApSwap.h"
#include "modules/system/WncCmUpgrade.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "modules/system/WncCmUpgradeStatus.h"

using namespace Quor;

namespace {

// The ids of a list, or {its result} when it gives no list: {6} refused, {-1} "all".
std::vector<int> Ids(const std::string& text) {
    std::vector<uint16_t> ids(WncCmUpgradeReq::kMaxApIds);
    int count = -7;
    int r = WncCmUpgradeReq::parseApInputStr(text.c_str(), ids.data(), count);
    if (r != 0)
        return {r};
    EXPECT_GE(count, 0);
    EXPECT_LE(count, WncCmUpgradeReq::kMaxApIds);
    return std::vector<int>(ids.begin(), ids.begin() + count);
}

}  // namespace

TEST(UpgradeRequest, ApListsKeepFirstPlacesAndRefuseWhatWouldOverrun) {
    struct Case {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"1-3,3,2,7", {1, 2, 3, 7}},
        {"5-3", {}},
        {",4,,6,", {4, 6}},
        {"0", {}},
        {"", {}},
        {"12abc", {12}},
        {"x", {}},
        {"-3", {1, 2, 3}},
        {"all", {-1}},
        {"1-1000", {}},
        {"1-1001", {6}},
        {"1-999,2000,2001", {6}},
        {"1234567890123456", {6}},    // a single token over 15 characters
        {"1,1234567890123456", {6}},  // a list token over 15 characters
        {"1-123456789012345", {6}},   // a range text over 15 characters
        {"70000", {6}},               // no node id
        {"65535", {65535}},
    };
    for (const Case& c : cases) {
        std::vector<int> got = Ids(c.text);
        if (std::string(c.text) == "1-1000") {
            ASSERT_EQ(got.size(), 1000u);
            EXPECT_EQ(got.front(), 1);
            EXPECT_EQ(got.back(), 1000);
            continue;
        }
        EXPECT_EQ(got, c.ids) << c.text;
    }
}

TEST(UpgradeProgress, StatesMoveForwardAndProgressCountsFilesStatesAndSteps) {
    struct Step {
        uint16_t from;
        char letter;
        uint16_t to;
    } steps[] = {{0, 'w', 7}, {10, 'w', 11}, {5, 'o', 5},   {0, 'c', 3}, {3, 'x', 3},
                 {7, 'W', 8}, {9, 'W', 12},  {12, 's', 12}, {0, 'S', 0}, {4, 'F', 4}};
    for (const Step& s : steps) {
        uint16_t index = s.from;
        WncCmUpgrade::NextStateSeq(index, s.letter);
        EXPECT_EQ(index, s.to) << s.letter << " from " << s.from;
    }
    EXPECT_STREQ(WncCmUpgrade::GetStateDesc('w'), "Writing Flash");
    EXPECT_STREQ(WncCmUpgrade::GetStateDesc('S'), "Success");
    EXPECT_STREQ(WncCmUpgrade::GetStateDesc('q'), "");

    _mib_upgrade_status_t e{};
    e.m_Files = 1;
    e.m_States = 13;
    e.m_StatesDone = 7;
    e.m_Steps = 10;
    e.m_StepsDone = 5;
    EXPECT_EQ(WncCmUpgrade::Progress(e), 576);
    e.m_Steps = 0;  // read as 1
    e.m_StepsDone = 0;
    e.m_StatesDone = 3;
    EXPECT_EQ(WncCmUpgrade::Progress(e), 230);
    e.m_Files = 0;  // read as 1
    e.m_FilesDone = 4;
    EXPECT_EQ(WncCmUpgrade::Progress(e), 1000);
    e.m_Files = 2;
    e.m_FilesDone = 1;
    e.m_StatesDone = 0;
    EXPECT_EQ(WncCmUpgrade::Progress(e), 500);
}

TEST(UpgradeStatus, LongTextsAreCutToTheField) {
    _mib_upgrade_status_t e;
    memset(&e, 0x55, sizeof e);
    WncCmUpgradeStatus::SetStateDesc(e, "Failed: upgrade script contains no downloads");
    EXPECT_STREQ(e.m_StateDesc, "Failed: upgrade script contain");
    EXPECT_EQ(e.m_Files, 0x5555);  // the field after it is untouched
    WncCmUpgradeStatus::SetStateDesc(e, "Failed: upgrade script not found");
    EXPECT_STREQ(e.m_StateDesc, "Failed: upgrade script not fou");
    WncCmUpgradeStatus::SetStateDesc(e, "Success");
    EXPECT_STREQ(e.m_StateDesc, "Success");
}

TEST(UpgradeRequest, ScriptsByHardwareTypeAndVersionTexts) {
    EXPECT_EQ(WncCmUpgradeReq::SetupScriptPath("4.1-61", ATS_RN02, false),
              "/opt/quor/images/quor-4.1-61/ppc/ats/atssetup.cli");
    EXPECT_EQ(WncCmUpgradeReq::SetupScriptPath("5.0", ATS_RN10, true),
              "/opt/quor/images/quor-5.0/ppc/ats/atsbootonly.cli");
    EXPECT_EQ(WncCmUpgradeReq::SetupScriptPath("5.0", ATS_RN03, true),
              "/opt/quor/images/quor-5.0/mips/ats/atssetup.cli");
    EXPECT_EQ(WncCmUpgradeReq::SetupScriptPath("5.0", RN_32, true),
              "/opt/quor/images/quor-5.0/mips/rn30/atsbootonly.cli");
    for (uint32_t none : {0u, 3u, 5u, 6u, 16u, 27u})
        EXPECT_EQ(WncCmUpgradeReq::SetupScriptPath("5.0", none, false), "") << none;

    for (const char* good : {"4.1-61", "5.0_beta", "A"})
        EXPECT_TRUE(WncCmUpgradeReq::IsValidVersion(good)) << good;
    std::string longest(60, '9');
    EXPECT_TRUE(WncCmUpgradeReq::IsValidVersion(longest.c_str()));
    std::string tooLong(61, '9');
    for (const char* bad : {"", "../etc", "5.0/x", "5.0 x", "5.0;reboot", "5.0\n", tooLong.c_str()})
        EXPECT_FALSE(WncCmUpgradeReq::IsValidVersion(bad)) << bad;
    EXPECT_FALSE(WncCmUpgradeReq::IsValidVersion(nullptr));
}

TEST(ApSwap, MacTextsBecomeCanonical) {
    char out[18];
    struct Case {
        const char* in;
        int result;
        const char* text;
    } cases[] = {
        {"0A1B2C3D4E5F", 0, "0a:1b:2c:3d:4e:5f"},
        {"0a:1b:2c:3d:4e:5f", 0, "0a:1b:2c:3d:4e:5f"},
        {"0:c:29:1:2:3", 0, "00:0c:29:01:02:03"},
        {"0a:1b:2c:3d:4e", static_cast<int>(0xFFF50007), nullptr},
        {"0a:1b:2c:3d:4e:5f:01", static_cast<int>(0xFFF50007), nullptr},
        {"SER-5", static_cast<int>(0xFFF50007), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WncCmApSwap::ConvertFullEthernetMacToString(c.in, out, sizeof out), c.result)
            << c.in;
        if (c.text != nullptr) {
            EXPECT_STREQ(out, c.text);
        }
    }
    EXPECT_EQ(WncCmApSwap::ConvertFullEthernetMacToString(nullptr, out, sizeof out),
              static_cast<int>(0xFFF50009));
    EXPECT_EQ(WncCmApSwap::ConvertFullEthernetMacToString("0A1B2C3D4E5F", out, 17),
              static_cast<int>(0xFFF50009));
}
