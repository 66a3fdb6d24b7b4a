// Result codes, trace and error helpers and the agent log, shared by the agent's core.
#ifndef QUOR_WNC_CFGAGENT_AGENT_COMMON_H
#define QUOR_WNC_CFGAGENT_AGENT_COMMON_H

#include <stdint.h>

#include <string>

#include "nms/nms_qtraces.h"

namespace Quor {

// Result codes of the agent.
constexpr int32_t QRET_FAILED = -131071;  // 0xFFFE0001
constexpr int32_t QRET_NO_MEMORY = static_cast<int32_t>(0xFFF50002);
constexpr int32_t QRET_HOST_FAILED = static_cast<int32_t>(0xFFF50004);
constexpr int32_t QRET_CORRUPTED = static_cast<int32_t>(0xFFF50005);
constexpr int32_t QRET_INVALID_PARAM = static_cast<int32_t>(0xFFF50007);
constexpr int32_t QRET_NO_ENTRY = static_cast<int32_t>(0xFFF50008);
constexpr int32_t QRET_NOT_INIT = static_cast<int32_t>(0xFFF50009);
constexpr int32_t QRET_INSERT_FAILED = static_cast<int32_t>(0xFFF5000A);
constexpr int32_t QRET_FORWARDED = static_cast<int32_t>(0xFFF5000B);
constexpr int32_t QRET_TIMEOUT = static_cast<int32_t>(0xFFF5000C);
constexpr int32_t QRET_UNSUPPORTED = static_cast<int32_t>(0xFFF5000D);
constexpr int32_t QRET_SEND_FAILED = static_cast<int32_t>(0xFFF5000F);
// Every transaction id is held by a request still waiting for its answer.
constexpr int32_t QRET_NO_RESOURCE = static_cast<int32_t>(0xFFF50010);
// The database could not store a change (it is undone); answered RESOURCE_ERROR.
constexpr int32_t QRET_COMMIT_FAILED = QRET_NO_RESOURCE;

// Well-known mailboxes the core talks to or recognises.
enum : int16_t {
    MBX_WNCREG = 6,
    MBX_COORD = 26,
    MBX_SNMP = 27,
    MBX_AP_AGENT = 28,
    MBX_CONFIG = 29,
    MBX_DISCOVERY = 33,
    MBX_DISCOVERY_CONTROL = 37,
    MBX_ASC_DISCOVERY_CONTROL = 38,
    MBX_8021X = 41,
    MBX_CLID = 43,
    MBX_ROGUEAP = 69,
    MBX_XSHELL = 71,
    MBX_SMM = 73,
    MBX_HEARTBEAT = 76,
    MBX_STATE_REPORT = 98,
    MBX_DIAGD = 111,
    MBX_STATION = 115,
    MBX_STATE_COMMAND = 119,
};

#define CFG_TRACE(flag, ...)                        \
    do {                                            \
        if (mtrflag(&(flag), 0))                    \
            qtrace_uncond(&(flag), 0, __VA_ARGS__); \
    } while (0)
#define CFG_ERROR(...) QError(&gNmsError, 0, __VA_ARGS__)

// Appends text (lines ending in a newline) to the agent log; a log that cannot be opened
// is skipped.
void AgentLogAppend(const std::string& text);
std::string AgentLogPath();

// Display name of a mailbox, never null.
const char* MbxName(int16_t mailbox);

}  // namespace Quor

#endif
