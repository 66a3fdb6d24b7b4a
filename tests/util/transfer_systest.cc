#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "sandbox.h"
#include "test_output.h"
#include "util/NmsCmdUtils.h"

namespace fs = std::filesystem;
using namespace Quor;

namespace {

class TransferTest : public Sandbox {
  protected:
    // An image archive quor-<v>.tar holding quor-<v>/setup.sh, in dir.
    void MakeImage(const std::string& dir, const std::string& version) {
        std::string work = R("/srv/work-" + version);
        fs::create_directories(work + "/quor-" + version);
        Write(work + "/quor-" + version + "/setup.sh", "#!/bin/sh\necho " + version + "\n", 0755);
        ASSERT_EQ(
            Sh("tar -C " + work + " -cf " + dir + "/quor-" + version + ".tar quor-" + version), 0);
        chmod((dir + "/quor-" + version + ".tar").c_str(), 0644);
    }

    void StartFtp() {
        fs::create_directories(R("/srv/ftp"));
        fs::create_directories(R("/srv/empty"));
        chmod(R("/srv").c_str(), 0755);
        chmod(R("/srv/ftp").c_str(), 0755);
        Write(R("/srv/vsftpd.conf"),
              "listen=YES\nlisten_address=127.0.0.1\nanonymous_enable=YES\nlocal_enable=NO\n"
              "anon_root=" +
                  R("/srv/ftp") +
                  "\nno_anon_password=YES\nwrite_enable=NO\nsecure_chroot_dir=" + R("/srv/empty") +
                  "\nbackground=NO\nxferlog_enable=NO\nseccomp_sandbox=NO\nisolate=NO\n"
                  "isolate_network=NO\n");
        Start({"/usr/sbin/vsftpd", R("/srv/vsftpd.conf")});
        ASSERT_TRUE(WaitTcp(21));
    }

    void StartTftp() {
        fs::create_directories(R("/srv/tftp"));
        chmod(R("/srv/tftp").c_str(), 0755);
        Start({"/usr/sbin/in.tftpd", "-L", "-4", "-u", "root", "-s", R("/srv/tftp")});
        ASSERT_TRUE(WaitUdp(69));
    }

    void StartHttp(const std::string& authLine = "") {
        fs::create_directories(R("/srv/http"));
        std::vector<std::string> argv{"/usr/bin/busybox", "httpd", "-f",          "-p",
                                      "127.0.0.1:80",     "-h",    R("/srv/http")};
        if (!authLine.empty()) {
            Write(R("/srv/httpd.conf"), authLine + "\n");
            argv.insert(argv.end(), {"-c", R("/srv/httpd.conf")});
        }
        Start(argv);
        ASSERT_TRUE(WaitTcp(80));
    }

    int Get(TestOutput& out, const std::string& url, const std::string& localDir) {
        NmsUrlAccount a;
        a.m_LocalDir = localDir;
        std::string u = url;
        return NmsGetFile(out, u.data(), a);
    }

    bool NoUnpackLeftovers(const std::string& dir) {
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path().filename().string().rfind(".unpack-", 0) == 0)
                return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(TransferTest, FtpImageIsUnpackedIntoTheImageDirectory) {
    StartFtp();
    MakeImage(R("/srv/ftp"), "x");
    TestOutput out(true);
    // The directories of the URL are not kept: the file is taken from the login directory.
    ASSERT_EQ(Get(out, "ftp://anonymous:guest@127.0.0.1/pub/quor-x.tar", R("/opt/quor/images")), 0)
        << out.text;
    EXPECT_TRUE(fs::exists(R("/opt/quor/images/quor-x/setup.sh")));
    EXPECT_FALSE(fs::exists(R("/opt/quor/images/quor-x.tar")));
    EXPECT_TRUE(NoUnpackLeftovers(R("/opt/quor/images")));
    EXPECT_NE(out.text.find("Max file size allowed is "), std::string::npos);

    // Outside the image directory an image is kept as fetched.
    TestOutput backup(true);
    ASSERT_EQ(Get(backup, "ftp://anonymous:guest@127.0.0.1/quor-x.tar", R("/opt/quor/backup")), 0)
        << backup.text;
    EXPECT_TRUE(fs::exists(R("/opt/quor/backup/quor-x.tar")));
}

TEST_F(TransferTest, TftpImageIsUnpackedIntoTheImageDirectory) {
    StartTftp();
    MakeImage(R("/srv/tftp"), "y");
    TestOutput out(true);
    ASSERT_EQ(Get(out, "tftp://127.0.0.1/boot/quor-y.tar", R("/opt/quor/images")), 0) << out.text;
    EXPECT_TRUE(fs::exists(R("/opt/quor/images/quor-y/setup.sh")));
    EXPECT_FALSE(fs::exists(R("/opt/quor/images/quor-y.tar")));
    EXPECT_TRUE(NoUnpackLeftovers(R("/opt/quor/images")));
}

TEST_F(TransferTest, HttpStoresTheFileAsFetched) {
    StartHttp();
    MakeImage(R("/srv/http"), "z");
    TestOutput out(true);
    ASSERT_EQ(Get(out, "http://127.0.0.1/quor-z.tar", R("/opt/quor/images")), 0) << out.text;
    EXPECT_EQ(Read(R("/opt/quor/images/quor-z.tar")), Read(R("/srv/http/quor-z.tar")));
    EXPECT_FALSE(fs::exists(R("/opt/quor/images/quor-z")));
}

TEST_F(TransferTest, MissingFilesAreReportedAndLeaveNothing) {
    StartFtp();
    StartTftp();
    StartHttp();
    struct Case {
        const char* url;
        const char* message;
    };
    const Case cases[] = {
        {"ftp://anonymous:guest@127.0.0.1/nofile.txt", "did not get uploaded"},
        {"tftp://127.0.0.1/nofile.txt", "Error: File 'nofile.txt' not found.\n"},
        {"http://127.0.0.1/nofile.txt", "Error: File 'nofile.txt' not found.\n"},
    };
    for (const Case& c : cases) {
        TestOutput out(true);
        EXPECT_NE(Get(out, c.url, R("/opt/quor/backup")), 0) << c.url;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << c.url << ": " << out.text;
        EXPECT_FALSE(fs::exists(R("/opt/quor/backup/nofile.txt"))) << c.url;
    }
}

TEST_F(TransferTest, ArchivesWithMembersOutsideTheImageAreRefused) {
    StartFtp();
    std::string work = R("/srv/work/a");
    fs::create_directories(work);
    Write(R("/srv/work/evil"), "evil\n");
    // -P keeps the names as given: one climbs out with "..", one is absolute.
    ASSERT_EQ(Sh("cd " + work + " && tar -P -cf " + R("/srv/ftp/quor-up.tar") + " ../evil"), 0);
    ASSERT_EQ(Sh("tar -P -cf " + R("/srv/ftp/quor-abs.tar") + " " + R("/srv/work/evil")), 0);
    for (const char* name : {"quor-up.tar", "quor-abs.tar"}) {
        chmod(R(std::string("/srv/ftp/") + name).c_str(), 0644);
        fs::remove(R("/srv/work/evil"));
        TestOutput out(true);
        EXPECT_EQ(
            Get(out, std::string("ftp://anonymous:guest@127.0.0.1/") + name, R("/opt/quor/images")),
            -131071)
            << name;
        EXPECT_NE(out.text.find("lies outside the image"), std::string::npos) << out.text;
        EXPECT_FALSE(fs::exists(R("/opt/quor/evil")));
        EXPECT_FALSE(fs::exists(R("/srv/work/evil")));
        EXPECT_FALSE(fs::exists(R("/opt/quor/images/") + name));
    }
    EXPECT_TRUE(NoUnpackLeftovers(R("/opt/quor/images")));
}

TEST_F(TransferTest, HttpCredentialsTravelInAPrivateFile) {
    StartHttp("/:bob:s3cret");
    Write(R("/srv/http/notes.txt"), "notes\n");
    TestOutput denied(true);
    EXPECT_NE(Get(denied, "http://127.0.0.1/notes.txt", R("/opt/quor/backup")), 0);
    TestOutput out(true);
    ASSERT_EQ(Get(out, "http://bob:s3cret@127.0.0.1/notes.txt", R("/opt/quor/backup")), 0)
        << out.text;
    EXPECT_EQ(Read(R("/opt/quor/backup/notes.txt")), "notes\n");

    // What wget is given: a stand-in records its arguments and the file they name.
    fs::remove(R("/usr/bin/wget"));
    Write(R("/usr/bin/wget"),
          "#!/bin/sh\n"
          "echo \"$@\" > " +
              R("/srv/wget.args") +
              "\n"
              "for a in \"$@\"; do case \"$a\" in --config=*) f=${a#--config=};"
              " stat -c %a \"$f\" > " +
              R("/srv/wget.mode") + "; cat \"$f\" > " + R("/srv/wget.cfg") +
              ";; esac; done\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = -O ] && echo data > \"$2\"; shift; done\n",
          0755);
    TestOutput standIn(true);
    ASSERT_EQ(Get(standIn, "http://bob:s3cret@127.0.0.1/d/other.txt", R("/opt/quor/backup")), 0)
        << standIn.text;
    std::string args = Read(R("/srv/wget.args"));
    EXPECT_EQ(args.find("s3cret"), std::string::npos) << args;
    EXPECT_NE(args.find("-O other.txt http://127.0.0.1/d/other.txt"), std::string::npos) << args;
    EXPECT_EQ(Read(R("/srv/wget.mode")), "600\n");
    EXPECT_EQ(Read(R("/srv/wget.cfg")), "user = bob\npassword = s3cret\n");
    for (const auto& e : fs::directory_iterator(R("/opt/quor/backup"))) {
        EXPECT_EQ(e.path().filename().string().find(".wgetrc"), std::string::npos);
    }
}

TEST_F(TransferTest, SftpConversationUsesTheControllersKnownHosts) {
    // A stand-in sftp that plays the server's side of the conversation.
    const std::string srv = R("/srv");
    Write(R("/usr/bin/sftp"),
          "#!/bin/sh\n"
          "echo \"$@\" > " +
              srv + "/sftp.args; pwd > " + srv +
              "/sftp.pwd\n"
              "if [ \"$SFTP_MODE\" = newkey ]; then\n"
              "  printf 'Are you sure you want to continue connecting (yes/no/[fingerprint])? '\n"
              "  read ans; echo \"$ans\" > " +
              srv +
              "/sftp.answer; exit 255\n"
              "fi\n"
              "printf \"bob@127.0.0.1's password: \"; read pw; echo \"$pw\" > " +
              srv +
              "/sftp.pw\n"
              "while printf 'sftp> '; read cmd arg; do\n"
              "  echo \"$cmd $arg\" >> " +
              srv +
              "/sftp.cmds\n"
              "  case $cmd in get) echo fetched > \"$arg\";; quit) exit 0;; esac\n"
              "done\n",
          0755);
    NmsUrlAccount a;
    a.m_Host = "127.0.0.1";
    a.m_User = "bob";
    a.m_Password = "pw1";
    a.m_File = "notes.txt";
    a.m_RemoteDir = "incoming";
    a.m_LocalDir = R("/opt/quor/backup");
    TestOutput out(true);
    ASSERT_EQ(NmsSftpGetFile(out, a), 0) << out.text;
    EXPECT_EQ(Read(R("/opt/quor/backup/notes.txt")), "fetched\n");
    EXPECT_EQ(Read(R("/srv/sftp.pwd")), R("/opt/quor/backup") + "\n");
    EXPECT_EQ(Read(R("/srv/sftp.pw")), "pw1\n");
    EXPECT_EQ(Read(R("/srv/sftp.cmds")), "cd incoming\nget notes.txt\nquit \n");
    EXPECT_EQ(Read(R("/srv/sftp.args")),
              "-o UserKnownHostsFile=" + R("/opt/quor/etc/sftp_known_hosts") +
                  " -o StrictHostKeyChecking=accept-new bob@127.0.0.1\n");

    // A host key that ssh asks about is refused, and the failure shows in the result.
    setenv("SFTP_MODE", "newkey", 1);
    a.m_File = "other.txt";
    TestOutput refused(true);
    int rc = NmsSftpGetFile(refused, a);
    unsetenv("SFTP_MODE");
    EXPECT_NE(rc, 0);
    EXPECT_EQ(Read(R("/srv/sftp.answer")), "no\n");
    EXPECT_FALSE(fs::exists(R("/opt/quor/backup/other.txt")));
}
