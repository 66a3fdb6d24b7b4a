// The configuration manager's thread: module start-up, the handshakes, the message loop.
#include <string.h>
#include <unistd.h>

#include <string>

#include "CfgAgent.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "cfg_module_headers.h"
#include "cfg_modules.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

_nms_message_header_t HandshakeHeader(uint32_t classType, uint16_t instance, uint32_t records) {
    _nms_message_header_t h;
    memset(&h, 0, sizeof h);
    h.m_OperationType = NMS_OPERATION_TYPE_NO_OPERATION;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_PlatformType = 1;
    h.m_Id.m_PlatformNumber = 1;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(classType);
    h.m_Id.m_InstanceId = instance;
    h.m_NumOfRecords = records;
    return h;
}

int32_t SendBytes(UcommMailBox* box, int16_t mailbox, const void* data, uint32_t length) {
    if (box == nullptr)
        return QRET_NOT_INIT;
    UcommMailBoxMsg msg(length);
    msg.SetMsgData(static_cast<const char*>(data), length);
    return box->SendMsg(0, 0, mailbox, &msg, UnreliableOptions(), false);
}

int32_t SendHeader(UcommMailBox* box, int16_t mailbox, _nms_message_header_t hdr) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    return SendBytes(box, mailbox, NmsBufGetData(&buf), NmsBufSize(&buf));
}

}  // namespace

void* WncConfigMgr::ThreadMain(void*) {
    WncConfigMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR("Unable to locate WncConfigMgr instance, WncConfigMgr::%s abort", "ThreadMain");
        return nullptr;
    }
    int slot = RegisterChildThread(pthread_self(), CFGAGENT_CONFIG_MGR);
    SetChildSignalsBlocking();
    AgentLogAppend("CfgAgent Config Manager PID : " + std::to_string(getpid()) + "\n");
    self->StartModules();
    while (!self->StopIt()) {
        self->WaitForNewMessage();
        self->ProcessMessageQueue();
    }
    // What the last messages may have left open (a run of answers to a broadcast).
    Nos::instance().EndRead();
    DeregisterChildThread(slot);
    return nullptr;
}

void WncConfigMgr::StartModules() {
    PostponeAudit(Periods().startPostponeTicks);
    Nos::instance().Attach();
    for (const ModuleEntry& e : ConfigModules()) {
        UcommMailBox* box = e.mailbox == MBX_STATION ? GetStationMailbox() : GetMailbox();
        if (e.module->Init(box) != 0) {
            if (e.mailbox == MBX_STATION)
                CFG_ERROR("WncStationMgr::%s -> Unable to initialize %s", "ThreadMain", e.tail);
            else
                CFG_ERROR("WncConfigMgr::%s -> Unable to initialize %s", "ThreadMain", e.tail);
        }
    }
    SendHandshakeToDiscovery();
    WncCmWncVars::Instance()->UpdateCountryCodeInDb();
}

uint32_t WncConfigMgr::SendHandshakeNoOpMsgToAppln(UcommMailBox* mailbox) {
    static const char* kFn = "SendHandshakeNoOpMsgToAppln";
    if (mailbox == nullptr) {
        CFG_ERROR("WncConfigMgr::%s -> pLocalMailbox == NULL", kFn);
        return static_cast<uint32_t>(QRET_NOT_INIT);
    }
    static const struct {
        int16_t mailbox;
        const char* text;
    } kTargets[] = {
        {MBX_COORD, "WncConfigMgr::%s -> Can't send handshake msg to Coordinator"},
        {MBX_SNMP, "WncConfigMgr::%s -> Can't send handshake msg to SNMP"},
        {MBX_8021X, "WncConfigMgr::%s -> Can't send handshake msg to WEBAUTH"},
        {MBX_ROGUEAP, "WncConfigMgr::%s -> Can't send handshake msg to RogueAP"},
        {MBX_SMM, "WncConfigMgr::%s -> Can't send handshake msg to SSM"},
        {MBX_WNCREG, "WncConfigMgr::%s -> Can't send handshake msg to WNCREG"},
        {MBX_DIAGD, "WncConfigMgr::%s -> Can't send handshake msg to Diagd"},
    };
    _nms_message_header_t hdr = HandshakeHeader(125, 0, 0);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    uint32_t result = 0;
    for (const auto& t : kTargets) {
        if (SendBytes(mailbox, t.mailbox, NmsBufGetData(&buf), NmsBufSize(&buf)) != 0) {
            CFG_ERROR(t.text, kFn);
            result = NMS_OPERATION_STATUS_SEND_ERROR;
        }
    }
    return result;
}

void WncConfigMgr::SendHandshakeToDiscovery() {
    CFG_ERROR("WncConfigMgr - SendHandshakeToDiscovery");
    SendHeader(m_pConfigMailbox, MBX_ASC_DISCOVERY_CONTROL, HandshakeHeader(8, 1, 1));
}

void WncConfigMgr::SendUpdateRequestToDiscovery() {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncConfigMgr - SendRequestUpdateToDiscovery");
    SendHeader(m_pConfigMailbox, MBX_DISCOVERY, HandshakeHeader(8, 1, 1));
}

uint32_t WncConfigMgr::RegisterToDiscovery() {
    const unsigned char reg = 0x20;
    return static_cast<uint32_t>(SendBytes(m_pConfigMailbox, MBX_DISCOVERY, &reg, 1));
}

}  // namespace Quor
