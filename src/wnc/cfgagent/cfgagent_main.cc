// The agent's command line and the database initialisation of its -i option.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CfgAgent.h"
#include "agent_common.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int16_t kDefaultPool = 2560;

// The page pool from a command-line word: truncated to 16 bits, 2,560 unless positive.
int16_t PoolFrom(const char* text) {
    int16_t pool = static_cast<int16_t>(static_cast<uint16_t>(atoi(text)));
    return pool > 0 ? pool : kDefaultPool;
}

void CopyArgz(int argc, char** argv) {
    size_t len = 0;
    for (int i = 0; i < argc; ++i)
        len += strlen(argv[i]) + 1;
    agentArgz = static_cast<char*>(malloc(len));
    if (agentArgz == nullptr)
        return;
    char* p = agentArgz;
    for (int i = 0; i < argc; ++i) {
        size_t n = strlen(argv[i]) + 1;
        memcpy(p, argv[i], n);
        p += n;
    }
    agentArgzLen = len;
}

struct DefaultRule {
    int32_t id;
    uint16_t dstPort, srcPort;
    uint32_t l4, protocol, action, avgRate, bucketRate;
};

}  // namespace

void InitDb() {
    // The six default QoS rules; a rule whose id is stored already stays as it is.
    static const DefaultRule kRules[] = {
        {1, 1720, 0, 6, 2, 1, 0, 0},      {2, 0, 1720, 6, 2, 1, 0, 0},
        {3, 5060, 0, 17, 1, 1, 0, 0},     {4, 0, 5060, 17, 1, 1, 0, 0},
        {7, 5200, 0, 17, 5, 0, 27, 9100}, {8, 0, 5200, 17, 5, 0, 27, 9100},
    };
    for (const DefaultRule& d : kRules) {
        _mib_qos_rule_t rule;
        memset(&rule, 0, sizeof rule);
        rule.m_Id = d.id;
        if (d.dstPort != 0) {
            rule.m_DstPort = d.dstPort;
            rule.m_DstPortFlag = static_cast<NmsBitmask_t>(1);
        }
        if (d.srcPort != 0) {
            rule.m_SrcPort = d.srcPort;
            rule.m_SrcPortFlag = static_cast<NmsBitmask_t>(1);
        }
        rule.m_L4Protocol = d.l4;
        rule.m_L4ProtocolFlag = static_cast<NmsBitmask_t>(1);
        rule.m_Protocol = static_cast<MibQosProtocol_t>(d.protocol);
        rule.m_Action = static_cast<NmsQosAction_t>(d.action);
        rule.m_AvgPacketRate = d.avgRate;
        rule.m_TokenBucketRate = d.bucketRate;
        rule.m_Dscp = static_cast<NmsDscpType_t>(-1);
        rule.m_QosRuleLoggingFrequency = 60;
        NosQosRuleAction action;
        action.SetSearchKey(d.id);
        action.InsertUnique(&rule);
    }
    if (!Nos::instance().Commit())
        exit(1);  // the reason is on standard error
}

int CfgAgentMain(int argc, char** argv) {
    int16_t pool = kDefaultPool;
    if (argc < 2) {
        fprintf(stderr, "Usage: cfgagent <db dir> [<-i> / <-d>] [-poolsize <size>] or\n");
        fprintf(stderr, "       cfgagent <db dir> [-poolsize <size>]\n");
        return QRET_FAILED;
    }
    if (chdir(argv[1]) != 0) {
        fprintf(stderr, "Cannot cd to %s: %s\n", argv[1], strerror(errno));
        return QRET_FAILED;
    }
    if (argc >= 3 && strcmp(argv[2], "-i") == 0) {
        if (argc >= 5 && strcmp(argv[3], "-poolsize") == 0 && argv[4] != nullptr)
            pool = PoolFrom(argv[4]);
        Nos::instance().setPoolSize(static_cast<uint16_t>(pool));
        if (!Nos::instance().Init()) {
            fprintf(stderr, "ERROR: %s\n", Nos::instance().OpenError().c_str());
            return QRET_FAILED;
        }
        InitDb();
        Nos::instance().Close();
        exit(0);
    }
    if (argc >= 3 && strcmp(argv[2], "-d") == 0)
        EnableSigSegvHandler(2);
    nms_qtrace_init();
    CopyArgz(argc, argv);
    CfgAgent* agent = CfgAgent::Instance();
    if (agent == nullptr) {
        CFG_ERROR("Unable to get CfgAgent\n");
        return 0;
    }
    if (argc >= 4 && strcmp(argv[2], "-poolsize") == 0)
        pool = PoolFrom(argv[3]);
    else if (argc >= 5 && strcmp(argv[3], "-poolsize") == 0)
        pool = PoolFrom(argv[4]);
    Nos::instance().setPoolSize(static_cast<uint16_t>(pool));
    fprintf(stderr, "cfgagent: page pool %d pages\n", pool);
    if (agent->Run() == QRET_FAILED) {
        // A start that failed part way leaves the managers started before it running:
        // the exit-time destructors would pull the database and the mailboxes from under
        // them, so the process ends without running them.
        fflush(nullptr);
        _exit(QRET_FAILED & 0xff);
    }
    return 0;
}

}  // namespace Quor
