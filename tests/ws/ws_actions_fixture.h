// A signed-on webmgr node for the page actions (bulk updates, statistics, commands,
// reboots, scripts): peerd answers the VLAN table by row name, the page files are
// installed, and the requests the agent got are read from peerd's log.
#ifndef QUOR_TESTS_WS_WS_ACTIONS_FIXTURE_H
#define QUOR_TESTS_WS_WS_ACTIONS_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"
#include "ws_fixture.h"

namespace WsTest {

// The offset of a text field's characters in the wire bytes of a request about the class.
inline size_t TextOffset(const char* cls_name, const char* field) {
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(cls_name);
    std::vector<uint8_t> rec(cls->recordSize, 0);
    Quor::Nms::SetText(*Quor::Nms::FindField(*cls, field), rec.data(), "QQQQ");
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr{};
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_SET_REQUEST, cls->classType, 0);
    nms_msg_hdr_write(&buf, &hdr);
    cls->write(&buf, rec.data());
    const uint8_t* at =
        static_cast<const uint8_t*>(memmem(buf.m_Data, NmsBufSize(&buf), "QQQQ", 4));
    return at != nullptr ? static_cast<size_t>(at - buf.m_Data) : 0;
}

inline std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// The VLAN rows red (10), blue (20) and green (30): the table, each row by its name, and
// updates, the update of blue refused.
inline std::string VlanScript() {
    std::string off = std::to_string(TextOffset("vlan", "Name"));
    std::string s =
        "on 29 vlan get_all_request\nreply\n"
        "record Name=red Tag=10\nrecord Name=blue Tag=20\nrecord Name=green Tag=30\n"
        "on 29 vlan set_request\nreply\n"
        "on 29 vlan set_request\nmatch " +
        off + "=" + Hex("blue") + "\nreply status 16 error VLAN-blue-is-in-use\n";
    for (const auto& [name, tag] :
         {std::pair<const char*, const char*>{"red", "10"}, {"blue", "20"}, {"green", "30"}})
        s += "on 29 vlan get_request\nmatch " + off + "=" + Hex(name) +
             "\nreply\nrecord Name=" + name + " Tag=" + tag + "\n";
    return s;
}

class WsActions : public WsNode {
  protected:
    void SetUp() override {
        Prepare(true, "", VlanScript() + ExtraScript());
        if (HasFatalFailure())
            return;
        InstallPages(node);
        MakeDirs(node, {"/opt/wlan/etc/ws/ems/cgi-bin", "/var/lib/script-stubs"});
        StartWebmgr();
        if (HasFatalFailure())
            return;
        session = SignOn("admin", "secret");
        ASSERT_FALSE(session.empty());
    }
    virtual std::string ExtraScript() { return ""; }

    // A form posted from this server's pages by the signed-on operator.
    std::string Post(const std::string& path, const std::string& body, const std::string& as = "") {
        return Curl(kSsl, path,
                    {"-u", "admin:secret", "-b", "WSSESSION=" + (as.empty() ? session : as), "-H",
                     "Origin: https://10.77.0.1", "--data", body});
    }
    std::string Get(const std::string& path, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> a = {"-u", "admin:secret", "-b", "WSSESSION=" + session};
        a.insert(a.end(), extra.begin(), extra.end());
        return Curl(kSsl, path, a);
    }
    // peerd's log lines of a class (-1: any on the agent's mailbox) and operation.
    std::vector<std::string> Requests(int cls, int op) {
        std::vector<std::string> out;
        for (const std::string& l : node.PeerLog("peerd"))
            if (l.find("\"OperationType\": " + std::to_string(op) + ",") != std::string::npos &&
                (cls < 0
                     ? l.find("\"at\": \"1:1:29\"") != std::string::npos
                     : l.find("\"ClassType\": " + std::to_string(cls) + ",") != std::string::npos))
                out.push_back(l);
        return out;
    }
    // The stand-ins' runs of one script.
    std::vector<std::string> Calls(const std::string& sysPath) {
        std::vector<std::string> out;
        for (const std::string& l : node.ScriptCalls())
            if (l.find("\"path\": \"" + sysPath + "\"") != std::string::npos)
                out.push_back(l);
        return out;
    }
    std::string session;
};

}  // namespace WsTest

#endif
