// The dump lines of the station views: for each view the line of each field it dumps,
// in order, and whether it is written always or only when the field's bit is set in the
// record's own mask.  The value's form follows the conversion after the label.
#include "station_dumps.h"

namespace Quor {

namespace {

// The counter lines, alike in the all-stations and the counter dumps.
#define QUOR_STATION_COUNTER_DUMP_LINES                                                    \
    {"MAC Filter ACL Count    : %d", "m_MacFilterAclCnt", false},                          \
        {"IP Discovery Count      : %d", "m_IpDiscoveryCount", false},                     \
        {"Association Count : %d", "m_AssociationCount", false},                           \
        {"Handoff Count   : %d", "m_SoftHandoffCount", false},                             \
        {"Power Saving Transition Count       : %d", "m_PowerSavingTransitionCnt", false}, \
        {"Key Exchange Count : %d", "m_KeyExchangeCnt", false},                            \
        {"Radius Auth Cnt : %d", "m_RadiusAuthCnt", false},                                \
        {"CP Guest User Cnt : %d", "m_CPGuestUserCnt", false},                             \
        {"Tx Packets Count : %d", "m_TxPackets", false},                                   \
        {"Rx Packets Count : %d", "m_RxPackets", false},                                   \
        {"Tx Byte Count : %d", "m_TxByteCount", false},                                    \
        {"Rx Byte Count : %d", "m_RxByteCount", false},                                    \
        {"QoS Flow Count  : %d", "m_QosFlowCount", false},                                 \
        {"Voice Call Count      : %d", "m_VoiceCallCount", false},                         \
        {"Filter ACL Fail Count  : %d", "m_MacFilterAclFailCnt", false},                   \
        {"Radius Auth Fail Count  : %d", "m_RadiusAuthFailCnt", false},                    \
        {"Key Exchange Fail Count : %d", "m_KeyExchangeFailCnt", false},                   \
        {"Captive Guest User Fail Count  : %d", "m_CPGuestUserFailCnt", false},            \
        {"Decrypt Fail Count  : %d", "m_DecryptFailCount", false},                         \
        {"WEB Key Index Mismatch Count  : %d", "m_WepKeyIndexMismatchCnt", false},         \
        {"MIC Fail Count   : %d", "m_MicFailCount", false},                                \
        {"Station Assignment Fail Count   : %d", "m_StationAssignFailCount", false},       \
        {"LossCount  : %d", "m_LossCount", false},

const StationDumpLine kAll[] = {
    {"MacAddress            : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    {"Expected State        : %s", "m_ExpectedState", true},
    {"Current State         : %s", "m_CurrentState", true},
    {"Client Type           : %s", "m_ClientType", true},
    {"Start Time            : %d", "m_StartTime", true},
    {"LastUpdate Time       : %d", "m_LastUpdateTime", true},
    {"ApID                 : %d", "m_AtsId", false},
    {"AP Name         : %s", "m_AtsName", false},
    {"ifIndex ID         : %d", "m_IfIndex", false},
    {"BSSID                 : %02x:%02x:%02x:%02x:%02x:%02x", "m_BssId", false},
    {"Sole Lane        : %02x:%02x:%02x:%02x:%02x:%02x", "m_SoleLane", false},
    {"Radio Type         : %x", "m_RadioType", false},
    {"Capability         : %x", "m_Capabilities", false},
    {"Neighbor AP Count        : %d", "m_NeighboringApCnt", false},
    {"IP Address         : %x", "m_IpAddress", false},
    {"Addr Assignment Type        : %x", "m_AddrAssignmentType", false},
    {"VLAN Name           : %s", "m_VlanName", false, true},
    {"VLAN Tag              : %d", "m_VlanTag", false},
    {"IGMP Groups         : %d", "m_IgmpGroups", false},
    {"Home Controller         : %d", "m_HomeController", false},
    {"L2 Mode State       : %s", "m_L2ModeState", false},
    {"L3 Mode State         : %s", "m_L3State", false},
    {"Session Timeout       : %d", "m_SessionTimeout", false},
    {"Inactivity Timeout       : %d", "m_InactivityTimeout", false},
    {"Tx Throughput        : %d", "m_TxThroughput", false},
    {"Rx Throughput         : %d", "m_RxThroughput", false},
    {"Current RSSI         : %i", "m_CurrentRssi", false},
    {"Loss Percentage         : %d", "m_LossPercentage", false},
    {"Retry Percentage         : %d", "m_RetryPercentage", false},
    {"Channel Utilization        : %d", "m_ChannelUtilization", false},
    {"Rx Data Rate        : %d", "m_RxDataRate", false},
    {"Tx Data Rate        : %d", "m_TxDataRate", false},
    QUOR_STATION_COUNTER_DUMP_LINES};
const StationDumpLine kGen[] = {
    {"MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    {"Start Time             : %d", "m_StartTime", true},
    {"LastUpdate Time     : %d", "m_LastUpdateTime", true},
    {"Client Type            : %s", "m_ClientType", true},
    {"Expected State       : %s", "m_ExpectedState", true},
    {"Current State         : %s", "m_CurrentState", true},
};
const StationDumpLine k80211[] = {
    {"MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    {"ifIndex ID         : %d", "m_IfIndex", false},
    {"AP Name         : %s", "m_AtsName", false},
    {"BSSID         : %02x:%02x:%02x:%02x:%02x:%02x", "m_BssId", false},
    {"Sole Lane        : %02x:%02x:%02x:%02x:%02x:%02x", "m_SoleLane", false},
    {"Radio Type         : %x", "m_RadioType", false},
    {"Capability         : %x", "m_Capabilities", false},
    {"Neighbor AP Count        : %d", "m_NeighboringApCnt", false},
    {"Tx Throughput        : %d", "m_TxThroughput", false},
    {"Rx Throughput       : %d", "m_RxThroughput", false},
    {"Current RSSI         : %d", "m_CurrentRssi", false},
    {"Loss Percentage     : %d", "m_LossPercentage", false},
    {"Retry Percentage     : %d", "m_RetryPercentage", false},
    {"Channel Utilization       : %d", "m_ChannelUtilization", false},
    {"Rx Data Rate        : %d", "m_RxDataRate", false},
    {"Tx Data Rate        : %d", "m_TxDataRate", false},
};
const StationDumpLine kNetwork[] = {
    {"MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    {"IpAddress      : %d.%d.%d.%d", "m_IpAddress", false},
    {"Addr Assignment Type        : %x", "m_AddrAssignmentType", false},
    {"VLAN Tag         : %d", "m_VlanTag", false},
    {"VLAN Name         : %s", "m_VlanName", false},
    {"IGMP Groups         : %d", "m_IgmpGroups", false},
    {"Home Controller         : %d", "m_HomeController", false},
};
const StationDumpLine kSecurity[] = {
    {"MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    {"L2 Mode State       : %x", "m_L2ModeState", false},
    {"L3 Mode State         : %x", "m_L3State", false},
    {"Encryption Protocol      : %s", "m_EncryptionProtocol", false},
    {"Session Timeout       : %d", "m_SessionTimeout", false},
    {"Inactivity Timeout       : %d", "m_InactivityTimeout", false},
};
const StationDumpLine kCounter[] = {
    {"MacAddress     : %02x:%02x:%02x:%02x:%02x:%02x", "m_MacAddress", true},
    QUOR_STATION_COUNTER_DUMP_LINES{"Rx Power Saving Poll Frames : %d", "m_PSPollFramesRxCount",
                                    false},
    {"Softwar Encryption Frames Count  : %d", "m_SWEncryptionFramesCount", false},
    {"Softwar Decryption Frames Count  : %d", "m_SWDecryptionFramesCount", false},
    {"LRU Swap Count  : %d", "m_LRUSwapCounter", false},
    {"Tx Failed HW Retry Count  : %d", "m_TxFailedHwRetryExceeded", false},
};

template <size_t N>
StationDumpTable Table(const StationDumpLine (&lines)[N]) {
    return {lines, N};
}

}  // namespace

StationDumpTable StationDumpLines(uint32_t classType) {
    switch (classType) {
        case 109:
            return Table(kAll);
        case 110:
            return Table(kGen);
        case 111:
            return Table(k80211);
        case 112:
            return Table(kNetwork);
        case 113:
            return Table(kSecurity);
        case 114:
            return Table(kCounter);
        default:
            return {nullptr, 0};
    }
}

}  // namespace Quor
