// The system summary: each group reads one owner under that owner's lock, with no database
// transaction open and no other owner's lock held; the database groups commit before the
// next owner is visited.
#include "WncCmSysSummary.h"

#include <stdlib.h>
#include <string.h>

#include <list>

#include "agent_common.h"
#include "comm/NmsItSignal.h"
#include "modules/security/WncCmRogueApMgr.h"
#include "modules/security/WncSnmpCommunity.h"
#include "modules/system/WncCmWncVars.h"
#include "modules/wlan/WncCmEss.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "radio/WncCmThresholdVars.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

WncCmSysSummary* WncCmSysSummary::Instance() {
    static WncCmSysSummary instance;
    return &instance;
}

int WncCmSysSummary::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    hdr.m_MoreFlag = 0;
    Collect();
    return SendSysSummaryReply(msg, hdr, m_Summary);
}

const _mib_sys_summary_t& WncCmSysSummary::Collect() {
    memset(&m_Summary, 0, sizeof m_Summary);
    m_Summary.m_FieldMask = ~0ULL;
    Group1();
    Group2();
    Group3();
    Group4();
    Group5();
    return m_Summary;
}

void WncCmSysSummary::Group1() {
    uint32_t critical = 0, major = 0, minor = 0, total = 0;
    WncAlarmHandler::Instance()->ForEachAlarm([&](const AlarmKey&, const _mib_alarm_entry_t& a) {
        ++total;  // masked ones too
        switch (a.m_Severity) {
            case ALARM_SEV_CRITICAL:
                ++critical;
                break;
            case ALARM_SEV_MAJOR:
                ++major;
                break;
            case ALARM_SEV_MINOR:
                ++minor;
                break;
            default:
                break;
        }
    });
    m_Summary.m_gr1_f1 += critical;
    m_Summary.m_gr1_f2 += major;
    m_Summary.m_gr1_f3 += minor;
    m_Summary.m_TotalAlarms += total;
}

void WncCmSysSummary::Group2() {
    WncCmRogueApMgr* rogues = WncCmRogueApMgr::Instance();
    NmsMutexGuard guard(rogues->ListMutex());
    for (const auto& [mac, entry] : rogues->RogueList()) {
        switch (entry->m_DeviceType) {
            case AP_ACCESS_POINT:
                ++m_Summary.m_gr2_f1;
                break;
            case AP_STATION:
                ++m_Summary.m_gr2_f2;
                break;
            case AP_UNKNOWN:
                ++m_Summary.m_gr2_f3;
                break;
            default:
                break;
        }
    }
}

void WncCmSysSummary::Group3() {
    // The rows are read in one read transaction, as the statistics collector reads them;
    // the AP manager's own lock guards its requests, not the rows.
    NosAtsAction act;
    if (act.FetchAllUsingNodeIdQuery() > 0)
        for (NosAts* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            bool working = row->operState == OPERATIONAL_STATE_ENABLED ||
                           row->operState == OPERATIONAL_STATE_DISABLED;
            if (working && row->availStatus == AVAIL_STATUS_ONLINE)
                ++m_Summary.m_gr3_f1;
            else
                ++m_Summary.m_gr3_f2;
            switch (row->alarmState) {
                case ALARM_STATE_CRITICAL:
                    ++m_Summary.m_gr3_f3;
                    break;
                case ALARM_STATE_MAJOR:
                    ++m_Summary.m_gr3_f4;
                    break;
                case ALARM_STATE_MINOR:
                    ++m_Summary.m_gr3_f5;
                    break;
                default:
                    break;
            }
        }
    Nos::instance().EndRead();
}

void WncCmSysSummary::Group4() {
    // The thresholds come from the database: read before the station lock, not under it.
    // Without a threshold row nothing is counted against them.
    {
        NosThresholdVarsAction act;
        m_HaveThresholds = act.FetchAll() > 0;
        Nos::instance().EndRead();
    }
    memset(&m_Thresholds, 0, sizeof m_Thresholds);
    if (m_HaveThresholds)
        m_Thresholds = WncCmThresholdVars::Instance()->GetThresholdVars();
    Group4Station();
    Group4Stat();
    m_Associated.clear();
}

void WncCmSysSummary::Group4Station() {
    m_Associated.clear();
    WncStationMain* db = WncStationMain::Instance();
    StationLock lock(db);
    StationDBMap& stations = db->GetStationContainer();
    m_Associated.reserve(stations.size());
    for (const auto& [key, s] : stations) {
        if (s->m_CurrentState == NMS_STATION_STATE_ASSOCIATED)
            m_Associated.push_back(s->m_MacAddress);
        if (m_HaveThresholds) {
            if (s->m_CurrentRssi <= m_Thresholds.m_StationRSSIThreshold)
                ++m_Summary.m_RSSIThresholdStationCount;
            if (static_cast<int>(s->m_LossPercentage) >= m_Thresholds.m_StationLossThreshold)
                ++m_Summary.m_LossThresholdStationCount;
        }
        uint32_t radio = static_cast<uint32_t>(s->m_RadioType);
        if (radio == ATS_B_MODE)
            ++m_Summary.m_Total11bStations;
        else if (radio == ATS_A_MODE)
            ++m_Summary.m_Total11aStations;
        else if (radio == ATS_G_MODE)
            ++m_Summary.m_Total11gStations;
        else if (radio >= ATS_N_MODE && radio <= ATS_ABGN_MODE)
            ++m_Summary.m_Total11nStations;
        else
            ++m_Summary.m_TotalUnknownStations;
    }
}

void WncCmSysSummary::Group4Stat() {
    WncStatMgr* stats = WncStatMgr::Instance();
    WncStatMgr::SummaryCounts c =
        stats->CountForSummary(m_Associated, m_HaveThresholds ? &m_Thresholds : nullptr);
    m_Summary.m_gr4_f1 += c.dataStations;
    m_Summary.m_gr4_f2 += c.phones;
    m_Summary.m_PhoneCalls = c.calls;
    m_Summary.m_NoiseThresholdIfCount = c.noiseIfs;
    m_Summary.m_LossThresholdIfCount = c.lossIfs;
    m_Summary.m_StationThresholdIfCount = c.stationIfs;
    m_Summary.m_SecurityFailureCount = c.authFailures;
    // The received bytes as a 32-bit counter: the low 32 bits, wrapping.
    m_Summary.m_IfAtsRxTxCounter = static_cast<uint32_t>(stats->GetSystemByteCount());
}

void WncCmSysSummary::Group5() {
    m_Summary.m_upTime = WncCmWncVars::systemUpTime();
    {
        NosWncVarsAction act;
        act.SetSearchKey(1);
        if (act.Fetch() > 0) {
            NosWncVars* row = act.GetFirst();
            m_Summary.m_statPollingPeriod = static_cast<uint32_t>(row->m_StatPollingPeriod);
            m_Summary.m_autoApUpgrade = static_cast<NmsOnOff_t>(row->m_AutoApUpgrade);
            m_Summary.m_managementFromWirelessClients =
                static_cast<NmsOnOff_t>(row->m_ManagementFromWirelessClients);
            m_Summary.m_dhcpRelayPassThroughFlag =
                static_cast<NmsOnOff_t>(row->m_DhcpRelayPassThroughFlag);
        }
        Nos::instance().EndRead();
    }
    {
        NosVlanAction act;
        int n = act.FetchAll();
        m_Summary.m_numberOfVlans = n > 0 ? static_cast<uint32_t>(n) : 0;
        Nos::instance().EndRead();
    }
    m_Summary.m_snmpManagement = WncSnmpCommunity::Instance()->AnyConfigured() ? NMS_ON : NMS_OFF;

    // Copies of the ESS rows first (the walk's rows are views until the commit), then each
    // copy's security profile.
    WncCmEss* ess = WncCmEss::Instance();
    std::list<_mib_ess_t*> copies;
    ess->FetchAll();
    for (NosEss* row = ess->GetFirst(); row != nullptr; row = ess->GetNext()) {
        auto* e = static_cast<_mib_ess_t*>(calloc(1, sizeof(_mib_ess_t)));
        if (e == nullptr)
            break;
        row->CopyTo(*e);
        if (WncCmEss::MakeCopy(*e) != 0) {
            WncCmEss::DeallocateEntry(*e);
            free(e);
            break;
        }
        copies.push_back(e);
    }
    Nos::instance().EndRead();
    WncCmSecurityProfile* profiles = WncCmSecurityProfile::Instance();
    for (_mib_ess_t* e : copies) {
        _mib_security_profile_t p{};
        // A missing profile leaves its error line and is skipped: the ESS profiles after
        // it still count.
        if (profiles->GetSecProfile(e->m_SecurityProfileName, p) != 0)
            continue;
        if (p.m_CaptivePortalEnabled == CAPTIVE_PORTAL_MODE_WEBAUTH)
            ++m_Summary.m_cportal;
        if (p.m_L2ModesAllowed == L2_SECURITY_MODE_OPEN)
            ++m_Summary.m_clear;
        else
            ++m_Summary.m_secure;
        WncCmSecurityProfile::DeallocateEntry(p);
    }
    ess->CleanupEssIdList(copies);
}

int WncCmSysSummary::SendSysSummaryReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         const _mib_sys_summary_t& record) {
    AnswerCommitFailure(hdr);
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_sys_summary_write, &record,
                            "SendSysSummaryReply");
}

}  // namespace Quor
