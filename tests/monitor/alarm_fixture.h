// The alarm handler's system tests: the agent with peerd as the SNMP agent (27) and the
// RF-management agent (100), both logging raw bytes, the alarm list read with nmsmsg, and
// alarm indications built with the codec and sent through peerd.
#ifndef QUOR_TESTS_MONITOR_ALARM_FIXTURE_H
#define QUOR_TESTS_MONITOR_ALARM_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "alarm_messages.h"
#include "nms/nms_all_mibs.h"
#include "nms/nms_msg_io.h"

namespace QuorTest {

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The raw bytes of a peerd log line of a raw mailbox.
inline std::string RawBytes(const std::string& line) {
    const std::string key = "\"raw\": \"";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    return Unhex(line.substr(at, line.find('"', at) - at));
}

// A forwarded alarm read back: its header and alarm record (texts copied).
struct Forwarded {
    _nms_message_header_t hdr{};
    _mib_alarm_entry_t alarm{};
    std::string content;
};
inline Forwarded Decode(const std::string& bytes) {
    Forwarded f;
    _nms_buffer_t b;
    NmsBufInitCopyForReading(
        &b, bytes.data(), static_cast<uint32_t>(std::min<size_t>(bytes.size(), NMS_BUFFER_SIZE)));
    nms_msg_hdr_read(&b, &f.hdr);
    nms_msg_alarm_entry_read(&b, &f.alarm);
    f.content = f.alarm.m_Content ? f.alarm.m_Content : "";
    f.alarm.m_Content = f.alarm.m_Description = nullptr;
    return f;
}

class AlarmTest : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent(
            "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 26 coord\nmailbox 41 auth\n"
            "mailbox 73 smm\nmailbox 95 location\nmailbox 113 diag\nmailbox 27 snmp raw\n"
            "mailbox 100 lumo raw\n",
            AgentEnv());
    }
    // The agent's environment; fixtures add settings of their own.
    virtual std::vector<std::string> AgentEnv() { return {"CFGAGENT_TICK_MS=10"}; }

    // The SNMP agent registers and the RF-management link comes up; both are in effect
    // once the configuration manager has answered a request sent after them.
    void RegisterAgents() {
        Peer("sendraw 27 0:0:29 01000000");
        Peer("send 100 0:0:29 lumo AVC_NOTIF record ConnectivityStatus=1");
        ASSERT_NE(Ask({"--to", "0:0:29", "ats_entry", "--op", "GET_ALL_REQUEST"}), "");
    }

    // nmsmsg request from mailbox 43 with the arguments: its output (one JSON line per
    // reply), "" when it failed.
    std::string Ask(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg", "request", "--from", "43"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        int rc = node.Run(argv, &out, 10000);
        return rc == 0 ? out : "";
    }
    // The alarm list's replies (GET-ALL to mailbox 31), one line each.
    std::vector<std::string> List(const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--to", "0:0:31", "alarm_entry", "--op",
                                         "GET_ALL_REQUEST"};
        args.insert(args.end(), more.begin(), more.end());
        return Node::Lines(Ask(args));
    }
    // Sends bytes to the alarm handler from a mailbox of peerd.
    void SendToAlarms(int from, const std::string& bytes) {
        Peer("sendraw " + std::to_string(from) + " 0:0:31 " + Hex(bytes));
    }
    // The bytes that reached peer ("snmp" or "lumo"), in arrival order, waiting for count.
    std::vector<std::string> At(const std::string& peer, size_t count = 1, int ms = 5000) {
        std::vector<std::string> out;
        for (const std::string& l : Received(peer, "\"raw\"", count, ms))
            out.push_back(RawBytes(l));
        return out;
    }
};

inline bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

}  // namespace QuorTest

#endif
