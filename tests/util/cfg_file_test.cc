#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/NmsCfgFileBase.h"
#include "util/NmsIfCfgFile.h"

namespace fs = std::filesystem;
using Quor::NmsCfgFileBase;
using Quor::NmsHostsCfgFile;
using Quor::NmsIfCfgFile;

namespace {

class CfgFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-cfgfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/file.conf";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Names in the directory other than the file and its backup (temporary files).
    std::string Strays() const {
        std::string out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string n = e.path().filename();
            if (n != "file.conf" && n != "file.conf.bak")
                out += n + " ";
        }
        return out;
    }

    std::string dir_, path_;
};

}  // namespace

TEST_F(CfgFileTest, BaseGrammarReadsAndWritesBack) {
    Write(path_,
          "# comment\n"
          "\n"
          "A=1\n"
          "B='x y'\n"
          "A=2\n"
          "C=\n"
          "export PATH_X=/opt/quor\n"
          "K = v\n"
          "D=\"q\" # note\r\n"
          "==E=5\n"
          "no equals sign\n"
          "L=1 \\\n"
          "2\n");
    NmsCfgFileBase f;
    EXPECT_FALSE(f.IsValid());
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    EXPECT_TRUE(f.IsValid());
    EXPECT_STREQ(f.GetCfgParmValue("A"), "1");  // first occurrence wins
    EXPECT_STREQ(f.GetCfgParmValue("B"), "x y");
    EXPECT_EQ(f.GetCfgParmValue("C"), nullptr);                     // empty value dropped
    EXPECT_STREQ(f.GetCfgParmValue("export PATH_X"), "/opt/quor");  // prefix kept in the key
    EXPECT_STREQ(f.GetCfgParmValue("K "), "v");                     // trailing blank kept
    EXPECT_STREQ(f.GetCfgParmValue("D"), "\"q\" # note\r");
    EXPECT_STREQ(f.GetCfgParmValue("E"), "5");
    EXPECT_STREQ(f.GetCfgParmValue("L"), "1 2");  // continued line
    EXPECT_EQ(f.GetParmHandle("missing", false), nullptr);

    // Any change makes the base write every parameter as KEY=value in file order.
    ASSERT_EQ(f.UpdateCfgParmString("B", "x y", 3), 0);
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_),
              "A=1\nB=x y\nexport PATH_X=/opt/quor\nK =v\nD=\"q\" # note\r\nE=5\nL=1 2\n");
    EXPECT_EQ(Strays(), "");
}

TEST_F(CfgFileTest, LongLinesArriveInPiecesAndOversizedParametersAreDropped) {
    std::string longValue(300, 'v');
    std::string longKey(70, 'k');
    Write(path_,
          "V=" + longValue + "\n" + longKey + "=1\nOK=yes\nW=" + std::string(250, 'w') + "\n");
    NmsCfgFileBase f;
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    EXPECT_EQ(f.GetCfgParmValue("V"), nullptr);
    EXPECT_EQ(f.GetCfgParmValue(longKey.c_str()), nullptr);
    EXPECT_STREQ(f.GetCfgParmValue("OK"), "yes");
    EXPECT_EQ(strlen(f.GetCfgParmValue("W")), 250u);
}

TEST_F(CfgFileTest, UpdatesFormatValuesAndRefuseBadArguments) {
    NmsCfgFileBase f;
    ASSERT_EQ(f.Init(path_.c_str(), true), 0);  // created empty
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_EQ(f.UpdateCfgParmInt("N", 4294967295u), 0);
    EXPECT_EQ(f.UpdateCfgParmBool("T", true), 0);
    EXPECT_EQ(f.UpdateCfgParmBool("F", false), 0);
    EXPECT_EQ(f.UpdateCfgParmIp("IP", 0x0A010203), 0);
    const unsigned char mac[6] = {0x00, 0x0A, 0xBC, 0xDE, 0xF0, 0x01};
    EXPECT_EQ(f.UpdateCfgParmMac("M", mac), 0);
    EXPECT_EQ(f.UpdateCfgParmString("S", "abcdef", 3), 0);

    struct Bad {
        const char* name;
        const char* text;
        int len;
        int rc;
    };
    const std::string tooLong(257, 'x');
    const Bad bad[] = {
        {"S", nullptr, 3, NmsCfgFileBase::kInvalidArgument},
        {"S", "abc", 0, NmsCfgFileBase::kInvalidArgument},
        {"S", tooLong.c_str(), 257, NmsCfgFileBase::kInvalidArgument},
        {"S", "it's", 4, NmsCfgFileBase::kInvalidArgument},  // would break a sourced file
        {"S", "a\"b", 3, NmsCfgFileBase::kInvalidArgument},
        {"S", "a\nEVIL=1", 8, NmsCfgFileBase::kInvalidArgument},
        {"BAD=KEY", "v", 1, NmsCfgFileBase::kInvalidArgument},
        {nullptr, "v", 1, NmsCfgFileBase::kInvalidArgument},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(f.UpdateCfgParmString(b.name, b.text, b.len), b.rc);
    EXPECT_EQ(f.UpdateCfgParmMac("NOMAC", nullptr), NmsCfgFileBase::kResourceFailure);
    EXPECT_EQ(f.UpdateCfgParmString("NEW", nullptr, 1), NmsCfgFileBase::kInvalidArgument);

    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    // A newly added key whose value was refused stays with its empty value.
    EXPECT_EQ(Read(path_),
              "N=-1\nT=true\nF=false\nIP=10.1.2.3\nM=00:0a:bc:de:f0:01\nS=abc\nNOMAC=\nNEW=\n");
}

TEST_F(CfgFileTest, DeleteAndRemoveFromList) {
    Write(path_, "A=1\nB=2\nC=3\n");
    NmsCfgFileBase f;
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    f.DeleteCfgParm("B");
    f.DeleteCfgParm("ZZ");
    f.DeleteCfgParm(nullptr);
    EXPECT_EQ(f.GetCfgParmValue("B"), nullptr);
    f.RemoveCfgParmFromList("C");  // not written any more, but still known
    EXPECT_STREQ(f.GetCfgParmValue("C"), "3");
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_), "A=1\n");
}

TEST_F(CfgFileTest, BackupHoldsTheFileBeforeTheFirstChange) {
    Write(path_, "A=0\n");
    chmod(path_.c_str(), 0640);
    NmsCfgFileBase f;
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);

    // Without a change nothing is renamed or written.
    struct stat before, after;
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    EXPECT_EQ(f.GenerateNewCfgFile(), 0);
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_FALSE(fs::exists(path_ + ".bak"));

    ASSERT_EQ(f.UpdateCfgParmString("A", "1", 1), 0);
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    ASSERT_EQ(f.UpdateCfgParmString("A", "2", 1), 0);
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_), "A=2\n");
    EXPECT_EQ(Read(path_ + ".bak"), "A=0\n");
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0640u);  // permissions survive the rewrite
    EXPECT_EQ(Strays(), "");

    // A second editor of the same file replaces the older backup.
    NmsCfgFileBase g;
    ASSERT_EQ(g.Init(path_.c_str(), false), 0);
    ASSERT_EQ(g.UpdateCfgParmString("A", "3", 1), 0);
    ASSERT_EQ(g.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_ + ".bak"), "A=2\n");
}

namespace {
// An editor whose writer fails half-way, as a full disk would.
class FailingWriter : public NmsCfgFileBase {
  public:
    int UpdateChangesToCfg(FILE* fp) override {
        fputs("PARTIAL=", fp);
        return kFileFailure;
    }
};
}  // namespace

TEST_F(CfgFileTest, FailedWriteLeavesTheFileWholeAndCanBeRetried) {
    Write(path_, "A=0\n");
    FailingWriter f;
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    ASSERT_EQ(f.UpdateCfgParmString("A", "1", 1), 0);
    EXPECT_EQ(f.GenerateNewCfgFile(), NmsCfgFileBase::kFileFailure);
    EXPECT_EQ(Read(path_), "A=0\n");
    EXPECT_EQ(Strays(), "");

    // An unwritable location fails with the file failure and keeps the change pending.
    NmsCfgFileBase g;
    ASSERT_EQ(g.Init(path_.c_str(), false), 0);
    ASSERT_EQ(g.UpdateCfgParmString("A", "7", 1), 0);
    fs::remove_all(dir_);
    EXPECT_EQ(g.GenerateNewCfgFile(), NmsCfgFileBase::kFileFailure);
    fs::create_directory(dir_);
    EXPECT_EQ(g.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_), "A=7\n");
}

TEST_F(CfgFileTest, RenameToBackupMovesTheFile) {
    NmsCfgFileBase f;
    EXPECT_EQ(f.RenameToBackupCfgFile(), NmsCfgFileBase::kInvalidArgument);  // no path yet
    Write(path_, "A=1\n");
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    EXPECT_EQ(f.RenameToBackupCfgFile(), 0);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(Read(path_ + ".bak"), "A=1\n");
    EXPECT_EQ(f.RenameToBackupCfgFile(), NmsCfgFileBase::kFileFailure);  // nothing left to move
}

TEST_F(CfgFileTest, InitFailuresKeepEarlierParameters) {
    NmsCfgFileBase f;
    EXPECT_EQ(f.Init(nullptr, false), NmsCfgFileBase::kInvalidArgument);
    Write(path_, "A=1\n");
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    std::string missing = dir_ + "/missing";
    EXPECT_EQ(f.Init(missing.c_str(), false), NmsCfgFileBase::kFileFailure);
    EXPECT_FALSE(f.IsValid());
    EXPECT_STREQ(f.GetCfgParmValue("A"), "1");
    EXPECT_FALSE(fs::exists(missing));
    std::string nodir = dir_ + "/no/such/file";
    EXPECT_EQ(f.Init(nodir.c_str(), true), NmsCfgFileBase::kFileFailure);
}

TEST_F(CfgFileTest, InterfaceFileAddressRules) {
    Write(path_, "DEVICE=eth0\nBOOTPROTO=static\n");
    NmsIfCfgFile f;
    ASSERT_EQ(f.Init(path_.c_str(), false), 0);
    EXPECT_TRUE(f.IsStaticConfig());
    EXPECT_EQ(f.GetIpAssignedType(), 1);
    // No IPADDR yet: the mask is refused and nothing changes.
    EXPECT_EQ(f.UpdateNetmask(0xFFFFFF00), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(f.GetCfgParmValue("NETMASK"), nullptr);
    // Without NETMASK the network is taken with 255.0.0.0.
    ASSERT_EQ(f.UpdateIpAddr(0x0A010203), 0);
    EXPECT_STREQ(f.GetCfgParmValue("NETWORK"), "10.0.0.0");
    ASSERT_EQ(f.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_),
              "DEVICE='eth0'\nBOOTPROTO='static'\nIPADDR='10.1.2.3'\nNETWORK='10.0.0.0'\n");

    ASSERT_EQ(f.UpdateNetmask(0xFFFF0000), 0);
    EXPECT_STREQ(f.GetCfgParmValue("NETWORK"), "10.1.0.0");
    ASSERT_EQ(f.UpdateIpAddr(0x0A020304), 0);  // now with the file's mask
    EXPECT_STREQ(f.GetCfgParmValue("NETWORK"), "10.2.0.0");
    ASSERT_EQ(f.UpdateBroadcastAddr(0x0A02FFFF), 0);
    ASSERT_EQ(f.UpdateDefGatewayAddr(0x0A020001), 0);
    EXPECT_EQ(f.GetDefGatewayAddr(), 0x0A020001u);
    const unsigned char mac[6] = {0x02, 0x1A, 0x00, 0x7F, 0xFF, 0x01};
    f.UpdateCfgParmString("HWADDR", "00:11:22:33:44:55", 17);
    ASSERT_EQ(f.UpdateHwAddr(mac), 0);
    EXPECT_EQ(f.GetCfgParmValue("HWADDR"), nullptr);
    EXPECT_STREQ(f.GetCfgParmValue("MACADDR"), "02:1a:00:7f:ff:01");
    EXPECT_EQ(f.UpdateHwAddr(nullptr), NmsCfgFileBase::kInvalidArgument);

    // A DHCP file refuses address changes and keeps its values.
    ASSERT_EQ(f.UpdateBootProtocol(2), 0);
    EXPECT_STREQ(f.GetCfgParmValue("BOOTPROTO"), "dhcp");
    EXPECT_FALSE(f.IsStaticConfig());
    EXPECT_EQ(f.GetIpAssignedType(), 2);
    EXPECT_EQ(f.UpdateIpAddr(1), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(f.UpdateNetmask(1), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(f.UpdateBroadcastAddr(1), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(f.UpdateDefGatewayAddr(1), NmsCfgFileBase::kInvalidArgument);
    EXPECT_STREQ(f.GetCfgParmValue("IPADDR"), "10.2.3.4");

    NmsIfCfgFile empty;
    EXPECT_EQ(empty.GetDefGatewayAddr(), 0u);
    EXPECT_TRUE(empty.IsStaticConfig());
}

TEST_F(CfgFileTest, InterfaceFileBootProtocolAndMtu) {
    struct Case {
        const char* file;
        int type;
        const char* proto;  // BOOTPROTO afterwards
        bool modified;
    };
    const Case cases[] = {
        {"BOOTPROTO=static\n", 0, "none", true}, {"BOOTPROTO=static\n", 1, "static", false},
        {"BOOTPROTO=static\n", 2, "dhcp", true}, {"BOOTPROTO=dhcp\n", 1, "static", true},
        {"BOOTPROTO=dhcp\n", 2, "dhcp", false},
    };
    for (const Case& c : cases) {
        Write(path_, c.file);
        NmsIfCfgFile f;
        ASSERT_EQ(f.Init(path_.c_str(), false), 0);
        EXPECT_EQ(f.UpdateBootProtocol(c.type), 0);
        EXPECT_STREQ(f.GetCfgParmValue("BOOTPROTO"), c.proto) << c.file << c.type;
        f.GenerateNewCfgFile();
        EXPECT_EQ(fs::exists(path_ + ".bak"), c.modified) << c.file << c.type;
        fs::remove(path_ + ".bak");
    }

    struct Mtu {
        const char* file;
        uint32_t mtu;
        const char* after;
    };
    const Mtu mtus[] = {
        {"", 1500, nullptr},
        {"", 9000, "9000"},
        {"MTU=9000\n", 1500, "1500"},
        {"MTU=1500\n", 1500, "1500"},
    };
    for (const Mtu& m : mtus) {
        Write(path_, m.file);
        NmsIfCfgFile f;
        ASSERT_EQ(f.Init(path_.c_str(), false), 0);
        EXPECT_EQ(f.UpdateMtu(m.mtu), 0);
        const char* v = f.GetCfgParmValue("MTU");
        if (m.after) {
            EXPECT_STREQ(v, m.after);
        } else {
            EXPECT_EQ(v, nullptr);
        }
    }
}

TEST_F(CfgFileTest, HostsFileLayout) {
    Write(path_,
          "# old comment\n"
          "127.0.0.1\tlocalhost localhost.localdomain\n"
          "10.0.0.5   ctrl-a\t\t#Q_HOSTNAME\n"
          "badline\n");
    NmsHostsCfgFile h;
    ASSERT_EQ(h.Init(path_.c_str(), false), 0);
    EXPECT_STREQ(h.GetCfgParmValue("10.0.0.5"), "ctrl-a\t\t#Q_HOSTNAME");
    EXPECT_EQ(h.GetCfgParmValue("badline"), nullptr);

    ASSERT_EQ(h.AddIpAddress(0x0A000006, "ctrl-b ctrl-b.example"), 0);
    ASSERT_EQ(h.GenerateNewCfgFile(), 0);
    const std::string header =
        "# Do not remove the following line, or various programs\n"
        "# that require network functionality will fail.\n";
    EXPECT_EQ(Read(path_), header +
                               "127.0.0.1\tlocalhost localhost.localdomain\n"
                               "10.0.0.6\tctrl-b ctrl-b.example\t\t#Q_HOSTNAME\n");
    EXPECT_EQ(Read(path_ + ".bak").substr(0, 13), "# old comment");

    // Read back, the marker is part of the value and is not doubled.
    NmsHostsCfgFile again;
    ASSERT_EQ(again.Init(path_.c_str(), false), 0);
    ASSERT_EQ(again.UpdateHostName(0x0A000006, "ctrl-c"), 0);
    ASSERT_EQ(again.ReplaceIpAddress(0x0A000006, 0x0A000007), 0);
    EXPECT_EQ(again.GetCfgParmValue("10.0.0.6"), nullptr);
    ASSERT_EQ(again.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_), header +
                               "127.0.0.1\tlocalhost localhost.localdomain\n"
                               "10.0.0.7\tctrl-c\t\t#Q_HOSTNAME\n");

    EXPECT_EQ(again.UpdateHostName(0x0A000009, "x"), NmsCfgFileBase::kNotFound);
    EXPECT_EQ(again.UpdateHostName(0, "x"), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(again.UpdateHostName(0x0A000007, nullptr), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(again.AddIpAddress(0, "x"), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(again.AddIpAddress(0x0A000008, nullptr), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(again.ReplaceIpAddress(0x0A000009, 0x0A000001), NmsCfgFileBase::kNotFound);
    EXPECT_EQ(again.ReplaceIpAddress(0x0A000007, 0), NmsCfgFileBase::kInvalidArgument);
    EXPECT_EQ(again.ReplaceIpAddress(0x0A000007, 0x0A000007), 0);
    EXPECT_STREQ(again.GetCfgParmValue("10.0.0.7"), "ctrl-c");
    again.RemoveIpAddress(0x0A000007);
    ASSERT_EQ(again.GenerateNewCfgFile(), 0);
    EXPECT_EQ(Read(path_), header + "127.0.0.1\tlocalhost localhost.localdomain\n");
}
