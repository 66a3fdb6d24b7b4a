// The data-path and table monitors in the test's own process: parsers fed the lines a
// script would print, the AP tables, client density and keep-alive monitors on files
// under the temporary root.
#include <gtest/gtest.h>

#include "comm/comm_mailbox_ids.h"
#include "diag_datapath.h"
#include "diag_monitor.h"
#include "diag_monitor_fixture.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class DiagDatapath : public DiagMonitorTest {
  protected:
    void Parse(void (*parser)(char*), std::string line) {
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        parser(copy.data());
    }
    // A fast-path line: state, qos, the up and down hits of 100 trials, cache counts.
    static std::string Fastpath(int state, int upHits, int downHits, int cacheAdd = 0,
                                int cacheFlush = 0) {
        int v[22] = {state, 5,   6,   1,      7,   cacheAdd, 0, 0, 0, cacheFlush, 0,
                     1000,  900, 100, upHits, 100, downHits, 0, 0, 0, 0,          3};
        std::string line;
        for (int i = 0; i < 22; ++i)
            line += (i ? " k" : "k") + std::to_string(i) + "=" + std::to_string(v[i]);
        return line;
    }
    static std::string Mailbox(int mbx, int rxTotal, int rxErr, int txErr = 0) {
        return "node=0 inst=0 mbx=" + std::to_string(mbx) + " rxTotal=" + std::to_string(rxTotal) +
               " rxErr=" + std::to_string(rxErr) + " txTotal=10 txErr=" + std::to_string(txErr) +
               " readQlen=0";
    }
    static std::string Interface(const char* name, int rxErr, int txErr, int rxTotal = 100) {
        std::string line = std::string("name=") + name;
        int v[12] = {rxTotal, rxErr, 0, 1, 2, 3, 50, txErr, 4, 5, 6, 7};
        for (int i = 0; i < 12; ++i)
            line += " c" + std::to_string(i) + "=" + std::to_string(v[i]);
        return line;
    }
};

}  // namespace

TEST_F(DiagDatapath, FastpathStateAndHitRatios) {
    SetRule(10, 8, {1, 0, 1, 0, 0});  // Debug and Minor switched on
    SetRule(12, 9, {0, 0, 0, 0, 50});
    Parse(Diag_parseFastpathLine, Fastpath(1, 90, 80));
    EXPECT_TRUE(Take().empty());
    Parse(Diag_parseFastpathLine, Fastpath(0, 90, 80));
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].text,
              "Controller | fastpath state Debug | fastpath Disabled qos Enabled \n\t| fastpath "
              "Debug state Disabled qos Enabled | Diff upEntry(5->5) downEntry(6->6) "
              "activeEntry(7->7) totalPkt(1000->1000) eligiblePkt(900->900)\n\t| hashUp "
              "hit/trial(90%->90%) hashDown hit/trial(80%->80%) Error(3->3).\r");
    EXPECT_EQ(f[1].level, (uint32_t)DIAG_LEVEL_MINOR);
    // Up ratio 90 % to 40 %: Critical once; 40 % again and then 45 %: nothing.
    Parse(Diag_parseFastpathLine, Fastpath(0, 40, 80));
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text,
              "Controller | fastpath | hit/trial Critical(50%)\n\t| fastpath up hit/trial "
              "Critical | hashUp(90%->40%) hashDown(80%->80%) state Disabled qos Enabled\n\t| "
              "Diff upEntry(5->5) downEntry(6->6) activeEntry(7->7) totalPkt(1000->1000) "
              "eligiblePkt(900->900) Error(3->3).\r");
    Parse(Diag_parseFastpathLine, Fastpath(0, 40, 80));
    Parse(Diag_parseFastpathLine, Fastpath(0, 45, 80));
    EXPECT_TRUE(Take().empty());
    // A missing pair: the line changes nothing.
    Parse(Diag_parseFastpathLine, "k0=1 k1=2");
    EXPECT_EQ(g_Diag.state->fastpathSample.value[14], 45);
}

TEST_F(DiagDatapath, FastpathCacheGrowth) {
    SetRule(11, 10, {0, 0, 10, 0, 0});
    Parse(Diag_parseFastpathLine, Fastpath(1, 0, 0, 100, 7));
    Parse(Diag_parseFastpathLine, Fastpath(1, 0, 0, 125, 7));
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | fastpath | cache add Minor(10)\n\t| fastpath cache-add Minor | Diff "
              "cache add (100->125) hashDown(0%->0%) hashUp(0%->0%) state Enabled qos Enabled\n\t| "
              "Diff upEntry(5->5) downEntry(6->6) activeEntry(7->7) totalPkt(1000->1000) "
              "eligiblePkt(900->900) Error(3->3).\r");
    // A count that went backwards is a new baseline.
    Parse(Diag_parseFastpathLine, Fastpath(1, 0, 0, 5, 7));
    EXPECT_TRUE(Take().empty());
}

TEST_F(DiagDatapath, MailboxesReportGrowingErrors) {
    SetRule(13, 1, {0, 1, 0, 0, 0});
    SetRule(14, 11, {0, 0, 0, 1, 0}, 104);
    Parse(Diag_parseMailboxLine, Mailbox(104, 10, 1));
    Parse(Diag_parseMailboxLine, Mailbox(104, 20, 1));  // has its sample now
    Parse(Diag_parseMailboxLine, Mailbox(55, 10, 0));
    Parse(Diag_parseMailboxLine, Mailbox(55, 10, 0));
    EXPECT_TRUE(Take().empty());
    Parse(Diag_parseMailboxLine, Mailbox(55, 90, 0));  // only rxTotal grows
    EXPECT_TRUE(Take().empty());
    Parse(Diag_parseMailboxLine, Mailbox(104, 25, 4));
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 2u);
    std::string name = comm_get_mbx_name(104) ? comm_get_mbx_name(104) : "";
    EXPECT_EQ(f[0].text, "Controller | mailboxes | all Info\n\t| mailboxes Info '" + name +
                             "' (mbxId 104) | Diff rxTotal(5) rxErr(3) txTotal(0) txErr(0) "
                             "readQlen(0).\r");
    EXPECT_NE(f[1].text.find("Controller | mailboxes | mailbox Major\n"), std::string::npos);
    // The watched mailbox's slot remembers its level: the next growth only gives "all".
    Parse(Diag_parseMailboxLine, Mailbox(104, 25, 5));
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("| all Info"), std::string::npos);
    // Full table: slots 0-126.
    for (int i = 0; i < 200; ++i)
        Parse(Diag_parseMailboxLine, Mailbox(1000 + i, 0, 0));
    EXPECT_TRUE(g_Diag.state->mailboxTable[126].inUse);
    EXPECT_FALSE(g_Diag.state->mailboxTable[127].inUse);
}

TEST_F(DiagDatapath, WncregTablesIgnoreBssChanges) {
    SetRule(15, 8, {0, 0, 1, 0, 0});
    Parse(Diag_parseWncregLine, "vlan=2 bss-ap=3 bss=4 ess=5 sec=6");
    Parse(Diag_parseWncregLine, "vlan=2 bss-ap=9 bss=9 ess=5 sec=6");
    EXPECT_TRUE(Take().empty());
    Parse(Diag_parseWncregLine, "vlan=3 bss-ap=9 bss=9 ess=5 sec=6");
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | wncreg-tables | state Minor\n\t| wncreg-tables Minor | Diff "
              "vlan(2->3) bss-ap(9->9) bss(9->9) ess(5->5) sec-policy(6->6).\r");
}

TEST_F(DiagDatapath, ApTablesDisagreeing) {
    SetRule(16, 8, {0, 0, 0, 1, 0});
    Script("/opt/wlan/etc/diagnostics/wncreg_ats_monitor.pl");
    Script("/opt/wlan/etc/diagnostics/kpost_rt_table.pl");
    auto counts = [&](int discovery) {
        Output("wncreg_ats_monitor.pl", "ats: l3=0 l2=0\nats: l3=10 l2=2\n");
        Output("kpost_rt_table.pl", "rt: l3=10 l2=2\n");
        std::string state = "# state\n";
        for (int i = 0; i < discovery; ++i)
            state += "#ATS " + std::to_string(i) + "\n";
        Write("/opt/wlan/var/run/discovery.state", state + "#ATSX 1\n");
        Diag_monitorApTables(60);
    };
    counts(12);
    counts(12);  // the counts agree and do not change
    EXPECT_TRUE(Take().empty());
    counts(11);
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text,
              "Controller | ap-tables | state Major\n\t| Diff wnc-ats(L2:2->2 L3:10->10) "
              "comm-ats(L2:2->2 L3:10->10) discovery-ats(12->11).\r");
    counts(11);  // no change
    EXPECT_TRUE(Take().empty());
    // A missing file is logged; a line without its counts abandons the cycle.
    unlink((root + "/opt/wlan/var/run/discovery.state").c_str());
    Output("wncreg_ats_monitor.pl", "ats: l3=10\n");
    Diag_monitorApTables(120);
    Output("wncreg_ats_monitor.pl", "ats: l3=10 l2=2\n");
    Diag_monitorApTables(180);
    EXPECT_NE(ReadFile(root + kDiagLogFile)
                  .find("diag_Atsreg_tables: FAILED to open ats state table log file\n"),
              std::string::npos);
    EXPECT_EQ(g_Diag.state->apTablesSample.count[4], 11);
}

TEST_F(DiagDatapath, InterfaceErrorRuns) {
    SetRule(17, 10, {0, 0, 2, 0, 0});
    // txErr grows at every sample: the fourth names 2 hits.
    for (int i = 0; i < 3; ++i)
        Parse(Diag_parseInterfaceLine, Interface("eth0", 0, 10 * i, 100 + i));
    EXPECT_TRUE(Take().empty());
    Parse(Diag_parseInterfaceLine, Interface("eth0", 0, 30, 103));
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | interfaces | error Minor(2 hits)\n\t| interfaces Minor 'eth0' "
              "txErr(10) rxErr(0) | Diff rxTotal(1) rxFifio(0) rxQuor_ctrl(0) rxMulticast(0) "
              "txTotal(0) txCollision(0) txFifo(0) txCarrier(0) txCompressed(0).\r");
    // Errors stop growing: the run restarts.
    Parse(Diag_parseInterfaceLine, Interface("eth0", 0, 30));
    EXPECT_EQ(g_Diag.state->interfaceTable[0].errorRun, 0u);
    Parse(Diag_parseInterfaceLine, "name=eth1 c0=1");
    EXPECT_FALSE(g_Diag.state->interfaceTable[1].inUse);
}

TEST_F(DiagDatapath, ClientDensity) {
    SetRule(18, 1, {0, 0, 50, 0, 0});
    g_Diag.state->maxClients = 4;
    auto line = [](int ap, const char* client) {
        return std::string(90, '.') + std::to_string(ap) + " " + client + " rest";
    };
    for (std::string l : {line(3, "c1"), line(3, "c2"), line(7, "c3"), std::string("short"),
                          line(600, "c4"), std::string(90, '.') + "5"})
        Diag_countClientLine(l.c_str());
    EXPECT_NE(ReadFile(root + kDiagLogFile)
                  .find("CLIENT DENSITY ***** client c4 ats600 exceeded beyond max ats 512.\n"),
              std::string::npos);
    Diag_checkClientDensity();
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | client-density | all Minor(50%)\n\t| client-density Minor | client(3 "
              "of 4) connected at 2 ats.\r");
    EXPECT_EQ(g_Diag.state->lastClientTotal, 3);
    EXPECT_EQ(g_Diag.state->apTable[3].clients, 0u);
    // Unknown capacity: no check.
    g_Diag.state->maxClients = 0;
    Diag_countClientLine(line(1, "c9").c_str());
    Diag_checkClientDensity();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(g_Diag.state->lastClientTotal, 1);
    // Through the registrar table: five header lines first.
    g_Diag.state->maxClients = 2;
    g_Diag.state->lastClientTotal = 0;
    g_Diag.state->clientDensityLevel = 0;
    g_Diag.rules->rule[18][1].lastLevel = 0;
    ASSERT_EQ(system(("mkdir -p " + root + "/proc/quor/wncreg").c_str()), 0);
    Write("/proc/quor/wncreg/reg_table",
          "h1\nh2\n\nh3\nh4\n" + line(1, "hdr") + "\n" + line(2, "x1") + "\n");
    Diag_monitorClientDensity(60);
    t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("client(1 of 2) connected at 1 ats"), std::string::npos) << t[0];
}

TEST_F(DiagDatapath, KeepalivesFromTheDiscoveryLog) {
    SetRule(4, 1, {0, 0, 3, 6, 0});
    auto keepalive = [](int ap, int missed) {
        char l[200];
        snprintf(l, sizeof l,
                 "[Dec 28 02:%02d:00] AP 00:0b:0c:0d:0e:%02x ats no:%d) miss:%04d "
                 "kplv timeouts",
                 ap, ap, ap, missed);
        return std::string(l);
    };
    std::string log = "[Dec 28 01:00:00] start\n";
    Write("/opt/wlan/var/log/discovery.log", log);
    Diag_monitorKeepalive(60);  // first run: the marker only
    EXPECT_STREQ(g_Diag.state->lastDiscoveryLine, "[Dec 28 01:00:00] start");
    for (int ap = 1; ap <= 9; ++ap)
        log += keepalive(ap, 4) + "\n";
    log += keepalive(20, 2) + "\nnot a bracket line\n" + keepalive(21, 1);
    Write("/opt/wlan/var/log/discovery.log", log + "\n");
    Diag_monitorKeepalive(120);
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 1u);
    std::string list;
    for (int ap = 1; ap <= 7; ++ap) {
        char item[64];
        snprintf(item, sizeof item, "'<4> 00:0b:0c:0d:0e:%02x' ", ap);
        list += item;
    }
    EXPECT_EQ(f[0].text,
              "Controller | keepalive-timeout | all Minor(3)\n\t| Minor - missed "
              "keep-alive on 9 AP " +
                  list + "and 2 more.\r");
    EXPECT_EQ(g_Diag.state->lastDiscoveryLine, keepalive(21, 1));
    // Nothing new: nothing reported.
    Diag_monitorKeepalive(180);
    EXPECT_TRUE(Take().empty());
    // A newer line over the Major threshold.
    Write("/opt/wlan/var/log/discovery.log", log + "\n" + keepalive(5, 7) + "\n");
    Diag_monitorKeepalive(240);
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("all Major(6)\n\t| Major - missed keep-alive on 1 AP '<7> "
                             "00:0b:0c:0d:0e:05' .\r"),
              std::string::npos)
        << f[0].text;
    // Rotated: the marker is gone, so it is cleared, and the next run starts over.
    Write("/opt/wlan/var/log/discovery.log", keepalive(1, 9) + "\n");
    Diag_monitorKeepalive(300);
    EXPECT_STREQ(g_Diag.state->lastDiscoveryLine, "");
    Diag_monitorKeepalive(360);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(g_Diag.state->lastDiscoveryLine, keepalive(1, 9));
    // Short and malformed lines are skipped.
    for (const char* bad : {"P", "[x] AP 00:0b", "[x] AP 00:0b:0c:0d:0e:0f ats no:0) miss:0003 k"})
        Parse(Diag_parseKeepaliveLine, bad);
    EXPECT_EQ(g_Diag.state->apTable[0].worstMissed, 0u);
}
