// The agent core's parts that need no process of their own: transaction ids, the
// child-thread table, the audit-line buffer, the HA role, observers, the locality rule,
// header reading and the module tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "CfgAgent.h"
#include "WncConfigMgr.h"
#include "cfg_module_headers.h"
#include "cfg_modules.h"
#include "stub_modules.h"

using namespace Quor;

TEST(AgentCore, TransactionIdsRunTwelveBitsAndAreUniqueAcrossThreads) {
    // The counter is process-wide: take ids from a fresh state of the first call.
    WncConfigMgr* cm = WncConfigMgr::Instance();
    ASSERT_NE(cm, nullptr);
    uint32_t first = cm->GetNextAvailSeqNumber();
    EXPECT_EQ(first, 1u);
    for (uint32_t want = 2; want <= 4095; ++want)
        ASSERT_EQ(cm->GetNextAvailSeqNumber(), want);
    EXPECT_EQ(cm->GetNextAvailSeqNumber(), 0u);
    EXPECT_EQ(cm->GetNextAvailSeqNumber(), 1u);
    // Two threads taking 2,000 ids each never get the same one.
    std::vector<uint32_t> a, b;
    std::thread t1([&] {
        for (int i = 0; i < 2000; ++i)
            a.push_back(cm->GetNextAvailSeqNumber());
    });
    std::thread t2([&] {
        for (int i = 0; i < 2000; ++i)
            b.push_back(cm->GetNextAvailSeqNumber());
    });
    t1.join();
    t2.join();
    std::set<uint32_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), 4000u);
}

// A module whose outstanding requests the test files itself.
class PendingModule : public WncCmStub {
  public:
    using WncCmBase::CopyPending;
    using WncCmBase::FilePending;
    using WncCmBase::ForgetOwnRequestsTo;
    using WncCmBase::ForgetPending;
    using WncCmBase::FreeTransactionId;

    // Files under txid a GET-ALL to AP ap that came from mailbox from of this node (29: the
    // agent's own request).
    int File(uint16_t txid, uint16_t ap, int16_t from = MBX_CONFIG) {
        _nms_message_header_t h;
        _nms_buffer_t buf;
        NmsMailboxMsg request(
            MBX_CONFIG, 0, 0, from,
            WriteHeaderRequest(h, buf, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_NODE_TYPE_AP, ap,
                               NMS_CLASS_TYPE_IF_ENTRY, txid));
        return FilePending(txid, request);
    }
    bool Holds(uint16_t txid) {
        NmsMailboxMsg* copy = nullptr;
        bool held = CopyPending(txid, copy) == 0;
        delete copy;
        return held;
    }
};

TEST(AgentCore, FreeTransactionIdsPassOverThoseOfUnansweredRequests) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    ASSERT_NE(cm, nullptr);
    PendingModule module;
    NmsMailboxMsg request(MBX_CONFIG, 0, 0, MBX_CONFIG, new UcommMailBoxMsg(4));
    // Requests nobody answers hold the ids the counter gives next, and ids of both ends of
    // its round.
    uint32_t next = cm->GetNextAvailSeqNumber();
    std::set<uint16_t> held = {0, WncConfigMgr::kTransactionIds - 1};
    for (uint32_t i = 1; i <= 5; ++i)
        held.insert(static_cast<uint16_t>((next + i) % WncConfigMgr::kTransactionIds));
    for (uint16_t id : held)
        ASSERT_EQ(module.FilePending(id, request), 0);
    EXPECT_NE(module.FilePending(*held.begin(), request), 0);
    // Twice round the counter, no id drawn for the module is one of those.
    for (int i = 0; i < 2 * WncConfigMgr::kTransactionIds; ++i) {
        uint16_t id = module.FreeTransactionId();
        ASSERT_LT(id, WncConfigMgr::kTransactionIds);
        ASSERT_EQ(held.count(id), 0u) << id;
    }
    EXPECT_EQ(module.OutStdRequestCount(), held.size());
}

TEST(AgentCore, ForgettingANodesRequestsTakesItsOwnOnlyWhateverTheIdsWentThrough) {
    PendingModule module;
    // The agent's own requests to APs 5 and 6, and a request relayed from the CLI (43) to 5.
    ASSERT_EQ(module.File(10, 5), 0);
    ASSERT_EQ(module.File(11, 5), 0);
    ASSERT_EQ(module.File(12, 6), 0);
    ASSERT_EQ(module.File(13, 5, 43), 0);
    // Id 11 is answered and drawn again for AP 6: it is AP 6's now.
    module.ForgetPending(11);
    ASSERT_EQ(module.File(11, 6), 0);
    module.ForgetOwnRequestsTo(NMS_NODE_TYPE_AP, 5);
    EXPECT_FALSE(module.Holds(10));
    EXPECT_TRUE(module.Holds(11));
    EXPECT_TRUE(module.Holds(12));
    EXPECT_TRUE(module.Holds(13));  // kept for its answer or its time-out
    // Another node type with the same number is another node.
    module.ForgetOwnRequestsTo(NMS_NODE_TYPE_ASC, 6);
    EXPECT_EQ(module.OutStdRequestCount(), 3u);
    module.ForgetOwnRequestsTo(NMS_NODE_TYPE_AP, 6);
    EXPECT_EQ(module.OutStdRequestCount(), 1u);
    // A fleet's worth of ids, each forgotten with its AP, and each id filed again after.
    for (uint16_t id = 100; id < 4000; ++id)
        ASSERT_EQ(module.File(id, id), 0);
    for (uint16_t id = 100; id < 4000; ++id)
        module.ForgetOwnRequestsTo(NMS_NODE_TYPE_AP, id);
    EXPECT_EQ(module.OutStdRequestCount(), 1u);
    for (uint16_t id = 100; id < 4000; ++id)
        ASSERT_EQ(module.File(id, 7), 0);
    module.ForgetOwnRequestsTo(NMS_NODE_TYPE_AP, 7);
    EXPECT_EQ(module.OutStdRequestCount(), 1u);
}

TEST(AgentCore, ChildThreadTableHasTwentySlots) {
    CfgAgent* agent = CfgAgent::Instance();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(agent->RegisterChildThread(static_cast<pthread_t>(100 + i), CFGAGENT_AUDIT), i);
    EXPECT_EQ(agent->RegisterChildThread(static_cast<pthread_t>(999), CFGAGENT_AUDIT), -1);
    agent->DeregisterChildThread(20);
    agent->DeregisterChildThread(-1);
    EXPECT_EQ(agent->SlotThread(19), static_cast<pthread_t>(119));
    agent->DeregisterChildThread(7);
    EXPECT_EQ(RegisterChildThread(static_cast<pthread_t>(555), CFGAGENT_STATE_MGR), 7);
    EXPECT_EQ(agent->SlotType(7), CFGAGENT_STATE_MGR);
    for (int i = 0; i < 20; ++i)
        DeregisterChildThread(i);
    EXPECT_EQ(agent->RegisterChildThread(static_cast<pthread_t>(1), CFGAGENT_CONFIG_MGR), 0);
    agent->DeregisterChildThread(0);
}

TEST(AgentCore, AuditLineAppendsStayInsideTheBuffer) {
    char buf[WncConfigMgr::kSyslogBufferSize] = {};
    AppendAuditLine(buf, "first part, ");
    AppendAuditLine(buf, std::string(2000, 'x').c_str());
    EXPECT_EQ(strlen(buf), WncConfigMgr::kSyslogBufferSize - 1);
    EXPECT_EQ(std::string(buf, 12), "first part, ");
    AppendAuditLine(buf, "more");
    EXPECT_EQ(strlen(buf), WncConfigMgr::kSyslogBufferSize - 1);
}

TEST(AgentCore, ControllerRoleFromHeartbeatReports) {
    WncCmWncVars vars;
    EXPECT_EQ(vars.GetControllerState(), WNC_STANDALONE);
    vars.HAStateChange(WNC_SLAVE);
    vars.SetControllerState(WNC_STANDALONE);
    EXPECT_EQ(vars.GetControllerState(), WNC_SLAVE);
    vars.HAStateChange(WNC_MASTER);
    EXPECT_EQ(vars.GetControllerState(), WNC_STANDALONE);
    vars.SetControllerState(WNC_MASTER);
    EXPECT_EQ(vars.GetControllerState(), WNC_MASTER);
    WncCmWncVars fresh;
    fresh.SetControllerState(WNC_SLAVE);  // without an HA status: recorded as standalone
    EXPECT_EQ(fresh.GetControllerState(), WNC_STANDALONE);
}

TEST(AgentCore, DuplicateObserverKeepsTheFirstRegistration) {
    WncCmStub module;
    EXPECT_EQ(module.RegisterForUpdate(0, 0, 26, static_cast<NmsClassType_t>(26),
                                       NMS_OPERATION_TYPE_AVC_NOTIF, 0x1, false),
              0);
    EXPECT_EQ(module.RegisterForUpdate(0, 0, 26, static_cast<NmsClassType_t>(26),
                                       NMS_OPERATION_TYPE_AVC_NOTIF, 0xFF, true),
              -131071);
    EXPECT_EQ(module.RegisterForUpdate(0, 0, 26, static_cast<NmsClassType_t>(26),
                                       NMS_OPERATION_TYPE_CREATE_NOTIF, 0x1, false),
              0);
    EXPECT_EQ(module.ObserverCount(), 2u);
    EXPECT_EQ(module.Init(nullptr), static_cast<int>(0xFFF50009));
    EXPECT_EQ(module.GetLocalMailBox(), nullptr);
}

TEST(AgentCore, LocalityRule) {
    struct Case {
        int16_t ownNode, ownInst, node, inst;
        bool local;
    } cases[] = {
        {1, 1, 1, 1, true},  {1, 1, 2, 1, true}, {1, 1, 2, 2, false}, {1, 1, 0, 0, false},
        {1, 1, 3, 1, false}, {3, 5, 3, 5, true}, {3, 5, 2, 5, false}, {1, 1, 1, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLocalAddress(c.ownNode, c.ownInst, c.node, c.inst), c.local)
            << c.node << ":" << c.inst;
}

TEST(AgentCore, HeaderReadingChecksLengths) {
    _nms_buffer_t b, in;
    _nms_message_header_t h{}, got{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_REQUEST, 24, 0);
    h.pm_ErrorDescr = "some error text";
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    const char* bytes = reinterpret_cast<const char*>(NmsBufGetData(&b));
    uint32_t n = NmsBufSize(&b);
    EXPECT_TRUE(ReadMessageHeader(bytes, n, in, got));
    EXPECT_EQ(got.m_Id.m_ClassType, 24u);
    EXPECT_FALSE(ReadMessageHeader(bytes, n - 3, in, got));  // the error text is cut
    EXPECT_FALSE(ReadMessageHeader(bytes, 39, in, got));
    EXPECT_FALSE(ReadMessageHeader(nullptr, 0, in, got));
    _nms_old_message_header_t o{};
    nms_msg_old_hdr_set(&o, NMS_OPERATION_TYPE_SET_REQUEST, 26, 0);
    NmsBufInitForWriting(&b);
    nms_old_msg_hdr_write(&b, &o);
    bool old = false;
    EXPECT_TRUE(ReadMessageHeader(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b),
                                  in, got, &old));
    EXPECT_TRUE(old);
    EXPECT_EQ(got.m_Version, 19);
    EXPECT_EQ(got.m_Id.m_ClassType, 26u);
}

TEST(AgentCore, ModuleTablesAreConsistent) {
    auto& config = ConfigModules();
    ASSERT_EQ(config.size(), 74u);
    EXPECT_STREQ(config.front().name, "WncCmCountryProfile");
    EXPECT_STREQ(config[66].name, "WncCmWncAeroscout");
    EXPECT_STREQ(config.back().name, "WncStationCounter");
    std::set<WncCmBase*> started;
    for (size_t i = 0; i < config.size(); ++i) {
        EXPECT_EQ(config[i].mailbox, i < 67 ? 29 : 115) << config[i].name;
        started.insert(config[i].module);
    }
    // Every class's module is one that start-up initialises.
    int classes = 0;
    for (uint32_t cls = 0; cls < 130; ++cls) {
        if (WncCmBase* m = ConfigModuleForClass(cls)) {
            ++classes;
            EXPECT_TRUE(started.count(m)) << cls;
        }
        if (WncCmBase* m = StationModuleForClass(cls)) {
            EXPECT_TRUE(started.count(m)) << cls;
        }
    }
    EXPECT_EQ(classes, 80);
    EXPECT_EQ(ConfigModuleForClass(7), ConfigModuleForClass(8));
    EXPECT_EQ(ConfigModuleForClass(1), nullptr);
    EXPECT_EQ(ConfigModuleForClass(125), nullptr);
    EXPECT_EQ(StateModules().size(), 3u);
    EXPECT_EQ(StateModuleForClass(85), StateModules()[2].module);
    EXPECT_EQ(CleanupModules().size(), 12u);
    EXPECT_EQ(CleanupModules()[0], WncInterfaceMgr::Instance());
}
