// cfgagent for the node-management tests: the agent's test modules, and in place of the
// system-summary module (class 93) a hook whose ACTION requests do what no request of
// the agent can do yet.  By the header's instance id:
//   0  the controller-node manager orders every node to restart (RebootAll);
//   1  it sends the identity MAC 02:4b:9d:00:00:01 to every node (BroadcastOneQuorMac);
//   2  a VLAN bound to the second interface is stored;
//   3  a GRE tunnel bound to the second interface is stored;
//   4  every VLAN and GRE tunnel is removed;
//   5  the MAC text of this controller's interface (1, 1, header's node number as index)
//      is looked up (GetInterfaceMac) and answered as the error text;
//   6  the north-bound address of this controller becomes 10.1.0.8 (SetNorthBoundIp);
//   7  the controller settings row says a CN08 with single bonding;
//   8  the address manager forwards a SET of address 3 of interface 1 (10.81.0.9/24) of
//      controller node (2, header's node number) to that node, as the requester's own
//      request (the node's answer reaches the requester under the hook's transaction id);
//   9  the controller-node manager creates a row "Lab ASC" for the transport id that is
//      the header's node number; with node number 0 the record names an id instead, with
//      0xFFFF neither.  The new row's id is answered as the error text;
//  10  the agent's common trace flag is turned on (its trace lines go to stderr), and the
//      address of this controller's first interface is dumped (DumpIpAddressInfo);
//  11  the controller's host name becomes the request's error text (SetHostName);
//  12  its default gateway becomes 10.1.0.<header's node number>, or 10.9.0.1 for node
//      number 0 (SetWncDefaultGateway);
//  13  the number of requests the controller-node, interface and address managers keep
//      for an answer is answered as the error text.
// The answer is a header-only ACTION_RESPONSE with the mapped status of the result.
#include <string.h>

#include "CfgAgent.h"
#include "agent_common.h"
#include "agent_test_modules.h"
#include "cfg_modules.h"
#include "modules/system/WncCmSysSummary.h"
#include "nms/nms_all_mibs.h"
#include "nms/nms_qtraces.h"
#include "nodes/WncAscMgr.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/WncIpAddrMgr.h"
#include "stub_modules.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace {

using namespace Quor;

class NodesTestHook : public WncCmBase {
  public:
    int ProcessAction(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) override {
        int r = 0;
        char text[32] = "";
        switch (h.m_Id.m_InstanceId) {
            case 0:
                r = WncAscMgr::Instance()->RebootAll();
                break;
            case 1: {
                const unsigned char mac[6] = {0x02, 0x4b, 0x9d, 0x00, 0x00, 0x01};
                r = WncAscMgr::Instance()->BroadcastOneQuorMac(mac);
                break;
            }
            case 2: {
                _mib_vlan_t v;
                memset(&v, 0, sizeof v);
                v.m_FieldMask = ~uint64_t{0};
                v.m_Name = "v20";
                v.m_Index = 1;
                v.m_Tag = 20;
                v.m_InterfaceIndex = 2;
                NosVlanAction act;
                r = act.Insert(&v) ? 0 : QRET_INSERT_FAILED;
                Nos::instance().CommitOrReport();
                break;
            }
            case 3: {
                _mib_gre_t g;
                memset(&g, 0, sizeof g);
                g.m_FieldMask = ~uint64_t{0};
                g.m_Name = "g1";
                g.m_Index = 2;
                g.m_InterfaceIndex = 2;
                NosGREAction act;
                r = act.Insert(&g) ? 0 : QRET_INSERT_FAILED;
                Nos::instance().CommitOrReport();
                break;
            }
            case 4: {
                NosVlanAction vlans;
                if (vlans.FetchAllForUpdate() > 0)
                    vlans.DeleteSelected();
                NosGREAction tunnels;
                if (tunnels.FetchAllForUpdate() > 0)
                    tunnels.DeleteSelected();
                Nos::instance().CommitOrReport();
                break;
            }
            case 5:
                if (WncInterfaceMgr::Instance()->GetInterfaceMac(
                        text, static_cast<uint8_t>(h.m_Id.m_PlatformNumber), 1, 1) == nullptr)
                    r = QRET_NO_ENTRY;
                break;
            case 6:
                r = WncInterfaceMgr::Instance()->SetNorthBoundIp(1, 1, 0x0A010008);
                break;
            case 7: {
                _mib_wnc_vars_t v;
                memset(&v, 0, sizeof v);
                v.m_FieldMask = M_WNC_VARS_HARDWARE_TYPE | M_WNC_VARS_BONDING;
                v.m_HardwareType = WNC_CN08;
                v.m_Bonding = BONDING_SINGLE;
                NosWncVarsAction act;
                if (act.FetchAllForUpdate() > 0) {
                    act.GetFirst()->SetSomeFieldsUsing(v);
                    act.UpdateCurrentRow();
                } else {
                    v.m_FieldMask = ~uint64_t{0};
                    r = act.Insert(&v) ? 0 : QRET_INSERT_FAILED;
                }
                Nos::instance().CommitOrReport();
                break;
            }
            case 8: {
                uint16_t id = h.m_Id.m_PlatformNumber;
                _mib_ipaddr_entry_t rec;
                memset(&rec, 0, sizeof rec);
                rec.m_FieldMask = M_IPADDR_ENTRY_ID | M_IPADDR_ENTRY_IF_NUMBER |
                                  M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK;
                rec.m_Id = 3;
                rec.m_IfNumber = 1;
                rec.m_IpAddr = 0x0A510009;
                rec.m_NetMask = 0xFFFFFF00;
                rec.m_CommNodeId = WncAscMgr::Instance()->FindCommNodeId(id);
                _nms_message_header_t sh = h;
                sh.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
                sh.m_Id.m_PlatformType = NMS_NODE_TYPE_ASC;
                sh.m_Id.m_ClassType = NMS_CLASS_TYPE_IPADDR_ENTRY;
                sh.m_NumOfRecords = 1;
                _nms_buffer_t sb;
                NmsBufInitForWriting(&sb);
                nms_msg_hdr_write(&sb, &sh);
                nms_msg_ipaddr_entry_write(&sb, &rec);
                auto* payload = new UcommMailBoxMsg(NmsBufSize(&sb));
                payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&sb)),
                                    NmsBufSize(&sb));
                NmsMailboxMsg request(m.GetLocalMbxId(), m.GetRemoteNodeType(),
                                      m.GetRemoteNodeInstance(), m.GetRemoteMbxId(), payload);
                r = WncIpAddrMgr::Instance()->ForwardReqToRemoteNode(request, rec, sh.m_Id);
                if (r == QRET_FORWARDED)
                    r = 0;
                break;
            }
            case 9: {
                uint16_t comm = h.m_Id.m_PlatformNumber;
                _mib_asc_entry_t rec;
                memset(&rec, 0, sizeof rec);
                rec.m_FieldMask = M_ASC_ENTRY_DESCR;
                rec.m_Descr = "Lab ASC";
                if (comm == 0) {
                    rec.m_FieldMask |= M_ASC_ENTRY_ID;
                    rec.m_Id = 1;
                } else if (comm != 0xFFFF) {
                    rec.m_FieldMask |= M_ASC_ENTRY_COMM_NODE_ID;
                    rec.m_CommNodeId = comm;
                }
                r = WncAscMgr::Instance()->CreateEntry(h.m_Id, rec);
                if (r == 0) {
                    uint16_t id = 0;
                    NosAscAction all;
                    if (all.FetchAll() > 0)
                        for (NosAsc* row = all.GetFirst(); row != nullptr; row = all.GetNext())
                            if (row->id > id)
                                id = static_cast<uint16_t>(row->id);
                    Nos::instance().CommitOrReport();
                    snprintf(text, sizeof text, "%d", id);
                }
                break;
            }
            case 11:
                r = WncInterfaceMgr::Instance()->SetHostName(h.pm_ErrorDescr);
                break;
            case 12:
                r = WncInterfaceMgr::Instance()->SetWncDefaultGateway(
                    h.m_Id.m_PlatformNumber ? 0x0A010000u | h.m_Id.m_PlatformNumber : 0x0A090001u);
                break;
            case 13:
                snprintf(text, sizeof text, "%zu",
                         WncAscMgr::Instance()->OutStdRequestCount() +
                             WncInterfaceMgr::Instance()->OutStdRequestCount() +
                             WncIpAddrMgr::Instance()->OutStdRequestCount());
                break;
            case 10: {
                trace_array_masks(&NmsMask.hdr)[0] |= NMS_TRFLG.bitValue;
                _nms_naming_type_t own;
                memset(&own, 0, sizeof own);
                own.m_PlatformType = 1;
                own.m_PlatformNumber = 1;
                _mib_ipaddr_entry_t ip;
                memset(&ip, 0, sizeof ip);
                ip.m_FieldMask = M_IPADDR_ENTRY_ID | M_IPADDR_ENTRY_IF_NUMBER;
                ip.m_IfNumber = 1;
                r = WncIpAddrMgr::Instance()->GetIpAddressEntry(own, ip);
                if (r == 0)
                    WncInterfaceMgr::Instance()->DumpIpAddressInfo(ip);
                break;
            }
            default:
                r = QRET_INVALID_PARAM;
        }
        _nms_message_header_t a = h;
        a.m_OperationType = NMS_OPERATION_TYPE_ACTION_RESPONSE;
        a.m_OpStatus = MapqretToOpStatus(r);
        a.m_MoreFlag = 0;
        a.m_NumOfRecords = 0;
        a.pm_ErrorDescr = text[0] ? text : nullptr;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &a);
        SendMsg(m.GetRemoteNodeType(), m.GetRemoteNodeInstance(), m.GetRemoteMbxId(),
                reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QuorTest::InstallTestModules();
    static NodesTestHook hook;
    ReplaceModule(WncCmSysSummary::Instance(), &hook);
    return Quor::CfgAgentMain(argc, argv);
}
