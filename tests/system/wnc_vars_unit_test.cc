// The controller template file, the hardware information files and the settings getters,
// on real files and a real database file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../db/nos_fixture.h"
#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/system/WncQuorCfgFile.h"
#include "modules/system/hw_info_files.h"

using namespace Quor;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-vars.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string dir;
};

}  // namespace

TEST_F(Files, TemplateLinesAndTheKeysNeverTakenFromTheFile) {
    std::string path = Write("quor.conf",
                             "export UDP_IF=eth9\n  UDP_IF=eth0\nREAL_IF =eth1\nDHCP_SERVER_IP=  "
                             "10.1.2.3\n#RADIUS_IP=1.1.1.1\nRADIUS_PORT=#1812\n[x]\n"
                             "WIRELESS_SUBNET_ADDR=10.7.0.0\nWIRELESS_SUBNET_MASK=255.255.0.0\n"
                             "QUOR_MAC=00:11:22:33:44:55\nHIGH_AVAILABILITY_STATE=1\nODD=1\n");
    WncQuorCfgFile f;
    ASSERT_EQ(f.Init(path.c_str()), 0);
    EXPECT_STREQ(f.GetUdpIfName(), "eth0");  // the shell line is not taken
    EXPECT_EQ(f.GetRealIfName(), nullptr);   // "REAL_IF " is another key
    EXPECT_STREQ(f.GetCfgParmValue("REAL_IF "), "eth1");
    EXPECT_EQ(f.GetDhcpServerIp(), 0x0A010203u);
    EXPECT_EQ(f.GetRadiusIp(), 0u);
    EXPECT_EQ(f.GetRadiusPort(), 0u);
    EXPECT_TRUE(f.IsHighAvailabilityOn());
    EXPECT_EQ(f.GetWirelessSubnetIp(), 0u);
    EXPECT_EQ(f.GetWirelessSubnetMask(), 0u);
    unsigned char mac[6];
    EXPECT_EQ(f.GetOneQuorMac(mac), QRET_NO_ENTRY);
    EXPECT_EQ(f.GetOneQuorMac(nullptr), QRET_NOT_INIT);
    EXPECT_EQ(f.GetEssId(), nullptr);

    // A rewrite keeps the lines of those keys, drops unknown ones and writes the commented
    // defaults of absent ones; an updater's value replaces the kept line.
    ASSERT_EQ(
        f.UpdateCfgParmMac("QUOR_MAC", reinterpret_cast<const unsigned char*>("\1\2\3\4\5\6")), 0);
    ASSERT_EQ(f.GetOneQuorMac(mac), 0);
    EXPECT_EQ(mac[5], 6);
    ASSERT_EQ(f.UpdateRadiusPort(1813), 0);
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    std::string text = Read(path);
    EXPECT_EQ(text.substr(0, 2), "#\n");
    EXPECT_NE(text.find("# Quor controller template configuration parameters\n#\n\n# The data "
                        "interface\nUDP_IF=eth0\n#REAL_IF=eth0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WIRELESS_SUBNET_ADDR=10.7.0.0\nWIRELESS_SUBNET_MASK=255.255.0.0\n\n"
                        "QUOR_MAC=01:02:03:04:05:06\n#QUOR_ESSID=quor-default\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#RADIUS_IP=10.0.220.24\nRADIUS_PORT=1813\n#RADIUS_SECRET=vosk\n"
                        "#REKEY_PERIOD=0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("#ASC_ATS_IF=tap0\nHIGH_AVAILABILITY_STATE=1\n"), std::string::npos);
    EXPECT_EQ(text.find("ODD"), std::string::npos);
    EXPECT_EQ(text.find("export"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((path + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(f.UpdateChangesToCfg(nullptr), QRET_INVALID_PARAM);

    // A missing file keeps what the reader held.
    EXPECT_NE(f.Init((dir + "/none").c_str()), 0);
    EXPECT_STREQ(f.GetUdpIfName(), "eth0");
}

TEST_F(Files, EncryptionModuleAndControllerModel) {
    struct {
        const char* line;
        bool present;
    } pci[] = {
        {"    Network and computing encryption device: PCI device 177d:0010 (rev 1).\n", true},
        {"    Network and computing encryption device: PCI device 8086:0010 (rev 1).\n", false},
        {"    Ethernet controller: PCI device 177d:0010 (rev 1).\n", false},
        {"Network and computing encryption device 177d 0010\n", false},
    };
    for (const auto& c : pci) {
        WncPciCfgFile f;
        ASSERT_EQ(f.Init(Write("pci", c.line).c_str(), false), 0);
        EXPECT_EQ(f.IsVpnEncryptionModuleAvail(), c.present) << c.line;
        EXPECT_EQ(f.UpdateChangesToCfg(stdout), QRET_NOT_INIT);
    }
    WncCpuInfoCfgFile cpu;
    ASSERT_EQ(cpu.Init(Write("cpuinfo",
                             "processor: 0\nmodel name\t: Genuine Intel(R) Xeon(R) "
                             "CPU E5\n")
                           .c_str(),
                       false),
              0);
    EXPECT_STREQ(cpu.GetCfgParmValue("model name"), "Intel(R) Xeon(R) CPU E5");

    struct {
        const char* platform;
        NmsControllerHwType_t model;
        const char* second;
    } models[] = {
        {"CN07", WNC_CN07, "eth7"},           {"CN01a", WNC_CN01a, "eth1"},
        {"CN02", WNC_CN02, "eth0"},           {"CN04", WNC_CN04, "eth1"},
        {"cn07", WNC_UNKNOWN_MODEL, "eth1"},  {"CN077", WNC_UNKNOWN_MODEL, "eth1"},
        {nullptr, WNC_UNKNOWN_MODEL, "eth1"},
    };
    WncCmWncVars vars;
    for (const auto& m : models) {
        if (m.platform)
            setenv("PLATFORM", m.platform, 1);
        else
            unsetenv("PLATFORM");
        EXPECT_EQ(WncCpuInfoCfgFile::GetControllerModelType(), m.model) << m.platform;
        EXPECT_STREQ(vars.GetSecondRealIfName(), m.second) << m.platform;
    }
    unsetenv("PLATFORM");
}

TEST_F(Files, BondingRefusedOnlyForDualOnModelsWithoutIt) {
    for (int model = 0; model <= 11; ++model) {
        auto m = static_cast<NmsControllerHwType_t>(model);
        bool refused = model != WNC_UNKNOWN_MODEL && model != WNC_CN08 && model != WNC_CN07;
        EXPECT_EQ(WncCmWncVars::BondingRefused(m, BONDING_DUAL), refused) << model;
        EXPECT_FALSE(WncCmWncVars::BondingRefused(m, BONDING_SINGLE)) << model;
    }
}

class Getters : public NosTest {};

TEST_F(Getters, RowValuesAndTheirDefaultsWithoutTheRow) {
    WncCmWncVars vars;
    char buf[16];
    // No row: the documented defaults.
    EXPECT_EQ(vars.GetStatPollingPeriod(), 0u);
    EXPECT_EQ(vars.GetAuditPeriod(), 0u);
    EXPECT_TRUE(vars.IsAutoApUpgradeEnabled());
    EXPECT_TRUE(vars.IsTopoUpdateEnabled());
    EXPECT_EQ(vars.GetDFS(), 1);
    EXPECT_EQ(vars.GetAthSifs(), 16u);
    EXPECT_EQ(vars.GetBgRadioMode(), NON_VIRTUAL_MODE);
    EXPECT_EQ(vars.GetCountryCodeFromDb(buf, sizeof buf), nullptr);
    ASSERT_NE(vars.GetSoftwareVersion(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(vars.GetAtsDefaultInitScriptPath(), nullptr);

    _mib_wnc_vars_t rec{};
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_NodeId = 1;
    rec.m_SoftwareVersion = "4.1-61";
    rec.m_SerialNumber = "02:00:0a:01:00:05";
    rec.m_CountryCode = "US";
    rec.m_AtsInitScript = "/opt/init.sh";
    rec.m_StatPollingPeriod = 30;
    rec.m_AuditPeriod = 45;
    rec.m_AutoApUpgrade = NMS_OFF;
    rec.m_AthSifs = 9;
    rec.m_DFS = NMS_DISABLE;
    rec.m_ControllerIndex = 7;
    rec.m_HardwareType = WNC_CN07;
    rec.m_VirtualIpAddress = 0x0A070000;
    rec.m_VirtualNetMask = 0xFFFF0000;
    {
        NosWncVarsAction add;
        ASSERT_TRUE(add.Insert(&rec));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    struct {
        size_t size;
        const char* expected;  // null: no answer
    } versions[] = {{0, nullptr}, {1, nullptr},  {2, "4"},
                    {4, "4.1"},   {7, "4.1-61"}, {16, "4.1-61"}};
    for (const auto& v : versions) {
        char* got = vars.GetSoftwareVersion(buf, v.size);
        if (v.expected == nullptr) {
            EXPECT_EQ(got, nullptr) << v.size;
        } else {
            ASSERT_NE(got, nullptr) << v.size;
            EXPECT_STREQ(got, v.expected) << v.size;
        }
    }
    EXPECT_EQ(vars.GetSoftwareVersion(nullptr, 8), nullptr);
    EXPECT_STREQ(vars.GetSerialNumber(buf, sizeof buf), "02:00:0a:01:00:");
    EXPECT_EQ(vars.GetCountryCodeFromDb(buf, 2), nullptr);  // no room for the terminator
    EXPECT_STREQ(vars.GetCountryCodeFromDb(buf, 3), "US");
    EXPECT_EQ(vars.GetCountryCodeFromDb(nullptr, 3), nullptr);
    EXPECT_EQ(vars.GetStatPollingPeriod(), 30u);
    EXPECT_EQ(vars.GetAuditPeriod(), 45u);
    EXPECT_FALSE(vars.IsAutoApUpgradeEnabled());
    EXPECT_EQ(vars.GetAthSifs(), 9u);
    EXPECT_EQ(vars.GetDFS(), NMS_DISABLE);
    EXPECT_EQ(vars.GetControllerIndex(), 7);
    EXPECT_EQ(vars.GetControllerHwType(), WNC_CN07);
    uint32_t mask = 0;
    EXPECT_EQ(vars.GetVirtualSubnet(mask), 0x0A070000u);
    EXPECT_EQ(mask, 0xFFFF0000u);
    char* script = vars.GetAtsDefaultInitScriptPath();
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script, "/opt/init.sh");
    free(script);
    EXPECT_STREQ(vars.GetNameDescr(), "controller");
}

TEST(ControllerRole, StateByHaStatus) {
    struct {
        NmsControllerState_t ha, set, effective;
    } cases[] = {
        {WNC_STANDALONE, WNC_SLAVE, WNC_STANDALONE}, {WNC_SLAVE, WNC_SLAVE, WNC_STANDALONE},
        {WNC_SLAVE, WNC_STANDALONE, WNC_SLAVE},      {WNC_MASTER, WNC_MASTER, WNC_MASTER},
        {WNC_STANDALONE, WNC_MASTER, WNC_MASTER},
    };
    for (const auto& c : cases) {
        WncCmWncVars vars;
        vars.SetHAStatus(c.ha);
        vars.SetControllerState(c.set);
        EXPECT_EQ(vars.GetControllerState(), c.effective) << c.ha << " " << c.set;
    }
    WncCmWncVars slave;
    slave.SetHAStatus(WNC_SLAVE);
    EXPECT_EQ(slave.GetControllerState(), WNC_SLAVE);  // a slave report, standalone state
}
