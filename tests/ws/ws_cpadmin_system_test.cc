// Captive-portal administration through the management port with curl: uploads into the
// custom page folders, the mode switch through the shell library's stand-in, the command
// output and diagnostics downloads, the archives, and emptying and restoring the custom
// page set.
#include <sys/stat.h>

#include "ws_captive_fixture.h"

namespace WsTest {
namespace {

class WsCpAdmin : public WsCaptiveNode {
  protected:
    void SetUp() override {
        PrepareCaptive();
        if (HasFatalFailure())
            return;
#ifdef WS_SCRIPTS_DIR
        std::string lib = ReadFile(WS_SCRIPTS_DIR "/quor-functions");
        ASSERT_FALSE(lib.empty());
        Put("/etc/init.d/quor-functions", lib);
#endif
        ASSERT_TRUE(node.InstallScriptStubs({"/opt/quor/bin/kivcli"}));
        StartWebmgr();
        admin = SignOn("admin:secret");
        ASSERT_EQ(admin.size(), 32u);
    }
    std::string SignOn(const std::string& creds) {
        std::string first = Curl(kSsl, "/ems/EMS.html");
        std::string second =
            Curl(kSsl, "/ems/EMS.html", {"-u", creds, "-b", "WSSESSION=" + SessionCookie(first)});
        return SessionCookie(second);
    }
    // A management request of the signed-on operator, from a page of this server.
    std::string Manage(const std::string& path, std::vector<std::string> extra,
                       const std::string& creds = "admin:secret", std::string session = "",
                       bool origin = true) {
        std::vector<std::string> a = {"-u", creds, "-b",
                                      "WSSESSION=" + (session.empty() ? admin : session)};
        if (origin)
            a.insert(a.end(), {"-H", "Origin: http://10.77.0.1"});
        a.insert(a.end(), extra.begin(), extra.end());
        return Curl(kSsl, path, a);
    }
    std::string Upload(const std::string& query, const std::string& bytes,
                       const std::string& creds = "admin:secret", const std::string& session = "",
                       bool origin = true) {
        std::string local = node.Path("/tmp/upload.bin");
        std::ofstream(local, std::ios::binary) << bytes;
        return Manage("/ems/upload?" + query, {"-F", "upload=@" + local + ";filename=page.html"},
                      creds, session, origin);
    }
    std::string Action(const std::string& form) {
        return Manage("/ems/postAction",
                      {"--data", form + "&refresh=%3Chtml%3Erefreshed%3C%2Fhtml%3E"});
    }
    std::string Custom(const std::string& rel) const {
        return node.Path("/opt/wlan/etc/ws/" + rel);
    }
    static mode_t Mode(const std::string& path) {
        struct stat sb {};
        return lstat(path.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
    }
    std::string admin;
};

TEST_F(WsCpAdmin, AnUploadLandsByteForByteInACustomFolder) {
    std::string bytes;
    for (int i = 0; i < 10240; ++i)
        bytes += static_cast<char>((i * 7 + 3) % 256);
    std::string a = Upload("dir=html.vpn.custom&file=page.html", bytes);
    EXPECT_NE(Body(a).find("File has been Imported!"), std::string::npos) << a;
    EXPECT_EQ(ReadFile(Custom("html.vpn.custom/page.html")), bytes);
    EXPECT_EQ(Mode(Custom("html.vpn.custom/page.html")), 0644u);
    // Scripts get line feeds for line ends, and no execute bits.
    a = Upload("dir=cgi-bin.vpn.custom&file=loginconf.pl", "a = 10.0.0.0/8 x.html;y.html\r\nb\r\n");
    EXPECT_NE(Body(a).find("File has been Imported!"), std::string::npos) << a;
    EXPECT_EQ(ReadFile(Custom("cgi-bin.vpn.custom/loginconf.pl")),
              "a = 10.0.0.0/8 x.html;y.html\nb\n");
    EXPECT_EQ(Mode(Custom("cgi-bin.vpn.custom/loginconf.pl")), 0644u);
}

TEST_F(WsCpAdmin, UploadsOutsideTheCustomFoldersFailAndWriteNothing) {
    Put("/opt/wlan/etc/ws/secret.txt", "keep");
    ASSERT_EQ(symlink(Custom("secret.txt").c_str(), Custom("html.vpn.custom/link.html").c_str()),
              0);
    for (const char* q : {"dir=../x&file=page.html", "dir=html.vpn.custom&file=../secret.txt",
                          "dir=ems&file=page.html", "dir=html.vpn&file=page.html",
                          "dir=html.vpn.custom&file=link.html", "file=page.html"}) {
        std::string a = Upload(q, "overwritten");
        EXPECT_NE(Body(a).find("Import File Failed!"), std::string::npos) << q << "\n" << a;
    }
    EXPECT_EQ(ReadFile(Custom("secret.txt")), "keep");
    EXPECT_EQ(ReadFile(Custom("ems/page.html")), "");
    EXPECT_EQ(ReadFile(Custom("html.vpn/page.html")), "");
    EXPECT_EQ(access(node.Path("/opt/wlan/etc/x").c_str(), F_OK), -1);
}

TEST_F(WsCpAdmin, TheUploadPageOffersTheCustomFolders) {
    std::string a = Manage("/ems/cgi?xml_mod=file_upload&xmlt_ype=cpform", {});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_NE(a.find("enctype=\"multipart/form-data\""), std::string::npos) << a;
    for (const char* f : {"html.vpn.custom", "Images.vpn.custom", "Styles.vpn.custom",
                          "Jscript.vpn.custom", "cgi-bin.vpn.custom"})
        EXPECT_NE(a.find(std::string("value=\"") + f + "\""), std::string::npos) << f;
}

TEST_F(WsCpAdmin, LargeAndEmptyUploadsGetTheirErrorPages) {
    std::string a = Upload("dir=html.vpn.custom&file=big.html", std::string(60 * 1024, 'b'));
    EXPECT_NE(Body(a).find("Import File Failed!"), std::string::npos) << a;
    EXPECT_NE(Body(a).find("File size is larger than the Limit of 50K"), std::string::npos) << a;
    EXPECT_EQ(access(Custom("html.vpn.custom/big.html").c_str(), F_OK), -1);
    a = Upload("dir=html.vpn.custom&file=empty.html", "");
    EXPECT_NE(Body(a).find("File does not exist or is empty!"), std::string::npos) << a;
    EXPECT_EQ(access(Custom("html.vpn.custom/empty.html").c_str(), F_OK), -1);
}

TEST_F(WsCpAdmin, UploadsNeedTheChangeLevelAndAPageOfThisServer) {
    std::string oper = SignOn("oper:pw2");
    ASSERT_EQ(oper.size(), 32u);
    std::string a = Upload("dir=html.vpn.custom&file=page.html", "x", "oper:pw2", oper);
    EXPECT_NE(Body(a).find("Authorization denied"), std::string::npos) << a;
    a = Upload("dir=html.vpn.custom&file=page.html", "x", "admin:secret", "", false);
    EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << a;
    EXPECT_EQ(access(Custom("html.vpn.custom/page.html").c_str(), F_OK), -1);
}

TEST_F(WsCpAdmin, TheModeSwitchRunsTheShellFunctionWithOneModeWord) {
    std::string log = node.Path("/var/log/quor-functions.log");
    std::string a = Action("_submit_cpchangemode=1&group=custom");
    EXPECT_EQ(Body(a), "<html>refreshed</html>") << a;
    EXPECT_EQ(ReadFile(log), "custom\n");
    for (const char* bad : {"custom%3Breboot", "%24(id)", ""}) {
        a = Action(std::string("_submit_cpchangemode=1&group=") + bad);
        EXPECT_NE(Body(a).find("Captive Portal Mode Change Failed!"), std::string::npos) << a;
    }
    EXPECT_EQ(ReadFile(log), "custom\n");
    Put("/var/lib/quor-functions.status", "1\n");
    a = Action("_submit_cpchangemode=1&group=default");
    EXPECT_NE(Body(a).find("Captive Portal Mode Change Failed!"), std::string::npos) << a;
    EXPECT_EQ(ReadFile(log), "custom\ndefault\n");
}

TEST_F(WsCpAdmin, TheCommandOutputIsAChunkedTextAttachment) {
    node.SetScriptAnswer("/opt/quor/bin/kivcli", 0, "vlan 1 default\nvlan 20 guests\n");
    std::string a = Action("_submit_runningconf=1&cli=show+vlan");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(Header(a, "Transfer-Encoding"), "chunked") << a;
    EXPECT_EQ(Header(a, "Content-Disposition"), "attachment; filename=\"show vlan.txt\"") << a;
    EXPECT_EQ(Body(a), "vlan 1 default\r\nvlan 20 guests\r\n") << a;
    std::vector<std::string> calls = node.ScriptCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"argv\": [\"" + node.Path("/opt/quor/bin/kivcli") +
                            "\", \"-c\", \"show vlan\"]"),
              std::string::npos)
        << calls[0];
    EXPECT_NE(calls[0].find("\"PRV_LVL\": \"15\""), std::string::npos) << calls[0];
    // Quotes and line ends do not reach the header.
    a = Action("_submit_runningconf=1&cli=show+%22x%0D%0AX-Bad%3A+1");
    EXPECT_EQ(Header(a, "X-Bad"), "") << a;
    EXPECT_EQ(Header(a, "Content-Disposition"), "attachment; filename=\"show xX-Bad: 1.txt\"") << a;
}

TEST_F(WsCpAdmin, DiagnosticsSendTheFileLastdiagNamesBelowTheProductFolder) {
    Put("/opt/quor/images/diag-7.txt", "diagnostics result");
    Put("/opt/quor/images/lastdiag", "images/diag-7.txt\n");
    std::string a = Action("_submit_runningconf=1&cli=diagnostics");
    EXPECT_EQ(Header(a, "Content-Disposition"), "attachment; filename=\"diag-7.txt\"") << a;
    EXPECT_EQ(Body(a), "diagnostics result") << a;
    std::vector<std::string> calls = node.ScriptCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"-c\", \"diagnostics\"]"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("\"PRV_LVL\": \"15\""), std::string::npos) << calls[0];
    Put("/opt/wlan/etc/ws/secret.txt", "keep out");
    Put("/opt/quor/images/lastdiag", "../wlan/etc/ws/secret.txt\n");
    a = Action("_submit_runningconf=1&cli=diagnostics-controller");
    EXPECT_EQ(Body(a).find("keep out"), std::string::npos) << a;
    EXPECT_EQ(Header(a, "Content-Disposition"), "") << a;
}

TEST_F(WsCpAdmin, TheArchivesAreSentAsAttachments) {
    Put("/opt/wlan/etc/ws/html.vpn/zip.tar.gz", "default pages archive");
    Put("/opt/quor/images/mibs.tar.gz", "mib archive");
    std::string a = Action("_submit_cpgetdefault=1");
    EXPECT_EQ(Header(a, "Content-Disposition"), "attachment; filename=\"zip.tar.gz\"") << a;
    EXPECT_EQ(Body(a), "default pages archive") << a;
    a = Action("_submit_snmpdwnl=1");
    EXPECT_EQ(Header(a, "Content-Disposition"), "attachment; filename=\"mibs.tar.gz\"") << a;
    EXPECT_EQ(Body(a), "mib archive") << a;
}

TEST_F(WsCpAdmin, DeleteEmptiesAndRestoreRefillsTheCustomPageSet) {
    Put("/opt/wlan/etc/ws/outside.txt", "stays");
    for (const char* f : {"Images.vpn.custom/a.gif", "Styles.vpn.custom/a.css",
                          "Jscript.vpn.custom/a.js", "html.vpn.custom/a.html"})
        Put(std::string("/opt/wlan/etc/ws/") + f, "x");
    MakeDirs(node, {"/opt/wlan/etc/ws/html.vpn.custom/sub"});
    Put("/opt/wlan/etc/ws/html.vpn.custom/sub/b.html", "y");
    ASSERT_EQ(symlink(Custom("outside.txt").c_str(), Custom("Images.vpn.custom/l").c_str()), 0);
    ASSERT_EQ(symlink(Custom("html.vpn").c_str(), Custom("Styles.vpn.custom/d").c_str()), 0);
    auto entries = [&](const char* dir) {
        size_t n = 0;
        if (DIR* d = opendir(Custom(dir).c_str())) {
            while (dirent* e = readdir(d))
                n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    };
    std::string a = Action("_submit_cpdelete=1");
    EXPECT_EQ(Body(a), "<html>refreshed</html>") << a;
    for (const char* d :
         {"Images.vpn.custom", "Styles.vpn.custom", "Jscript.vpn.custom", "html.vpn.custom"})
        EXPECT_EQ(entries(d), 0u) << d;
    EXPECT_EQ(ReadFile(Custom("outside.txt")), "stays");
    EXPECT_GT(entries("html.vpn"), 2u);
    a = Action("_submit_cprestore=1");
    EXPECT_EQ(Body(a), "<html>refreshed</html>") << a;
    EXPECT_EQ(ReadFile(Custom("html.vpn.custom/loginformWebAuth.html")),
              ReadFile(Custom("html.vpn/loginformWebAuth.html")));
    EXPECT_EQ(entries("html.vpn.custom"), 3u);
    EXPECT_EQ(entries("Images.vpn.custom"), 0u);
}

}  // namespace
}  // namespace WsTest
