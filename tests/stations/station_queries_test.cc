// The station database's answers to the rest of the agent: the statistics updates and
// their smoothing, the address checks of the static stations, the lookups by address, and
// the log manager's lines and numbering.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../ess/ess_rows.h"
#include "WncCmBase.h"
#include "monitor/WncLogMgr.h"
#include "monitor/WncStationMain.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

NmsMacAddress_t Mac(uint8_t last) {
    NmsMacAddress_t m{};
    m.data[0] = 2;
    m.data[5] = last;
    return m;
}

TEST(StationStats, UpdatesSmoothThroughputAndCountLossOnlyOverHalfThePeriod) {
    struct Case {
        const char* name;
        uint32_t period, oldTx;
        uint64_t txBytes, sent, lost;
        uint8_t oldLoss;
        uint32_t tx;
        uint8_t loss;
    };
    // 2,000 bit/s over 30 s is 7,500 bytes.
    const Case cases[] = {
        {"first figures are stored as they come", 30, 0, 7500, 0, 0, 0, 2000, 0},
        {"a later figure is smoothed", 30, 1000, 7500, 0, 0, 0, 1750, 0},
        {"period 0 gives no new figure", 0, 1000, 7500, 40, 10, 0, 250, 0},
        {"10 sent do not exceed half of 30 s", 30, 0, 0, 10, 0, 0, 0, 0},
        {"40 sent, 10 lost", 30, 0, 0, 40, 10, 0, 0, 20},
        {"40 sent, 10 lost after a loss of 8", 30, 0, 0, 40, 10, 8, 0, 17},
    };
    for (const Case& c : cases) {
        _mib_station_all_t rec{};
        rec.m_TxThroughput = c.oldTx;
        rec.m_LossPercentage = c.oldLoss;
        uint64_t v[20] = {};
        v[0] = c.txBytes;
        v[2] = c.sent;
        v[3] = c.lost;
        v[5] = 0x100000005ULL;  // packets sent, total: kept in 32 bits
        v[19] = 9;
        WncStationMain::ApplyStaStats(&rec, c.period, 3, v);
        EXPECT_EQ(rec.m_TxThroughput, c.tx) << c.name;
        EXPECT_EQ(rec.m_LossPercentage, c.loss) << c.name;
        EXPECT_EQ(rec.m_TxPackets, 5u) << c.name;
        EXPECT_EQ(rec.m_PowerSavingTransitionCnt, 9u) << c.name;
        EXPECT_EQ(rec.m_IfIndex, 3) << c.name;
    }
}

class StationQueries : public ::testing::Test {
  protected:
    void TearDown() override {
        StationLock lock(db);
        WncStationMain::CleanupStaMap(db->GetStationContainer());
    }
    _mib_station_all_t* Add(uint8_t last, uint32_t ip, uint16_t ap) {
        auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
        r->m_MacAddress = Mac(last);
        r->m_IpAddress = ip;
        r->m_AtsId = static_cast<CommNodeInstance_t>(ap);
        StationLock lock(db);
        db->CreateStationDB(r);
        return r;
    }
    WncStationMain* db = WncStationMain::Instance();
};

TEST_F(StationQueries, UnknownStationsAreRefusedAndAddressesFindTheSmallerMac) {
    const uint64_t z = 0;
    EXPECT_EQ(db->UpdateStaStatsData(Mac(9), 1, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z,
                                     z, z, z),
              static_cast<int32_t>(0xFFF50008));
    EXPECT_EQ(db->UpdateStaStateData(Mac(9), -40, ENCRYPTION_UNKNOWN),
              static_cast<int32_t>(0xFFF50008));
    EXPECT_EQ(db->UpdateClientTypeData(Mac(9), NMS_CLIENT_SIP_PHONE),
              static_cast<int32_t>(0xFFF50008));

    Add(7, 0x0A000005, 70);
    _mib_station_all_t* small = Add(3, 0x0A000005, 30);
    NmsMacAddress_t found{};
    EXPECT_EQ(db->GetMacAndApId(0x0A000005, found), 30);
    EXPECT_EQ(memcmp(found.data, Mac(3).data, 6), 0);
    NmsMacAddress_t untouched = Mac(0x55);
    EXPECT_EQ(db->GetMacAndApId(0x0A000006, untouched), 0);
    EXPECT_EQ(untouched.data[5], 0x55);
    EXPECT_EQ(db->UpdateClientTypeData(Mac(3), NMS_CLIENT_SIP_PHONE), 0);
    EXPECT_EQ(small->m_ClientType, NMS_CLIENT_SIP_PHONE);

    // A departed station is no longer there, but its AP still is.
    small->m_CurrentState = NMS_STATION_STATE_DISASSOCIATED;
    EXPECT_FALSE(db->StationExists(Mac(3), 30));
    EXPECT_TRUE(db->StationExists(Mac(7), 1));
    EXPECT_EQ(db->GetApIdAssociatedWithStation(Mac(3)), 30);
    EXPECT_FALSE(db->StationExistsOnTheAP(30));
    EXPECT_TRUE(db->StationExistsOnTheAP(70));

    // The registrar form: the IPv4 address fills an all-zero IPv6 prefix.
    _mib_station_t sta{};
    db->GetStationFromStationDb(small, &sta);
    EXPECT_EQ(sta.m_Ipv6Address.data[12], 10);
    EXPECT_EQ(sta.m_Ipv6Address.data[15], 5);
    EXPECT_EQ(sta.m_AddrAssignmentType, IP_ASSIGNMENT_UNKNOWN);
    EXPECT_EQ(sta.m_AvailStatus, AVAIL_STATUS_ONLINE);
}

// A station database whose sends are kept instead of sent.
class SendsKept : public WncStationMain {
  public:
    struct Sent {
        short mailbox;
        std::string bytes;
    };
    int SendMsg(short nodeType, short instance, short mailbox, char* data,
                unsigned length) override {
        (void)nodeType;
        (void)instance;
        sent.push_back({mailbox, std::string(data, length)});
        return 0;
    }
    std::vector<Sent> sent;
};

TEST(StationVpn, OnlyVpnActiveStationsOfTheBssidAreWithdrawn) {
    SendsKept db;
    NmsMacAddress_t bss = Mac(0xB1), other = Mac(0xB2);
    struct Station {
        uint8_t last;
        NmsMacAddress_t bssid;
        uint32_t l3;
    };
    for (const Station& s : {Station{4, bss, 2}, Station{1, bss, 2}, Station{2, bss, 5},
                             Station{3, other, 2}, Station{5, bss, 0}}) {
        auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
        r->m_MacAddress = Mac(s.last);
        r->m_BssId = s.bssid;
        r->m_L3State = static_cast<NmsVpnDetailStatus_t>(s.l3);
        StationLock lock(&db);
        db.CreateStationDB(r);
    }
    EXPECT_EQ(db.InformCoordToRemoveVpnClient(bss), 0);
    ASSERT_EQ(db.sent.size(), 2u);
    uint8_t expected = 1;
    for (auto& m : db.sent) {
        EXPECT_EQ(m.mailbox, 26);
        _nms_buffer_t buf;
        _nms_message_header_t hdr;
        ASSERT_TRUE(
            ReadMessageHeader(m.bytes.data(), static_cast<uint32_t>(m.bytes.size()), buf, hdr));
        EXPECT_EQ(hdr.m_OperationType, NMS_OPERATION_TYPE_DELETE);
        EXPECT_EQ(hdr.m_Id.m_PlatformType, 1);
        EXPECT_EQ(hdr.m_Id.m_PlatformNumber, 1);
        EXPECT_EQ(hdr.m_Id.m_ClassType, 38);
        EXPECT_EQ(hdr.m_NumOfRecords, 1u);
        _mib_station_t sta{};
        nms_msg_station_read(&buf, &sta);
        EXPECT_EQ(sta.m_MacAddress.data[5], expected) << "in MAC order";
        EXPECT_EQ(sta.m_L3State, STATION_VPN_ACTIVE);
        expected = 4;
    }
}

class StationAddressChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/station_db_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        rows_ = new EssTest::Db(dir_);
    }
    void TearDown() override {
        delete rows_;
        std::string rm = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(rm.c_str()), 0);
    }
    std::string dir_;
    EssTest::Db* rows_ = nullptr;
};

TEST_F(StationAddressChecks, ControllerAddressesLoopbackAndOtherStationsAreRefused) {
    _mib_ipaddr_entry_t lan{};
    lan.m_Id = 2;
    lan.m_IpAddr = 0xC0A80001;
    lan.m_FieldMask = ~0ULL;
    NosIpAction ip;
    ASSERT_TRUE(ip.Insert(&lan));
    _mib_static_station_t fixed{};
    fixed.m_FieldMask = ~0ULL;
    fixed.m_MacAddress = Mac(1);
    fixed.m_IpAddress = 0xC8000009;  // above 2^31: stored as a negative 32-bit number
    NosStaticStationAction act;
    ASSERT_TRUE(act.Insert(&fixed));
    EXPECT_TRUE(Nos::instance().Commit());

    WncStationMain* db = WncStationMain::Instance();
    struct Case {
        uint32_t ip;
        int32_t expected;
    };
    for (const Case& c : {Case{0x7F000001, static_cast<int32_t>(0xFFF50011)},
                          Case{0xFFFFFFFF, static_cast<int32_t>(0xFFF50011)},
                          Case{0xC0A80001, static_cast<int32_t>(0xFFF50007)}, Case{0x0A000001, 0}})
        EXPECT_EQ(db->IsValidIpAddrAssignment(c.ip), c.expected) << std::hex << c.ip;
    // An address of the controller is refused as such, even the loopback address.
    _mib_ipaddr_entry_t own = lan;
    own.m_Id = 1;
    own.m_IpAddr = 0x7F000001;
    ASSERT_TRUE(ip.Insert(&own));
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(db->IsValidIpAddrAssignment(0x7F000001), static_cast<int32_t>(0xFFF50007));

    NmsMacAddress_t a = Mac(1), b = Mac(2);
    EXPECT_FALSE(db->IfIpExists(0xC8000009, a));
    EXPECT_TRUE(db->IfIpExists(0xC8000009, b));
    EXPECT_FALSE(db->IfIpExists(0xC800000A, b));
    _mib_static_station_t got{};
    EXPECT_TRUE(db->StaticStationEntryExists(a, got));
    EXPECT_EQ(got.m_IpAddress, 0xC8000009u);
    EXPECT_FALSE(db->StaticStationEntryExists(b, got));
}

TEST(LogManager, TextsGoVerbatimAsNoticesAndSequenceNumbersWrapAfter65534) {
    char tmpl[] = "/tmp/logmgr_root_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    setenv("QUOR_ROOT", root.c_str(), 1);
    quor_root_reload();
    mkdir((root + "/dev").c_str(), 0755);
    std::string path = root + "/dev/log";
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    snprintf(sa.sun_path, sizeof sa.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);

    WncLogMgr::PostLog(LOG_SW_UPGRADE, 29, LOG_SEV_INFO, "50% done %s");
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    std::string line(buf, n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(line.find("<141>"), 0u) << line;  // local1, notice
    EXPECT_NE(line.find(" | system | notice | NOT | 50% done %s"), std::string::npos) << line;
    EXPECT_EQ(poll(&p, 1, 50), 0) << "one line only";

    WncLogMgr mgr;
    // Without a mailbox, a record is numbered but goes nowhere; null data writes nothing.
    EXPECT_EQ(mgr.Init(nullptr, "x"), static_cast<int32_t>(0xFFF50005));
    EXPECT_EQ(mgr.Mailbox(), nullptr);
    mgr.ForwardLog(nullptr, 10);
    EXPECT_EQ(poll(&p, 1, 0), 0);
    for (unsigned i = 0; i < 65535; ++i)
        ASSERT_EQ(mgr.GetNextSeqNumber(), i);
    EXPECT_EQ(mgr.GetNextSeqNumber(), 0u);
    EXPECT_EQ(mgr.GetNextSeqNumber(), 1u);

    quor_closelog();
    close(fd);
    unlink(path.c_str());
    rmdir((root + "/dev").c_str());
    rmdir(root.c_str());
    unsetenv("QUOR_ROOT");
    quor_root_reload();
}

}  // namespace
