// The controller monitors in a running diagd: rule files, scripts run on the monitor
// interval, findings at the event-log daemon.
#include <sys/stat.h>

#include "diag_node.h"
#include "nms/nms_mib.h"

using namespace QuorTest;

namespace {

const char kEvents[] = "/opt/quor/var/log/qelfevent.log";

class DiagdMonitors : public DiagNode {
  protected:
    // The controller category on, with the given rules checked every second.
    void Controller(const std::string& rules) {
        WriteFile("/opt/wlan/etc/monit.conf", "check cfgagent\n\tcpuusage > 80.0%\n");
        WriteFile("/opt/wlan/etc/diagnostics/diagadmin.conf", "controller on\n");
        WriteFile("/opt/wlan/etc/diagadmin.conf", "controller on\n");
        WriteFile("/opt/wlan/etc/diagnostics/diag-controller.conf", "MONITOR_INTERVAL=1\n" + rules);
    }
    void Executable(const std::string& sys, const std::string& text) {
        WriteFile(sys, text);
        chmod(host.Path(sys).c_str(), 0755);
    }
    int Lines(const std::string& sys) { return Count(File(sys), "\n"); }
};

}  // namespace

TEST_F(DiagdMonitors, ProcessCpuAgainstItsMaximum) {
    ASSERT_TRUE(StartDaemon());
    Controller("PROCESS_RESTART_CPU_USAGE_DETAIL_RULE_MON=00100 0 0 60 0 0\n");
    Executable("/opt/wlan/etc/diagnostics/process_uptime_monitor.pl",
               "#!/bin/sh\necho \"Process 'cfgagent' pid=[1234] uptime=[2d 3h] cpu=[52.3] "
               "mem=[10.5]\"\necho run >>\"$QUOR_ROOT/uptime.runs\"\n");
    ASSERT_TRUE(StartDiagd());
    const std::string finding =
        "| Diagnostics            | Controller | process-resource | cpu-usage Minor(60%)\n\t| "
        "cpu-usage Minor | 'cfgagent' uptime(2d 3h) cpu(52.3%, max:80%) mem(10.5%).\r";
    ASSERT_TRUE(WaitUntil([&] { return File(kEvents).find(finding) != std::string::npos; }))
        << File(kEvents);
    // Later cycles at the same level add nothing.
    int runs = Lines("/uptime.runs");
    ASSERT_TRUE(WaitUntil([&] { return Lines("/uptime.runs") >= runs + 2; }));
    EXPECT_EQ(Count(File(kEvents), "cpu-usage Minor"), 2);  // the heading and the detail
}

TEST_F(DiagdMonitors, GatewayOutageAndItsLength) {
    ASSERT_TRUE(StartDaemon());
    Controller("GATEWAY_UNREACH_ERROR_DETIAL_RULE_MON=10010\n");
    Executable("/opt/wlan/etc/diagnostics/diag_util.sh",
               "#!/bin/sh\n[ \"$1\" = gateway ] || exit 0\ncat \"$QUOR_ROOT/gw.down\" 2>/dev/null\n"
               "echo run >>\"$QUOR_ROOT/gw.runs\"\nexit 0\n");
    WriteFile("/gw.down", "10.0.0.1\n");
    ASSERT_TRUE(StartDiagd());
    auto outages = [&] { return Count(File(kEvents), "gateway <10.0.0.1> unreachable.\r"); };
    ASSERT_TRUE(WaitUntil([&] { return outages() == 2; })) << File(kEvents);
    std::string got = File(kEvents);
    EXPECT_NE(got.find("| gateway-unreachable\n\t| default-gateway Debug | Debug - default "
                       "gateway <10.0.0.1> unreachable.\r"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("| default-gateway Major | Major - default gateway"), std::string::npos);
    // Two more cycles unreachable (a run is counted once it has read the state), then
    // reachable.
    int runs = Lines("/gw.runs");
    ASSERT_TRUE(WaitUntil([&] { return Lines("/gw.runs") >= runs + 2; }));
    unlink(host.Path("/gw.down").c_str());
    const std::string reached =
        "| default-gateway Infor | Infor - default gateway <10.0.0.1> "
        "reached after ";
    ASSERT_TRUE(WaitUntil([&] { return File(kEvents).find(reached) != std::string::npos; }));
    got = File(kEvents);
    int seconds = atoi(got.substr(got.find(reached) + reached.size()).c_str());
    EXPECT_GE(seconds, 3);
    EXPECT_EQ(outages(), 2);
}

namespace {

// A station record message of the agent's station manager.
std::vector<uint8_t> StationMessage(_NmsOperationType_t op, uint32_t associations) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = op;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_STATION_ALL;
    hdr.m_NumOfRecords = 1;
    nms_msg_hdr_write(&buf, &hdr);
    _mib_station_all_t s;
    memset(&s, 0, sizeof s);
    s.m_FieldMask = ~0ULL;
    const uint8_t mac[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};
    memcpy(s.m_MacAddress.data, mac, 6);
    s.m_AtsName = "ap-one";
    s.m_EssId = "corp";
    s.m_AssociationCount = associations;
    nms_msg_station_all_write(&buf, &s);
    const uint8_t* data = NmsBufGetData(&buf);
    return std::vector<uint8_t>(data, data + NmsBufSize(&buf));
}

}  // namespace

TEST_F(DiagdMonitors, StationNotificationsAndInference) {
    ASSERT_TRUE(StartDaemon());
    WriteFile("/opt/wlan/etc/monit.conf", "check cfgagent\n");
    WriteFile("/opt/wlan/etc/diagnostics/diagadmin.conf", "station on\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf", "station on\n");
    WriteFile("/opt/wlan/etc/diagnostics/diag-station.conf",
              "STATION_CT_INTERVAL=1\nSTATION_IT_INTERVAL=1\nSTA_ASSOCIATION_RULE_MON=11 0 3\n"
              "STA_INFERENCE_RULE_ID_1=1 00000100000000:assoc:Warning\n");
    ASSERT_TRUE(StartDiagd());
    // Nobody plays the station manager: the query fails and says so.
    ASSERT_TRUE(LogHas("diag_get_event:: fail to send query to WncStationMgr. Err= "));
    ASSERT_EQ(SendToDiagd(115, StationMessage(NMS_OPERATION_TYPE_CREATE_NOTIF, 9)), 0);
    ASSERT_EQ(SendToDiagd(115, StationMessage(NMS_OPERATION_TYPE_GET_RESPONSE, 5)), 0);
    const std::string finding =
        "| Station |  Warning - Inference Rule #1 matched : Association 5 "
        "times within 1 seconds.";
    auto findings = [&] { return Count(File(kEvents), "Inference Rule #1 matched"); };
    ASSERT_TRUE(WaitUntil([&] { return findings() == 1; })) << File(kEvents) << Log();
    std::string got = File(kEvents);
    EXPECT_NE(got.find("| 00:1b:2c:3d:4e:5f | Diagnostics"), std::string::npos) << got;
    EXPECT_NE(got.find("[AP-0 ap-one]"), std::string::npos) << got;
    EXPECT_NE(got.find("[ESSID corp]"), std::string::npos) << got;
    // Deleted: no more passes over it.
    ASSERT_EQ(SendToDiagd(115, StationMessage(NMS_OPERATION_TYPE_DELETE_NOTIF, 0)), 0);
    ASSERT_EQ(SendToDiagd(115, StationMessage(NMS_OPERATION_TYPE_GET_RESPONSE, 0)), 0);
    ASSERT_EQ(SendToDiagd(115, StationMessage(NMS_OPERATION_TYPE_GET_RESPONSE, 50)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 2; }));
    EXPECT_NE(File(kEvents).find("Association 50 times"), std::string::npos);
}

namespace {

// A GET_RESPONSE of one record, encoded as the agent sends it.
template <class Record>
std::vector<uint8_t> Response(uint32_t classType, const Record& rec,
                              int (*write)(_nms_buffer_t*, const Record*)) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_Id.m_ClassType = (NmsClassType_t)classType;
    hdr.m_NumOfRecords = 1;
    nms_msg_hdr_write(&buf, &hdr);
    write(&buf, &rec);
    const uint8_t* data = NmsBufGetData(&buf);
    return std::vector<uint8_t>(data, data + NmsBufSize(&buf));
}

}  // namespace

TEST_F(DiagdMonitors, ApInterfaceStatisticsFromTheAgent) {
    ASSERT_TRUE(StartDaemon());
    WriteFile("/opt/wlan/etc/monit.conf", "check cfgagent\n");
    WriteFile("/opt/wlan/etc/diagnostics/diagadmin.conf", "apintf on\nrn20 on\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf", "apintf on\nrn20 on\n");
    WriteFile("/opt/wlan/etc/diagnostics/diag-ap.conf",
              "AP_INTERFACE_MONITOR_INTERVAL=1\nALL_TX_FRAMES_DETAIL_RULE_MON=00010 0 0 0 100 0\n");
    ASSERT_TRUE(StartDiagd());
    ASSERT_TRUE(LogHas("DIAGLOG: AP Interface Admin Status is On\n"));
    _mib_ats_entry_t ap;
    memset(&ap, 0, sizeof ap);
    ap.m_FieldMask = ~0ULL;
    ap.m_NodeId = 7;
    ap.m_SerialNumber = "0a:1b:2c:3d:4e:5f";
    ap.m_OperationalState = OPERATIONAL_STATE_ENABLED;
    ASSERT_EQ(
        SendToDiagd(29, Response(NMS_CLASS_TYPE_ATS_ENTRY, ap, nms_msg_ats_entry_write), "0:0:113"),
        0);
    // A class the reply thread does not know marks that the AP list was handled.
    ASSERT_EQ(SendToDiagd(29, Response(NMS_CLASS_TYPE_ATS_ENTRY + 1, ap, nms_msg_ats_entry_write),
                          "0:0:113"),
              0);
    ASSERT_TRUE(LogHas("ERROR: RCVD a message with unknown ClassType 21 from Mbx 29\n"));
    _mib_if_802_11_stats_t s;
    memset(&s, 0, sizeof s);
    s.m_FieldMask = ~0ULL;
    s.m_NodeId = 7;
    s.m_IfIndex = 1;
    for (uint64_t frames : {1000u, 1101u}) {
        s.m_TxFrameCount = frames;
        ASSERT_EQ(
            SendToDiagd(30,
                        Response(NMS_CLASS_TYPE_IF_802_11_STATS, s, nms_msg_if_802_11_stats_write),
                        "0:0:114"),
            0);
    }
    const std::string finding =
        "| 0a:1b:2c:3d:4e:5f | Diagnostics            | AP Interface | DiagType = 802.11 If Stats "
        "| APId = 7 | Interface = 1 | Severity = Major | All Tx Frames (101) is greater than "
        "threshold (100)";
    ASSERT_TRUE(WaitUntil([&] { return File(kEvents).find(finding) != std::string::npos; }))
        << File(kEvents) << Log();
    // Mailbox 113 answers only the agent's managers.
    ASSERT_EQ(SendToDiagd(31, {1, 2, 3}, "0:0:113"), 0);
    EXPECT_TRUE(LogHas("ERROR: we received a message from unknown Mbx 31\n"));
}
