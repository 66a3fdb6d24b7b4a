// The radio rows as the rogue-AP manager (mailbox 69) reads them: each AP's radios after a
// change of its state, and every radio on a GET-ALL, three records a message.
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "WncIf802Mgr.h"
#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// What the rogue-AP manager reads of a radio: node id, index, operational state, channel,
// mode, channel list, transport node id and scanning.
constexpr uint64_t kRogueRadioBits = (1ULL << 0) | (1ULL << 2) | (1ULL << 6) | (1ULL << 12) |
                                     (1ULL << 18) | (1ULL << 24) | (1ULL << 37) | (1ULL << 38);

_mib_if_802_11_entry_t RowRecord(NosIf80211& row) {
    _mib_if_802_11_entry_t rec;
    memset(&rec, 0, sizeof rec);
    row.CopyTo(rec);
    // The texts point into the row: not sent.
    rec.m_IfNodeName = nullptr;
    rec.m_IfDescr = nullptr;
    return rec;
}

}  // namespace

void WncIf802Mgr::NotifyRogueManager(uint16_t nodeId) {
    std::vector<_mib_if_802_11_entry_t> radios;
    {
        NosIf80211Action act;
        act.SetNodeSearchKey(nodeId);
        if (act.FetchNodeKey() > 0)
            for (NosIf80211* r = act.GetFirst(); r != nullptr; r = act.GetNext())
                radios.push_back(RowRecord(*r));
        Nos::instance().EndRead();
    }
    for (_mib_if_802_11_entry_t& rec : radios) {
        rec.m_FieldMask = kRogueRadioBits;
        _nms_message_header_t h;
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_IF_802_11_ENTRY,
                        rec.m_IfIndex);
        h.m_NumOfRecords = 1;
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        nms_msg_if_802_11_entry_write(&buf, &rec);
        if (SendNmsBuffer(m_pLocalMailBox, 0, 0, MBX_ROGUEAP, buf, false) != 0)
            CFG_TRACE(NMS_TRFLG,
                      "WncIf802Mgr::%s -> radio %d of AP %d not sent to the rogue-AP "
                      "manager",
                      "NotifyRogueManager", rec.m_IfIndex, nodeId);
    }
}

// Every radio row, windowed by the request's start and end records like the AP table's
// GET-ALL: each record whole, as the GET of one radio answers it (its description with
// it), up to three records a message and no more than a message holds, the more flag on
// all but the last.
int WncIf802Mgr::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    constexpr uint32_t kPerMessage = 3;
    NosIf80211Action act;
    uint32_t total = static_cast<uint32_t>(act.CountAll());
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.pm_ErrorDescr = nullptr;
    auto write = [](_nms_buffer_t& buf, _nms_message_header_t& a,
                    const std::vector<_mib_if_802_11_entry_t>& recs) {
        a.m_NumOfRecords = static_cast<uint32_t>(recs.size());
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &a);
        bool whole = true;
        for (const _mib_if_802_11_entry_t& r : recs)
            whole = nms_msg_if_802_11_entry_write(&buf, &r) != 0 && whole;
        return whole;
    };
    auto send = [&](_nms_message_header_t& a, const std::vector<_mib_if_802_11_entry_t>& recs) {
        _nms_buffer_t buf;
        write(buf, a, recs);
        return SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                             msg.GetRemoteMbxId(), buf, false);
    };
    if (total == 0 || (h.m_StartRecord != 0 && h.m_StartRecord > total) ||
        h.m_StartRecord > h.m_EndRecord) {
        Nos::instance().EndRead();
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_MoreFlag = 0;
        h.m_StartRecord = h.m_EndRecord = 0;
        h.m_TotalRecords = total;
        return send(h, {});
    }
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_TotalRecords = total;
    if (h.m_EndRecord == 0 || h.m_EndRecord > total)
        h.m_EndRecord = total;
    if (h.m_StartRecord == 0)
        h.m_StartRecord = 1;
    std::vector<_mib_if_802_11_entry_t> rows;
    std::deque<std::string> descriptions;  // the rows' texts outlive their cursor
    act.FetchWindow(h.m_StartRecord - 1, h.m_EndRecord - h.m_StartRecord + 1);
    for (NosIf80211* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
        rows.push_back(RowRecord(*r));
        if (r->GetIfDescr() != nullptr) {
            descriptions.emplace_back(r->GetIfDescr());
            rows.back().m_IfDescr = descriptions.back().c_str();
        }
        rows.back().m_FieldMask = ~uint64_t{0};
    }
    Nos::instance().EndRead();
    // The messages: as many records as fit, at most three.
    std::vector<std::vector<_mib_if_802_11_entry_t>> parts;
    for (const _mib_if_802_11_entry_t& rec : rows) {
        if (!parts.empty() && parts.back().size() < kPerMessage) {
            parts.back().push_back(rec);
            _nms_buffer_t trial;
            _nms_message_header_t a = h;
            if (write(trial, a, parts.back()))
                continue;
            parts.back().pop_back();
        }
        parts.push_back({rec});
    }
    int rc = 0;
    for (size_t at = 0; at < parts.size() && rc == 0; ++at) {
        _nms_message_header_t a = h;
        a.m_MoreFlag = at + 1 < parts.size() ? 1 : 0;
        rc = send(a, parts[at]);
    }
    return rc;
}

}  // namespace Quor
