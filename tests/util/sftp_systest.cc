#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "sandbox.h"
#include "test_output.h"
#include "util/NmsCmdUtils.h"

namespace fs = std::filesystem;
using namespace Quor;

namespace {

// A real sshd on loopback that accepts root with a test password.  The password lives
// in a private mount namespace: a shadow file of the test's own is bound over
// /etc/shadow there, and /run is a fresh tmpfs for sshd's privilege-separation directory.
class SftpTest : public Sandbox {
  protected:
    void SetUp() override {
        Sandbox::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        fs::create_directories(R("/srv/remote"));
        ASSERT_EQ(Sh("openssl passwd -6 pw1 > " + R("/srv/hash")), 0);
        std::string hash = Read(R("/srv/hash"));
        hash.pop_back();
        Write(R("/srv/shadow"), "root:" + hash + ":20000:0:99999:7:::\n", 0600);
        ASSERT_EQ(mount(R("/srv/shadow").c_str(), "/etc/shadow", nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount("none", "/run", "tmpfs", 0, nullptr), 0);
        fs::create_directories("/run/sshd");
        for (const char* key : {"key1", "key2"}) {
            ASSERT_EQ(Sh("ssh-keygen -q -t ed25519 -N '' -f " + R("/srv/") + key), 0);
        }
        fs::create_symlink("/usr/bin/sftp", R("/usr/bin/sftp"));
        Write(R("/srv/remote/notes.txt"), "remote notes\n");
    }

    pid_t StartSshd(const char* key) {
        Write(R("/srv/sshd_config"),
              "ListenAddress 127.0.0.1\nPort 22\nHostKey " + R("/srv/") + key +
                  "\nPermitRootLogin yes\nPasswordAuthentication yes\n"
                  "KbdInteractiveAuthentication no\nUsePAM no\nSubsystem sftp internal-sftp\n"
                  "PidFile none\nStrictModes no\n");
        pid_t pid = Start({"/usr/sbin/sshd", "-D", "-f", R("/srv/sshd_config")});
        EXPECT_TRUE(WaitTcp(22));
        return pid;
    }

    NmsUrlAccount Account(const char* password) {
        NmsUrlAccount a;
        a.m_Host = "127.0.0.1";
        a.m_User = "root";
        a.m_Password = password;
        a.m_File = "notes.txt";
        a.m_RemoteDir = R("/srv/remote");
        a.m_LocalDir = R("/opt/quor/backup");
        return a;
    }
};

}  // namespace

TEST_F(SftpTest, FetchesWithPasswordAndRefusesAChangedHostKey) {
    pid_t sshd = StartSshd("key1");
    const std::string knownHosts = R("/opt/quor/etc/sftp_known_hosts");
    const std::string local = R("/opt/quor/backup/notes.txt");

    TestOutput wrong(true);
    NmsUrlAccount bad = Account("nope");
    EXPECT_NE(NmsSftpGetFile(wrong, bad), 0);
    EXPECT_FALSE(fs::exists(local));

    // The first contact records the server's key in the controller's known-hosts file.
    TestOutput out(true);
    NmsUrlAccount a = Account("pw1");
    ASSERT_EQ(NmsSftpGetFile(out, a), 0) << out.text;
    EXPECT_EQ(Read(local), "remote notes\n");
    std::string recorded = Read(knownHosts);
    EXPECT_FALSE(recorded.empty());
    EXPECT_NE(out.text.find("Max file size allowed is "), std::string::npos);

    // The same server with another key is not trusted.
    Stop(sshd);
    fs::remove(local);
    StartSshd("key2");
    TestOutput changed(true);
    EXPECT_NE(NmsSftpGetFile(changed, a), 0);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(Read(knownHosts), recorded);
}
