// Values with bytes that XML does not take (control bytes, bytes that are not UTF-8) on
// their way from a form through the server's request XML to the agent: escaped as the
// codec escapes records, so the request stays well-formed and the value arrives.
#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

class WsEscaping : public WsActions {};

TEST_F(WsEscaping, AValueWithBytesXmlDoesNotTakeReachesTheAgentEscaped) {
    struct Case {
        const char* name;  // as posted
        const char* seen;  // as the agent's log line shows it
    } cases[] = {
        {"a%01b", "a b"},
        {"x%FFy", "x\\u00ef\\u00bf\\u00bdy"},  // U+FFFD, its UTF-8 bytes one by one
        {"p%0Dq%3C", "p q<"},
    };
    int tag = 40;
    for (const Case& c : cases) {
        size_t before = Requests(24, 4).size();
        std::string form = "xmlname=vlan&xmltype=table&_submit_update=Update&refresh=updated&Tag=" +
                           std::to_string(++tag) + "&Name=" + c.name;
        std::string a = Post("/ems/postAction", form);
        EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << c.name << "\n" << a << Log();
        std::vector<std::string> sets = Requests(24, 4);
        ASSERT_EQ(sets.size(), before + 1) << c.name << "\n" << a << Log();
        EXPECT_NE(sets.back().find(std::string("\"Name\": \"") + c.seen + "\","), std::string::npos)
            << c.name << "\n"
            << sets.back();
    }
}

}  // namespace
}  // namespace WsTest
