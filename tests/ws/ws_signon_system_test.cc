// Cluster single sign-on between two nodes joined by a veth link, each with peerd, the front
// end on its link address and webmgr (the master naming the slave among its MEMBERS, the
// slave naming its master), sharing one key pair made by the master's front end; curl and
// headless Chromium in the slave's node are the browser.  Then the remote login and the
// Basic-credential forward on a stand-alone controller.
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "../harness/browser_fixture.h"
#include "form_encode.h"
#include "ws_applsign.h"
#include "ws_fixture.h"

namespace WsTest {
namespace {

const std::string kMaster = "10.1.0.1", kSlave = "10.1.0.2";
const char kKey[] = "/opt/wlan/etc/ws/frontend/server.key";
const char kCert[] = "/opt/wlan/etc/ws/frontend/server.pem";

// The stand-alone configuration of ws_node.h with this node's address, role and the
// cluster's key files.
void Configure(Node& n, const std::string& host, const std::string& role) {
    std::string conf = Config();
    auto swap = [&](const std::string& from, const std::string& to) {
        size_t at = conf.find(from);
        if (at != std::string::npos)
            conf.replace(at, conf.find('\n', at) - at, to);
    };
    swap("HOST=", "HOST=" + host);
    swap("TYPE=", role);
    swap("WS_KEY=", std::string("WS_KEY=") + kKey + "\nWS_CERTIFICATE=" + kCert);
    PutFile(n, "/opt/wlan/etc/ws/webmgr.conf", conf);
}

// peerd's answers, the agent giving addr as the controller's address (network/HOST).
std::string Agent(const std::string& addr) {
    std::string s = AgentScript();
    const std::string from = "VirtualIpAddress=10.77.0.1";
    s.replace(s.find(from), from.size(), "VirtualIpAddress=" + addr);
    return s;
}

// The text between `from` and the next double quote after it, or "".
std::string After(const std::string& text, const std::string& from) {
    size_t at = text.find(from);
    if (at == std::string::npos)
        return "";
    at += from.size();
    return text.substr(at, text.find('"', at) - at);
}

std::string CookieValue(const std::string& answer, const std::string& name) {
    size_t at = answer.find("Set-Cookie: " + name + "=");
    if (at == std::string::npos)
        return "";
    at += 13 + name.size();
    return answer.substr(at, answer.find(';', at) - at);
}

std::string StatusOf(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

class WsCluster : public ::testing::Test {
  protected:
    Node master, slave;

    void SetUp() override {
        ASSERT_TRUE(master.Start());
        ASSERT_TRUE(slave.Start());
        ASSERT_TRUE(Node::Connect(master, kMaster + "/24", slave, kSlave + "/24"));
        LayOut(master);
        LayOut(slave);
        Configure(master, kMaster, "TYPE=master\nMEMBERS=" + kSlave + " 10.1.0.3");
        Configure(slave, kSlave, "TYPE=slave\nMASTER=" + kMaster);
        ASSERT_TRUE(master.StartPeerd("peerd", Agent(kMaster)));
        ASSERT_TRUE(slave.StartPeerd("peerd", Agent(kSlave)));
        // One key pair for the cluster: made on the master, copied to the slave before
        // its front end is provisioned (which keeps it).
        std::string why;
        ASSERT_TRUE(StartFrontEnd(master, kMaster, kMaster, &why)) << why;
        MakeDirs(slave, {"/opt/wlan/etc/ws/frontend"});
        for (const char* f : {kKey, kCert})
            PutFile(slave, f, ReadFile(master.Path(f)));
        ASSERT_TRUE(StartFrontEnd(slave, kSlave, kSlave, &why)) << why;
        ASSERT_EQ(ReadFile(slave.Path(kCert)), ReadFile(master.Path(kCert)));
        for (Node* n : {&master, &slave})
            ASSERT_TRUE(n->StartDaemon(
                "webmgr", WebmgrArgs(*n), [n] { return Serving(*n); }, 20000))
                << n->Output("webmgr");
        // Both front ends answer from the slave's node.
        for (const std::string& a : {kMaster, kSlave})
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return Get("https://" + a + "/probe/avail").find("WS Available") !=
                           std::string::npos;
                },
                10000))
                << a;
    }

    // curl in the slave's node, the browser's side: the whole answer.
    std::string Get(const std::string& url, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> a = {"/usr/bin/curl", "-s", "-i", "-k", "--max-time", "30"};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back(url);
        std::string out;
        slave.Run(a, &out, 40000);
        return out;
    }
    std::string Post(const std::string& url, const std::string& data,
                     std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--data", data});
        return Get(url, extra);
    }
    // The passport page of the master for node, as the operator oper (level 5).
    std::string Passport(const std::string& node) {
        std::string a =
            Post("https://" + kMaster + "/ems/clusterNode", "node=" + node, {"-u", "oper:pw2"});
        return After(a, "name=\"passtoken\" type=\"hidden\" value=\"");
    }
    // The slave's cookies after it accepted a passport for itself: "CLUSTERSESSION=..;
    // WSSESSION=..".
    std::string SignOn(std::string* cluster = nullptr, std::string* session = nullptr) {
        std::string token = Passport(kSlave);
        std::string a = Post("https://" + kSlave + "/ems", "passtoken=" + FormEncode(token));
        std::string c = CookieValue(a, "CLUSTERSESSION"), s = CookieValue(a, "WSSESSION");
        if (cluster != nullptr)
            *cluster = c;
        if (session != nullptr)
            *session = s;
        return "CLUSTERSESSION=" + c + "; WSSESSION=" + s;
    }
    // A passport the test makes itself over the slave's lines, as the slave receives it.
    std::string Made(long time, EVP_PKEY* signer, const EVP_MD* md) {
        std::string text = "time=" + std::to_string(time) +
                           "\r\ntimeout=3600\r\nsessionid=sessionid\r\nuser=oper\r\nlevel=15\r\n"
                           "node=" +
                           kSlave + "\r\n" + std::string(5, '\0');
        FILE* f = fopen(slave.Path(kKey).c_str(), "r");
        EVP_PKEY* key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
        if (f != nullptr)
            fclose(f);
        std::string pem =
            Quor::Ws::MakePassportPem(text, signer != nullptr ? signer : key, key, md);
        EVP_PKEY_free(key);
        return FormEncode(Quor::Ws::PassportTransport(pem));
    }
    static bool SentToMaster(const std::string& a) {
        return a.find("action=\"https://" + kMaster + "/ems/clusterNode\"") != std::string::npos &&
               a.find("<frameset>") == std::string::npos;
    }
};

TEST_F(WsCluster, CurlSignsOnAtTheMasterAndCarriesThePassportToTheSlave) {
    // The slave sends a browser without a passport to the master, with its own address.
    std::string a = Get("https://" + kSlave + "/ems/EMS.html");
    EXPECT_EQ(StatusOf(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_TRUE(SentToMaster(a)) << a;
    EXPECT_NE(a.find("name=\"node\" type=\"hidden\" value=\"" + kSlave + "\""), std::string::npos);
    // Without credentials the master challenges, and the page posts node again.
    a = Post("https://" + kMaster + "/ems/clusterNode", "node=" + kSlave);
    EXPECT_EQ(StatusOf(a), "HTTP/1.1 401 Unauthorized ") << a;
    EXPECT_NE(a.find("WWW-Authenticate: Basic realm=\"Web Management Interface\""),
              std::string::npos);
    EXPECT_NE(a.find("action=\"/ems/clusterNode\"><input name=\"node\" type=\"hidden\" value=\"" +
                     kSlave + "\""),
              std::string::npos)
        << a;
    // With them it answers the passport, posted to the slave in the top frame.
    a = Post("https://" + kMaster + "/ems/clusterNode", "node=" + kSlave, {"-u", "oper:pw2"});
    EXPECT_NE(a.find("target=\"_top\" action=\"https://" + kSlave + "/ems\""), std::string::npos)
        << a;
    std::string token = After(a, "name=\"passtoken\" type=\"hidden\" value=\"");
    ASSERT_NE(token.find("-----BEGIN PASSPORT-----%0A"), std::string::npos) << a;
    EXPECT_EQ(token.find_first_of("\r\n/"), std::string::npos);
    // The slave takes it: both cookies, and the main page.
    a = Post("https://" + kSlave + "/ems", "passtoken=" + FormEncode(token));
    EXPECT_EQ(StatusOf(a), "HTTP/1.1 200 OK ") << a;
    std::string cluster = CookieValue(a, "CLUSTERSESSION"), session = CookieValue(a, "WSSESSION");
    EXPECT_EQ(cluster, FormEncode(token));
    EXPECT_EQ(session.size(), 32u) << a;
    EXPECT_NE(a.find("content=\"0 URL=/ems/EMS.html\""), std::string::npos) << a;
    std::string cookies = "CLUSTERSESSION=" + cluster + "; WSSESSION=" + session;
    a = Get("https://" + kSlave + "/ems/EMS.html", {"-b", cookies});
    EXPECT_NE(a.find("<frameset>"), std::string::npos) << a;
    // The slave's session is the passport's user at the passport's level.
    a = Get("https://" + kSlave + "/ems/Top.html", {"-b", cookies});
    EXPECT_NE(a.find("user=oper level=5 at " + kSlave + " (Cluster Slave)"), std::string::npos)
        << a;
    a = Post("https://" + kSlave + "/ems/postAction",
             "xmlname=local_user_mgmt&xmltype=table&_submit_add=Add&Name=x&refresh=ok",
             {"-b", cookies, "-H", "Origin: https://" + kSlave});
    EXPECT_NE(a.find("Authorization denied"), std::string::npos) << a;
}

TEST_F(WsCluster, EveryBadPassportCookieSendsTheBrowserBackToTheMaster) {
    std::string cluster, session;
    std::string good = SignOn(&cluster, &session);
    ASSERT_NE(Get("https://" + kSlave + "/ems/EMS.html", {"-b", good}).find("<frameset>"),
              std::string::npos);
    // One letter of the encrypted lines changed: a letter of the first line of the text's
    // base64 past the lengths that open it, and not one of an escape. (The algorithm's
    // parameters, near the middle, are not signed and not used: a change there would still
    // be let in.)
    std::string tampered = cluster;
    size_t at = tampered.find("PASSPORT-----");
    ASSERT_NE(at, std::string::npos) << tampered;
    at = tampered.find("%250A", at) + 5 + 24;
    auto escaped = [&](size_t i) {  // in "%XX" or, encoded twice, "%25XX"
        return tampered.find('%', i - 4) < i;
    };
    while (at < tampered.size() &&
           (!isalpha(static_cast<unsigned char>(tampered[at])) || escaped(at)))
        ++at;
    ASSERT_LT(at, tampered.size());
    tampered[at] = tampered[at] == 'Q' ? 'R' : 'Q';
    EVP_PKEY* other = EVP_RSA_gen(2048);
    long now = time(nullptr);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a tampered passport", tampered},
        {"the passport of another member", FormEncode(Passport("10.1.0.3"))},
        {"one 3,601 s old", Made(now - 3601, nullptr, EVP_sha256())},
        {"one signed with SHA-1", Made(now, nullptr, EVP_sha1())},
        {"one made with another key", Made(now, other, EVP_sha256())},
    };
    EVP_PKEY_free(other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_GT(c.second.size(), 100u);
        std::string a = Get("https://" + kSlave + "/ems/EMS.html",
                            {"-b", "CLUSTERSESSION=" + c.second + "; WSSESSION=" + session});
        EXPECT_TRUE(SentToMaster(a)) << a;
    }
    // The test's own maker is sound: a fresh one of the same kind is let in.
    std::string a = Get(
        "https://" + kSlave + "/ems/EMS.html",
        {"-b", "CLUSTERSESSION=" + Made(now, nullptr, EVP_sha256()) + "; WSSESSION=" + session});
    EXPECT_NE(a.find("<frameset>"), std::string::npos) << a;
    // A good passport without its session cookie.
    a = Get("https://" + kSlave + "/ems/EMS.html", {"-b", "CLUSTERSESSION=" + cluster});
    EXPECT_TRUE(SentToMaster(a)) << a;
    // A failed passtoken post: a 403 page and no cookie.
    for (const std::string& bad : {std::string("garbage"), Made(now - 3601, nullptr, EVP_sha256()),
                                   FormEncode(Passport("10.1.0.3"))}) {
        a = Post("https://" + kSlave + "/ems", "passtoken=" + bad);
        EXPECT_EQ(StatusOf(a), "HTTP/1.1 403 Forbidden") << a;
        EXPECT_EQ(a.find("Set-Cookie"), std::string::npos) << a;
    }
}

TEST_F(WsCluster, TheMasterIssuesPassportsOnlyToMembersAndEscapesWhatItReflects) {
    for (const std::string& node : {std::string("10.9.9.9"), std::string("evil.example"),
                                    std::string("10.1.0.2.evil.example")}) {
        std::string a =
            Post("https://" + kMaster + "/ems/clusterNode", "node=" + node, {"-u", "oper:pw2"});
        EXPECT_EQ(StatusOf(a), "HTTP/1.1 403 Forbidden") << a;
        EXPECT_EQ(a.find("passtoken"), std::string::npos) << a;
    }
    std::string a = Post("https://" + kMaster + "/ems/clusterNode",
                         "node=" + FormEncode("\"><script>x</script>"));
    EXPECT_NE(a.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""), std::string::npos) << a;
    EXPECT_EQ(a.find("<script>x"), std::string::npos) << a;
}

TEST_F(WsCluster, TheSmallHandlersAnswerTheirPages) {
    // An authenticated master request that carries a passport opens the multi-controller page.
    std::string a = Get("https://" + kMaster + "/ems/EMS.html");
    std::string offered = CookieValue(a, "WSSESSION");
    ASSERT_FALSE(offered.empty()) << a;
    a = Get("https://" + kMaster + "/ems/EMS.html",
            {"-u", "oper:pw2", "-b", "WSSESSION=" + offered});
    std::string session = CookieValue(a, "WSSESSION");
    ASSERT_FALSE(session.empty()) << a;
    a = Get("https://" + kMaster + "/ems/EMS.html?passtoken=x",
            {"-u", "oper:pw2", "-b", "WSSESSION=" + session});
    EXPECT_NE(
        a.find("<form method=\"POST\" action=\"/ems/EMS.html\"><input name=\"multicontrolller\" "
               "type=\"hidden\" value=\"slave\">"),
        std::string::npos)
        << a;
    // A fresh session cookie, and a passport cookie, each with the main page.
    a = Get("https://" + kMaster + "/probe/setID");
    EXPECT_EQ(StatusOf(a), "HTTP/1.1 200 OK ") << a;
    EXPECT_EQ(CookieValue(a, "WSSESSION").size(), 32u) << a;
    EXPECT_NE(a.find("content=\"0 URL=/ems/EMS.html\""), std::string::npos) << a;
    a = Get("https://" + kSlave + "/probe/setclusterID?passtoken=abc%2Bdef");
    EXPECT_EQ(CookieValue(a, "CLUSTERSESSION"), "abc%2Bdef") << a;
    EXPECT_NE(a.find("content=\"0 URL=/ems/EMS.html\""), std::string::npos) << a;
}

// Headless Chromium in the slave's node: posted to the master, it answers the Basic
// challenge as oper and lands on the slave's main page with the passport cookie.
TEST_F(WsCluster, ChromiumSignsOnAtTheMasterAndLandsOnTheSlave) {
    QuorTest::Browser browser(slave);
    ASSERT_TRUE(browser.Start()) << slave.Output("chromium");
    std::string shots = QuorTest::ScreenshotFolder();
    std::string shot = shots + "/ws-cluster-slave.png";
    unlink(shot.c_str());
    const std::string url = "https://" + kSlave + "/ems/EMS.html";
    std::string value;
    bool ok = browser.Open(url,
                           "(function(){var f=window.frames[0];if(!f||!f.document||!f.document."
                           "body)return '';var t=f.document.body.innerText;return t.indexOf('user="
                           "oper')>=0?location.href+' '+t:'';})()",
                           &value, "oper", "pw2", shot);
    EXPECT_TRUE(ok) << value << slave.Output("chromium") << slave.Output("webmgr")
                    << master.Output("webmgr");
    EXPECT_NE(value.find(url + " user=oper level=5 at " + kSlave + " (Cluster Slave)"),
              std::string::npos)
        << value;
    RecordProperty("screenshot", shot);
    // The passport went through the master: its login line names oper.
    std::string line = master.WaitSyslog("Controller Access User oper@" + kSlave);
    EXPECT_NE(line.find(" is OK"), std::string::npos) << line;
    // A level-15 change from the slave's page is refused.
    ok = browser.Open(url,
                      "(function(){if(!window.r){window.r='...';fetch('/ems/postAction',{method:"
                      "'POST',headers:{'Content-Type':'application/x-www-form-urlencoded'},body:"
                      "'xmlname=local_user_mgmt&xmltype=table&_submit_add=Add&Name=x&refresh=ok'})."
                      "then(function(x){return x.text();}).then(function(t){window.r=t;});}"
                      "return window.r!='...'?window.r:'';})()",
                      &value, "oper", "pw2");
    EXPECT_TRUE(ok) << value;
    EXPECT_NE(value.find("Authorization denied"), std::string::npos) << value;
}

// ---- the remote login and the credential forward, on a stand-alone controller ----

class WsRemoteLogin : public WsNode {
  protected:
    void SetUp() override {
        Prepare();
        if (!HasFatalFailure())
            StartWebmgr();
    }
    std::string Login(const std::string& data) {
        return Curl(kSsl, "/ems/remlogin", {"--data", data});
    }
    static std::string Token(const std::string& a) {
        size_t at = a.find("Set-Cookie: remlogin=");
        if (at == std::string::npos)
            return "";
        at += 21;
        return a.substr(at, a.find(';', at) - at);
    }
};

TEST_F(WsRemoteLogin, GuessingIsToldToWaitWithoutLockingTheOperatorOut) {
    // Wrong passwords as fast as they are answered: the first four are checked, then
    // one asked before its delay has passed is answered at once with the seconds left.
    int checked = 0;
    std::string a;
    for (int i = 0; i < 10 && Status(a) != "HTTP/1.1 429 Too Many Requests"; ++i) {
        a = Login("username=admin&password=guess" + std::to_string(i));
        checked += Body(a).find("Login Failed") != std::string::npos;
    }
    ASSERT_EQ(Status(a), "HTTP/1.1 429 Too Many Requests") << a;
    EXPECT_GE(checked, 4);
    int wait = atoi(Header(a, "Retry-After").c_str());
    EXPECT_GE(wait, 1) << a;
    // Another user from another address is not held up.
    a = Curl(kSsl, "/ems/remlogin",
             {"-H", "Station: 10.0.0.8:40001", "--data", "username=oper&password=pw2"});
    EXPECT_NE(Body(a).find("Login Succeeded"), std::string::npos) << a;
    // The right password works once the wait has passed, and clears the count.
    std::this_thread::sleep_for(std::chrono::seconds(wait));
    a = Login("username=admin&password=secret");
    EXPECT_NE(Body(a).find("Login Succeeded"), std::string::npos) << a;
    EXPECT_NE(Body(Login("username=admin&password=secret")).find("Login Succeeded"),
              std::string::npos);
}

TEST_F(WsRemoteLogin, ItsTokenAloneNeitherSavesNorResetsFromALink) {
    ASSERT_TRUE(node.InstallScriptStubs(
        {"/opt/quor/etc/cli/commitdb.sh", "/opt/quor/etc/cli/resetstat.sh"}));
    std::string token = Token(Login("username=admin&password=secret"));
    ASSERT_FALSE(token.empty());
    for (const char* path : {"/ems/save", "/ems/resetstat"}) {
        // A link or an image on another site: a GET with the cookie.
        std::string a = Curl(kSsl, path, {"-b", "remlogin=" + token});
        EXPECT_EQ(Status(a), "HTTP/1.1 405 Method Not Allowed") << path << "\n" << a;
        // A form on another site posting here.
        a = Curl(kSsl, path,
                 {"-b", "remlogin=" + token, "-H", "Origin: https://evil.example", "--data", ""});
        EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << path << "\n" << a;
    }
    EXPECT_TRUE(node.ScriptCalls().empty());
}

TEST_F(WsRemoteLogin, CredentialsInTheQueryStringAreRefused) {
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{}, {"--data", "success=/ems/Top.html"}}) {
        std::string a = Curl(kSsl, "/ems/remlogin?username=admin&password=secret", extra);
        EXPECT_EQ(Status(a), "HTTP/1.1 405 Method Not Allowed") << a;
        EXPECT_NE(Body(a).find("in the body of a POST"), std::string::npos) << a;
        EXPECT_EQ(a.find("Set-Cookie: remlogin="), std::string::npos) << a;
    }
}

TEST_F(WsRemoteLogin, ATokenNamesTheSessionAndOnlyPathsOfThisServerAreFollowed) {
    std::string a = Login("username=admin&password=secret&success=/ems/Top.html");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    std::string token = Token(a);
    EXPECT_EQ(token.size(), 32u) << a;
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(a.find("secret"), std::string::npos) << a;
    EXPECT_NE(a.find("<b>Login Succeeded</b>"), std::string::npos) << a;
    EXPECT_NE(a.find("unescape('/ems/Top.html')"), std::string::npos) << a;
    // The token alone lets a request in, as that user.
    a = Curl(kSsl, "/ems/Top.html", {"-b", "remlogin=" + token});
    EXPECT_NE(a.find("user=admin level=15"), std::string::npos) << a;
    // Another token, the old form of user and password, or the key of a session of Basic
    // credentials (which needs them on every request) does not.
    std::string offered = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
    std::string basic = SessionCookie(
        Curl(kSsl, "/ems/EMS.html", {"-u", "admin:secret", "-b", "WSSESSION=" + offered}));
    ASSERT_EQ(basic.size(), 32u);
    for (const std::string& c : {std::string(32, 'a'), std::string("admin/secret"), basic}) {
        a = Curl(kSsl, "/ems/EMS.html", {"-b", "remlogin=" + c});
        EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << c << a;
    }
    // Addresses elsewhere become the main page.
    for (const std::string& s : {std::string("https://x.test/"), std::string("//x.test/"),
                                 std::string("/\\x.test/"), std::string("javascript:alert(1)")}) {
        a = Login("username=admin&password=secret&redir=1&success=" + FormEncode(s));
        EXPECT_EQ(Status(a), "HTTP/1.1 303 See Other") << s << a;
        EXPECT_EQ(Header(a, "Location"), "/ems/EMS.html") << s << a;
        a = Login("username=admin&password=secret&success=" + FormEncode(s));
        EXPECT_NE(a.find("unescape('/ems/EMS.html')"), std::string::npos) << s << a;
    }
    // Through the script's own decoding too.
    a = Login("username=admin&password=secret&success=" + FormEncode("/%2F%2Fx.test/"));
    EXPECT_NE(a.find("unescape('/ems/EMS.html')"), std::string::npos) << a;
    a = Login("username=admin&password=secret&redir=1&success=/ems/Top.html");
    EXPECT_EQ(Header(a, "Location"), "/ems/Top.html") << a;
    // A value that would end the script string reaches the page escaped.
    a = Login("username=admin&password=secret&success=" +
              FormEncode("/ems/a');alert(1);//</script>"));
    EXPECT_NE(a.find("unescape('/ems/a\\x27)\\x3balert(1)\\x3b//\\x3c/script\\x3e')"),
              std::string::npos)
        << a;
    // A failed login expires the cookie.
    a = Login("username=admin&password=wrong&failure=/ems/Help/x.html");
    EXPECT_NE(a.find("Set-Cookie: remlogin=; expires=Fri, 31 Dec 1999 23:59:59 GMT"),
              std::string::npos)
        << a;
    EXPECT_NE(a.find("<b>Login Failed</b>"), std::string::npos) << a;
    EXPECT_NE(a.find("unescape('/ems/Help/x.html')"), std::string::npos) << a;
    // Logout ends the token's session.
    Curl(kSsl, "/ems/logout", {"-b", "remlogin=" + token});
    a = Curl(kSsl, "/ems/Top.html", {"-b", "remlogin=" + token});
    EXPECT_EQ(Status(a), "HTTP/1.1 401 Unauthorized ") << a;
}

TEST_F(WsRemoteLogin, CredentialsAreForwardedOnlyToPathsOfThisServer) {
    const std::string b64 = "YWRtaW46c2VjcmV0";  // admin:secret
    for (const std::string& r : {std::string("https://evil.example/"),
                                 std::string("//evil.example/"), std::string("evil.example")}) {
        std::string a =
            Curl(kSsl, "/ems/redirect?request=" + FormEncode(r), {"-u", "admin:secret"});
        EXPECT_EQ(Status(a), "HTTP/1.1 403 Forbidden") << r << a;
        EXPECT_EQ(a.find(b64), std::string::npos) << a;
    }
    std::string a = Curl(kSsl, "/ems/redirect?request=" + FormEncode("/ems/Top.html?a=\"><b>"),
                         {"-u", "admin:secret"});
    EXPECT_NE(a.find("action=\"/ems/Top.html?a=&quot;&gt;&lt;b&gt;\"><input name=\"Authorization\" "
                     "type=\"hidden\" value=\"Basic " +
                     b64 + "\""),
              std::string::npos)
        << a;
    // The credentials reach no log line.
    EXPECT_EQ(Log().find(b64), std::string::npos);
    EXPECT_EQ(Log().find("secret"), std::string::npos);
}

}  // namespace
}  // namespace WsTest
