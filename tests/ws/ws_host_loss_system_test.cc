// webmgr once the kernel host is gone: nothing can be asked of the security manager or the
// agent, so a sign-on is answered "503 Service Unavailable" (not a refused password) and a
// change is answered that nothing was sent (not that it may still be applied).
#include <string>

#include "ws_fixture.h"

namespace WsTest {
namespace {

class WsHostLoss : public WsNode {
  protected:
    void SetUp() override {
        Prepare(true, "", "on 29 vlan create\nreply\n");
        if (HasFatalFailure())
            return;
        InstallPages(node);
        StartWebmgr();
        session_ = SignOn("admin", "secret");
        ASSERT_FALSE(session_.empty());
        node.host().Kill();
    }
    std::string session_;
};

TEST_F(WsHostLoss, ASignOnIsAnsweredUnavailableNotUnauthorized) {
    // A new session, the known operator's password and a wrong one: the question cannot be
    // asked, so neither is judged.
    for (const char* credentials : {"admin:secret", "admin:wrong"}) {
        std::string cookie = SessionCookie(Curl(kSsl, "/ems/EMS.html"));
        std::string a =
            Curl(kSsl, "/ems/EMS.html", {"-u", credentials, "-b", "WSSESSION=" + cookie});
        EXPECT_EQ(Status(a), "HTTP/1.1 503 Service Unavailable") << credentials << "\n" << a;
        EXPECT_NE(Body(a).find("The system is unavailable"), std::string::npos) << a;
        EXPECT_EQ(a.find("Access Unauthorized"), std::string::npos) << a;
        EXPECT_EQ(a.find("WWW-Authenticate"), std::string::npos) << a;
        EXPECT_EQ(a.find("Set-Cookie: WSSESSION"), std::string::npos) << a;
    }
    EXPECT_NE(Log().find("the security manager (mailbox 73) cannot be reached (Host is down)"),
              std::string::npos)
        << Log();
}

TEST_F(WsHostLoss, AChangeThatCannotBeSentSaysNothingWasSent) {
    // The session signed on before the host went: it is let in without a question.
    std::string a = Curl(kSsl, "/ems/postAction",
                         {"-u", "admin:secret", "-b", "WSSESSION=" + session_, "-H",
                          "Origin: https://10.77.0.1", "--data",
                          "xmlname=vlan&xmltype=table&_submit_add=Add&Name=staff&Tag=40"
                          "&refresh=added"});
    EXPECT_NE(a.find("the agent cannot be reached"), std::string::npos) << a;
    EXPECT_NE(a.find("nothing was sent"), std::string::npos) << a;
    EXPECT_EQ(a.find("may still be applied"), std::string::npos) << a;
    EXPECT_EQ(Body(a).find("added"), std::string::npos) << a;
}

}  // namespace
}  // namespace WsTest
