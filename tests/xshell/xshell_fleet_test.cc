// xshell with 13 APs of peerd's fleet discovered by the agent: their ats_entry table comes
// in one answer message per AP (the agent's GET-ALL of APs sends each record on its own)
// and is opened and closed once.
#include "xshell_fixture.h"

namespace QuorTest {
namespace {

class XShellFleet : public XShellTest {
  protected:
    void SetUp() override {
        XShellTest::SetUp();
        if (HasFatalFailure())
            return;
        // The APs announce no software: the controller is not to upgrade them by itself.
        std::string off;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", "0:0:29",
                  "wnc_vars", "--op", "SET_REQUEST", "--field", "m_AutoApUpgrade=0"},
                 &off);
        ASSERT_NE(off.find("\"OpStatus\": 0,"), std::string::npos) << off;
        StartFleet("10.83.0", 5, 13,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap * *\nreply\n");
        for (int ap = 5; ap < 18; ++ap) {
            char serial[32];
            snprintf(serial, sizeof serial, "00:0a:0b:0c:0d:%02x", ap);
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=" + serial +
                 " APHW=ATS4 NUMIF=2");
        }
        ASSERT_EQ(SqlUntil("select count(*) from NosAts;", "13\n", 15000), "13\n");
    }
};

TEST_F(XShellFleet, ThirteenApAnswersComeUnderOneOpening) {
    ToggleTracing();
    XShellClient probe;
    Connect(probe);
    ASSERT_TRUE(probe.Send("<Session>"));
    ASSERT_TRUE(WaitUntil(
        [&] { return node.Output("xshell").find(": <Session>") != std::string::npos; }, 5000));
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"11\"><Table name=\"ats_entry\" action=\"read\"/>"
               "</Transaction>"));
    const std::string& got = c.ReadUntil("</Transaction>\n", 15000);
    EXPECT_EQ(Count(got, "<Transaction id=\"11\">\n"), 1u) << got;
    EXPECT_EQ(Count(got, "<Table name=\"ats_entry\">\n"), 1u) << got;
    EXPECT_EQ(Count(got, "<Body status=\"0\""), 1u) << got;
    EXPECT_EQ(Count(got, "<Entry>\n"), 13u) << got;
    EXPECT_EQ(Count(got, "</Body>\n</Table>\n</Transaction>\n"), 1u) << got;
    EXPECT_TRUE(got.ends_with("</Body>\n</Table>\n</Transaction>\n")) << got;
    for (int ap = 5; ap < 18; ++ap) {
        char serial[64];
        snprintf(serial, sizeof serial, "<Field name=\"SerialNumber\">00:0a:0b:0c:0d:%02x</Field>",
                 ap);
        EXPECT_NE(got.find(serial), std::string::npos) << serial;
    }
    EXPECT_EQ(Count(node.Output("xshell"), "Msg rcvd\n"), 13u) << node.Output("xshell");
}

// An on-line AP reads with its states by name; its LED mode is set once by number and once
// by name, and the table holds the numbers.
TEST_F(XShellFleet, AnApAnswersItsStatesByNameAndTakesNumbersOrNames) {
    auto ask = [&](const std::string& request) {
        XShellClient c;
        Connect(c);
        EXPECT_TRUE(c.Send("<Session><Transaction id=\"12\">" + request + "</Transaction>"));
        return c.ReadUntil("</Transaction>\n", 15000);
    };
    const std::string node5 = "<Field name=\"NodeId\">5</Field>";
    auto read = [&] {
        return ask("<Table name=\"ats_entry\" action=\"readentry\"><Body><Entry>" + node5 +
                   "</Entry></Body></Table>");
    };
    auto field = [](const std::string& text, const std::string& name) {
        std::string head = "<Field name=\"" + name + "\">";
        size_t a = text.find(head);
        if (a == std::string::npos)
            return std::string();
        a += head.size();
        return text.substr(a, text.find("</Field>", a) - a);
    };
    std::string got;
    ASSERT_TRUE(
        WaitUntil([&] { return field(got = read(), "AvailabilityStatus") == "Online"; }, 10000))
        << got;
    EXPECT_EQ(field(got, "AdministrativeState"), "Unlocked") << got;
    for (const char* f : {"OperationalState", "AlarmState", "Encryption", "LedMode"}) {
        std::string v = field(got, f);
        EXPECT_FALSE(v.empty()) << f << "\n" << got;
        EXPECT_EQ(v.find_first_of("0123456789"), std::string::npos) << f << ": " << v;
    }
    for (const char* mode : {"2", "Dark"}) {
        got = ask("<Table name=\"ats_entry\" action=\"update\"><Body><Entry>" + node5 +
                  "<Field name=\"LedMode\">" + mode + "</Field></Entry></Body></Table>");
        EXPECT_NE(got.find("<Body status=\"0\""), std::string::npos) << mode << "\n" << got;
        EXPECT_EQ(Sql("select ledMode from NosAts where id = 5"),
                  std::string(mode) == "2" ? "2\n" : "3\n")
            << mode;
    }
    EXPECT_EQ(field(read(), "LedMode"), "Dark");
}

}  // namespace
}  // namespace QuorTest
