#include "agent_test_modules.h"

#include <string.h>
#include <unistd.h>

#include "WncConfigMgr.h"
#include "audit/audit_line.h"
#include "cfg_module_headers.h"
#include "cfg_modules.h"
#include "nms/nms_all_mibs.h"
#include "stub_modules.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace QuorTest {

using namespace Quor;

namespace {
int QosVarsWrite(_nms_buffer_t* out, const void* rec) {
    return nms_msg_qos_vars_write(out, static_cast<const _mib_qos_vars_t*>(rec));
}
}  // namespace

int TestModule::Answer(NmsMailboxMsg& m, _nms_message_header_t& h, _NmsOperationStatus_t status,
                       WriteFn write, const void* record) {
    _nms_message_header_t a = h;
    a.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(h.m_OperationType));
    a.m_OpStatus = status;
    a.m_MoreFlag = 0;
    a.m_NumOfRecords = record ? 1 : 0;
    a.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &a);
    if (record)
        write(&out, record);
    h.m_OpStatus = status;
    return SendMsg(m.GetRemoteNodeType(), m.GetRemoteNodeInstance(), m.GetRemoteMbxId(),
                   reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
}

int TestQosVars::ProcessGet(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) {
    _mib_qos_vars_t rec;
    memset(&rec, 0, sizeof rec);
    NosQosVarAction action;
    if (action.FetchAll() > 0)
        action.GetFirst()->CopyTo(rec);
    action.Reset();
    Nos::instance().CommitOrReport();
    return Answer(m, h, NMS_OPERATION_STATUS_SUCCESS, QosVarsWrite, &rec);
}

int TestQosVars::ProcessSet(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    _mib_qos_vars_t rec;
    if (!ReadOne(h, b, rec, nms_msg_qos_vars_read))
        return Answer(m, h, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    NosQosVarAction action;
    if (action.FetchAllForUpdate() > 0) {
        action.GetFirst()->SetSomeFieldsUsing(rec);
        action.UpdateCurrentRow();
    } else {
        action.Insert(&rec);
    }
    action.Reset();
    if (!Nos::instance().Commit())
        return Answer(m, h, NMS_OPERATION_STATUS_DB_FAILED);
    AppendAuditLine(WncConfigMgr::Instance()->GetSyslogPtr(),
                    "QoS settings changed by the operator");
    return Answer(m, h, NMS_OPERATION_STATUS_SUCCESS);
}

int TestQosVars::ProcessCreate(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessSet(m, h, b);
}

int TestQosVars::ProcessAction(_nms_message_header_t&, NmsMailboxMsg&, _nms_buffer_t&) {
    for (;;)
        pause();
}

int TestBackup::ProcessSet(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    _mib_backup_t rec;
    if (!ReadOne(h, b, rec, nms_msg_backup_read))
        return Answer(m, h, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), NMS_CLASS_TYPE_BACKUP,
                     static_cast<_NmsOperationType_t>(h.m_OperationType), &rec, nullptr);
    return Answer(m, h, NMS_OPERATION_STATUS_SUCCESS);
}

int TestBackup::ProcessCreate(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    return ProcessSet(m, h, b);
}

int TestForwarder::Init(UcommMailBox* box) {
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    m_RemoteMbxId = kDaemonMailbox;
    return WncCmBase::Init(box);
}

void InstallTestModules() {
    static TestQosVars qos;
    static TestBackup backup;
    static TestForwarder forwarder;
    static TestBrokenInit broken;
    ReplaceModule(WncCmDnsServer::Instance(), &broken);
    ReplaceModule(WncCmQosVars::Instance(), &qos);
    ReplaceModule(WncCmBackup::Instance(), &backup);
    ReplaceModule(WncCmQosRule::Instance(), &forwarder);
}

}  // namespace QuorTest
