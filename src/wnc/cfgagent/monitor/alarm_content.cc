// The content text of alarms other daemons send, built from the record that follows the
// alarm or from the header's node, and the operational-status reports that AP
// init-failure and radio-card alarms cause.
#include <stdio.h>
#include <string.h>

#include <string>

#include "WncAlarmHandler.h"
#include "agent_common.h"
#include "nms/nms_mib.h"
#include "nodes/ap_manager.h"
#include "radio/WncIf802Mgr.h"

namespace Quor {

void WncAlarmHandler::AddInfoInAlarmContent(_nms_message_header_t& header, _nms_buffer_t* buf,
                                            _mib_alarm_entry_t& alarm, std::string& content) {
    switch (header.m_Id.m_ClassType) {
        case NMS_CLASS_TYPE_ATS_ENTRY:
            AddAtsEntryInAlarmContent(buf, alarm, content);
            break;
        case NMS_CLASS_TYPE_IF_802_11_ENTRY:
            AddIf802EntryInAlarmContent(buf, alarm, content);
            break;
        case NMS_CLASS_TYPE_IF_ENTRY:
            AddIfEntryInAlarmContent(buf, alarm, content);
            break;
        case NMS_CLASS_TYPE_ALARM_ENTRY:
            AddApIdInAlarmContent(buf, alarm, content);
            break;
        default:
            break;  // the alarm keeps its own content
    }
}

void WncAlarmHandler::AddAtsEntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                                std::string& content) {
    _mib_ats_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_ats_entry_read(buf, &rec);
    AddInfoInAlarmContent(NMS_NODE_TYPE_AP, static_cast<uint16_t>(rec.m_NodeId), 0, alarm, content);
}

void WncAlarmHandler::AddIf802EntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                                  std::string& content) {
    _mib_if_802_11_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_802_11_entry_read(buf, &rec);
    AddInfoInAlarmContent(NMS_NODE_TYPE_AP, static_cast<uint16_t>(rec.m_IfNodeId), rec.m_IfIndex,
                          alarm, content);
}

void WncAlarmHandler::AddIfEntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                               std::string& content) {
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_entry_read(buf, &rec);
    AddInfoInAlarmContent(static_cast<uint16_t>(rec.m_IfPlatformType), rec.m_IfPlatformNumber,
                          rec.m_IfIndex, alarm, content);
}

void WncAlarmHandler::AddApIdInAlarmContent(_nms_buffer_t*, _mib_alarm_entry_t& alarm,
                                            std::string& content) {
    const char* form;
    switch (alarm.m_AlarmType) {
        case ALARM_802_1X_AUTH_FAILURE:
        case ALARM_802_1X_AUTH_ATTEMPT:
        case ALARM_WIRELESS_ASSOC:
            form = ", AP Id: <%d>";
            break;
        case ALARM_MIC_FAILURE_AP:
            form = ", AP <%d> ";
            break;
        case ALARM_MIC_COUNTERMEASURE_ACTIVATION:
            form = " in AP <%d> ";
            break;
        default:
            return;
    }
    int apId = WncAtsMgr::Instance()->FindNmsNodeId(alarm.m_nodeId);
    char tail[48];
    snprintf(tail, sizeof tail, form, apId);
    content = std::string(alarm.m_Description ? alarm.m_Description : "") + tail;
}

void WncAlarmHandler::AddInfoInAlarmContent(uint16_t nodeType, uint16_t nodeId, uint32_t instanceId,
                                            _mib_alarm_entry_t& alarm, std::string& content) {
    std::string id;
    char part[16];
    if (nodeId != 0) {
        snprintf(part, sizeof part, "(%d", nodeId);
        id += part;
    }
    if (instanceId != 0) {
        snprintf(part, sizeof part, ":%d", static_cast<int>(instanceId));
        id += part;
    }
    if (!id.empty())
        id += ") ";
    bool hasDescription = alarm.m_Description != nullptr && *alarm.m_Description != '\0';
    bool hasContent = alarm.m_Content != nullptr && *alarm.m_Content != '\0';
    char name[64] = "";
    bool named = false;
    if (nodeType == NMS_NODE_TYPE_AP) {
        named = WncAtsMgr::Instance()->GetNameDescr(nodeId, name, sizeof name) != nullptr;
        content = "AP ";
    } else if (nodeType == NMS_NODE_TYPE_CONTROLLER && (hasContent || hasDescription)) {
        content = "CONTROLLER ";
    }
    if (named)
        content += std::string(name) + id;
    else if (!content.empty())
        content += id;
    if (hasDescription)
        content += std::string(" ") + alarm.m_Description + ".";
    if (hasContent)
        content += std::string(" ") + alarm.m_Content;
    ReportObjOperStatus(alarm, nodeType, nodeId, static_cast<uint16_t>(instanceId));
}

void WncAlarmHandler::ReportObjOperStatus(_mib_alarm_entry_t& alarm, uint16_t, uint16_t nodeId,
                                          uint16_t instanceId) {
    if (alarm.m_Severity == ALARM_SEV_INFO)
        return;
    bool clear = alarm.m_Severity == ALARM_SEV_CLEAR;
    if (alarm.m_AlarmType == ALARM_AP_INIT_FAILURE) {
        _mib_ats_entry_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_OPERATIONAL_STATE;
        rec.m_NodeId = nodeId;
        rec.m_OperationalState = clear ? OPERATIONAL_STATE_ENABLED : OPERATIONAL_STATE_DISABLED;
        WncAtsMgr::Instance()->ReportAtsInitFailure(rec);
    } else if (alarm.m_AlarmType == ALARM_RADIO_CARD_FAILURE) {
        _mib_if_802_11_entry_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = M_IF_802_11_ENTRY_IF_NODE_ID | M_IF_802_11_ENTRY_IF_INDEX |
                          M_IF_802_11_ENTRY_IF_OPER_STATUS;
        rec.m_IfNodeId = nodeId;
        rec.m_IfIndex = instanceId;
        rec.m_IfOperStatus = static_cast<decltype(rec.m_IfOperStatus)>(clear ? 1 : 2);
        WncIf802Mgr::Instance()->ReportRadioCardFailure(rec);
    }
}

}  // namespace Quor
