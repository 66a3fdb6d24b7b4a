// Bulk updates through webmgr with peerd as the agent: the edit page of selected rows
// (one group read, the rows' numbers and keys for the page), the update of each row with
// the form's values in order, the bulk-update log lines as syslog got them, and the
// error page of refused rows and of rows that do not read.
#include <fstream>

#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

class WsBulk : public WsActions {
  protected:
    std::string ExtraScript() override {
        return "on 29 local_user_mgmt get_all_request\nreply\nrecord UserName=bob\n"
               "on 29 local_user_mgmt set_request\nreply\n";
    }
};

// A text as a form field twice encoded: the page's keys carry %0A and %0D, which the
// browser's form encoding encodes once more.
std::string Twice(const std::string& text) {
    std::string once;
    char b[4];
    for (unsigned char c : text) {
        snprintf(b, sizeof b, "%%%02X", c);
        once += isalnum(c) ? std::string(1, static_cast<char>(c)) : b;
    }
    std::string twice;
    for (char c : once)
        twice += c == '%' ? "%25" : std::string(1, c);
    return twice;
}

std::vector<std::string> BkuLines(Node& node) {
    std::vector<std::string> out;
    for (const std::string& l : node.Syslog())
        if (l.find(" | bulkupdate | info | BKU | ") != std::string::npos)
            out.push_back(l);
    return out;
}

TEST_F(WsBulk, TheEditPageOfTwoRowsCarriesTheirNumbersAndKeys) {
    std::string a = Post("/ems/ViewRow.jsp",
                         "xmlname=vlan&xmltype=table&_submit_bulk=Bulk"
                         "&rowselection=3%0AName%0Dred&rowselection=7%0AName%0Dgreen");
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a;
    // A page names its type: under nosniff a browser shows an untyped answer as text.
    EXPECT_EQ(Header(a, "Content-Type"), "text/html") << a;
    EXPECT_NE(a.find("<span id=\"rowNb\">_3_,_7_</span>"), std::string::npos) << a;
    EXPECT_NE(a.find(">%0AName%0Dred%0A%0AName%0Dgreen%0A<"), std::string::npos) << a;
    // One group read: a GET per row, answered as one table on the page.
    std::vector<std::string> gets = Requests(24, 0);
    ASSERT_EQ(gets.size(), 2u) << a;
    EXPECT_NE(gets[0].find("\"Name\": \"red\""), std::string::npos) << gets[0];
    EXPECT_NE(gets[1].find("\"Name\": \"green\""), std::string::npos) << gets[1];
    EXPECT_NE(a.find("<td>red</td>\n<td>10</td>"), std::string::npos) << a;
    EXPECT_NE(a.find("<td>green</td>\n<td>30</td>"), std::string::npos) << a;
    EXPECT_EQ(a.find("<td>blue</td>"), std::string::npos) << a;
    EXPECT_NE(a.find("name=\"_submit_bulkupdate\""), std::string::npos) << a;
    EXPECT_NE(a.find("<input type=\"hidden\" name=\"xmlname\" value=\"vlan\">"), std::string::npos)
        << a;
    EXPECT_EQ(a.find("^bulkform^"), std::string::npos) << a;

    // A row numbered 0 is read and kept in the selection, but has no number on the page;
    // the form gets the paging fields the request has, 'false' for the others.
    a = Post("/ems/ViewRow.jsp",
             "xmlname=vlan&xmltype=table&_submit_bulk=Bulk&tabstart=vlan"
             "&rowselection=3%0AName%0Dred&rowselection=0%0AName%0Dblue");
    EXPECT_NE(a.find("<span id=\"rowNb\">_3_</span>"), std::string::npos) << a;
    EXPECT_NE(a.find(">%0AName%0Dred%0A%0AName%0Dblue%0A<"), std::string::npos) << a;
    EXPECT_NE(a.find("<td>blue</td>\n<td>20</td>"), std::string::npos) << a;
    EXPECT_NE(a.find("data-start=\"false\" data-tabstart=\"vlan\" data-startentry=\"false\""),
              std::string::npos)
        << a;
}

TEST_F(WsBulk, ThreeRowsAreUpdatedInOrderAndTheRefusedOneIsLoggedAndShown) {
    {
        std::ofstream log(node.Path("/opt/quor/var/log/bulkupdate.log"));
        for (int i = 0; i < 120; ++i)
            log << "earlier line " << i << "\n";
    }
    std::string a = Post("/ems/ViewRow.jsp",
                         "xmlname=vlan&xmltype=table&_submit_bulkupdate=Update&Tag=77&refresh=done"
                         "&initialrowselection=" +
                             Twice("\nName\rred\n\nName\rblue\n\nName\rgreen\n"));
    std::vector<std::string> sets = Requests(24, 4);
    ASSERT_EQ(sets.size(), 3u) << a << Log();
    const char* order[] = {"red", "blue", "green"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(sets[i].find(std::string("\"Name\": \"") + order[i] + "\""), std::string::npos)
            << sets[i];
        EXPECT_NE(sets[i].find("\"Tag\": 77"), std::string::npos) << sets[i];
    }
    ASSERT_TRUE(WaitUntil([&] { return BkuLines(node).size() >= 3; }, 5000));
    std::vector<std::string> lines = BkuLines(node);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_EQ(l.substr(0, 5), "<166>") << l;  // local4.info
    EXPECT_NE(lines[0].find("BKU |  (red) (77) OK"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("BKU |  (blue) (77) VLAN-blue-is-in-use"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("BKU |  (green) (77) OK"), std::string::npos) << lines[2];
    // The bulk error page: the refusal, and where this update's lines start in the log.
    EXPECT_NE(a.find("VLAN-blue-is-in-use"), std::string::npos) << a;
    EXPECT_NE(a.find("<span id=\"startentry\">121</span>"), std::string::npos) << a;
}

TEST_F(WsBulk, RowsThatDoNotReadEndTheUpdateWithAFatalLineAndTheErrorPage) {
    struct Case {
        const char* text;
        size_t updated;
        const char* fatal;
    };
    // A text ending in an empty line gives one more row, which is empty; a field
    // without a value, or with a name that is no field name, does not read.
    const Case cases[] = {
        {"\nName\rred\n\n", 1, "FATAL BKU name= value="},
        {"\nName\rred\n\nName\r\n", 1, "FATAL BKU name=Name value="},
        {"\nName\"x\rred\n", 0, "FATAL BKU name=Name\"x value=red"},
    };
    size_t before = 0;
    for (const Case& c : cases) {
        std::string a = Post("/ems/ViewRow.jsp",
                             "xmlname=vlan&xmltype=table&_submit_bulkupdate=Update&Tag=5"
                             "&refresh=done&initialrowselection=" +
                                 Twice(c.text));
        EXPECT_EQ(Requests(24, 4).size(), before + c.updated) << c.text;
        before = Requests(24, 4).size();
        EXPECT_NE(node.WaitSyslog(c.fatal), "") << c.text;
        EXPECT_NE(a.find("Some rows were not updated"), std::string::npos) << c.text << a;
    }
}

// Secrets reach the agent but not the log.
TEST_F(WsBulk, PasswordsAreNotWrittenToTheLog) {
    std::string a = Post("/ems/ViewRow.jsp",
                         "xmlname=local_user_mgmt&xmltype=table&_submit_bulkupdate=Update"
                         "&Password=s3cret&refresh=done&initialrowselection=" +
                             Twice("\nUserName\rbob\n"));
    EXPECT_NE(a.find("done"), std::string::npos) << a;
    std::vector<std::string> sets = Requests(-1, 4);
    ASSERT_EQ(sets.size(), 1u) << a;
    EXPECT_NE(sets[0].find("s3cret"), std::string::npos) << sets[0];
    std::string line = node.WaitSyslog("(bob)");
    EXPECT_NE(line.find("BKU |  (bob) (*****) OK"), std::string::npos) << line;
    for (const std::string& l : node.Syslog())
        EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
}

}  // namespace
}  // namespace WsTest
