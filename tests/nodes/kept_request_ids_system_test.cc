// Transaction ids of the requests the AP-connectivity, interface and address managers keep
// for an answer, taken through a real kernel host's mailbox: a request goes under an id that
// no kept request holds (the one held is neither replaced nor refuses the new request), and
// only when all 4,096 ids are held is the request refused, with RESOURCE_ERROR.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../harness/khost_fixture.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/WncIpAddrMgr.h"
#include "radio/WncCmApConnectivity.h"
#include "util/quor_root.h"

using namespace Quor;
using QuorTest::KernelHost;

namespace {

// Reaches the kept requests of any module through the members the base class gives its
// modules.
struct Kept : WncCmBase {
    static void SetMailbox(WncCmBase& m, UcommMailBox* box) { m.*(&Kept::m_pLocalMailBox) = box; }
    static int File(WncCmBase& m, uint16_t txid, const NmsMailboxMsg& msg) {
        return (m.*(&Kept::FilePending))(txid, msg);
    }
    static void Forget(WncCmBase& m, uint16_t txid) { (m.*(&Kept::ForgetPending))(txid); }
    // The node number the request kept under txid names (-1 when none is kept).
    static int NodeOf(WncCmBase& m, uint16_t txid) {
        NmsMailboxMsg* copy = nullptr;
        if ((m.*(&Kept::CopyPending))(txid, copy) != 0)
            return -1;
        _nms_buffer_t b;
        _nms_message_header_t h;
        int node = ReadMessageHeader(copy->GetPayload(), copy->GetPayloadLen(), b, h)
                       ? h.m_Id.m_PlatformNumber
                       : -1;
        delete copy;
        return node;
    }
    // An own request (GET of class) to node number of type nodeType.
    static NmsMailboxMsg* Request(int16_t nodeType, uint16_t number, NmsClassType_t classType) {
        _nms_message_header_t h;
        _nms_buffer_t buf;
        UcommMailBoxMsg* payload =
            WriteHeaderRequest(h, buf, NMS_OPERATION_TYPE_GET_REQUEST,
                               static_cast<CommNodeType_t>(nodeType), number, classType, 1);
        return new NmsMailboxMsg(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    }
};

// A relayed SET from a management client (mailbox 44), as the module received it.
NmsMailboxMsg Relayed(NmsClassType_t classType) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_SET_REQUEST, classType, 0);
    h.m_TransactionId = 77;
    nms_msg_hdr_write(&b, &h);
    auto* payload = new UcommMailBoxMsg(NmsBufSize(&b));
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    return NmsMailboxMsg(MBX_CONFIG, 0, 0, 44, payload);
}

constexpr uint16_t kNode = 5, kComm = 7, kOtherNode = 90;

struct Sender {
    const char* name;
    WncCmBase* module;
    int16_t nodeType;
    NmsClassType_t classType;
    std::function<int()> send;  // one request of the module kept for node kNode's answer
};

std::vector<Sender> Senders() {
    return {
        {"AP connectivity", WncCmApConnectivity::Instance(), NMS_NODE_TYPE_AP,
         NMS_CLASS_TYPE_AP_CONNECTIVITY,
         [] { return WncCmApConnectivity::Instance()->PopulateRemoteNodeIp(kNode, kComm); }},
        {"interfaces", WncInterfaceMgr::Instance(), NMS_NODE_TYPE_ASC, NMS_CLASS_TYPE_IF_ENTRY,
         [] {
             _mib_generic_if_entry_t rec;
             memset(&rec, 0, sizeof rec);
             rec.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
             rec.m_IfEntry.m_CommNodeId = kComm;
             _nms_naming_type_t name;
             memset(&name, 0, sizeof name);
             name.m_PlatformType = NMS_NODE_TYPE_ASC;
             name.m_PlatformNumber = kNode;
             name.m_ClassType = NMS_CLASS_TYPE_IF_ENTRY;
             return WncInterfaceMgr::Instance()->ForwardReqToRemoteNode(
                 Relayed(NMS_CLASS_TYPE_IF_ENTRY), rec, name);
         }},
        {"addresses", WncIpAddrMgr::Instance(), NMS_NODE_TYPE_ASC, NMS_CLASS_TYPE_IPADDR_ENTRY,
         [] {
             _mib_ipaddr_entry_t rec;
             memset(&rec, 0, sizeof rec);
             rec.m_CommNodeId = kComm;
             _nms_naming_type_t name;
             memset(&name, 0, sizeof name);
             name.m_PlatformType = NMS_NODE_TYPE_ASC;
             name.m_PlatformNumber = kNode;
             name.m_ClassType = NMS_CLASS_TYPE_IPADDR_ENTRY;
             return WncIpAddrMgr::Instance()->ForwardReqToRemoteNode(
                 Relayed(NMS_CLASS_TYPE_IPADDR_ENTRY), rec, name);
         }},
    };
}

class KeptRequestIds : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        box = new UcommMailBox(MBX_CONFIG, UCOMM_LOW, 0u);
        ASSERT_EQ(box->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR), 0);
        for (const Sender& s : Senders())
            Kept::SetMailbox(*s.module, box);
    }
    void TearDown() override {
        for (const Sender& s : Senders()) {
            for (uint16_t id = 0; id < WncConfigMgr::kTransactionIds; ++id)
                Kept::Forget(*s.module, id);
            Kept::SetMailbox(*s.module, nullptr);
        }
        delete box;
    }
    KernelHost host;
    UcommMailBox* box = nullptr;
};

TEST_F(KeptRequestIds, RequestsGoUnderFreeIdsAndAreRefusedOnlyWhenEveryIdIsHeld) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    ASSERT_NE(cm, nullptr);
    for (const Sender& s : Senders()) {
        SCOPED_TRACE(s.name);
        // Another node's unanswered request holds the id the counter gives next.
        uint16_t next = static_cast<uint16_t>((cm->GetNextAvailSeqNumber() + 1) %
                                              WncConfigMgr::kTransactionIds);
        NmsMailboxMsg* other = Kept::Request(s.nodeType, kOtherNode, s.classType);
        ASSERT_EQ(Kept::File(*s.module, next, *other), 0);
        int r = s.send();
        EXPECT_NE(r, QRET_NOT_INIT);
        EXPECT_NE(r, QRET_NO_RESOURCE);
        EXPECT_EQ(Kept::NodeOf(*s.module, next), kOtherNode);
        size_t afterOne = s.module->OutStdRequestCount();
        EXPECT_GE(afterOne, 1u);
        EXPECT_LE(afterOne, 2u);  // the new one, unless the host refused its send

        // Every id held: the request is refused with RESOURCE_ERROR and none is replaced.
        for (uint16_t id = 0; id < WncConfigMgr::kTransactionIds; ++id)
            Kept::File(*s.module, id, *other);
        ASSERT_EQ(s.module->OutStdRequestCount(), size_t{WncConfigMgr::kTransactionIds});
        uint16_t held = static_cast<uint16_t>((cm->GetNextAvailSeqNumber() + 1) %
                                              WncConfigMgr::kTransactionIds);
        r = s.send();
        EXPECT_EQ(r, QRET_NO_RESOURCE);
        EXPECT_EQ(MapqretToOpStatus(r), NMS_OPERATION_STATUS_RESOURCE_ERROR);
        EXPECT_EQ(s.module->OutStdRequestCount(), size_t{WncConfigMgr::kTransactionIds});
        EXPECT_EQ(Kept::NodeOf(*s.module, held), kOtherNode);
        delete other;
    }
}

}  // namespace
