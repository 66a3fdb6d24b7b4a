#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "test_output.h"
#include "util/NmsCmdUtils.h"
#include "util/appliance_tree.h"
#include "util/quor_root.h"

namespace fs = std::filesystem;
using namespace Quor;

namespace {

class FileTransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-xfer-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        ASSERT_EQ(Quor::LayApplianceTree(root_), "");
        fs::create_directories(root_ + "/opt/quor/imagesx");
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        fs::remove_all(root_);
    }
    std::string R(const std::string& p) const { return root_ + p; }
    static void Touch(const std::string& p, const std::string& text = "x") {
        std::ofstream(p) << text;
    }

    std::string root_;
};

}  // namespace

TEST(FileUrlTest, ParsesSchemesAndLogins) {
    struct Case {
        const char* url;
        int rc;
        int32_t type;
        const char* host;
        const char* user;
        const char* password;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"ftp://bob:pw@10.1.1.1/dir1/dir2/quor-1.tar", 0, 1, "10.1.1.1", "bob", "pw", "quor-1.tar",
         ""},
        {"FTP://srv/a.txt", 0, 1, "srv", "", "", "a.txt", ""},
        {"ftp:dir/a.txt", 0, 1, "", "", "", "a.txt", ""},
        {"ftp://bob@srv/a.txt", -131071, 1, "", "", "", "", "Error: Missing password.\n"},
        {"ftp://bob:@srv/a.txt", -131071, 1, "", "", "", "", "Error: Missing password.\n"},
        {"sftp://bob:p:w@srv/x/a.txt", 0, 3, "srv", "bob", "p:w", "a.txt", ""},
        {"ftp://srv", -131071, 1, "", "", "", "",
         "Error: Missing login account information after '//'.\n"},
        {"tftp://10.0.0.9/boot/img.bin", 0, 2, "10.0.0.9", "", "", "img.bin", ""},
        {"tftp:img.bin", 0, 2, "", "", "", "img.bin", ""},
        {"tftp://10.0.0.9", -131071, 2, "", "", "", "",
         "Error: Missing file or host name after '//'.\n"},
        {"http:srv/a.txt", -131071, 4, "", "", "", "", "Error: Missing '//' after 'http:'.\n"},
        {"https:srv/a.txt", -131071, 5, "", "", "", "", ""},
        {"http://u:p@web/d/a.txt", 0, 4, "web", "u", "p", "a.txt", ""},
        {"https://web/a.txt", 0, 5, "web", "", "", "a.txt", ""},
        {"/opt/quor/images/quor-2.tar", 0, 7, "", "", "", "quor-2.tar", ""},
        {"plain.txt", 0, 7, "", "", "", "plain.txt", ""},
        {"ftp://bob:pw@srv/dir/", -131071, 1, "", "", "", "",
         "Error: A file name must be supplied.\n"},
        {"ftp://bob:pw@srv/..", -131071, 1, "", "", "", "",
         "Error: A file name must be supplied.\n"},
        {"ftp://bob:pw@srv/a.txt\nquit", -131071, 1, "", "", "", "",
         "Error: Invalid character in URL.\n"},
    };
    for (const Case& c : cases) {
        TestOutput out;
        NmsUrlAccount a;
        std::string url = c.url;
        EXPECT_EQ(NmsParseFileUrl(out, url.data(), a), c.rc) << c.url;
        EXPECT_EQ(out.text, c.message) << c.url;
        if (c.rc != 0)
            continue;
        EXPECT_EQ(a.m_Type, c.type) << c.url;
        EXPECT_EQ(a.m_Host, c.host) << c.url;
        EXPECT_EQ(a.m_User, c.user) << c.url;
        EXPECT_EQ(a.m_Password, c.password) << c.url;
        EXPECT_EQ(a.m_File, c.file) << c.url;
    }
}

TEST(FileUrlTest, ImageNames) {
    struct Case {
        const char* name;
        bool image;
    };
    const Case cases[] = {
        {"quor-4.1.0.tar", true},     {"quor-.tar", true},   {"quor-4.1.tar.gz", false},
        {"images/quor-4.tar", false}, {"QUOR-4.tar", false}, {"quor-4.tarx", false},
        {"xquor-4.tar", false},       {"quor-4", false},     {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NmsIsUpgradeTar(c.name), c.image) << c.name;

    TestOutput user, admin(true);
    EXPECT_EQ(NmsCanUpload(user, "quor-4.tar"), 0);
    EXPECT_EQ(NmsCanUpload(admin, "notes.txt"), 0);
    EXPECT_EQ(NmsCanUpload(user, "notes.txt"), -131071);
    EXPECT_EQ(user.text,
              "Error: Only upgrade files with names matching quor-*.tar may be uploaded.\n");
}

TEST_F(FileTransferTest, LegalDirComparesWholeComponents) {
    fs::create_symlink(R("/opt/quor/etc"), R("/opt/quor/images/to-etc"));
    struct Case {
        std::string path;
        bool privileged;
        bool legal;
    };
    const Case cases[] = {
        {R("/opt/quor/images/quor-1.tar"), false, true},  // missing file: its directory counts
        {R("/opt/quor/images"), false, true},
        {R("/opt/quor/imagesx/quor-1.tar"), false, false},
        {R("/opt/quor/imagesx/quor-1.tar"), true, false},
        {R("/opt/quor/images/../etc/a"), false, false},
        {R("/opt/quor/images/../etc/a"), true, true},
        {R("/opt/quor/images/to-etc/a"), false, false},  // a link out of the directory
        {R("/tmp/a"), false, false},
        {R("/tmp/a"), true, true},
        {R("/opt/quor/var/log/a"), true, true},
        {R("/opt/quor/nosuchdir/a"), true, false},
        {"/opt/quor/images/a", false, false},  // the path outside the root prefix
    };
    for (const Case& c : cases) {
        TestOutput out(c.privileged);
        EXPECT_EQ(LegalDir(out, c.path.c_str(), true), c.legal ? 0 : -131071) << c.path;
        EXPECT_EQ(out.text, c.legal ? "" : "Error: Invalid path '" + c.path + "'.\n") << c.path;
    }
    TestOutput quiet;
    EXPECT_EQ(LegalDir(quiet, R("/tmp/a").c_str(), false), -131071);
    EXPECT_EQ(quiet.text, "");

    TestOutput out;
    EXPECT_EQ(CanRmDir(out, R("/opt/quor/images").c_str()), -131071);
    EXPECT_EQ(out.text, "Error: Invalid path '" + R("/opt/quor/images") + "'.\n");
    fs::create_directory(R("/opt/quor/images/quor-1"));
    EXPECT_EQ(CanRmDir(out, R("/opt/quor/images/quor-1").c_str()), 0);
}

TEST_F(FileTransferTest, FileTooLarge) {
    TestOutput out;
    std::string f = R("/opt/quor/images/f");
    EXPECT_TRUE(NmsFileTooLarge(out, f.c_str(), 10));
    EXPECT_EQ(out.text, "Error: File '" + f + "' did not get uploaded.\n");
    Touch(f, "123456789");
    out.text.clear();
    EXPECT_FALSE(NmsFileTooLarge(out, f.c_str(), 10));
    EXPECT_EQ(out.text, "");
    Touch(f, "1234567890");
    EXPECT_TRUE(NmsFileTooLarge(out, f.c_str(), 10));
    EXPECT_EQ(out.text, "Error: File '" + f + "' was too large to save.\n");
    EXPECT_FALSE(fs::exists(f));
}

TEST_F(FileTransferTest, RefusalsComeBeforeAnyTransfer) {
    // No transfer program exists under the root: a started transfer would fail after
    // printing the size limit.
    const std::string started = "Max file size";

    // An unprivileged caller cannot fetch into /tmp, nor into a look-alike of a
    // permitted directory.
    for (const char* dir : {"/tmp", "/opt/quor/imagesx"}) {
        TestOutput out;
        NmsUrlAccount a;
        a.m_LocalDir = R(dir);
        std::string url = "ftp://u:p@127.0.0.1/quor-x.tar";
        EXPECT_EQ(NmsGetFile(out, url.data(), a), -131071);
        EXPECT_EQ(out.text, "Error: Invalid path '" + R(dir) + "/quor-x.tar'.\n");
        a.m_Host = "127.0.0.1";
        out.text.clear();
        EXPECT_EQ(NmsTftpGetFile(out, a), -131071);
        EXPECT_EQ(out.text, "Error: Invalid path '" + R(dir) + "/quor-x.tar'.\n");
    }

    // With two installed images a third one is refused.
    for (const char* img : {"quor-1", "quor-2"}) {
        fs::create_directory(R("/opt/quor/images/") + img);
        Touch(R("/opt/quor/images/") + img + "/setup.sh");
    }
    fs::create_directory(R("/opt/quor/images/quor-3"));  // no setup.sh: not installed
    TestOutput out(true);
    NmsUrlAccount a;
    a.m_Host = "127.0.0.1";
    a.m_File = "quor-4.tar";
    a.m_LocalDir = R("/opt/quor/images");
    EXPECT_EQ(NmsFtpGetFile(out, a), -131071);
    EXPECT_NE(out.text.find("Error: Only two upgrade images allowed.\nRemove 'quor-"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("' using 'sys images remove'.\n"), std::string::npos);
    EXPECT_EQ(out.text.find(started), std::string::npos);
}

TEST_F(FileTransferTest, AccountFieldsStayOneWord) {
    struct Case {
        const char* host;
        const char* user;
        const char* password;
        const char* file;
        const char* remoteDir;
        const char* message;
    };
    const Case cases[] = {
        {"", "u", "p", "a.txt", "", "Error: Invalid account. Host name must be set.\n"},
        {"srv\nquit", "u", "p", "a.txt", "", "Error: Invalid character in host name.\n"},
        {"srv other", "u", "p", "a.txt", "", "Error: Invalid character in host name.\n"},
        {"-oProxyCommand=x", "u", "p", "a.txt", "", "Error: Invalid character in host name.\n"},
        {"srv", "-oProxyCommand=x", "p", "a.txt", "", "Error: Invalid character in user name.\n"},
        {"srv", "u v", "p", "a.txt", "", "Error: Invalid character in user name.\n"},
        {"srv", "u", "p\n!sh", "a.txt", "", "Error: Invalid character in password.\n"},
        {"srv", "u", "p", "a.txt /etc/x", "", "Error: Invalid character in file name.\n"},
        {"srv", "u", "p", "*", "", ""},  // no shell: a pattern is just a name
        {"srv", "u", "p", "a.txt", "d\n!sh", "Error: Invalid character in remote directory.\n"},
    };
    for (const Case& c : cases) {
        TestOutput out(true);
        NmsUrlAccount a;
        a.m_Host = c.host;
        a.m_User = c.user;
        a.m_Password = c.password;
        a.m_File = c.file;
        a.m_RemoteDir = c.remoteDir;
        a.m_LocalDir = R("/tmp");
        std::string op = "get";
        int rc = NmsFtpOpRequest(out, op.data(), a);
        if (*c.message) {
            EXPECT_EQ(rc, -131071) << c.host << "|" << c.user;
            EXPECT_EQ(out.text, c.message) << c.host << "|" << c.user;
        } else {
            // Accepted: the (absent) ftp program was started and failed.
            EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
            EXPECT_EQ(out.text, "");
        }
    }
    TestOutput out;
    NmsUrlAccount a;
    a.m_Host = "srv";
    a.m_File = "a";
    std::string op = "get\nquit";
    EXPECT_EQ(NmsTftpOpRequest(out, op.data(), a), -131071);
    EXPECT_EQ(out.text, "Error: Invalid operation.\n");
    a.m_Host.clear();
    out.text.clear();
    op = "get";
    EXPECT_EQ(NmsTftpOpRequest(out, op.data(), a), -131071);
    EXPECT_EQ(out.text, "Error: Host name for tftp server not set.\n");
}

TEST_F(FileTransferTest, LimitsLeaveTheProcessAlone) {
    struct rlimit fsizeBefore, coreBefore, fsize, core;
    getrlimit(RLIMIT_FSIZE, &fsizeBefore);
    getrlimit(RLIMIT_CORE, &coreBefore);
    std::string cwd = fs::current_path();
    fs::current_path(R("/opt/quor/images"));
    TestOutput out;
    struct rlimit savedFsize, savedCore;
    bool isImage = false, inImageDir = false;
    unsigned long maxSize = 0;
    EXPECT_EQ(NmsSetRlimits(out, "quor-1.tar", savedFsize, savedCore, isImage, inImageDir, maxSize),
              0);
    fs::current_path(cwd);
    EXPECT_TRUE(isImage);
    EXPECT_TRUE(inImageDir);
    EXPECT_GT(maxSize, 0u);
    EXPECT_LE(maxSize, 2147483647u);
    EXPECT_EQ(out.text, "Max file size allowed is " + std::to_string(maxSize) + " bytes.\n");
    getrlimit(RLIMIT_FSIZE, &fsize);
    getrlimit(RLIMIT_CORE, &core);
    EXPECT_EQ(fsize.rlim_cur, fsizeBefore.rlim_cur);
    EXPECT_EQ(core.rlim_cur, coreBefore.rlim_cur);
    EXPECT_EQ(savedFsize.rlim_cur, fsizeBefore.rlim_cur);
    EXPECT_EQ(NmsRestoreRlimits(out, savedFsize, savedCore), 0);
}
