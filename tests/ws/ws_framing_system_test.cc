// How webmgr reads a request's framing from a client that does not keep to Content-Length:
// a body in the chunked coding is decoded (its framing never becomes fields), framing it
// does not take and bodies past the limit are refused with a status and the connection's
// end, and every request, whatever its handler made of it, gets a complete answer.
#include <fstream>

#include "ws_actions_fixture.h"

namespace WsTest {
namespace {

class WsFraming : public WsActions {
  protected:
    // A form posted by the signed-on operator with extra curl options.
    std::string PostWith(const std::string& path, const std::vector<std::string>& extra) {
        std::vector<std::string> a = {
            "-u", "admin:secret", "-b", "WSSESSION=" + session, "-H", "Origin: https://10.77.0.1"};
        a.insert(a.end(), extra.begin(), extra.end());
        return Curl(kSsl, path, a);
    }
};

TEST_F(WsFraming, AChunkedFormIsDecodedAndItsFramingIsNoField) {
    const std::string form =
        "xmlname=vlan&xmltype=table&_submit_update=Update&refresh=updated&Tag=11&Name=red";
    std::string a =
        PostWith("/ems/postAction", {"-H", "Transfer-Encoding: chunked", "--data-binary", form});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    std::vector<std::string> sets = Requests(24, 4);
    ASSERT_EQ(sets.size(), 1u) << a;
    EXPECT_NE(sets[0].find("\"Name\": \"red\","), std::string::npos) << sets[0];
    EXPECT_NE(sets[0].find("\"Tag\": 11,"), std::string::npos) << sets[0];
}

TEST_F(WsFraming, FramingTheServerDoesNotTakeIsRefusedAndStoresNothing) {
    const std::string form = "xmlname=vlan&xmltype=table&_submit_update=Update&Tag=12&Name=red";
    std::string big = node.Path("/var/big.form");
    {
        std::ofstream f(big);
        f << form << "&pad=" << std::string(200000, 'x');
    }
    struct Case {
        std::vector<std::string> curl;
        const char* status;
    } cases[] = {
        // The decoded body past the limit.
        {{"-H", "Transfer-Encoding: chunked", "--data-binary", "@" + big},
         "HTTP/1.1 413 Payload Too Large"},
        // An announced body past the limit.
        {{"--data-binary", "@" + big}, "HTTP/1.1 413 Payload Too Large"},
        // Two framings at once, and a coding the server does not decode.
        {{"-H", "Transfer-Encoding: chunked", "-H", "Content-Length: 70", "--data-binary", form},
         "HTTP/1.1 400 Bad Request"},
        {{"-H", "Transfer-Encoding: gzip", "--data-binary", form}, "HTTP/1.1 501 Not Implemented"},
    };
    for (const Case& c : cases) {
        std::string a = PostWith("/ems/postAction", c.curl);
        EXPECT_EQ(Status(a), c.status) << c.curl[1] << "\n" << a << Log();
        EXPECT_EQ(Header(a, "Connection"), "close") << a;
    }
    EXPECT_TRUE(Requests(24, 4).empty());
}

// A value with an escaped NUL byte would be cut at it and stored as if whole.
TEST_F(WsFraming, AValueHoldingANulByteIsRefusedAndStoresNothing) {
    for (const char* form : {"xmlname=vlan&xmltype=table&_submit_update=Update&Tag=13&Name=w%00z",
                             "xmlname=vlan&xmltype=table&_submit_update=Update&Tag=13%00&Name=w"}) {
        std::string a = PostWith("/ems/postAction", {"--data", form});
        EXPECT_EQ(Status(a), "HTTP/1.1 400 Bad Request") << form << "\n" << a << Log();
    }
    EXPECT_TRUE(Requests(24, 4).empty());
}

TEST_F(WsFraming, ChunkedFramingThatIsNotWellFormedIsRefused) {
    const char* bodies[] = {
        "zz\r\nxmlname=vlan\r\n0\r\n\r\n",  // no size
        "5\r\nxmlname=vlan\r\n0\r\n\r\n",   // data longer than its size
        "1f\r\nxmlname=vlan\r\n0\r\n\r\n",  // the client ends inside a chunk
    };
    for (const char* body : bodies) {
        std::string raw = std::string(
                              "POST /ems/postAction HTTP/1.1\r\nHost: 10.77.0.1\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n") +
                          body;
        std::string out;
        node.Run({"/bin/sh", "-c",
                  "printf '%s' \"$0\" | /usr/bin/socat -t 5 - UNIX-CONNECT:" + Socket(kSsl), raw},
                 &out);
        EXPECT_EQ(Status(out), "HTTP/1.1 400 Bad Request") << body << "\n" << out;
    }
}

// The length is read from the Content-Length line alone, by name and as a checked number;
// a request whose framing reads two ways, or whose chunked framing passes the raw limit
// (padding, trailer lines) while its decoded body stays small, is refused whole.
TEST_F(WsFraming, TheFramingIsReadFromItsOwnLinesAndBoundedInRawBytes) {
    const std::string head =
        "POST /ems/postAction HTTP/1.1\r\nHost: 10.77.0.1\r\nStation: 10.0.0.5:40001\r\n";
    const std::string form =
        "xmlname=vlan&xmltype=table&_submit_update=Update&refresh=updated&Tag=14&Name=red";
    const std::string sized = std::to_string(form.size());
    std::string padded, trailers;
    for (int i = 0; i < 120; ++i)
        padded += "1;pad=" + std::string(1000, 'p') + "\r\nx\r\n";
    for (int i = 0; i < 12000; ++i)
        trailers += "X-T: " + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"a repeated length",
         head + "Content-Length: " + sized + "\r\ncontent-length: " + sized + "\r\n\r\n" + form,
         "HTTP/1.1 400 Bad Request"},
        {"two lengths", head + "Content-Length: " + sized + "\r\nContent-Length: 4\r\n\r\n" + form,
         "HTTP/1.1 400 Bad Request"},
        {"a list of lengths", head + "Content-Length: " + sized + ", " + sized + "\r\n\r\n" + form,
         "HTTP/1.1 400 Bad Request"},
        {"a signed length", head + "Content-Length: +" + sized + "\r\n\r\n" + form,
         "HTTP/1.1 400 Bad Request"},
        {"a blank before the colon", head + "Content-Length : " + sized + "\r\n\r\n" + form,
         "HTTP/1.1 400 Bad Request"},
        {"a length past every integer",
         head + "Content-Length: 184467440737095516160000\r\n\r\n" + form,
         "HTTP/1.1 413 Payload Too Large"},
        {"two codings",
         head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"padded chunk extensions",
         head + "Transfer-Encoding: chunked\r\n\r\n" + padded + "0\r\n\r\n",
         "HTTP/1.1 413 Payload Too Large"},
        {"endless trailer lines",
         head + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n" + trailers + "\r\n",
         "HTTP/1.1 413 Payload Too Large"},
    };
    std::string file = node.Path("/var/framing.request");
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.request;
        std::string out;
        node.Run(
            {"/bin/sh", "-c", "/usr/bin/socat -t 5 - UNIX-CONNECT:" + Socket(kSsl) + " <" + file},
            &out);
        EXPECT_EQ(Status(out), c.status) << c.what << "\n" << out << Log();
    }
    EXPECT_TRUE(Requests(24, 4).empty());
    // A line that only ends in the name is no length: the form is read as it came.
    std::string a =
        PostWith("/ems/postAction", {"-H", "X-Content-Length: 99999", "--data-binary", form});
    EXPECT_EQ(Status(a), "HTTP/1.1 200 OK ") << a << Log();
    EXPECT_EQ(Requests(24, 4).size(), 1u) << a;
}

TEST_F(WsFraming, EveryRequestGetsACompleteAnswer) {
    struct Case {
        const char* path;
        const char* form;  // posted when not null
    } cases[] = {
        {"/ems/cgi?xmlt_ype=form&xml_mod=vlan", nullptr},
        {"/ems/cgi?xmlt_ype=nosuchkind&xml_mod=vlan", nullptr},
        {"/ems/postAction", "xmlname=nosuchtable&xmltype=table&_submit_update=Update"},
        {"/ems/logout", nullptr},
        {"/ems/requestSlaveAuthenticationByMaster", nullptr},
        {"/default/../x", nullptr},
    };
    for (const Case& c : cases) {
        // curl fails (52, 56, 18) on an empty, reset or cut-off answer.
        int rc = -1;
        std::vector<std::string> extra = {"-u", "admin:secret", "-b", "WSSESSION=" + session,
                                          "--path-as-is"};
        if (c.form != nullptr)
            extra.insert(extra.end(), {"-H", "Origin: https://10.77.0.1", "--data", c.form});
        std::string a = Curl(kSsl, c.path, extra, &rc);
        EXPECT_EQ(rc, 0) << c.path << "\n" << a << Log();
        EXPECT_EQ(a.compare(0, 9, "HTTP/1.1 "), 0) << c.path << "\n" << a;
    }
}

}  // namespace
}  // namespace WsTest
