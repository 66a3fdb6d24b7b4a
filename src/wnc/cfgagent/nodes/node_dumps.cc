// Trace dumps of the node managers' records: written field by field while the trace flag
// is on; MAC addresses as colon-separated hexadecimal bytes, IPv4 addresses dotted with
// the first octet first.
#include <stdio.h>
#include <time.h>

#include <string>

#include "WncAscMgr.h"
#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "nms/nms_texts.h"

namespace Quor {

namespace {

std::string Dotted(uint32_t a) {
    char t[16];
    snprintf(t, sizeof t, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xff, (a >> 8) & 0xff, a & 0xff);
    return t;
}

std::string MacString(const uint8_t* mac) {
    char t[18];
    convertEthernetAddrToString(t, mac);
    return t;
}

std::string TimeText(uint32_t t) {
    if (t == 0)
        return "never";
    time_t v = static_cast<time_t>(t);
    struct tm tmv;
    char out[32];
    if (gmtime_r(&v, &tmv) == nullptr || strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tmv) == 0)
        return std::to_string(t);
    return out;
}

const char* Text(const char* s) {
    return s ? s : "";
}

bool On() {
    return mtrflag(&NMS_TRFLG, 0) != 0;
}

}  // namespace

void WncInterfaceMgr::DisplayInterface(const _mib_if_entry_t& r) {
    if (!On())
        return;
    auto has = [&](uint64_t bit) { return (r.m_FieldMask & bit) ? 1 : 0; };
    CFG_TRACE(NMS_TRFLG, "IfIndex       (%d) : %d", has(M_IF_ENTRY_IF_INDEX), r.m_IfIndex);
    CFG_TRACE(NMS_TRFLG, "IfDesc        (%d) : %s", has(M_IF_ENTRY_IF_DESCR), Text(r.m_IfDescr));
    CFG_TRACE(NMS_TRFLG, "IfMtu         (%d) : %d", has(M_IF_ENTRY_IF_MTU), r.m_IfMtu);
    CFG_TRACE(NMS_TRFLG, "IfSpeed       (%d) : %d", has(M_IF_ENTRY_IF_SPEED_MBPS), r.m_IfSpeedMbps);
    CFG_TRACE(NMS_TRFLG, "IfPhysAddress (%d) : %s", has(M_IF_ENTRY_IF_PHYS_ADDRESS),
              MacString(r.m_IfPhysAddress.data).c_str());
    CFG_TRACE(NMS_TRFLG, "IfAdminStatus (%d) : %d", has(M_IF_ENTRY_IF_ADMIN_STATUS),
              r.m_IfAdminStatus);
    CFG_TRACE(NMS_TRFLG, "IfOperStatus  (%d) : %d", has(M_IF_ENTRY_IF_OPER_STATUS),
              r.m_IfOperStatus);
    CFG_TRACE(NMS_TRFLG, "IfLastChange  (%d) : %s", has(M_IF_ENTRY_IF_LAST_CHANGE),
              TimeText(r.m_IfLastChange).c_str());
    CFG_TRACE(NMS_TRFLG, "Default Gateway Address : %s", Dotted(r.m_DefaultGatewayAddr).c_str());
}

void WncInterfaceMgr::DumpInterface(const _mib_if_entry_t& r) {
    if (!On())
        return;
    CFG_TRACE(NMS_TRFLG, " ----------------------- Interface %d ------------------", r.m_IfIndex);
    CFG_TRACE(NMS_TRFLG, "   IfIndex = %d", r.m_IfIndex);
    CFG_TRACE(NMS_TRFLG, "   IfName = %s", Text(r.m_IfDescr));
    CFG_TRACE(NMS_TRFLG, "   IfType = %d", r.m_IfType);
    CFG_TRACE(NMS_TRFLG, "   IfMtu = %d", r.m_IfMtu);
    CFG_TRACE(NMS_TRFLG, "   IfSpeed = %d", r.m_IfSpeedMbps);
    CFG_TRACE(NMS_TRFLG, "   IfPhysAddress = %s", MacString(r.m_IfPhysAddress.data).c_str());
    CFG_TRACE(NMS_TRFLG, "   IfAdminStatus = %d", r.m_IfAdminStatus);
    CFG_TRACE(NMS_TRFLG, "   IfOperStatus = %d", r.m_IfOperStatus);
    CFG_TRACE(NMS_TRFLG, "   Platform Type = %d", r.m_IfPlatformType);
    CFG_TRACE(NMS_TRFLG, "   Platform Number = %d", r.m_IfPlatformNumber);
    CFG_TRACE(NMS_TRFLG, "   Field Mask = %x", static_cast<unsigned>(r.m_FieldMask));
    CFG_TRACE(NMS_TRFLG, "   Default Gateway Address : %s", Dotted(r.m_DefaultGatewayAddr).c_str());
}

void WncInterfaceMgr::DumpIpAddressInfo(const _mib_ipaddr_entry_t& r) {
    if (!On())
        return;
    CFG_TRACE(NMS_TRFLG, " ----------------------- IP Adress for Interface %d ------------------",
              r.m_IfNumber);
    CFG_TRACE(NMS_TRFLG, "   Id = %d", r.m_Id);
    CFG_TRACE(NMS_TRFLG, "   IfIndex = %d", r.m_IfIndex);
    CFG_TRACE(NMS_TRFLG, "   IP Address = %s", Dotted(r.m_IpAddr).c_str());
    CFG_TRACE(NMS_TRFLG, "   NetMask = %s", Dotted(r.m_NetMask).c_str());
    CFG_TRACE(NMS_TRFLG, "   Broadcast Address = %s", Dotted(r.m_BroadcastAddr).c_str());
    CFG_TRACE(NMS_TRFLG, "   Platform Type = %d", r.m_PlatformType);
    CFG_TRACE(NMS_TRFLG, "   Platform Number = %d", r.m_PlatformNumber);
    CFG_TRACE(NMS_TRFLG, "   Field Mask = %d", static_cast<int>(r.m_FieldMask));
    CFG_TRACE(NMS_TRFLG, "   Assign Type = %d", r.m_AssignedType);
}

void WncIpAddrMgr::DumpEntry(const _mib_ipaddr_entry_t& r) {
    if (!On())
        return;
    CFG_TRACE(NMS_TRFLG,
              " ----------------------- IP Address %d of interface %d ------------------", r.m_Id,
              r.m_IfNumber);
    CFG_TRACE(NMS_TRFLG, "   Field Mask = %llx", static_cast<unsigned long long>(r.m_FieldMask));
    CFG_TRACE(NMS_TRFLG, "   IfIndex = %d", r.m_IfIndex);
    CFG_TRACE(NMS_TRFLG, "   IP Address = %s", Dotted(r.m_IpAddr).c_str());
    CFG_TRACE(NMS_TRFLG, "   NetMask = %s", Dotted(r.m_NetMask).c_str());
    CFG_TRACE(NMS_TRFLG, "   Broadcast Address = %s", Dotted(r.m_BroadcastAddr).c_str());
    CFG_TRACE(NMS_TRFLG, "   Default Gateway = %s", Dotted(r.m_DefaultGatewayAddr).c_str());
    CFG_TRACE(NMS_TRFLG, "   Platform Type = %d", r.m_PlatformType);
    CFG_TRACE(NMS_TRFLG, "   Platform Number = %d", r.m_PlatformNumber);
    CFG_TRACE(NMS_TRFLG, "   Assign Type = %d", r.m_AssignedType);
    CFG_TRACE(NMS_TRFLG, "   Comm Node Id = %d", r.m_CommNodeId);
    CFG_TRACE(NMS_TRFLG, "   Interface Type = %d", r.m_InterfaceType);
}

void WncAscMgr::DumpEntry(const _mib_asc_entry_t& r) {
    if (!On())
        return;
    CFG_TRACE(NMS_TRFLG, " ----------------------- ASC %d ------------------", r.m_Id);
    CFG_TRACE(NMS_TRFLG, "   Field Mask = %llx", static_cast<unsigned long long>(r.m_FieldMask));
    CFG_TRACE(NMS_TRFLG, "   Descr = %s", Text(r.m_Descr));
    CFG_TRACE(NMS_TRFLG, "   UpTime = %u", r.m_UpTime);
    CFG_TRACE(NMS_TRFLG, "   Location = %s", Text(r.m_Location));
    CFG_TRACE(NMS_TRFLG, "   Contact = %s", Text(r.m_Contact));
    CFG_TRACE(NMS_TRFLG, "   AdministrativeState = %d", r.m_AdministrativeState);
    CFG_TRACE(NMS_TRFLG, "   OperationalState = %d", r.m_OperationalState);
    CFG_TRACE(NMS_TRFLG, "   AvailabilityStatus = %d", r.m_AvailabilityStatus);
    CFG_TRACE(NMS_TRFLG, "   AlarmState = %d", r.m_AlarmState);
    CFG_TRACE(NMS_TRFLG, "   AtsGroupId = %u", r.m_AtsGroupId);
    CFG_TRACE(NMS_TRFLG, "   MaxNumAts = %u", r.m_MaxNumAts);
    CFG_TRACE(NMS_TRFLG, "   OneQuorMac = %s", MacString(r.m_OneQuorMac.data).c_str());
    CFG_TRACE(NMS_TRFLG, "   SoftwareVersion = %s", Text(r.m_SoftwareVersion));
    CFG_TRACE(NMS_TRFLG, "   WncDnsName = %s", Text(r.m_WncDnsName));
    CFG_TRACE(NMS_TRFLG, "   CommNodeId = %d", r.m_CommNodeId);
    CFG_TRACE(NMS_TRFLG, "   SerialNumber = %s", Text(r.m_SerialNumber));
}

}  // namespace Quor
