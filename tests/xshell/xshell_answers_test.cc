// xshell's answers against the running agent: a refused form says its status and the
// agent's reason, the statistics and alarm classes reach the managers that keep them, and
// enumerations are answered by name and taken by name or number, and a read the agent's
// database fails is answered as a database failure with its reason.
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "../harness/withheld_descriptors.h"
#include "xshell_fixture.h"

namespace QuorTest {
namespace {

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    size_t a = text.find(from);
    if (a == std::string::npos)
        return "";
    a += from.size();
    size_t b = text.find(to, a);
    return b == std::string::npos ? "" : text.substr(a, b - a);
}

TEST_F(XShellTest, RefusedFormUpdateIsWrappedInItsStatusAndTheRowStays) {
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"3\"><Form name=\"wnc_vars\" action=\"read\"/>"
               "</Transaction>"));
    const std::string before = c.ReadUntil("</Transaction>\n");
    // A form that was answered stands alone between the Transaction lines.
    EXPECT_TRUE(before.starts_with("<Session>\n<Transaction id=\"3\">\n<Entry>\n")) << before;
    EXPECT_EQ(before.find("<Body"), std::string::npos) << before;
    const std::string period = Between(before, "<Field name=\"StatPollingPeriod\">", "</Field>");
    ASSERT_FALSE(period.empty()) << before;

    XShellClient u;
    Connect(u);
    ASSERT_TRUE(
        u.Send("<Session><Transaction id=\"4\"><Form name=\"wnc_vars\" action=\"update\">"
               "<Field name=\"StatPollingPeriod\">70000</Field></Form></Transaction>"));
    const std::string& got = u.ReadUntil("</Transaction>\n");
    // The agent refuses the period (5 to 65535 s) without a reason of its own: the
    // answer names the status.
    EXPECT_TRUE(
        got.starts_with("<Session>\n<Transaction id=\"4\">\n"
                        "<Body status=\"6\" statusdescription=\"invalid parameter\">\n"))
        << got;
    EXPECT_TRUE(got.ends_with("</Body>\n</Transaction>\n")) << got;

    XShellClient r;
    Connect(r);
    ASSERT_TRUE(
        r.Send("<Session><Transaction id=\"5\"><Form name=\"wnc_vars\" action=\"read\"/>"
               "</Transaction>"));
    const std::string& after = r.ReadUntil("</Transaction>\n");
    EXPECT_EQ(Between(after, "<Field name=\"StatPollingPeriod\">", "</Field>"), period) << after;
}

// Each transaction of a document is answered on its own, in order: one that asks nothing,
// one whose Table holds two Entries (a request carries one record) and one whose id has a
// leading zero (its answer would repeat another id) are refused, and the next one is still
// answered; the AP rows of the refused update stay as they were.
TEST_F(XShellTest, EachTransactionOfADocumentIsAnsweredOrRefusedOnItsOwn) {
    struct Case {
        std::string transaction;
        std::string answer;
    } cases[] = {
        {"<Transaction id=\"1\"></Transaction>",
         "<Transaction id=\"1\">\n<Body status=\"6\" statusdescription=\"Transaction holds no "
         "Table or Form\">\n</Body>\n</Transaction>\n"},
        {"<Transaction id=\"2\"><Table name=\"ats_entry\" action=\"update\">"
         "<Entry><Field name=\"NodeId\">1</Field><Field name=\"Location\">a</Field></Entry>"
         "<Entry><Field name=\"NodeId\">2</Field><Field name=\"Location\">b</Field></Entry>"
         "</Table></Transaction>",
         "<Transaction id=\"2\">\n<Table name=\"ats_entry\">\n<Body status=\"6\" "
         "statusdescription=\"a Table holds one Entry; ats_entry has more\" startrecord=\"0\" "
         "endrecord=\"0\" totalrecords=\"0\">\n</Body>\n</Table>\n</Transaction>\n"},
        {"<Transaction id=\"007\"><Form name=\"wnc_vars\" action=\"read\"/></Transaction>",
         "<Transaction id=\"007\">\n<Body status=\"6\" statusdescription=\"Transaction id: "
         "expected an integer of 1 to 65535 (&quot;007&quot;)\">\n</Body>\n</Transaction>\n"},
        {"<Transaction id=\"8\"><Form name=\"wnc_vars\" action=\"read\"/></Transaction>",
         "<Transaction id=\"8\">\n<Entry>\n"},
    };
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(c.Send("<Session>"));
    size_t from = 0;
    for (const Case& k : cases) {
        ASSERT_TRUE(c.Send(k.transaction));
        const std::string& got = c.ReadUntil("</Transaction>\n", 10000, from);
        size_t end = got.find("</Transaction>\n", from);
        ASSERT_NE(end, std::string::npos) << k.transaction << "\n" << got;
        std::string answer = got.substr(from, end + 15 - from);
        if (answer.starts_with("<Session>\n"))
            answer = answer.substr(10);
        EXPECT_TRUE(answer.starts_with(k.answer)) << k.transaction << "\n" << answer;
        from = end + 15;
    }
    XShellClient r;
    Connect(r);
    ASSERT_TRUE(
        r.Send("<Session><Transaction id=\"9\"><Table name=\"ats_entry\" action=\"read\"/>"
               "</Transaction>"));
    const std::string& rows = r.ReadUntil("</Transaction>\n");
    EXPECT_EQ(rows.find("<Field name=\"Location\">b</Field>"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("<Field name=\"Location\">a</Field>"), std::string::npos) << rows;
}

// The window an answer names lies within the rows there are, whatever window the manager's
// answer repeats: rows 2 to 10 of three end at 3, and rows 5 to 9 of three are none.
TEST_F(XShellTest, AnsweredWindowEndsAtTheLastRow) {
    XShellClient a;
    Connect(a);
    std::string adds = "<Session>";
    for (int i = 1; i <= 3; ++i)
        adds += "<Transaction id=\"" + std::to_string(i) +
                "\"><Table name=\"acl_access_allow\" action=\"add\"><Entry>"
                "<Field name=\"Mac\">00:0c:29:00:00:0" +
                std::to_string(i) + "</Field></Entry></Table></Transaction>";
    ASSERT_TRUE(a.Send(adds));
    const std::string& added = a.ReadUntil("<Transaction id=\"3\">");
    ASSERT_EQ(
        Count(a.ReadUntil("</Transaction>\n", 10000, added.find("id=\"3\"")), "<Body status=\"0\""),
        3u)
        << a.Got();
    struct Case {
        const char* window;
        const char* body;
    } cases[] = {
        {"startrecord=\"2\" endrecord=\"10\"",
         "startrecord=\"2\" endrecord=\"3\" totalrecords=\"3\""},
        {"startrecord=\"5\" endrecord=\"9\"",
         "startrecord=\"0\" endrecord=\"0\" totalrecords=\"3\""},
    };
    for (const Case& c : cases) {
        XShellClient r;
        Connect(r);
        ASSERT_TRUE(r.Send(std::string("<Session><Transaction id=\"7\"><Body ") + c.window +
                           "><Table name=\"acl_access_allow\" action=\"read\"/></Body>"
                           "</Transaction>"));
        const std::string& got = r.ReadUntil("</Transaction>\n");
        EXPECT_NE(got.find(c.body), std::string::npos) << c.window << "\n" << got;
    }
}

// The statistics manager (30) and the alarm handler (31) answer their own classes; the
// configuration manager would answer them "unsupported" (8).
TEST_F(XShellTest, StatisticsAndAlarmTablesAreAnsweredByTheirManagers) {
    for (const char* table : {"if_stats", "alarm_entry", "if_802_11_stats"}) {
        XShellClient c;
        Connect(c);
        ASSERT_TRUE(c.Send(std::string("<Session><Transaction id=\"6\"><Table name=\"") + table +
                           "\" action=\"read\"/></Transaction>"));
        const std::string& got = c.ReadUntil("</Transaction>\n");
        std::string status = Between(got, "<Body status=\"", "\"");
        EXPECT_TRUE(status == "0" || status == "1") << table << ": " << got;
    }
}

// The QoS settings read back with their flags and enumerations by name; an update of the
// controller's flag takes it by its number as before or by its name, and the agent stores
// the number.
TEST_F(XShellTest, EnumerationsAreAnsweredByNameAndUpdatesTakeNumbersOrNames) {
    auto ask = [&](const std::string& request) {
        XShellClient c;
        Connect(c);
        EXPECT_TRUE(c.Send("<Session><Transaction id=\"8\">" + request + "</Transaction>"));
        return c.ReadUntil("</Transaction>\n");
    };
    std::string got = ask("<Form name=\"qos_vars\" action=\"read\"/>");
    EXPECT_EQ(Between(got, "<Field name=\"QosOnOff\">", "</Field>"), "On") << got;
    for (const char* f : {"QosAdmissionControl", "QosDropPolicy", "QosLoadBalanceOverflow",
                          "QosCacDeauth", "QosProxyType"}) {
        std::string v = Between(got, std::string("<Field name=\"") + f + "\">", "</Field>");
        EXPECT_FALSE(v.empty()) << f << "\n" << got;
        EXPECT_EQ(v.find_first_of("0123456789"), std::string::npos) << f << ": " << v;
    }
    struct Case {
        const char* sent;
        const char* stored;
        const char* read;
    } cases[] = {{"1", "1\n", "On"}, {"Off", "0\n", "Off"}, {"on", "1\n", "On"}};
    for (const Case& c : cases) {
        got = ask(std::string("<Form name=\"wnc_vars\" action=\"update\"><Field "
                              "name=\"AutoApUpgrade\">") +
                  c.sent + "</Field></Form>");
        // An update the agent takes is answered without a status of its own.
        EXPECT_EQ(got.find("status=\""), std::string::npos) << c.sent << "\n" << got;
        EXPECT_EQ(Sql("select m_AutoApUpgrade from NosWncVars"), c.stored) << c.sent;
        got = ask("<Form name=\"wnc_vars\" action=\"read\"/>");
        EXPECT_EQ(Between(got, "<Field name=\"AutoApUpgrade\">", "</Field>"), c.read) << got;
    }
}

// The agent without a file descriptor to spare cannot open the journal a read looks at
// first: a form and a table read are answered as the database's failure with SQLite's
// reason, not as an invalid request or an empty table; with descriptors back they are read.
TEST_F(XShellTest, ReadsTheDatabaseFailsAreAnsweredAsDatabaseFailuresWithTheReason) {
    if (QuorTest::kSanitizersNeedDescriptors)
        GTEST_SKIP() << QuorTest::kSanitizersNeedDescriptorsWhy;
    auto ask = [&](const std::string& request) {
        XShellClient c;
        Connect(c);
        EXPECT_TRUE(c.Send("<Session><Transaction id=\"9\">" + request + "</Transaction>"));
        return c.ReadUntil("</Transaction>\n");
    };
    const char* const reads[] = {"<Form name=\"wnc_vars\" action=\"read\"/>",
                                 "<Table name=\"wnc_snmp_community\" action=\"read\"/>"};
    pid_t agent = node.Pid("cfgagent");
    ASSERT_GT(agent, 0);
    // Every descriptor the agent opens from here on is refused.
    QuorTest::WithheldDescriptors withheld(agent);
    ASSERT_TRUE(withheld.held());
    for (const char* read : reads) {
        std::string got = ask(read);
        EXPECT_NE(got.find("<Body status=\"7\" statusdescription=\""), std::string::npos)
            << read << "\n"
            << got;
        EXPECT_NE(got.find("unable to open database file"), std::string::npos) << read << "\n"
                                                                               << got;
    }
    ASSERT_TRUE(withheld.Release());
    for (const char* read : reads) {
        std::string got = ask(read);
        EXPECT_EQ(got.find("unable to open database file"), std::string::npos) << read << "\n"
                                                                               << got;
        EXPECT_EQ(got.find("<Body status=\"7\""), std::string::npos) << read << "\n" << got;
    }
}

}  // namespace
}  // namespace QuorTest
