// Running the interface script.
#include "vif_script.h"

#include <arpa/inet.h>
#include <sys/wait.h>

#include "agent_common.h"
#include "commit_effects.h"
#include "util/NmsCmdUtils.h"

namespace Quor {

namespace {
const char kVlanScript[] = "/etc/init.d/vlan";
}

std::string VifAddressText(uint32_t hostOrder) {
    in_addr a;
    a.s_addr = htonl(hostOrder);
    char text[20] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

namespace {

void RunNow(const char* who, const char* fn, const char* kind, uint32_t tag, bool up,
            const std::vector<std::string>& words) {
    std::vector<const char*> argv = {kVlanScript, up ? "vif_up" : "vif_down"};
    std::string args = argv[1];
    for (const auto& w : words) {
        argv.push_back(w.c_str());
        args += " " + w;
    }
    argv.push_back(nullptr);
    NmsOutput out;
    int status = NmsForkExecWait(out, kVlanScript, argv.data(), nullptr);
    if (status == 0)
        return;
    if (status == kNmsCmdFailure)
        CFG_ERROR("%s::%s -> Failed to call VLAN_SCRIPT for %s tag = %d, not started: %s", who, fn,
                  kind, static_cast<int>(tag), args.c_str());
    else
        CFG_ERROR("%s::%s -> Failed to call VLAN_SCRIPT for %s tag = %d, exit status %d: %s", who,
                  fn, kind, static_cast<int>(tag), WIFEXITED(status) ? WEXITSTATUS(status) : status,
                  args.c_str());
}

}  // namespace

void RunVifScript(const char* who, const char* fn, const char* kind, uint32_t tag, bool up,
                  const std::vector<std::string>& words) {
    // An interface changes with its row: once the change is stored, never for one undone.
    AfterCommit([=] { RunNow(who, fn, kind, tag, up, words); });
}

}  // namespace Quor
