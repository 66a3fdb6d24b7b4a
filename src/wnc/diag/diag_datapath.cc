// The controller data-path and table monitors and their line parsers.
#include "diag_datapath.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "comm/comm_mailbox_ids.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_types.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

constexpr int kMailboxesUsed = 127;
constexpr int kInterfacesUsed = 550;
constexpr int kApNumbers = 512;  // AP numbers 0-511 are summed and reported
constexpr int kApNumberMax = 512;

// n key=value pairs: the key is ignored, the value runs to the next blank (the last one
// to the end of the line).  False when a value is missing.
bool ReadPairs(DiagTokens& tok, int n, const char** values) {
    for (int i = 0; i < n; ++i) {
        if (!tok.Next("=") || !(values[i] = tok.Next(i + 1 < n ? " " : "\n")))
            return false;
    }
    return true;
}

// --- fast path ---

// Indices (from 0) of the fast-path line's values.
enum {
    FP_STATE = 0,
    FP_UP_ENTRY = 1,
    FP_DOWN_ENTRY = 2,
    FP_QOS = 3,
    FP_ACTIVE_ENTRY = 4,
    FP_CACHE_ADD = 5,
    FP_CACHE_FLUSH = 9,
    FP_TOTAL_PKT = 11,
    FP_ELIGIBLE_PKT = 12,
    FP_UP_TRIALS = 13,
    FP_UP_HITS = 14,
    FP_DOWN_TRIALS = 15,
    FP_DOWN_HITS = 16,
    FP_ERROR = 21,
};

uint32_t HitRatio(const int32_t* v, int hits, int trials) {
    uint32_t h = (uint32_t)v[hits], t = (uint32_t)v[trials];
    return h == 0 || t == 0 ? 0 : h * 100 / t;
}

const char* OnOff(int32_t v) {
    return v == 0 ? "Disabled" : "Enabled";
}

// The "Diff upEntry(...) ... eligiblePkt(...)" part the fast-path findings share.
std::string EntryDiff(const int32_t* o, const int32_t* n) {
    char text[512];
    snprintf(text, sizeof text,
             "Diff upEntry(%d->%d) downEntry(%d->%d) activeEntry(%d->%d) totalPkt(%d->%d) "
             "eligiblePkt(%d->%d)",
             o[FP_UP_ENTRY], n[FP_UP_ENTRY], o[FP_DOWN_ENTRY], n[FP_DOWN_ENTRY], o[FP_ACTIVE_ENTRY],
             n[FP_ACTIVE_ENTRY], o[FP_TOTAL_PKT], n[FP_TOTAL_PKT], o[FP_ELIGIBLE_PKT],
             n[FP_ELIGIBLE_PKT]);
    return text;
}

}  // namespace

void Diag_parseFastpathLine(char* line) {
    DiagTokens tok(line);
    const char* text[kDiagFastpathValues];
    if (!ReadPairs(tok, kDiagFastpathValues, text))
        return;
    int32_t n[kDiagFastpathValues];
    for (int i = 0; i < kDiagFastpathValues; ++i)
        n[i] = atoi(text[i]);
    DiagFastpathSample& s = g_Diag.state->fastpathSample;
    const int32_t* o = s.value;
    if (s.valid) {
        uint32_t upOld = HitRatio(o, FP_UP_HITS, FP_UP_TRIALS);
        uint32_t upNew = HitRatio(n, FP_UP_HITS, FP_UP_TRIALS);
        uint32_t downOld = HitRatio(o, FP_DOWN_HITS, FP_DOWN_TRIALS);
        uint32_t downNew = HitRatio(n, FP_DOWN_HITS, FP_DOWN_TRIALS);
        const char* state = OnOff(n[FP_STATE]);
        const char* qos = OnOff(n[FP_QOS]);
        std::string diff = EntryDiff(o, n);
        if (n[FP_STATE] != o[FP_STATE]) {
            Diag_ladder(10, 8, 1, nullptr, [&](uint32_t level, uint32_t) {
                const char* l = Diag_levelText(level);
                Diag_reportController(10, 8, level,
                                      "Controller | fastpath state %s | fastpath %s qos %s \n\t| "
                                      "fastpath %s state %s qos %s | %s\n\t| hashUp "
                                      "hit/trial(%d%%->%d%%) hashDown hit/trial(%d%%->%d%%) "
                                      "Error(%d->%d).\r",
                                      l, state, qos, l, state, qos, diff.c_str(), (int)upOld,
                                      (int)upNew, (int)downOld, (int)downNew, o[FP_ERROR],
                                      n[FP_ERROR]);
            });
        }
        // The two hit ratios: the changed one first in its finding.
        struct Hit {
            const char* word;
            uint32_t oldRatio, newRatio, otherOld, otherNew;
            const char *name, *otherName;
            int32_t* memory;
        } hits[] = {
            {"up", upOld, upNew, downOld, downNew, "hashUp", "hashDown", &s.hitUpLevel},
            {"down", downOld, downNew, upOld, upNew, "hashDown", "hashUp", &s.hitDownLevel}};
        for (const Hit& h : hits) {
            if (h.oldRatio == h.newRatio)
                continue;
            Diag_ladder(12, 9, h.newRatio, h.memory, [&](uint32_t level, uint32_t t) {
                const char* l = Diag_levelText(level);
                Diag_reportController(12, 9, level,
                                      "Controller | fastpath | hit/trial %s(%d%%)\n\t| fastpath %s "
                                      "hit/trial %s | %s(%d%%->%d%%) %s(%d%%->%d%%) state %s qos "
                                      "%s\n\t| %s Error(%d->%d).\r",
                                      l, (int)t, h.word, l, h.name, (int)h.oldRatio,
                                      (int)h.newRatio, h.otherName, (int)h.otherOld,
                                      (int)h.otherNew, state, qos, diff.c_str(), o[FP_ERROR],
                                      n[FP_ERROR]);
            });
        }
        // The cache counts, on their growth.
        struct Cache {
            int index;
            const char *word, *dashed;
        } caches[] = {{FP_CACHE_ADD, "add", "cache-add"}, {FP_CACHE_FLUSH, "flush", "cache-flush"}};
        for (const Cache& c : caches) {
            uint32_t growth;
            if (n[c.index] == o[c.index] ||
                !Diag_growth((uint32_t)o[c.index], (uint32_t)n[c.index], &growth))
                continue;
            Diag_ladder(11, 10, growth, &s.hitDownLevel, [&](uint32_t level, uint32_t t) {
                const char* l = Diag_levelText(level);
                Diag_reportController(11, 10, level,
                                      "Controller | fastpath | cache %s %s(%d)\n\t| fastpath %s "
                                      "%s | Diff cache %s (%d->%d) hashDown(%d%%->%d%%) "
                                      "hashUp(%d%%->%d%%) state %s qos %s\n\t| %s "
                                      "Error(%d->%d).\r",
                                      c.word, l, (int)t, c.dashed, l, c.word, o[c.index],
                                      n[c.index], (int)downOld, (int)downNew, (int)upOld,
                                      (int)upNew, state, qos, diff.c_str(), o[FP_ERROR],
                                      n[FP_ERROR]);
            });
        }
    }
    s.valid = 1;
    memcpy(s.value, n, sizeof n);
}

void Diag_monitorFastpath(uint32_t) {
    std::string script = Diag_scriptPath("fastpath_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_fastpath_monitor", Diag_parseFastpathLine);
}

// --- mailboxes ---

void Diag_parseMailboxLine(char* line) {
    DiagTokens tok(line);
    const char* text[8];
    if (!ReadPairs(tok, 8, text))
        return;
    int32_t node = atoi(text[0]), instance = atoi(text[1]), mbxId = atoi(text[2]);
    int32_t rxTotal = atoi(text[3]), rxErr = atoi(text[4]), txTotal = atoi(text[5]),
            txErr = atoi(text[6]), readQlen = atoi(text[7]);
    DiagMailboxEntry* table = g_Diag.state->mailboxTable;
    DiagMailboxEntry* e = nullptr;
    for (int i = 0; i < kMailboxesUsed && !e; ++i) {
        DiagMailboxEntry& m = table[i];
        if (m.inUse && m.node == node && m.instance == instance && m.mbxId == mbxId)
            e = &m;
    }
    if (e && e->hasSample) {
        bool grew = rxErr > e->rxErr || txErr > e->txErr;
        const char* name = comm_get_mbx_name((int16_t)mbxId);
        auto report = [&](uint32_t type, uint32_t subType, const char* kind) {
            Diag_ladder(type, subType, 1, nullptr, [&](uint32_t level, uint32_t) {
                if (!grew)
                    return;
                const char* l = Diag_levelText(level);
                Diag_reportController(type, subType, level,
                                      "Controller | mailboxes | %s %s\n\t| mailboxes %s '%s' "
                                      "(mbxId %d) | Diff rxTotal(%d) rxErr(%d) txTotal(%d) "
                                      "txErr(%d) readQlen(%d).\r",
                                      kind, l, l, name ? name : "", mbxId, rxTotal - e->rxTotal,
                                      rxErr - e->rxErr, txTotal - e->txTotal, txErr - e->txErr,
                                      readQlen - e->readQlen);
            });
        };
        report(13, 1, "all");
        uint32_t watched = 0;
        Diag_ruleParam(14, 11, &watched);
        if ((int32_t)watched == mbxId)
            report(14, 11, "mailbox");
    } else if (e) {
        e->hasSample = 1;
    } else {
        for (int i = 0; i < kMailboxesUsed && !e; ++i) {
            if (!table[i].inUse)
                e = &table[i];
        }
        if (!e)
            return;
        e->inUse = 1;
        e->hasSample = 0;
        e->node = node;
        e->instance = instance;
        e->mbxId = mbxId;
    }
    e->rxTotal = rxTotal;
    e->rxErr = rxErr;
    e->txTotal = txTotal;
    e->txErr = txErr;
    e->readQlen = readQlen;
}

void Diag_monitorMailboxes(uint32_t) {
    std::string script = Diag_scriptPath("mailbox_statistics.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_mailboxes_errors", Diag_parseMailboxLine);
}

// --- registrar tables ---

void Diag_parseWncregLine(char* line) {
    DiagTokens tok(line);
    const char* text[5];
    if (!ReadPairs(tok, 5, text))
        return;
    int32_t n[5];
    for (int i = 0; i < 5; ++i)
        n[i] = atoi(text[i]);
    DiagTableSample& s = g_Diag.state->wncregSample;
    const int32_t* o = s.count;
    if (s.valid) {
        // vlan, ess and sec-policy: bss-ap and bss change with every client.
        bool changed = n[0] != o[0] || n[3] != o[3] || n[4] != o[4];
        Diag_ladder(15, 8, 1, nullptr, [&](uint32_t level, uint32_t) {
            if (!changed)
                return;
            const char* l = Diag_levelText(level);
            Diag_reportController(15, 8, level,
                                  "Controller | wncreg-tables | state %s\n\t| wncreg-tables %s | "
                                  "Diff vlan(%d->%d) bss-ap(%d->%d) bss(%d->%d) ess(%d->%d) "
                                  "sec-policy(%d->%d).\r",
                                  l, l, o[0], n[0], o[1], n[1], o[2], n[2], o[3], n[3], o[4], n[4]);
        });
    }
    s.valid = 1;
    memcpy(s.count, n, sizeof n);
}

void Diag_monitorWncregTables(uint32_t) {
    std::string script = Diag_scriptPath("wncreg_tables_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_wncreg_table", Diag_parseWncregLine);
}

// --- AP tables ---

namespace {

// The L3 and L2 counts of the last line of a table file; false (after the log line
// for a missing file) when the file is missing or a line lacks a count.
bool ReadApCounts(const char* sysPath, const char* what, int32_t* l3, int32_t* l2) {
    bool whole = true;
    bool found = Diag_readLines(sysPath, [&](char* line) {
        if (!whole)
            return;
        DiagTokens tok(line);
        const char *first = nullptr, *second = nullptr;
        if (tok.Next(":") && tok.Next("=") && (first = tok.Next(" ")) && tok.Next("="))
            second = tok.Next("\n");
        if (!second) {
            whole = false;
            return;
        }
        *l3 = atoi(first);
        *l2 = atoi(second);
    });
    if (!found)
        Diag_log("%s: FAILED to open ats %s table log file\n", "diag_Atsreg_tables", what);
    return found && whole;
}

}  // namespace

void Diag_monitorApTables(uint32_t) {
    std::string reg = Diag_scriptPath("wncreg_ats_monitor.pl");
    std::string kpost = Diag_scriptPath("kpost_rt_table.pl");
    const char* regArgv[] = {reg.c_str(), nullptr};
    const char* kpostArgv[] = {kpost.c_str(), nullptr};
    Diag_checkDefunct(Diag_runHelper(regArgv, "/tmp/diag_ats_reg_table"));
    Diag_checkDefunct(Diag_runHelper(kpostArgv, "/tmp/diag_kpost_rt_table"));
    // Registrar L2, registrar L3, transport L2, transport L3, discovery.
    int32_t n[5] = {0, 0, 0, 0, 0};
    if (!ReadApCounts("/tmp/diag_ats_reg_table", "reg", &n[1], &n[0]) ||
        !ReadApCounts("/tmp/diag_kpost_rt_table", "comm", &n[3], &n[2]))
        return;
    const char* stateCopy = "/tmp/diag_discovery_ats_state";
    Diag_copyFile(QuorPath("/opt/wlan/var/run/discovery.state"), stateCopy);
    bool found = Diag_readLines(stateCopy, [&](char* line) {
        DiagTokens tok(line);
        const char* word = tok.Next(" ");
        if (word && strcmp(word, "#ATS") == 0)
            ++n[4];
    });
    if (!found) {
        Diag_log("%s: FAILED to open ats state table log file\n", "diag_Atsreg_tables");
        return;
    }
    DiagTableSample& s = g_Diag.state->apTablesSample;
    const int32_t* o = s.count;
    if (s.valid) {
        bool changed = memcmp(o, n, sizeof n) != 0;
        bool disagree = n[1] != n[3] || n[0] != n[2] || n[0] + n[1] != n[4] || n[2] + n[3] != n[4];
        Diag_ladder(16, 8, 1, nullptr, [&](uint32_t level, uint32_t) {
            if (!changed || !disagree)
                return;
            Diag_reportController(16, 8, level,
                                  "Controller | ap-tables | state %s\n\t| Diff "
                                  "wnc-ats(L2:%d->%d L3:%d->%d) comm-ats(L2:%d->%d L3:%d->%d) "
                                  "discovery-ats(%d->%d).\r",
                                  Diag_levelText(level), o[0], n[0], o[1], n[1], o[2], n[2], o[3],
                                  n[3], o[4], n[4]);
        });
    }
    s.valid = 1;
    memcpy(s.count, n, sizeof n);
}

// --- interfaces ---

void Diag_parseInterfaceLine(char* line) {
    DiagTokens tok(line);
    const char* text[1 + DIAG_IF_COUNTERS];
    if (!ReadPairs(tok, 1 + DIAG_IF_COUNTERS, text))
        return;
    uint32_t n[DIAG_IF_COUNTERS];
    for (int i = 0; i < DIAG_IF_COUNTERS; ++i)
        n[i] = (uint32_t)strtoul(text[1 + i], nullptr, 10);
    DiagInterfaceEntry* table = g_Diag.state->interfaceTable;
    DiagInterfaceEntry* e = nullptr;
    char name[128];
    DIAG_COPY(name, text[0]);
    for (int i = 0; i < kInterfacesUsed && !e; ++i) {
        if (table[i].inUse && strcmp(table[i].name, name) == 0)
            e = &table[i];
    }
    if (e) {
        bool grew = n[DIAG_IF_RX_ERR] > e->value[DIAG_IF_RX_ERR] ||
                    n[DIAG_IF_TX_ERR] > e->value[DIAG_IF_TX_ERR];
        if (e->hasSample) {
            const uint32_t* d = e->delta;
            Diag_ladder(17, 10, e->errorRun, &e->level, [&](uint32_t level, uint32_t t) {
                if (!grew)
                    return;
                const char* l = Diag_levelText(level);
                Diag_reportController(
                    17, 10, level,
                    "Controller | interfaces | error %s(%d hits)\n\t| interfaces %s '%s' "
                    "txErr(%d) rxErr(%d) | Diff rxTotal(%d) rxFifio(%d) rxQuor_ctrl(%d) "
                    "rxMulticast(%d) txTotal(%d) txCollision(%d) txFifo(%d) txCarrier(%d) "
                    "txCompressed(%d).\r",
                    l, (int)t, l, e->name, (int)d[DIAG_IF_TX_ERR], (int)d[DIAG_IF_RX_ERR],
                    (int)d[DIAG_IF_RX_TOTAL], (int)d[DIAG_IF_RX_FIFO], (int)d[DIAG_IF_RX_FRAME],
                    (int)d[DIAG_IF_RX_MULTICAST], (int)d[DIAG_IF_TX_TOTAL],
                    (int)d[DIAG_IF_TX_COLLISION], (int)d[DIAG_IF_TX_FIFO],
                    (int)d[DIAG_IF_TX_CARRIER], (int)d[DIAG_IF_TX_COMPRESSED]);
            });
        }
        // The run counts from the first comparison: the sample after the first one.
        e->errorRun = grew ? e->errorRun + 1 : 0;
        for (int i = 0; i < DIAG_IF_COUNTERS; ++i)
            e->delta[i] = e->errorRun ? n[i] - e->value[i] : 0;
        e->hasSample = 1;
    } else {
        for (int i = 0; i < kInterfacesUsed && !e; ++i) {
            if (!table[i].inUse)
                e = &table[i];
        }
        if (!e)
            return;
        memset(e, 0, sizeof *e);
        e->inUse = 1;
        memcpy(e->name, name, sizeof name);
    }
    memcpy(e->value, n, sizeof n);
}

void Diag_monitorInterfaces(uint32_t) {
    std::string script = Diag_scriptPath("interface_packet_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_interface_packets", Diag_parseInterfaceLine);
}

// --- client density ---

void Diag_countClientLine(const char* line) {
    // The AP number and the client start at the 91st character: shorter lines hold none.
    if (strlen(line) <= 90)
        return;
    char copy[1400];
    DIAG_COPY(copy, line + 90);
    DiagTokens tok(copy);
    const char* ap = tok.Next(" ");
    const char* client = ap ? tok.Next(" ") : nullptr;
    if (!client)
        return;
    int number = atoi(ap);
    if (number < 0)
        return;
    if (number > kApNumberMax) {
        Diag_log("CLIENT DENSITY ***** client %s ats%d exceeded beyond max ats %d.\n", client,
                 number, kApNumberMax);
        return;
    }
    g_Diag.state->apTable[number].clients++;
}

void Diag_checkClientDensity() {
    DiagState* s = g_Diag.state;
    int32_t total = 0, aps = 0;
    for (int i = 0; i <= kApNumberMax; ++i) {
        if (i < kApNumbers) {
            total += (int32_t)s->apTable[i].clients;
            aps += s->apTable[i].clients ? 1 : 0;
        }
        s->apTable[i].clients = 0;
    }
    if (total == s->lastClientTotal)
        return;
    bool rose = total > s->lastClientTotal;
    // An unknown capacity (0) gives no ratio: no check.
    if (s->maxClients > 0) {
        uint32_t ratio = (uint32_t)((int64_t)total * 100 / s->maxClients);
        Diag_ladder(18, 1, ratio, &s->clientDensityLevel, [&](uint32_t level, uint32_t t) {
            if (!rose)
                return;
            const char* l = Diag_levelText(level);
            Diag_reportController(18, 1, level,
                                  "Controller | client-density | all %s(%d%%)\n\t| client-density "
                                  "%s | client(%d of %d) connected at %d ats.\r",
                                  l, (int)t, l, total, s->maxClients, aps);
        });
    }
    s->lastClientTotal = total;
}

void Diag_monitorClientDensity(uint32_t) {
    const char* copy = "/tmp/diag_client_density";
    Diag_copyFile(QuorPath("/proc/quor/wncreg/reg_table"), copy);
    int headers = 0;
    bool found = Diag_readLines(copy, [&](char* line) {
        if (headers < 5)
            ++headers;
        else
            Diag_countClientLine(line);
    });
    if (found)
        Diag_checkClientDensity();
}

// --- AP keep-alives ---

void Diag_parseKeepaliveLine(char* line) {
    const char* p = strchr(line, 'P');
    // The AP name is the 17 characters one after the "P": a shorter line holds none.
    if (!p || strlen(p) < 2 + 17)
        return;
    char name[18];
    memcpy(name, p + 2, 17);
    name[17] = '\0';
    DiagTokens tok(line);
    if (!tok.Next("P") || !tok.Next("no") || !tok.Next(":"))
        return;
    const char* apText = tok.Next(")");
    int number = apText ? atoi(apText) : 0;
    if (number == 0 || !tok.Next("mss"))
        return;
    const char* missedText = tok.Next("kplv");
    if (!missedText || strlen(missedText) < 5)
        return;
    int missed = atoi(missedText + 4);
    if (missed == 0 || !tok.Next("s"))
        return;
    if (number < 0 || number > kApNumberMax)
        return;
    DiagApEntry& e = g_Diag.state->apTable[number];
    DIAG_COPY(e.name, name);
    if ((uint32_t)missed > e.worstMissed)
        e.worstMissed = (uint32_t)missed;
}

bool Diag_tailDiscoveryLog() {
    DiagState* s = g_Diag.state;
    std::string scratch = QuorPath(kDiagKeepaliveLogFile);
    FILE* f = fopen(QuorPath("/opt/wlan/var/log/discovery.log").c_str(), "r");
    if (!f) {
        unlink(scratch.c_str());
        return false;
    }
    std::string marker = s->lastDiscoveryLine;
    bool first = marker.empty();
    bool met = false;
    std::string last;
    char line[1400];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '\0')
            continue;
        last = line;
        if (first || line[0] != '[')
            continue;
        if (!met) {
            if (strncmp(line, marker.c_str(), marker.size()) == 0) {
                met = true;
                unlink(scratch.c_str());
            }
            continue;
        }
        Diag_logKeepalive("%s\n", line);
    }
    fclose(f);
    bool fresh = !last.empty() && last[0] == '[';
    if (first) {
        if (fresh)
            DIAG_COPY(s->lastDiscoveryLine, last.c_str());
    } else if (!met) {
        s->lastDiscoveryLine[0] = '\0';
    } else if (fresh && strncmp(last.c_str(), marker.c_str(), marker.size()) != 0) {
        DIAG_COPY(s->lastDiscoveryLine, last.c_str());
        return true;
    }
    unlink(scratch.c_str());
    return false;
}

namespace {

// Lists the APs that missed at least t keep-alives; false when there are none.
bool ReportKeepalive(uint32_t level, uint32_t t) {
    const DiagApEntry* aps = g_Diag.state->apTable;
    std::string list;
    int count = 0;
    for (int i = 0; i < kApNumbers; ++i) {
        if (aps[i].worstMissed < t)
            continue;
        if (++count <= 7) {
            char item[128];
            snprintf(item, sizeof item, "'<%d> %s' ", (int)aps[i].worstMissed, aps[i].name);
            list += item;
        }
    }
    if (count == 0)
        return false;
    if (count > 7)
        list += "and " + std::to_string(count - 7) + " more";
    const char* l = Diag_levelText(level);
    Diag_reportController(4, 1, level,
                          "Controller | keepalive-timeout | all %s(%d)\n\t| %s - missed keep-alive "
                          "on %d AP %s.\r",
                          l, (int)t, l, count, list.c_str());
    return true;
}

}  // namespace

void Diag_monitorKeepalive(uint32_t) {
    DiagApEntry* aps = g_Diag.state->apTable;
    for (int i = 0; i < kApNumbers; ++i)
        aps[i].worstMissed = 0;
    if (!Diag_tailDiscoveryLog())
        return;
    Diag_readLines(kDiagKeepaliveLogFile, Diag_parseKeepaliveLine);
    for (uint32_t level = 32; level >= 1; level >>= 1) {
        uint32_t t = Diag_matchRule(4, 1, level, 1);
        if (t != 0 && ReportKeepalive(level, t))
            return;
    }
}

}  // namespace Quor
