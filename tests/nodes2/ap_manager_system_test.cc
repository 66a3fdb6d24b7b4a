// The AP manager in a running agent: discovery, requests to APs, broadcasts, the tree.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

TEST_F(ApFleet, ApReportsEnabledSetsReachTheApAndSilentApsTimeOut) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    // The AP's own record, fetched from its agent, makes it ENABLED; the daemons hear it.
    // (An audit that finds the new AP still disabled may ask for it once more.)
    ASSERT_GE(AtAp(5, "\"ClassType\": 20,").size(), 1u);
    for (const char* daemon : {"wncreg", "coord", "auth", "smm", "location", "diag"}) {
        auto n = Received(daemon, "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 20,");
        ASSERT_EQ(n.size(), 1u) << daemon;
        EXPECT_NE(n[0].find("\"OperationalState\": 1,"), std::string::npos) << n[0];
    }
    // An operator's SET goes to the AP under an id of the agent's own and is stored and
    // answered under the operator's id once the AP confirms it.
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 77 record mask=33 m_NodeId=1 "
        "m_Location=Lab");
    auto set = AtAp(5, "SET REQUEST");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].find("\"TransactionId\": 77,"), std::string::npos) << set[0];
    auto got = Received("clid", "SET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"TransactionId\": 77,"), std::string::npos) << got[0];
    // The registrar asks for the AP again by its transport id.
    Peer("send 6 0:0:29 ats_entry action record mask=4 m_CommNodeId=5");
    EXPECT_EQ(ApNotices("wncreg", 2).size(), 2u);
    EXPECT_EQ(ApNotices("coord", 2, 0).size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Location\": \"Lab\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"OperationalState\": 1,"), std::string::npos) << got[0];
    EXPECT_EQ(TreeFileUntil("\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 0)\n"),
              "\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 0)\n");
    // Lost while running: every daemon hears it go.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    for (const char* daemon : {"wncreg", "coord", "auth", "smm", "location", "diag"})
        EXPECT_EQ(Received(daemon, "\"AvailabilityStatus\": 2,").size(), 1u) << daemon;

    // A silent AP: the requester gets TIMEOUT after the clean-up passes; nothing stored.
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS2 NUMIF=1");
    ASSERT_GE(AtAp(6, "\"ClassType\": 20,").size(), 1u);
    // Its answer has made it ENABLED before the change is asked for, so the change goes
    // to it.
    ASSERT_EQ(SqlUntil("select operState from NosAts where id=2", "1\n"), "1\n");
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 78 record mask=33 m_NodeId=2 "
        "m_Location=Roof");
    ASSERT_EQ(AtAp(6, "SET REQUEST").size(), 1u);
    got = Received("clid", "SET RESPONSE", 2, 15000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"TransactionId\": 78,"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"OpStatus\": 2,"), std::string::npos) << got[1];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=2");
    got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"Location\": \"\","), std::string::npos) << got[1];
}

TEST_F(ApFleet, ApsOwnNotificationMakesItEnabled) {
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS2 NUMIF=1");
    // While it stays disabled the audit asks it again for its record.
    ASSERT_GE(AtAp(7, "GET REQUEST", 2, 8000).size(), 2u);
    EXPECT_EQ(ApNotices("wncreg", 1, 0).size(), 0u);
    // From now on it answers as it reports itself, also to an audit's request under way.
    ASSERT_EQ(aps.Peer("aps", "on ap:7 ats_entry get_request").substr(0, 2), "ok");
    ASSERT_EQ(aps.Peer("aps", "reply record mask=4096 m_OperationalState=1").substr(0, 2), "ok");
    std::string sent = aps.Peer("aps",
                                "ap send 7 1:1:29 ats_entry avc_notif instance 1 record "
                                "mask=4097 m_NodeId=1 m_OperationalState=1");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    auto n = ApNotices("wncreg");
    ASSERT_EQ(n.size(), 1u);
    EXPECT_NE(n[0].find("\"OperationalState\": 1,"), std::string::npos) << n[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OperationalState\": 1,"), std::string::npos) << got[0];
}

TEST_F(ApFleet, CoordinatorsGetAllHoldsEnabledApsAndAlwaysEnds) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);  // AP 1 is ENABLED
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS2 NUMIF=1");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);  // AP 2 stays DISABLED
    Peer("send 26 0:0:29 ats_entry get_all_request");
    auto got = Received("coord", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"NodeId\": 1,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"MoreFlag\": 1,"), std::string::npos) << got[0];
    // The disabled last row is left out, but the walk still ends with more flag 0.
    EXPECT_NE(got[1].find("\"MoreFlag\": 0,"), std::string::npos) << got[1];
    EXPECT_EQ(got[1].find("\"NodeId\": 2,"), std::string::npos) << got[1];
    // A window whose start lies above its end is answered once, with status 1.
    Peer("send 43 0:0:29 ats_entry get_all_request start 3 end 2");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 1,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"NumOfRecords\": 0,"), std::string::npos) << got[0];
}

TEST_F(ApFleet, RebootOfAllOrdersEveryApAndLogsEachSentReboot) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    Peer("discovery add 3 6 SERIAL_NUMBER=SER-6 APHW=ATS2 NUMIF=1");
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-7 APHW=ATS2 NUMIF=1");
    ASSERT_GE(AtAp(7, "GET REQUEST").size(), 1u);
    Peer("discovery delete 3 7 SERIAL_NUMBER=SER-7");
    ASSERT_EQ(
        SqlUntil("select id, commNodeId from NosAts where availStatus=3 order by 1", "1|5\n2|6\n"),
        "1|5\n2|6\n");
    // By serial number: that AP alone.
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 90 record mask=2056 "
        "m_SerialNumber=SER-5 m_AdministrativeState=3");
    ASSERT_EQ(Received("clid", "SET RESPONSE").size(), 1u);
    EXPECT_EQ(AtAp(5, "SET REQUEST").size(), 1u);
    EXPECT_EQ(AtAp(6, "SET REQUEST", 1, 300).size(), 0u);
    // No key at all: every AP of the table, each reboot that went out logged.
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 91 record mask=2048 "
        "m_AdministrativeState=3");
    auto got = Received("clid", "SET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    EXPECT_EQ(AtAp(5, "SET REQUEST", 2).size(), 2u);
    EXPECT_EQ(AtAp(6, "SET REQUEST").size(), 1u);
    EXPECT_NE(node.WaitSyslog("AP-1 (1) - Administrative reboot requested"), "");
    EXPECT_NE(node.WaitSyslog("AP-2 (2) - Administrative reboot requested"), "");
    // The AP that went away has no transport id: its reboot cannot go, which is said.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(node.Path("/var/log/harness/cfgagent.out"))
                   .find("RebootAp -> can't reboot AP 3: ") != std::string::npos;
    }));
    EXPECT_EQ(node.WaitSyslog("(3) - Administrative reboot requested", 0), "");
    EXPECT_EQ(AtAp(7, "SET REQUEST", 1, 0).size(), 0u);
}

// The agent with the test hook, which reboots one AP without naming a reason (no request
// of the agent does).
class ApFleetWithHook : public ApFleet {
  protected:
    std::string AgentBinary() const override { return "cfgagent_aptest"; }
};

// A reboot orders the AP with the same SET whoever asks for it; the system log line names
// the reason, or says that the AP is rebooting when none is given.
TEST_F(ApFleetWithHook, ARebootsLogLineNamesItsReasonOrSaysTheApIsRebooting) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1");
    ASSERT_EQ(ApNotices("wncreg").size(), 1u);  // AP 1 is ENABLED
    struct Reboot {
        const char* order;  // a request to the agent
        const char* answer;
        const char* logged;
    } reboots[] = {
        {"send 43 0:0:29 93 action instance 1", "ACTION RESPONSE", "AP-1 (1) - is rebooting"},
        {"send 43 0:0:29 ats_entry set_request record mask=2048 m_AdministrativeState=3",
         "SET RESPONSE", "AP-1 (1) - Administrative reboot requested"},
    };
    size_t n = 0;
    for (const Reboot& r : reboots) {
        Peer(r.order);
        auto got = Received("clid", r.answer);
        ASSERT_EQ(got.size(), 1u) << r.order;
        EXPECT_EQ(Field(got[0], "OpStatus"), "0") << got[0];
        EXPECT_EQ(AtAp(5, "SET REQUEST", ++n).size(), n) << r.order;
        EXPECT_NE(node.WaitSyslog(r.logged), "") << r.order;
    }
}

TEST_F(ApNode, DiscoveryAddMakesTheRowOnlineAndDisabledAndDeleteTakesItOffline) {
    // Without APHW nothing is made.
    Peer("discovery add 3 4 SERIAL_NUMBER=SER-NOHW NUMIF=1");
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:55 APHW=ATS5 NUMIF=1 SWVERSION=7.1 "
        "ATS_IP=10.1.2.3");
    Peer("send 43 0:0:29 ats_entry get_request record mask=8 m_SerialNumber=SER-NOHW");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"OpStatus\": 1,"), std::string::npos) << got[0];
    for (const char* field :
         {"\"Descr\": \"AP-1\"", "\"CommNodeId\": 5,", "\"OperationalState\": 2,",
          "\"AvailabilityStatus\": 3,", "\"ApHwType\": 11,", "\"RuntimeVersion\": \"7.1\"",
          "\"ApIpAddress\": \"10.1.2.3\"", "\"OpStatus\": 0,"})
        EXPECT_NE(got[1].find(field), std::string::npos) << field << " in " << got[1];
    EXPECT_EQ(TreeFileUntil("\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 0)\n"),
              "\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 0)\n");
    // Its default interface carries the serial number as its address.
    Peer("send 43 0:0:29 if_entry get_all_request");
    auto ifs = Received("clid", "00:11:22:33:44:55", 1, 5000, nullptr, "peerd", "ClassType\": 28");
    ASSERT_EQ(ifs.size(), 1u);
    EXPECT_NE(ifs[0].find("\"IfPlatformType\": 3, \"IfPlatformNumber\": 1,"), std::string::npos)
        << ifs[0];

    // Discovery loses it: off line, no transport id, the AP-down alarm raised; the daemons
    // never heard of it running and hear nothing of its loss.
    Peer("discovery delete 3 5 SERIAL_NUMBER=00:11:22:33:44:55");
    EXPECT_NE(node.WaitSyslog("| ALR | AP DOWN CRITICAL Access Point AP-1 (1) at time "), "");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE", 3, 5000, nullptr, "peerd", "\"ClassType\": 20,");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].find("\"CommNodeId\": 0,"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("\"AvailabilityStatus\": 2,"), std::string::npos) << got[2];
    EXPECT_EQ(TreeFileUntil("\nController\n|_(AP-1)(wds 00:00:00:00:00:00 ch 0)\n"),
              "\nController\n|_(AP-1)(wds 00:00:00:00:00:00 ch 0)\n");
    // A second loss changes nothing and notifies nobody.
    Peer("discovery delete 3 5 SERIAL_NUMBER=00:11:22:33:44:55");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ApNotices("wncreg", 1, 0).size(), 0u);
}

// A burst of AP changes is written to the tree file once it ends: the file holds the last
// state, every AP of the burst in its place.
TEST_F(ApNode, TreeFileHoldsTheLastStateAfterABurstOfDiscovery) {
    std::string want = "\nController\n";
    for (int ap = 1; ap <= 12; ++ap) {
        Peer("discovery add 3 " + std::to_string(20 + ap) + " SERIAL_NUMBER=SER-" +
             std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        want += (ap == 12 ? "|_(AP-" + std::to_string(ap) + ")(wds"
                          : "|_AP-" + std::to_string(ap) + " (wds") +
                " 00:00:00:00:00:00 ch 0)\n";
    }
    Peer("discovery delete 3 32 SERIAL_NUMBER=SER-12");
    WaitUntil([&] { return TreeFile() == want; }, 20000);
    EXPECT_EQ(TreeFile(), want);
}

// APs discovered one after another, each awaited, leave the queue empty between them: the
// tree file is still written at most once per 200 ms (each write walks the whole tree), and
// the last AP's place reaches it without another message.
TEST_F(ApNode, TreeFileIsWrittenAtMostOncePerGapWhileApsComeOneByOne) {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Both kinds of event: the queue merges an event into an identical one before it.
    ASSERT_GE(inotify_add_watch(watch, node.Path("/opt/quor/var/run/running-db").c_str(),
                                IN_CLOSE_WRITE | IN_MOVED_TO),
              0);
    auto start = std::chrono::steady_clock::now();
    std::string want = "\nController\n";
    const int aps = 20;
    for (int ap = 1; ap <= aps; ++ap) {
        Peer("discovery add 3 " + std::to_string(60 + ap) + " SERIAL_NUMBER=SER-G" +
             std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        // Its answer follows the add through the manager's queue.
        Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=" + std::to_string(ap));
        ASSERT_EQ(Received("clid", "GET RESPONSE", static_cast<size_t>(ap)).size(),
                  static_cast<size_t>(ap));
        want += "|_AP-" + std::to_string(ap) + " (wds 00:00:00:00:00:00 ch 0)\n";
    }
    EXPECT_EQ(TreeFileUntil(want, 10000), want);
    size_t writes = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && e->len > 0 && std::string(e->name) == "WbsTree.txt")
                ++writes;
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    EXPECT_GE(writes, 1u);
    // Writes at least 200 ms apart (the agent's clock counts whole milliseconds).
    EXPECT_LE(writes, static_cast<size_t>(elapsed / 190 + 1)) << elapsed << " ms";
}

// A GET-ALL window answers its own rows only, numbered in the whole table.
TEST_F(ApNode, GetAllWindowAnswersItsRowsOnly) {
    for (int ap = 1; ap <= 4; ++ap)
        Peer("discovery add 3 " + std::to_string(40 + ap) + " SERIAL_NUMBER=SER-W" +
             std::to_string(ap) + " APHW=ATS2 NUMIF=1");
    Peer("send 43 0:0:29 ats_entry get_all_request start 2 end 3");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(got[i].find("\"NodeId\": " + std::to_string(i + 2) + ","), std::string::npos)
            << got[i];
        EXPECT_NE(got[i].find("\"StartRecord\": 2, \"EndRecord\": 3, \"TotalRecords\": 4"),
                  std::string::npos)
            << got[i];
    }
    EXPECT_NE(got[0].find("\"MoreFlag\": 1,"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("\"MoreFlag\": 0,"), std::string::npos) << got[1];
    // An end above the row count stops at the last row.
    Peer("send 43 0:0:29 ats_entry get_all_request start 4 end 9");
    got = Received("clid", "GET RESPONSE", 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].find("\"NodeId\": 4,"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("\"MoreFlag\": 0,"), std::string::npos) << got[2];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Received("clid", "GET RESPONSE", 4, 0).size(), 3u);
}

TEST_F(ApNode, TwoRadioUnitMakesItsSiblingRow) {
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-A APHW=SK02-AP1 SIBLING=SER-B NUMIF=2");
    Peer("send 43 0:0:29 ats_entry get_all_request");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"MoreFlag\": 1,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"SerialNumber\": \"SER-A\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"ApHwType\": 9,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"AvailabilityStatus\": 3,"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("\"MoreFlag\": 0,"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"SerialNumber\": \"SER-B\""), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"ApHwType\": 10,"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"AvailabilityStatus\": 2,"), std::string::npos) << got[1];
    // The sibling owns two radios of the unit's radio type, a wired interface with its
    // serial number read as an address (none here), and a connectivity row.
    EXPECT_EQ(Sql("select m_IfIndex, m_IfType from NosIf80211 where m_IfNodeId=2 "
                  "order by 1"),
              "1|3\n2|3\n");
    EXPECT_EQ(Sql("select count(*) from NosIf where m_PlatformType=3 and "
                  "m_PlatformNumber=2; select m_NodeId from NosApConnectivity order by 1"),
              "1\n1\n2\n");
    EXPECT_EQ(Sql("select distinct m_IfIndex from NosIf80211Cap where m_NmsNodeId=2 order by 1"),
              "1\n2\n");

    // Either half goes only with the other, and only while neither is in service.
    struct Step {
        const char* discovery;  // an update before the request, or null
        int nodeId;
        const char* status;
        const char* text;
    } steps[] = {
        {nullptr, 2, "13", "SK02 AP sibling is online."},
        {"discovery delete 3 7 SERIAL_NUMBER=SER-A", 2, "0", nullptr},
    };
    size_t n = 0;
    for (const Step& step : steps) {
        if (step.discovery)
            Peer(step.discovery);
        Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=" +
             std::to_string(step.nodeId));
        auto answers = Received("clid", "DELETE RESPONSE", ++n);
        ASSERT_EQ(answers.size(), n);
        EXPECT_NE(answers[n - 1].find("\"OpStatus\": " + std::string(step.status) + ","),
                  std::string::npos)
            << answers[n - 1];
        if (step.text) {
            EXPECT_NE(answers[n - 1].find(step.text), std::string::npos) << answers[n - 1];
        }
    }
    EXPECT_EQ(Sql("select count(*) from NosAts; select count(*) from NosIf80211; select "
                  "count(*) from NosIf80211Cap; select count(*) from NosApConnectivity"),
              "0\n0\n0\n0\n");
    EXPECT_EQ(TreeFileUntil("\nController\n"), "\nController\n");
}

TEST_F(ApNode, OnlineApCannotBeDeletedAndOnlyTheApSpeaksForItsRow) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-1 APHW=ATS2 NUMIF=1");
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=1");
    auto got = Received("clid", "DELETE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 13,"), std::string::npos) << got[0];
    // A notification that claims ENABLED from a mailbox of this controller is not the AP's.
    Peer(
        "send 43 0:0:29 ats_entry avc_notif instance 1 record mask=4097 m_NodeId=1 "
        "m_OperationalState=1");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OperationalState\": 2,"), std::string::npos) << got[0];
    // Once off line the row can go.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-1");
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=1");
    got = Received("clid", "DELETE RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    EXPECT_EQ(TreeFileUntil("\nController\n"), "\nController\n");
}

TEST_F(ApNode, SetForAnApThatIsNotEnabledIsAppliedAndAnsweredAtOnce) {
    // Discovered but never reporting itself ENABLED: the change is not passed on to it.
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-1 APHW=ATS2 NUMIF=1");
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 77 record mask=16777249 m_NodeId=1 "
        "m_Location=Lab m_ConfiguredDiscoveryOrder=2");
    auto got = Received("clid", "SET RESPONSE", 1, 8000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"TransactionId\": 77,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Location\": \"Lab\","), std::string::npos) << got[0];
    // The discovery order is kept with the AP's connectivity and read back from there, in
    // single answers and in the table walk.
    EXPECT_NE(got[0].find("\"ConfiguredDiscoveryOrder\": 2,"), std::string::npos) << got[0];
    Peer("send 43 0:0:29 ats_entry get_all_request");
    got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"ConfiguredDiscoveryOrder\": 2,"), std::string::npos) << got[1];
}

TEST_F(ApNode, NodeIdsSurviveARestartAndAreNotReusedAfterADeletion) {
    for (int ap = 1; ap <= 3; ++ap)
        Peer("discovery add 3 " + std::to_string(50 + ap) + " SERIAL_NUMBER=SER-N" +
             std::to_string(ap) + " APHW=ATS2 NUMIF=1");
    EXPECT_EQ(SqlUntil("select id, serialNumber from NosAts order by 1",
                       "1|SER-N1\n2|SER-N2\n3|SER-N3\n"),
              "1|SER-N1\n2|SER-N2\n3|SER-N3\n");
    // The highest AP goes before a restart and another after it: the restarted agent goes
    // on from the stored counter and hands out neither id again.
    struct Removal {
        int id;
        bool restartFirst;
    } removals[] = {{3, false}, {2, true}};
    size_t n = 0;
    for (const Removal& r : removals) {
        if (r.restartFirst) {
            node.Stop("cfgagent");
            ASSERT_TRUE(node.StartDaemon(
                "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
                [&] { return Received("discovery", "ClassType", 2, 0).size() == 2u; }, 15000,
                AgentEnv()));
        }
        std::string id = std::to_string(r.id);
        Peer("discovery delete 3 5" + id + " SERIAL_NUMBER=SER-N" + id);
        Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=" + id);
        auto answers = Received("clid", "DELETE RESPONSE", ++n);
        ASSERT_EQ(answers.size(), n);
        EXPECT_NE(answers[n - 1].find("\"OpStatus\": 0,"), std::string::npos) << answers[n - 1];
    }
    Peer("discovery add 3 54 SERIAL_NUMBER=SER-N4 APHW=ATS2 NUMIF=1");
    EXPECT_EQ(SqlUntil("select id, serialNumber from NosAts order by 1", "1|SER-N1\n4|SER-N4\n"),
              "1|SER-N1\n4|SER-N4\n");
}

// Twelve APs, 5 to 16, of which AP 5 never answers a SET, with the agent's periods at their
// real length: an operator's changes to AP 5 stay unanswered for minutes, each holding one
// of the 4,096 transaction ids meanwhile.
class ApFleetOfTwelve : public ApNode {
  protected:
    void SetUp() override {
        ApNode::SetUp();
        if (HasFatalFailure())
            return;
        std::string rules =
            "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
            "on ap ats_entry set_request\nreply\n";
        for (int ap : SilentAps())
            rules += "on ap:" + std::to_string(ap) + " ats_entry set_request\nsilent\n";
        StartFleet("10.79.0", 5, 12, rules);
    }
    // The APs that never answer a SET.
    virtual std::vector<int> SilentAps() { return {5}; }
    // Discovers the twelve APs (AP 5 is node 1, AP 16 node 12), then leaves only free ids
    // unheld: changes of AP 5 that it never answers hold the rest.
    void DiscoverAndHoldAllIdsBut(size_t free) {
        for (int ap = 5; ap <= 16; ++ap)
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" +
                 std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        ASSERT_EQ(SqlUntil("select count(*) from NosAts where operState=1", "12\n", 30000), "12\n");
        ASSERT_EQ(SqlUntil("select id from NosAts where commNodeId=5", "1\n"), "1\n");
        const size_t held = 4096 - free;
        for (size_t i = 1; i <= held; ++i) {
            Peer("send 43 0:0:29 ats_entry set_request transaction " + std::to_string(i) +
                 " record mask=33 m_NodeId=1 m_Location=L" + std::to_string(i));
            // In steps the agent's queue takes whole.
            if (i % 500 == 0 || i == held) {
                ASSERT_TRUE(WaitUntil([&] { return SetsAtAps()[5] >= i; }, 30000))
                    << SetsAtAps()[5] << " of " << i;
            }
        }
        ASSERT_EQ(SetsAtAps()[5], held);
    }
    // Reboots every AP (SHUTTING_DOWN with no key).
    void RebootAll() {
        Peer(
            "send 43 0:0:29 ats_entry set_request transaction 9999 record mask=2048 "
            "m_AdministrativeState=3");
    }
    // The transport ids of the APs whose rows record the reboot, once they are the ones
    // expected (or after ms).
    std::string RowsRebooting(const std::string& expected, int ms) {
        return SqlUntil(
            "select group_concat(commNodeId) from (select commNodeId from NosAts "
            "where adminState=3 order by commNodeId)",
            expected, ms);
    }
    std::vector<std::string> AgentEnv() override { return {"CFGAGENT_TICK_MS=1000"}; }
    // The SETs that reached each AP's mailbox 28, by transport id.
    std::map<int, size_t> SetsAtAps() {
        std::map<int, size_t> n;
        for (auto& l : aps.PeerLog("aps")) {
            size_t at = l.find("\"at\": \"3:");
            if (l.find("\"peer\": \"ap\"") != std::string::npos && at != std::string::npos &&
                l.find("\"Operation\": \"SET REQUEST\"") != std::string::npos)
                ++n[std::atoi(l.c_str() + at + 9)];
        }
        return n;
    }
};

// A broadcast to more APs than there are free transaction ids: the SETs beyond them go
// out as answers free ids, so every AP gets its reboot under an id of its own, every
// answer finds its request and every answering AP's row records SHUTTING_DOWN.
TEST_F(ApFleetOfTwelve, RebootOfAllWithFewerFreeIdsThanApsReachesAndRecordsEveryAp) {
    // 4,090 changes of AP 5 that it never answers leave 6 ids free.
    ASSERT_NO_FATAL_FAILURE(DiscoverAndHoldAllIdsBut(6));
    std::map<int, size_t> before = SetsAtAps();
    RebootAll();
    // Every AP gets its reboot, once.
    std::map<int, size_t> after;
    WaitUntil(
        [&] {
            after = SetsAtAps();
            for (int ap = 5; ap <= 16; ++ap)
                if (after[ap] < before[ap] + 1)
                    return false;
            return true;
        },
        20000);
    for (int ap = 5; ap <= 16; ++ap)
        EXPECT_EQ(after[ap], before[ap] + 1) << "AP " << ap;
    // Every AP but the silent one confirmed: its row records the state.
    EXPECT_EQ(RowsRebooting("6,7,8,9,10,11,12,13,14,15,16\n", 20000),
              "6,7,8,9,10,11,12,13,14,15,16\n");
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_EQ(out.find("Fail to insert"), std::string::npos);
    EXPECT_EQ(out.find("can't reboot AP"), std::string::npos);
    EXPECT_EQ(out.find("is not from AP"), std::string::npos);
}

// The same fleet where most APs never answer their reboot: with 6 ids free, the SETs to APs
// 5 to 10 go first, the answers of 6 and 7 free two ids for APs 11 and 12, and then no id
// comes free for minutes (until the silent APs' requests time out).  The rows of the APs
// that answered record the reboot all the same, while the SETs to 13 to 16 still wait.
class ApFleetOfTwelveMostlySilent : public ApFleetOfTwelve {
  protected:
    std::vector<int> SilentAps() override { return {5, 8, 9, 10, 11, 12}; }
};

TEST_F(ApFleetOfTwelveMostlySilent, RowsOfAnsweredRebootsAreRecordedWhileSetsWaitForIds) {
    ASSERT_NO_FATAL_FAILURE(DiscoverAndHoldAllIdsBut(6));
    std::map<int, size_t> before = SetsAtAps();
    RebootAll();
    EXPECT_EQ(RowsRebooting("6,7\n", 10000), "6,7\n");
    std::map<int, size_t> after = SetsAtAps();
    for (int ap = 5; ap <= 12; ++ap)
        EXPECT_EQ(after[ap], before[ap] + 1) << "AP " << ap;
    for (int ap = 13; ap <= 16; ++ap)
        EXPECT_EQ(after[ap], before[ap]) << "AP " << ap;
}

// A fleet of 20 enabled APs that answer a reboot 1.5 s after it came, with the audit every
// 0.6 s: each pass asks every enabled AP for its addresses (and radios) with GET-ALLs.
class ApFleetAuditedDuringABroadcast : public ApFleet {
  protected:
    int FleetSize() const override { return 20; }
    std::string ApRules() override {
        return "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
               "on ap ats_entry set_request\nreply delay 1500\n"
               "on ap if_entry get_all_request\nreply status no_such_instance\n"
               "on ap if_802_11_entry get_all_request\nreply status no_such_instance\n"
               "on ap ipaddr_entry get_all_request\nreply status no_such_instance\n";
    }
    // When each of the audit's GET-ALLs (interfaces, radios, addresses) reached the fleet
    // (wall-clock seconds).
    std::vector<double> PollTimes() {
        std::vector<double> times;
        for (auto& l : aps.PeerLog("aps"))
            if (l.find("\"peer\": \"ap\"") != std::string::npos &&
                l.find("\"Operation\": \"GET ALL REQUEST\"") != std::string::npos &&
                (l.find("\"ClassType\": 28,") != std::string::npos ||
                 l.find("\"ClassType\": 30,") != std::string::npos ||
                 l.find("\"ClassType\": 62,") != std::string::npos))
                times.push_back(std::atof(l.c_str() + l.find("\"time\": ") + 8));
        return times;
    }
    static size_t Between(const std::vector<double>& times, double from, double to) {
        return static_cast<size_t>(std::count_if(times.begin(), times.end(),
                                                 [&](double t) { return t >= from && t <= to; }));
    }
    static double Now() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// The audit's polls leave the APs alone while a broadcast goes, and come back after it: their
// answers, coming in between the broadcast's, each cost the manager a durable commit on the
// thread that sends the broadcast.
TEST_F(ApFleetAuditedDuringABroadcast, TheAuditLeavesTheApsAloneWhileABroadcastGoes) {
    for (int ap = 5; ap < 5 + FleetSize(); ++ap)
        Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" + std::to_string(ap) +
             " APHW=ATS2 NUMIF=1");
    ASSERT_EQ(SqlUntil("select count(*) from NosAts where operState=1", "20\n", 30000), "20\n");
    // The audit polls the enabled APs.
    ASSERT_TRUE(WaitUntil([&] { return Between(PollTimes(), Now() - 1, Now()) >= 20; }, 10000));
    const double sent = Now();
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 9 record mask=2048 "
        "m_AdministrativeState=3");
    // Every AP has its reboot; its answer is on its way.
    ASSERT_TRUE(WaitUntil(
        [&] {
            size_t n = 0;
            for (int ap = 5; ap < 5 + FleetSize(); ++ap)
                n += AtAp(ap, "\"AdministrativeState\": 3", 1, 0).empty() ? 0 : 1;
            return n == 20;
        },
        1000));
    ASSERT_EQ(SqlUntil("select count(*) from NosAts where adminState=3", "20\n", 10000), "20\n");
    const double answered = Now();
    // Passes began every 0.6 s meanwhile: none asked an AP anything until the answers came.
    EXPECT_EQ(Between(PollTimes(), sent + 0.1, sent + 1.4), 0u);
    // Then they poll again.
    EXPECT_TRUE(WaitUntil([&] { return Between(PollTimes(), answered, Now()) >= 20; }, 10000));
}
