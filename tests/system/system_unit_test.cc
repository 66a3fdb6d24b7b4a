// The resolver file's domain through the DNS module, where a backup may be written and
// the single-row settings at start, under a temporary root.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../db/nos_fixture.h"
#include "agent_common.h"
#include "comm/UcommMailBox.h"
#include "modules/system/WncCmBackup.h"
#include "modules/system/WncCmDnsServer.h"
#include "modules/system/WncCmWncAeroscout.h"
#include "modules/system/WncCmWncMisc.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

class TempRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-sys.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("QUOR_ROOT", root.c_str(), 1);
        quor_root_reload();
        std::string dirs = "mkdir -p '" + root + "/opt/quor/var/run/running-db' '" + root +
                           "/opt/quor/var/log' '" + root + "/db'";
        ASSERT_EQ(system(dirs.c_str()), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved = cwd;
        ASSERT_EQ(chdir((root + "/db").c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(saved.c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        std::string rm = "rm -rf '" + root + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    std::string Resolver() { return WncCmDnsServer::ResolverPath(); }
    void Write(const std::string& text) { std::ofstream(Resolver()) << text; }
    std::string Read() {
        std::ifstream in(Resolver());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Domain() {
        char buf[80];
        char* r = WncCmDnsServer::Instance()->GetDnsDomainName(buf, sizeof buf);
        return r ? std::string(r) : std::string("(null)");
    }
    std::string root, saved;
};

using DnsDomain = TempRoot;
using BackupName = TempRoot;

}  // namespace

TEST_F(DnsDomain, SetAppendedReplacedRemovedAndUnchanged) {
    WncCmDnsServer* dns = WncCmDnsServer::Instance();
    Write("search a\nnameserver 10.1.1.1\n");
    EXPECT_EQ(Domain(), "");
    // Appended when absent.
    EXPECT_EQ(dns->SetDnsDomainName("x.example"), 0);
    EXPECT_EQ(Read(), "search a\nnameserver 10.1.1.1\ndomain x.example\n");
    EXPECT_EQ(Domain(), "x.example");
    // The same again: no change.
    EXPECT_EQ(dns->SetDnsDomainName("x.example"), QRET_NO_CHANGE);
    EXPECT_EQ(Read(), "search a\nnameserver 10.1.1.1\ndomain x.example\n");
    // Replaced in place, the other lines kept in order.
    Write("search a\ndomain old\n# note\nnameserver 10.1.1.1\n");
    EXPECT_EQ(dns->SetDnsDomainName("new"), 0);
    EXPECT_EQ(Read(), "search a\ndomain new\n# note\nnameserver 10.1.1.1\n");
    // Removed for an empty or null name.
    EXPECT_EQ(dns->SetDnsDomainName(""), 0);
    EXPECT_EQ(Read(), "search a\n# note\nnameserver 10.1.1.1\n");
    EXPECT_EQ(dns->SetDnsDomainName(nullptr), 0);
    EXPECT_EQ(Read(), "search a\n# note\nnameserver 10.1.1.1\n");
}

TEST_F(DnsDomain, MissingFileAndRefusedNames) {
    WncCmDnsServer* dns = WncCmDnsServer::Instance();
    EXPECT_EQ(Domain(), "(null)");
    // Removing from a missing file changes nothing; setting creates it.
    EXPECT_EQ(dns->SetDnsDomainName(""), 0);
    EXPECT_NE(access(Resolver().c_str(), F_OK), 0);
    EXPECT_EQ(dns->SetDnsDomainName("corp"), 0);
    EXPECT_EQ(Read(), "domain corp\n");
    // A name that would add lines or words to the file is refused and changes nothing.
    for (const char* bad : {"a b", "x\nnameserver 6.6.6.6", "x\t", "-x", "a..b"})
        EXPECT_EQ(dns->SetDnsDomainName(bad), QRET_INVALID_PARAM) << bad;
    EXPECT_EQ(Read(), "domain corp\n");
    // The caller's buffer is filled, never overrun.
    char small[4];
    ASSERT_NE(dns->GetDnsDomainName(small, sizeof small), nullptr);
    EXPECT_STREQ(small, "cor");
    EXPECT_EQ(dns->GetDnsDomainName(nullptr, 10), nullptr);
}

TEST_F(DnsDomain, AFileThatCannotBeWrittenIsReported) {
    std::string dir = root + "/opt/quor/var/run/running-db";
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_EQ(WncCmDnsServer::Instance()->SetDnsDomainName("new"), QRET_NOT_INIT);
    EXPECT_EQ(WncCmDnsServer::Instance()->GetDnsserversCount(), 0);
}

TEST_F(BackupName, OnlyTheDatabaseAndLogDirectoriesTakeABackup) {
    std::string log = root + "/opt/quor/var/log";
    struct Case {
        uint64_t mask;
        const char* name;
        std::string path;  // "" refused
    } cases[] = {
        {0, "ignored", "dbbackup.dbs"},
        {1, "", log + "/dbbackup.dbs"},
        {1, nullptr, log + "/dbbackup.dbs"},
        {1, "mine.dbs", "mine.dbs"},
        {1, "/opt/quor/var/log/x.dbs", log + "/x.dbs"},
        {1, "/opt/quor/var/log//x.dbs", log + "/x.dbs"},
        {1, "/db/copy.dbs", root + "/db/copy.dbs"},
        {1, "/etc/passwd", ""},
        {1, "/opt/quor/var/log/../../../../etc/x", ""},
        {1, "..", ""},
        {1, "sub/x.dbs", ""},
        {1, "/opt/quor/var/log/", ""},
        {1, "quordb.dbs", ""},
        {1, "quordb.dbs-journal", ""},
        {1, "/db/quordb.dbs", ""},
    };
    for (const Case& c : cases) {
        _mib_backup_t rec{};
        rec.m_FieldMask = c.mask;
        rec.m_OutputFileName = c.name;
        EXPECT_EQ(WncCmBackup::BackupPath(rec), c.path) << (c.name ? c.name : "(null)");
    }
    // A symbolic link to another directory is not the log directory.
    ASSERT_EQ(symlink("/etc", (log + "/etc").c_str()), 0);
    _mib_backup_t rec{};
    rec.m_FieldMask = 1;
    rec.m_OutputFileName = "/opt/quor/var/log/etc/x";
    EXPECT_EQ(WncCmBackup::BackupPath(rec), "");
}

namespace {

// The single-row modules on a real database, with the zero-net file a plain file under a
// temporary root.
class SettingsRows : public NosTest {
  protected:
    void SetUp() override {
        NosTest::SetUp();
        setenv("QUOR_ROOT", m_Dir.c_str(), 1);
        quor_root_reload();
        std::filesystem::create_directories(m_Dir + "/proc/sys/net/core");
        std::ofstream(Switch()) << "0\n";
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        NosTest::TearDown();
    }
    std::string Switch() { return m_Dir + "/proc/sys/net/core/quor_mod_zeronet"; }
    std::string SwitchText() {
        std::ifstream in(Switch());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void StoreSwitch(NmsEnableDisable_t value) {
        NosWncMiscAction a;
        ASSERT_GT(a.FetchAllForUpdate(), 0);
        _mib_wnc_misc_t r{};
        r.m_FieldMask = M_WNC_MISC_ZERONET_PACKET;
        r.m_ZeronetPacket = value;
        a.GetFirst()->SetSomeFieldsUsing(r);
        a.UpdateCurrentRow();
        EXPECT_TRUE(Nos::instance().Commit());
    }
    UcommMailBox box{int16_t(29), UCOMM_LOW, 0u};
};

}  // namespace

TEST_F(SettingsRows, FirstStartMakesTheRowsAndAStoredSwitchIsReappliedAndReset) {
    WncCmWncMisc* misc = WncCmWncMisc::Instance();
    EXPECT_EQ(misc->Init(nullptr), QRET_NOT_INIT);
    ASSERT_EQ(misc->Init(&box), 0);
    ASSERT_EQ(WncCmWncAeroscout::Instance()->Init(&box), 0);
    EXPECT_EQ(Sqlite(DbFile(), "select m_ZeronetPacket from NosWncMisc"), "0\n");
    EXPECT_EQ(Sqlite(DbFile(), "select * from NosWncAeroscout"), "0|0|12092\n");
    EXPECT_EQ(SwitchText(), "0\n");  // a stored disable writes nothing
    // A second start keeps the one row; a stored enable switches the kernel on.
    StoreSwitch(NMS_ENABLE);
    ASSERT_EQ(misc->Init(&box), 0);
    EXPECT_EQ(SwitchText(), "1\n");
    EXPECT_EQ(Sqlite(DbFile(), "select count(*) from NosWncMisc"), "1\n");
    // The settings module's first start puts it back to disabled, row and kernel.
    misc->ResetMiscToDefault();
    EXPECT_EQ(Sqlite(DbFile(), "select m_ZeronetPacket from NosWncMisc"), "0\n");
    EXPECT_EQ(SwitchText(), "0\n");
}
