// cgi-bin scripts through webmgr: the CGI environment a script sees (from the request
// line, the front end's Station and LocalAddr lines and the other headers), the body of
// a POST on its input, refused files that never run, requests without a Station line,
// and a script that runs too long, ended with what it printed relayed.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

class WsCgi : public WsActions {
  protected:
    // A script under the cgi-bin folder (mode 0755 unless told).
    void Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        std::string path = node.Path("/opt/wlan/etc/ws/ems/cgi-bin/" + name);
        Put("/opt/wlan/etc/ws/ems/cgi-bin/" + name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), mode);
    }
    std::string Ran(const std::string& name) { return node.Path("/tmp/ran-" + name); }
};

TEST_F(WsCgi, AGetScriptSeesTheRequestAndTheFrontEndsAddresses) {
    Script("env.sh", "printf 'Content-Type: text/plain\\r\\n\\r\\n'\nenv\n");
    std::string a = Get("/ems/cgi-bin/env.sh?a=1&b=two",
                        {"-H", "X-Forwarded-For: 192.0.2.9", "-H", "LocalAddr: 10.77.0.1:443", "-H",
                         "Accept-Language: en"});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    EXPECT_EQ(Header(a, "Content-Type"), "text/plain") << a;
    std::string body = Body(a);
    for (const char* want :
         {"\nQUERY_STRING=a=1&b=two\n", "\nREMOTE_ADDR=10.0.0.5\n", "\nREMOTE_PORT=40001\n",
          "\nHTTP_X_FORWARDED_FOR=192.0.2.9\n", "\nHTTP_ACCEPT_LANGUAGE=en\n",
          "\nSERVER_ADDR=10.77.0.1\n", "\nSERVER_PORT=443\n", "\nGATEWAY_INTERFACE=CGI/1.1\n",
          "\nSCRIPT_NAME=env.sh\n", "\nREQUEST_METHOD=GET\n", "\nSERVER_ADMIN=root@localhost\n",
          "\nPATH=/sbin:/usr/sbin:/bin:/usr/bin\n"})
        EXPECT_NE(("\n" + body).find(want), std::string::npos) << want << body;
    EXPECT_EQ(body.find("CONTENT_LENGTH="), std::string::npos) << body;
    // The operator's credentials stay with the server.
    EXPECT_EQ(body.find("HTTP_AUTHORIZATION"), std::string::npos) << body;
}

TEST_F(WsCgi, APostScriptReadsItsBody) {
    Script("post.sh",
           "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
           "printf 'len=%s body=' \"$CONTENT_LENGTH\"\nhead -c \"$CONTENT_LENGTH\"\n");
    std::string body(3000, 'x');
    std::string a = Post("/ems/cgi-bin/post.sh", "v=" + body);
    EXPECT_EQ(Body(a), "len=3002 body=v=" + body) << a.substr(0, 300) << Log();
}

// What a script creates is not writable by other users: the server gives the programs it
// starts a mask of 022 or tighter.
TEST_F(WsCgi, AFileAScriptCreatesIsNotWritableByOthers) {
    Script("make.sh", "echo made > " + Ran("made") +
                          "\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\numask\n");
    std::string a = Get("/ems/cgi-bin/make.sh");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    struct stat st;
    ASSERT_EQ(stat(Ran("made").c_str(), &st), 0) << a;
    EXPECT_EQ(st.st_mode & 022, 0u) << std::oct << (st.st_mode & 07777) << " " << Body(a);
}

TEST_F(WsCgi, LinkedScriptsAndScriptsWithoutAnExecuteBitDoNotRun) {
    Script("real.sh", "touch " + Ran("real") + "\necho\n");
    Script("plain.sh", "touch " + Ran("plain") + "\necho\n", 0644);
    ASSERT_EQ(symlink(node.Path("/opt/wlan/etc/ws/ems/cgi-bin/real.sh").c_str(),
                      node.Path("/opt/wlan/etc/ws/ems/cgi-bin/link.sh").c_str()),
              0);
    for (const char* name : {"link.sh", "plain.sh"}) {
        std::string a = Get(std::string("/ems/cgi-bin/") + name);
        EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << name << a;
    }
    struct stat sb {};
    EXPECT_NE(stat(Ran("real").c_str(), &sb), 0);
    EXPECT_NE(stat(Ran("plain").c_str(), &sb), 0);
    // Without the front end's Station line nothing runs either.
    std::string out;
    node.Run({"/usr/bin/curl", "-s", "-i", "--max-time", "30", "--unix-socket", Socket(kSsl), "-u",
              "admin:secret", "-b", "WSSESSION=" + session, "http://10.77.0.1/ems/cgi-bin/real.sh"},
             &out, 40000);
    EXPECT_EQ(Status(out), "HTTP/1.1 400 Bad Request") << out;
    // Nor with a header line that has no value.
    std::string a = Get("/ems/cgi-bin/real.sh", {"-H", "Referer;"});
    EXPECT_EQ(Status(a), "HTTP/1.1 400 Bad Request") << a;
    EXPECT_NE(stat(Ran("real").c_str(), &sb), 0);
    // The same script runs when nothing is wrong.
    a = Get("/ems/cgi-bin/real.sh");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(stat(Ran("real").c_str(), &sb), 0);
}

TEST_F(WsCgi, AScriptAliveAfterTwentySecondsIsEndedWithItsOutputRelayed) {
    // One keeps its output open, the other has closed it and goes on running.
    const char* const tails[] = {"sleep 120\necho late\n", "exec >&-\nsleep 120\n"};
    int n = 0;
    for (const char* tail : tails) {
        std::string name = "slow" + std::to_string(++n);
        Script(name + ".sh", "printf 'Content-Type: text/plain\\r\\n\\r\\nearly\\n'\necho $$ > " +
                                 Ran(name) + "\n" + tail);
        auto start = std::chrono::steady_clock::now();
        std::string a = Get("/ems/cgi-bin/" + name + ".sh");
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(Body(a), "early\n") << a;
        EXPECT_GE(took, 19.0) << tail;
        EXPECT_LT(took, 30.0) << tail;
        int pid = atoi(ReadFile(Ran(name)).c_str());
        ASSERT_GT(pid, 0);
        // Gone, seen from inside the node.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return node.Run({"/bin/kill", "-0", std::to_string(pid)}) != 0;
            },
            5000))
            << tail;
    }
}

// A large multipart body goes to the script as the script takes it: whole to one that reads
// it, and to one that does not, no longer than the script's time ([cgi] SECONDS, here 2
// for that one), after which the script is ended and what it printed is the answer.
TEST_F(WsCgi, ABodyIsWrittenToTheScriptWithinItsTime) {
    std::string upload = node.Path("/var/upload.bin");
    std::ofstream(upload) << std::string(1 << 20, 'u');
    auto post = [&](const std::string& name, int* rc) {
        return Curl(kSsl, "/ems/cgi-bin/" + name,
                    {"-u", "admin:secret", "-b", "WSSESSION=" + session, "-H",
                     "Origin: https://10.77.0.1", "-F", "f=@" + upload},
                    rc);
    };
    Script("reads.sh",
           "printf 'Content-Type: text/plain\\r\\n\\r\\n%s=' \"$CONTENT_LENGTH\"\n"
           "wc -c | tr -d ' \\n'\n");
    int rc = -1;
    std::string a = post("reads.sh", &rc);
    EXPECT_EQ(rc, 0) << a.substr(0, 300) << Log();
    // What the script read is the whole body it was announced.
    std::string b = Body(a);
    size_t eq = b.find('=');
    ASSERT_NE(eq, std::string::npos) << a.substr(0, 300);
    EXPECT_GT(atol(b.c_str()), 1 << 20) << b;
    EXPECT_EQ(b.substr(0, eq), b.substr(eq + 1)) << b;

    PutFile(node, "/opt/wlan/etc/ws/webmgr.conf", Config("[cgi]\nSECONDS=2\n"));
    node.Stop("webmgr");
    for (int port : {443, 80, 8080, 8443, 7070, 7071})
        unlink(Socket(port).c_str());
    StartWebmgr();
    session = SignOn("admin", "secret");
    ASSERT_FALSE(session.empty());
    Script("deaf.sh", "printf 'Content-Type: text/plain\\r\\n\\r\\nearly\\n'\necho $$ > " +
                          Ran("deaf") + "\nsleep 120\n");
    a = post("deaf.sh", &rc);
    EXPECT_EQ(rc, 0) << a.substr(0, 300) << Log();
    EXPECT_EQ(Body(a), "early\n") << a.substr(0, 300);
    int pid = atoi(ReadFile(Ran("deaf")).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return node.Run({"/bin/kill", "-0", std::to_string(pid)}) != 0;
        },
        5000));
}

// The AP status page is drawn by the quick-status script first; when it fails the page
// is not served.
TEST_F(WsCgi, TheApStatusPageRunsTheQuickStatusScriptFirst) {
    const char kQuick[] = "/opt/quor/etc/utils/quickstatus2.pl";
    ASSERT_TRUE(node.InstallScriptStubs({kQuick}));
    Put("/opt/wlan/etc/ws/ems/html/apstats.html", "<html>ap status</html>");
    std::string a = Get("/ems/apstats.html");
    EXPECT_EQ(Body(a), "<html>ap status</html>") << a << Log();
    std::vector<std::string> calls = Calls(kQuick);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("\"argv\": [\"" + node.Path(kQuick) + "\"]"), std::string::npos)
        << calls[0];
    node.SetScriptAnswer(kQuick, 1);
    a = Get("/ems/apstats.html");
    EXPECT_EQ(a.find("ap status"), std::string::npos) << a;
    EXPECT_EQ(Calls(kQuick).size(), 2u);
}

}  // namespace
}  // namespace WsTest
