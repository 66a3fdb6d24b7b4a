// Fuzz target: mailbox messages as the agent receives them, through the configuration
// manager's queues, gates and routing to the module of their class and its ProcessMsg
// (every class's record readers), the discovery notices with their KEY=value lists, the
// heartbeat and SNMP notices and the station messages.  The agent runs in this process
// as the program starts it: the appliance tree under a temporary root, the database
// made as "cfgagent -i" makes it, the two mailboxes opened and every module started with
// them, but the messages are handled on the fuzzer's thread, one input at a time, and the
// mailbox sockets are the capturing stand-in of mailbox_capture.h: what the agent sends
// is taken and dropped, nothing arrives.  After each input the saved requests are aged
// out as the audit thread's clean-up passes would, so no request waits across inputs,
// and a controller that a heartbeat made the standby is made the master again (a
// standby refuses the operators' changes: every later input would stop at that gate).
//
// The input is a run of messages, each: a byte naming the sender (low 4 bits: its
// mailbox from kSenders; bits 4-5: its node, kNodes; bit 6: the message comes in on the
// station mailbox 115 instead of 29), a byte of node instance (for an AP or another
// controller), a 16-bit little-endian length and that many payload bytes (the rest of
// the input when fewer are left).  The agent sets the host's interfaces and routes as
// its messages say: the target runs in a network and IPC namespace of its own.
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "CfgAgent.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "cfg_module_headers.h"
#include "comm/kpost.h"
#include "mailbox_capture.h"
#include "util/appliance_tree.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"

namespace {

using namespace Quor;

constexpr int16_t kSenders[16] = {
    MBX_CLID,
    MBX_XSHELL,
    MBX_SNMP,
    MBX_DISCOVERY,
    MBX_HEARTBEAT,
    MBX_WNCREG,
    MBX_AP_AGENT,
    MBX_COORD,
    MBX_8021X,
    MBX_SMM,
    MBX_ROGUEAP,
    100,  // RF management
    MBX_CONFIG,
    MBX_DIAGD,
    95,                           // location engine
    KPOST_FIRST_DYNAMIC_MAILBOX,  // libkiv's clients
};

struct NodeAddress {
    int16_t node, instance;  // instance -1: the input's instance byte
};
// This node, its other address by the locality rule, an AP, another controller.
constexpr NodeAddress kNodes[4] = {{1, 1}, {2, 1}, {3, -1}, {1, -1}};

constexpr size_t kMaxMessages = 8;

std::string g_root;

void Fail(const std::string& what) {
    fprintf(stderr, "agent_dispatch_fuzz: %s\n", what.c_str());
    exit(1);
}

// The agent works in its database folder: the corpus folders, inputs and artifact paths
// of the command line are made absolute first.
void AbsolutePaths(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    std::string cwd = std::filesystem::current_path().string();
    static const char* const kPathFlags[] = {
        "-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    texts.reserve(*argc);
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        size_t at = a.empty() || a[0] != '-' ? 0 : std::string::npos;
        for (const char* f : kPathFlags)
            if (a.compare(0, strlen(f), f) == 0)
                at = strlen(f);
        if (i > 0 && at != std::string::npos && at < a.size() && a[at] != '/')
            a.insert(at, cwd + "/");
        texts.push_back(a);
    }
    for (std::string& t : texts)
        args.push_back(t.data());
    args.push_back(nullptr);
    *argv = args.data();
}

}  // namespace

// The agent's records are packed: the texts they own sit at unaligned places, where the
// leak checker looks for pointers only when told to. The sanitizer build links the same
// default into every program already.
#ifndef QUOR_SANITIZE
extern "C" const char* __lsan_default_options() {
    return "use_unaligned=1";
}
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AbsolutePaths(argc, argv);
    if (unshare(CLONE_NEWNET | CLONE_NEWIPC) != 0)
        Fail(std::string("cannot make a network namespace: ") + strerror(errno));
    char dir[] = "/tmp/agent-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        Fail(std::string("mkdtemp: ") + strerror(errno));
    g_root = dir;
    atexit([] { std::filesystem::remove_all(g_root); });
    setenv("QUOR_ROOT", dir, 1);
    quor_root_reload();
    std::string err = LayApplianceTree(g_root);
    if (!err.empty())
        Fail(err);
    std::string db = g_root + "/db";
    if (mkdir(db.c_str(), 0755) != 0 || chdir(db.c_str()) != 0)
        Fail(db + ": " + strerror(errno));
    if (!Nos::instance().Init())
        Fail("cannot open the database in " + db);
    InitDb();
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || cm->OpenMailboxes(MBX_CONFIG, MBX_STATION) != 0)
        Fail("cannot open the agent's mailboxes");
    cm->StartModules();
    MailboxCapture::Take();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    size_t at = 0;
    for (size_t n = 0; n < kMaxMessages && size - at >= 4; ++n) {
        uint8_t sel = data[at];
        uint8_t inst = data[at + 1];
        size_t len = data[at + 2] | static_cast<size_t>(data[at + 3]) << 8;
        at += 4;
        if (len > size - at)
            len = size - at;
        if (len > UCOMM_RCV_MSG_SIZE)
            len = UCOMM_RCV_MSG_SIZE;
        const NodeAddress& node = kNodes[(sel >> 4) & 3];
        int16_t instance = node.instance >= 0 ? node.instance : static_cast<int16_t>(inst);
        int16_t local = (sel & 0x40) ? MBX_STATION : MBX_CONFIG;
        // A buffer of the datagram's size: a read past the datagram is a read past the
        // buffer.
        auto* msg = new UcommMailBoxMsg(static_cast<uint32_t>(len));
        msg->SetMsgData(reinterpret_cast<const char*>(data + at), static_cast<uint32_t>(len));
        at += len;
        WncConfigMgr::MailboxMsgCallback(nullptr, local, node.node, instance, kSenders[sel & 15],
                                         msg);
    }
    cm->ProcessMessageQueue();
    for (uint32_t i = 0; i <= Periods().savedRequestPasses; ++i)
        cm->CleanupOutStdRequests();
    WncCmWncVars* vars = WncCmWncVars::Instance();
    if (vars->GetControllerState() == WNC_SLAVE) {
        vars->HAStateChange(WNC_MASTER);
        vars->SetControllerState(WNC_STANDALONE);
    }
    MailboxCapture::Take();
    return 0;
}
