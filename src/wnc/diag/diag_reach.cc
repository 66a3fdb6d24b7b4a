// The reachability monitors.  A probe's verdict is "unreachable" when its output holds
// a non-empty line (the address that did not answer), "reachable" when it holds none;
// a missing output file gives no verdict and leaves the object as it was.
#include "diag_reach.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "diag_monitor.h"
#include "diag_types.h"

namespace Quor {

namespace {

constexpr const char* kUtil = "/opt/wlan/etc/diagnostics/diag_util.sh";
constexpr const char* kProbeOutput = "/tmp/diag_gateway_unreachable";
constexpr const char* kListOutput = "/tmp/diag_check_gateway";
constexpr int kEntriesUsed = 512;
constexpr uint32_t kSubType = 10;

enum class Verdict { None, Reachable, Unreachable };

// Runs diag_util.sh with the sub-command and its arguments; last gets the last
// non-empty line of the output.
Verdict Probe(std::vector<std::string> args, std::string* last) {
    std::vector<const char*> argv = {kUtil};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    last->clear();
    if (!Diag_runAndRead(argv.data(), kProbeOutput, [&](char* line) { *last = line; }))
        return Verdict::None;
    return last->empty() ? Verdict::Reachable : Verdict::Unreachable;
}

// Runs a list sub-command; each line goes to note with its index until note says -1.
// The number of lines stored, or -1 when the list file is missing.
int ReadList(const char* subCommand, bool skipBlankStart, int (*note)(int, char*)) {
    const char* argv[] = {kUtil, subCommand, nullptr};
    int stored = 0;
    bool ended = false;
    bool found = Diag_runAndRead(argv, kListOutput, [&](char* line) {
        if (ended || (skipBlankStart && line[0] == ' '))
            return;
        if (note(stored, line) < 0)
            ended = true;
        else
            ++stored;
    });
    return found ? stored : -1;
}

// Every level switched on in the rule gets the outage finding.
template <class Format>
void ReportOutage(uint32_t type, Format format) {
    Diag_ladder(type, kSubType, 1, nullptr, [&](uint32_t level, uint32_t) { format(level); });
}

// The default gateway and the default DHCP server.
struct DefaultTarget {
    const char* subCommand;
    uint32_t type;
    const char* kind;   // "gateway-unreachable"
    const char* label;  // "default-gateway"
    const char* what;   // "default gateway"
};

void MonitorDefault(const DefaultTarget& target, DiagReachState* state, uint32_t clock) {
    std::string address;
    Verdict v = Probe({target.subCommand}, &address);
    if (v == Verdict::Unreachable) {
        if (state->down && address == state->address)
            return;
        state->down = 1;
        state->since = (int32_t)clock;
        DIAG_COPY(state->address, address.c_str());
        ReportOutage(target.type, [&](uint32_t level) {
            Diag_reportController(target.type, kSubType, level,
                                  "Controller | %s\n\t| %s %s | %s - %s <%s> unreachable.\r",
                                  target.kind, target.label, Diag_levelText(level),
                                  Diag_levelText(level), target.what, state->address);
        });
    } else if (v == Verdict::Reachable && state->down) {
        Diag_reportController(target.type, kSubType, DIAG_LEVEL_INFO,
                              "Controller | %s\n\t| %s Infor | Infor - %s <%s> reached after %d "
                              "seconds.\r",
                              target.kind, target.label, target.what, state->address,
                              (int)(clock - (uint32_t)state->since));
        state->down = 0;
    }
}

const DefaultTarget kGateway = {"gateway", 21, "gateway-unreachable", "default-gateway",
                                "default gateway"};
const DefaultTarget kDhcpServer = {"dhcpsvr", 23, "server-unreachable", "default-dhcp-server",
                                   "default dhcp server"};

}  // namespace

int Diag_noteVlan(int index, char* line) {
    if (index < 0 || index >= kEntriesUsed)
        return -1;
    DiagTokens tok(line);
    const char* name = tok.Next(" ");
    const char* tagText = name ? tok.Next(" ") : nullptr;
    const char* gateway = tagText ? tok.Next("\n") : nullptr;
    if (!gateway)
        return -1;
    int tag = atoi(tagText);
    DiagVlanEntry& e = g_Diag.state->vlanTable[index];
    char cut[128];
    DIAG_COPY(cut, gateway);
    if (strcmp(cut, e.gateway) != 0 || tag != e.tag) {
        e.gwDown = 0;
        e.gwSince = 0;
    }
    e.inUse = 1;
    DIAG_COPY(e.name, name);
    e.tag = tag;
    DIAG_COPY(e.gateway, gateway);
    return 0;
}

int Diag_noteRadiusServer(int index, char* line) {
    if (index < 0 || index >= kEntriesUsed)
        return -1;
    DiagTokens tok(line);
    const char* server = tok.Next("\n");
    if (!server)
        return -1;
    DiagRadiusEntry& e = g_Diag.state->radiusTable[index];
    char cut[128];
    DIAG_COPY(cut, server);
    if (strcmp(cut, e.server) != 0) {
        e.down = 0;
        e.since = 0;
    }
    e.inUse = 1;
    DIAG_COPY(e.server, server);
    return 0;
}

void Diag_monitorGateway(uint32_t clock) {
    MonitorDefault(kGateway, &g_Diag.state->gatewayState, clock);
}

void Diag_monitorDhcpServer(uint32_t clock) {
    MonitorDefault(kDhcpServer, &g_Diag.state->dhcpServerState, clock);
}

void Diag_monitorVlanGateways(uint32_t clock) {
    int stored = ReadList("chk_vlan", true, Diag_noteVlan);
    if (stored <= 0)
        return;
    DiagVlanEntry* table = g_Diag.state->vlanTable;
    for (int i = stored; i < kEntriesUsed; ++i)
        table[i].inUse = 0;
    for (int i = 0; i < kEntriesUsed; ++i) {
        DiagVlanEntry& e = table[i];
        if (!e.inUse)
            continue;
        std::string last;
        Verdict v = Probe({"vlan", e.gateway, std::to_string(e.tag)}, &last);
        if (v == Verdict::Unreachable && !e.gwDown) {
            e.gwDown = 1;
            e.gwSince = (int32_t)clock;
            ReportOutage(21, [&](uint32_t level) {
                Diag_reportController(21, kSubType, level,
                                      "Controller | gateway-unreachable\n\t| vlan-gateway %s | %s "
                                      "- vlan gateway <%s> 'vlan %s(tag %d)' unreachable.\r",
                                      Diag_levelText(level), Diag_levelText(level), e.gateway,
                                      e.name, e.tag);
            });
        } else if (v == Verdict::Reachable && e.gwDown) {
            Diag_reportController(21, kSubType, DIAG_LEVEL_INFO,
                                  "Controller | gateway-unreachable\n\t| vlan-gateway Infor | "
                                  "Infor - vlan gateway <%s> 'vlan %s(tag %d)' reached after %d "
                                  "seconds.\r",
                                  e.gateway, e.name, e.tag, (int)(clock - (uint32_t)e.gwSince));
            e.gwDown = 0;
        }
    }
}

void Diag_monitorVlanDhcpServers(uint32_t clock) {
    DiagVlanEntry* table = g_Diag.state->vlanTable;
    for (int i = 0; i < kEntriesUsed; ++i) {
        DiagVlanEntry& e = table[i];
        if (!e.inUse || e.name[0] == '\0')
            continue;
        std::string server;
        Verdict v = Probe({"vlan_dhcp", e.name, std::to_string(e.tag)}, &server);
        if (v == Verdict::Unreachable) {
            if (e.dhcpDown && server == e.dhcpServer)
                continue;
            e.dhcpDown = 1;
            e.dhcpSince = (int32_t)clock;
            DIAG_COPY(e.dhcpServer, server.c_str());
            ReportOutage(23, [&](uint32_t level) {
                Diag_reportController(23, kSubType, level,
                                      "Controller | server-unreachable\n\t| vlan-dhcp-server %s | "
                                      "%s - dhcp server <%s> 'vlan %s(tag %d)' unreachable.\r",
                                      Diag_levelText(level), Diag_levelText(level), e.dhcpServer,
                                      e.name, e.tag);
            });
        } else if (v == Verdict::Reachable && e.dhcpDown) {
            Diag_reportController(23, kSubType, DIAG_LEVEL_INFO,
                                  "Controller | server-unreachable\n\t| vlan-dhcp-server Infor | "
                                  "Infor - dhcp server <%s> 'vlan %s(tag %d)' reached after %d "
                                  "seconds.\r",
                                  e.dhcpServer, e.name, e.tag,
                                  (int)(clock - (uint32_t)e.dhcpSince));
            e.dhcpDown = 0;
        }
    }
}

void Diag_monitorRadiusServers(uint32_t clock) {
    int stored = ReadList("chk_radius", false, Diag_noteRadiusServer);
    if (stored <= 0)
        return;
    DiagRadiusEntry* table = g_Diag.state->radiusTable;
    for (int i = stored; i < kEntriesUsed; ++i) {
        table[i].inUse = 0;
        table[i].server[0] = '\0';
    }
    for (int i = 0; i < stored; ++i) {
        DiagRadiusEntry& e = table[i];
        std::string last;
        Verdict v = Probe({"radius", e.server}, &last);
        if (v == Verdict::Unreachable && !e.down) {
            e.down = 1;
            e.since = (int32_t)clock;
            ReportOutage(22, [&](uint32_t level) {
                Diag_reportController(22, kSubType, level,
                                      "Controller | server-unreachable\n\t| radius-server %s | %s "
                                      "- radius server <%s> unreachable.\r",
                                      Diag_levelText(level), Diag_levelText(level), last.c_str());
            });
        } else if (v == Verdict::Reachable && e.down) {
            Diag_reportController(22, kSubType, DIAG_LEVEL_INFO,
                                  "Controller | server-unreachable\n\t| radius-server Infor | "
                                  "Infor - radius server <%s> reached after %d seconds.\r",
                                  e.server, (int)(clock - (uint32_t)e.since));
            e.down = 0;
        }
    }
}

}  // namespace Quor
