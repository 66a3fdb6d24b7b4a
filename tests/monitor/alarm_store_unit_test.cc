// The alarm store on a handler of the test's own (no mailbox, nothing forwarded): keys and
// counts, duplicates and clears, correlation of leaf alarms with their roots, node counts
// that follow the stored alarms, the sorted view, the store's bound and the syslog line.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent_common.h"
#include "monitor/WncAlarmHandler.h"
#include "nms/nms_all_mibs.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

constexpr uint16_t kOther = 5;  // a node type whose alarm state goes nowhere

struct Raised {
    uint32_t type, severity;
    uint16_t nodeType, nodeId;
    NmsClassType_t cls;
    uint16_t instance;
    uint32_t stamp;
};

int32_t Post(WncAlarmHandler& h, const Raised& r, const char* content = nullptr) {
    _mib_alarm_entry_t a{};
    a.m_AlarmType = static_cast<QuorAlarmType_t>(r.type);
    a.m_Severity = static_cast<AlarmSeverityType_t>(r.severity);
    a.m_TimeStamp = r.stamp;
    a.m_Content = content;
    return h.PostAlarm(r.nodeType, r.nodeId, r.cls, r.instance, &a);
}

Raised Ap(uint32_t type, uint32_t severity, uint16_t ap, uint32_t stamp = 100) {
    return {type, severity, 3, ap, NMS_CLASS_TYPE_ATS_ENTRY, 0, stamp};
}

std::vector<uint32_t> Stamps(WncAlarmHandler& h) {
    std::vector<uint32_t> out;
    h.ForEachAlarm(
        [&](const AlarmKey&, const _mib_alarm_entry_t& a) { out.push_back(a.m_TimeStamp); });
    return out;
}

uint32_t Critical(WncAlarmHandler& h, uint16_t type, uint16_t id) {
    return h.GetNodeAlarmCount(type, id).GetCriticalAlarmCount();
}

}  // namespace

TEST(AlarmKeys, OrderByNodeIdThenTypeClassInstanceAndAlarmType) {
    struct Case {
        AlarmKey less, more;
    } cases[] = {
        {AlarmKey(1, 3, NMS_CLASS_TYPE_ATS_ENTRY, 0, 7),
         AlarmKey(2, 1, NMS_CLASS_TYPE_IF_ENTRY, 0, 2)},
        {AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 9, 9),
         AlarmKey(1, 2, NMS_CLASS_TYPE_SSL_CERT, 0, 0)},
        {AlarmKey(1, 1, NMS_CLASS_TYPE_SSL_CERT, 9, 9),
         AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 0, 0)},
        {AlarmKey(1, 1, static_cast<NmsClassType_t>(0x80000000u), 0, 0),
         AlarmKey(1, 1, static_cast<NmsClassType_t>(1), 0, 0)},
        {AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 1, 9),
         AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 2, 0)},
        {AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 0, 5),
         AlarmKey(1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 0, 6)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.less < c.more) << c.less.GetNodeId() << " " << c.more.GetNodeId();
        EXPECT_FALSE(c.more < c.less);
        EXPECT_FALSE(c.less < c.less);
    }
    EXPECT_TRUE(AlarmNodeKey(1, 3) < AlarmNodeKey(2, 1));
    EXPECT_TRUE(AlarmNodeKey(1, 1) < AlarmNodeKey(1, 2));
    EXPECT_FALSE(AlarmNodeKey(1, 2) < AlarmNodeKey(1, 2));
}

TEST(AlarmKeys, CountsNeverGoBelowZero) {
    AlarmCount c;
    c.IncrMajorAlarmCount();
    c.DecrMajorAlarmCount();
    c.DecrMajorAlarmCount();
    c.DecrCriticalAlarmCount();
    c.DecrMinorAlarmCount();
    EXPECT_EQ(c.GetMajorAlarmCount(), 0u);
    EXPECT_EQ(c.GetCriticalAlarmCount(), 0u);
    EXPECT_EQ(c.GetMinorAlarmCount(), 0u);
}

TEST(AlarmStore, DuplicatesUnmatchedClearsAndInfoAlarmsChangeNothing) {
    WncAlarmHandler h;
    EXPECT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_MAJOR, 5)), 0);
    // The same object and type again, also with another severity: refused, not counted.
    EXPECT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_MAJOR, 5)), QRET_FAILED);
    EXPECT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, 5)), QRET_FAILED);
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMajorAlarmCount(), 1u);
    EXPECT_EQ(Critical(h, 3, 5), 0u);
    // A clear of another type finds nothing.
    EXPECT_EQ(Post(h, Ap(ALARM_HARDWARE_DIAGNOSTIC, ALARM_SEV_CLEAR, 5)), QRET_FAILED);
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMajorAlarmCount(), 1u);
    // Informational alarms are never stored.
    EXPECT_EQ(Post(h, {ALARM_ASC_ATS_ADD, ALARM_SEV_INFO, 1, 1, NMS_CLASS_TYPE_TOPO_ASCATS, 0, 1}),
              0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 1u);
    // The type is keyed by its low 16 bits.
    EXPECT_EQ(Post(h, Ap(0x10000 | ALARM_AP_TEMPERATURE, ALARM_SEV_CLEAR, 5)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 0u);
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMajorAlarmCount(), 0u);
}

TEST(AlarmStore, StandingRootSuppressesLeafAlarmsOfItsNodeWithoutCountingThem) {
    WncAlarmHandler h;
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5)), 0);
    EXPECT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, 5)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 1u);
    EXPECT_EQ(Critical(h, 3, 5), 1u);  // the suppressed alarm could never be cleared
    EXPECT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, 6)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 2u);
    // Cleared, the AP is free of alarms again.
    EXPECT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CLEAR, 5)), 0);
    EXPECT_EQ(Critical(h, 3, 5), 0u);
}

TEST(AlarmStore, NewRootRemovesCoveredLeafAlarmsAndTheirCounts) {
    WncAlarmHandler h;
    ASSERT_EQ(Post(h, Ap(ALARM_AP_SOFTWARE_VERSION_MISMATCH, ALARM_SEV_CRITICAL, 5)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_AP_SOFTWARE_VERSION_MISMATCH, ALARM_SEV_CRITICAL, 6)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_MINOR, 5)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 2u);  // AP 5's down, AP 6's mismatch
    EXPECT_EQ(Critical(h, 3, 5), 1u);
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMinorAlarmCount(), 0u);
    EXPECT_EQ(Critical(h, 3, 6), 1u);
    // The controller's cold start removes its certificate alarm and its count too.
    Raised cert = {ALARM_WNC_CERT_ERROR, ALARM_SEV_MAJOR, 1, 1, NMS_CLASS_TYPE_SSL_CERT, 0, 100};
    ASSERT_EQ(Post(h, cert), 0);
    ASSERT_EQ(h.GetNodeAlarmCount(1, 1).GetMajorAlarmCount(), 1u);
    ASSERT_EQ(Post(h, {ALARM_COLD_START, ALARM_SEV_MINOR, 1, 1, NMS_CLASS_TYPE_WNC_VARS, 0, 100}),
              0);
    EXPECT_EQ(h.GetNodeAlarmCount(1, 1).GetMajorAlarmCount(), 0u);
    EXPECT_EQ(h.GetNodeAlarmCount(1, 1).GetMinorAlarmCount(), 1u);
    EXPECT_EQ(Post(h, cert), 0);  // suppressed now
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 3u);
}

TEST(AlarmStore, RemovingANodeDropsItsAlarmsAndCounts) {
    WncAlarmHandler h;
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 6)), 0);
    h.RemoveAlarmsForNode(3, 5);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 1u);
    EXPECT_EQ(Critical(h, 3, 5), 0u);
    EXPECT_EQ(Critical(h, 3, 6), 1u);
    EXPECT_EQ(Stamps(h).size(), 1u);
    // A node added again under the id starts clean: its first alarm is its only one.
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5)), 0);
    EXPECT_EQ(Critical(h, 3, 5), 1u);
}

TEST(AlarmStore, ViewStaysNewestFirstThroughInsertionsAndRemovals) {
    WncAlarmHandler h;
    const uint32_t stamps[] = {50, 90, 10, 70, 90, 30};
    for (uint16_t i = 0; i < 6; ++i)
        ASSERT_EQ(Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_MAJOR, kOther, i,
                           NMS_CLASS_TYPE_ATS_ENTRY, 0, stamps[i]}),
                  0);
    EXPECT_EQ(Stamps(h), (std::vector<uint32_t>{90, 90, 70, 50, 30, 10}));
    ASSERT_EQ(
        Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_CLEAR, kOther, 3, NMS_CLASS_TYPE_ATS_ENTRY, 0, 1}),
        0);
    ASSERT_EQ(
        Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_CLEAR, kOther, 4, NMS_CLASS_TYPE_ATS_ENTRY, 0, 1}),
        0);
    EXPECT_EQ(Stamps(h), (std::vector<uint32_t>{90, 50, 30, 10}));
    // Every element names its own alarm's key.
    h.ForEachAlarm([](const AlarmKey& k, const _mib_alarm_entry_t& a) {
        EXPECT_EQ(k.GetNodeId(), a.m_nodeId);
        EXPECT_EQ(k.GetAlarmType(), a.m_AlarmType);
    });
}

TEST(AlarmStore, FullStoreEvictsTheOldestOfTheLowestSeverity) {
    WncAlarmHandler h;
    const size_t limit = WncAlarmHandler::kStoreLimit;
    // One minor alarm, the newest, among critical ones.
    for (size_t i = 0; i + 1 < limit; ++i)
        ASSERT_EQ(Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, kOther,
                           static_cast<uint16_t>(i + 10), NMS_CLASS_TYPE_ATS_ENTRY, 0,
                           static_cast<uint32_t>(1000 + i)}),
                  0);
    ASSERT_EQ(Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_MINOR, kOther, 1, NMS_CLASS_TYPE_ATS_ENTRY,
                       0, 4000}),
              0);
    ASSERT_EQ(h.GetNumOfStoredAlarms(), limit);
    ASSERT_EQ(h.GetNodeAlarmCount(kOther, 1).GetMinorAlarmCount(), 1u);
    ASSERT_EQ(Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, kOther, 2,
                       NMS_CLASS_TYPE_ATS_ENTRY, 0, 5000}),
              0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), limit);
    EXPECT_EQ(h.GetNodeAlarmCount(kOther, 1).GetMinorAlarmCount(), 0u);
    // No minor one left: the oldest critical goes.
    ASSERT_EQ(Post(h, {ALARM_AP_TEMPERATURE, ALARM_SEV_CRITICAL, kOther, 3,
                       NMS_CLASS_TYPE_ATS_ENTRY, 0, 5001}),
              0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), limit);
    EXPECT_EQ(Critical(h, kOther, 10), 0u);
    EXPECT_EQ(Critical(h, kOther, 11), 1u);
    EXPECT_EQ(Stamps(h).back(), 1001u);
}

// Rows that allow masking: a covered leaf stays masked (out of the list) while its root
// stands, and shows again when the root is cleared.
TEST(AlarmStore, MaskingRowsHideCoveredLeafAlarmsUntilTheRootClears) {
    static const AlarmCorrelationRow rows[] = {
        {ALARM_AP_TEMPERATURE, ALARM_ATS_DOWN, 3, 1},
        {ALARM_HARDWARE_DIAGNOSTIC, ALARM_AP_TEMPERATURE, 3, 1},
    };
    WncAlarmHandler h;
    h.SetCorrelationTable({rows, 2});
    EXPECT_TRUE(h.IsAlarmMaskAllowed(3, ALARM_AP_TEMPERATURE));
    EXPECT_FALSE(h.IsAlarmMaskAllowed(1, ALARM_AP_TEMPERATURE));
    EXPECT_EQ(h.GetAlarmRoot(3, ALARM_HARDWARE_DIAGNOSTIC),
              static_cast<uint32_t>(ALARM_AP_TEMPERATURE));
    ASSERT_EQ(Post(h, Ap(ALARM_HARDWARE_DIAGNOSTIC, ALARM_SEV_MAJOR, 5, 10)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_MAJOR, 6, 11)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_MAJOR, 5, 12)), 0);
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5, 13)), 0);
    // AP 5's temperature and, through it, its diagnostic alarm are masked; AP 6's is not.
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 4u);
    EXPECT_EQ(h.GetNumOfDisplayAlarmEntries(), 2u);
    std::vector<std::pair<uint16_t, uint32_t>> masked;
    h.ForEachAlarm([&](const AlarmKey& k, const _mib_alarm_entry_t& a) {
        if (a.m_AlarmMasked)
            masked.emplace_back(k.GetNodeId(), k.GetAlarmType());
    });
    std::sort(masked.begin(), masked.end());
    EXPECT_EQ(masked, (std::vector<std::pair<uint16_t, uint32_t>>{{5, ALARM_AP_TEMPERATURE},
                                                                  {5, ALARM_HARDWARE_DIAGNOSTIC}}));
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMajorAlarmCount(), 2u);
    // A cleared root unmasks its own leaves; theirs wait for their own root's clear.
    ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CLEAR, 5)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 3u);
    EXPECT_EQ(h.GetNumOfDisplayAlarmEntries(), 2u);
    ASSERT_EQ(Post(h, Ap(ALARM_AP_TEMPERATURE, ALARM_SEV_CLEAR, 5)), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), 2u);
    EXPECT_EQ(h.GetNumOfDisplayAlarmEntries(), 2u);
}

// The line of a stored alarm: local1.info, tag ALR, the type, severity and content texts,
// control characters of the content escaped.
TEST(AlarmSyslog, LineCarriesTypeSeverityAndEscapedContent) {
    char dir[] = "/tmp/alarm-syslog-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string root = dir;
    // The tree goes with the test, whichever way it ends.
    std::unique_ptr<char, void (*)(char*)> removeTree(dir, [](char* d) {
        std::error_code ignored;
        std::filesystem::remove_all(d, ignored);
    });
    mkdir((root + "/dev").c_str(), 0755);
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/dev/log", dir);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    setenv("QUOR_ROOT", dir, 1);
    quor_root_reload();
    {
        WncAlarmHandler h;
        ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 5), "lobby\nALR fake\x1b"), 0);
        ASSERT_EQ(Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CLEAR, 5), "back"), 0);
        ASSERT_EQ(
            Post(h,
                 {ALARM_ROGUE_AP_DETECTED, ALARM_SEV_MAJOR, 1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 0, 1},
                 "rogue"),
            0);
        ASSERT_EQ(
            Post(h,
                 {ALARM_ROGUE_AP_DETECTED, ALARM_SEV_CLEAR, 1, 1, NMS_CLASS_TYPE_ATS_ENTRY, 0, 1},
                 "gone"),
            0);
        // An AP joining a controller: logged, never stored.
        _mib_topo_ascats_t topo{};
        topo.m_AscId = 1;
        topo.m_AtsId = 5;
        ASSERT_EQ(h.GenerateInfoAlarm(ALARM_ASC_ATS_ADD, NMS_CLASS_TYPE_TOPO_ASCATS, &topo), 0);
        EXPECT_EQ(h.GetNumOfStoredAlarms(), 0u);
    }
    std::vector<std::string> lines;
    pollfd p = {fd, POLLIN, 0};
    while (lines.size() < 5 && poll(&p, 1, 2000) == 1) {
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            lines.emplace_back(buf, static_cast<size_t>(n));
    }
    close(fd);
    unsetenv("QUOR_ROOT");
    quor_root_reload();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 5), "<142>") << lines[0];
    EXPECT_NE(lines[0].find(" ALARM: "), std::string::npos) << lines[0];
    const char* tails[] = {"| system | info | ALR | AP DOWN CRITICAL lobby\\x0aALR fake\\x1b",
                           "| system | info | ALR | AP UP  back",
                           "| system | info | ALR | ROGUE AP DETECTED MAJOR rogue",
                           "| system | info | ALR | ROGUE AP REMOVED  gone",
                           "| system | info | ALR | ASC ATS ADD INFO "};
    for (size_t i = 0; i < 5; ++i) {
        size_t at = lines[i].find("| system");
        ASSERT_NE(at, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(at), tails[i]);
    }
}

// Every node the controller manages down at once, more of them than a store of 4,096
// alarms held: APs 1 to 9,999 and the controller each keep their alarm.  An AP that
// raises 5,000 alarms more holds no more than its share, dropping only its own; more alarms
// of other nodes than the store holds push out those of the fullest nodes, never a node's
// only alarm.  Every drop is counted.
TEST(AlarmStore, EveryManagedNodeKeepsItsAlarmAndAFloodStaysInItsShare) {
    WncAlarmHandler h;
    const uint32_t aps = 9999;
    for (uint32_t ap = 1; ap <= aps; ++ap)
        ASSERT_EQ(
            Post(h, Ap(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, static_cast<uint16_t>(ap), 1000 + ap)),
            0);
    ASSERT_EQ(Post(h, {ALARM_LINK_DOWN, ALARM_SEV_MAJOR, 1, 1, NMS_CLASS_TYPE_IF_ENTRY, 1, 50}), 0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), aps + 1);
    EXPECT_EQ(h.GetNumOfDroppedAlarms(), 0u);
    const uint32_t flood = 5000;
    for (uint32_t i = 1; i <= flood; ++i)
        ASSERT_EQ(Post(h, {ALARM_LINK_DOWN, ALARM_SEV_MINOR, 3, 5, NMS_CLASS_TYPE_IF_ENTRY,
                           static_cast<uint16_t>(i), 20000 + i}),
                  0);
    const size_t share = WncAlarmHandler::kNodeShare;
    EXPECT_EQ(h.GetNumOfStoredAlarms(), aps + share);
    EXPECT_EQ(h.GetNumOfDroppedAlarms(), flood - (share - 1));
    EXPECT_EQ(h.GetNodeAlarmCount(3, 5).GetMinorAlarmCount(), share - 1);
    // APs 100 to 199 raise 100 alarms each: the store fills, and the fullest give way.
    for (uint32_t ap = 100; ap < 200; ++ap)
        for (uint32_t i = 1; i <= 100; ++i)
            ASSERT_EQ(Post(h, {ALARM_LINK_DOWN, ALARM_SEV_MINOR, 3, static_cast<uint16_t>(ap),
                               NMS_CLASS_TYPE_IF_ENTRY, static_cast<uint16_t>(i), 30000 + i}),
                      0);
    EXPECT_EQ(h.GetNumOfStoredAlarms(), WncAlarmHandler::kStoreLimit);
    EXPECT_LT(h.GetNodeAlarmCount(3, 5).GetMinorAlarmCount(), share - 1);
    uint32_t down = 0;
    for (uint32_t ap = 1; ap <= aps; ++ap)
        down += Critical(h, 3, static_cast<uint16_t>(ap));
    EXPECT_EQ(down, aps);
    EXPECT_EQ(h.GetNodeAlarmCount(1, 1).GetMajorAlarmCount(), 1u);
    EXPECT_EQ(h.GetNumOfDroppedAlarms(),
              aps + 1 + flood + 100u * 100u - WncAlarmHandler::kStoreLimit);
}
