// Values with bytes that XML does not take (control bytes, bytes that are not UTF-8) on
// their way from a form to the agent: the server cannot carry them as they were typed, so
// it refuses them by name and sends nothing, where it once sent another text and answered
// as if the value had been stored.
#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

class WsEscaping : public WsActions {};

TEST_F(WsEscaping, AValueWithBytesXmlDoesNotTakeIsRefusedAndNeverSent) {
    struct Case {
        const char* name;  // as posted
        const char* why;   // the refusal's description
    } cases[] = {
        {"a%01b", "Name: text holds control character 0x01"},
        {"x%FFy", "Name: text is not valid UTF-8 (byte 2)"},
        {"p%0Dq%3C", "Name: text holds control character 0x0d"},
    };
    int tag = 40;
    for (const Case& c : cases) {
        size_t before = Requests(24, 4).size();
        std::string form = "xmlname=vlan&xmltype=table&_submit_update=Update&refresh=updated&Tag=" +
                           std::to_string(++tag) + "&Name=" + c.name;
        std::string a = Post("/ems/postAction", form);
        EXPECT_NE(a.find(std::string("<p id=\"description\">") + c.why + "</p>"), std::string::npos)
            << c.name << "\n"
            << a << Log();
        EXPECT_EQ(a.find("updated"), std::string::npos) << c.name << "\n" << a;
        EXPECT_EQ(Requests(24, 4).size(), before) << c.name << "\n" << Log();
    }
}

}  // namespace
}  // namespace WsTest
