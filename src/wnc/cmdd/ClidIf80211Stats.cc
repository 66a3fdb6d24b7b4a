/* The if80211stats group: the 802.11 counters of the APs' wireless interfaces (class 31)
 * at the statistics manager. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "ClidAtsEntry.h"
#include "ClidColumns.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_if_802_11_stats_t;

struct Line {
    const char* label;
    size_t offset; /* of the 64-bit counter */
};

const Line kLines[] = {
    {"TX Fragment Count       : ", offsetof(Rec, m_TxFragCount)},
    {"MCast TX Frame Count    : ", offsetof(Rec, m_McastTxFrameCount)},
    {"Failed Count            : ", offsetof(Rec, m_FailedCount)},
    {"IF Retry Count          : ", offsetof(Rec, m_IfRetryCount)},
    {"Multiple Retry Count    : ", offsetof(Rec, m_MultipleRetryCount)},
    {"Frame Duplicate Count   : ", offsetof(Rec, m_FrameDupCount)},
    {"RTS Success Count       : ", offsetof(Rec, m_RtsSuccessCount)},
    {"RTS Failure Count       : ", offsetof(Rec, m_RtsFailureCount)},
    {"ACK Failure Count       : ", offsetof(Rec, m_AckFailureCount)},
    {"RCV Fragment Count      : ", offsetof(Rec, m_RcvFragCount)},
    {"MCast RCV Frame Count   : ", offsetof(Rec, m_McastRcvFrameCount)},
    {"FCS Frame Count         : ", offsetof(Rec, m_FcsErrorCount)},
    {"TX Frame Count          : ", offsetof(Rec, m_TxFrameCount)},
    {"WEP Undecryptable Count : ", offsetof(Rec, m_WepUndecryptableCount)},
};

void Print(_cli_context_t* ctx, const Rec& r) {
    cli_printf(ctx, "AP ID                   : %u\n", unsigned(r.m_NodeId));
    for (const Line& l : kLines) {
        uint64_t v;
        memcpy(&v, reinterpret_cast<const char*>(&r) + l.offset, sizeof v);
        cli_printf(ctx, "%s%llu\n", l.label, (unsigned long long)v);
    }
}

int Get(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask =
        M_IF_802_11_STATS_IF_INDEX | M_IF_802_11_STATS_NODE_TYPE | M_IF_802_11_STATS_NODE_ID;
    r->m_NodeType = NmsNodeType_t(3);
    r->m_IfIndex = 2;
    void* ap = nullptr;
    int status = ClidGetAp(ctx, &ap, ids);
    r->m_NodeId = ap ? static_cast<_mib_ats_entry_t*>(ap)->m_NodeId : 0;
    ClidRowRelease(ctx, &ap, nullptr, nullptr);
    if (status != 0)
        return status;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_IF_802_11_STATS, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    status = reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
    if (status != 0)
        return status;
    Print(ctx, *r);
    return CLID_CAUGHT;
}

/* ids and all: every interface's AP id, or its counters. */
int List(_cli_context_t* ctx, bool all) {
    Rec r;
    memset(&r, 0, sizeof r);
    return ClidListAll(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_CLASS_TYPE_IF_802_11_STATS, &r,
                       nullptr, [&](ClidReplyMsg*) {
                           if (all)
                               Print(ctx, r);
                           else
                               cli_printf(ctx, "%u\n", unsigned(r.m_NodeId));
                       });
}

int Ids(_cli_context_t* ctx, void**, char**) {
    return List(ctx, false);
}

int All(_cli_context_t* ctx, void**, char**) {
    return List(ctx, true);
}

cli_column_t kColumns[] = {
    {"ap_id", nullptr, "AP ID", "The unique numeric AP ID of the 802.11 interface.", nullptr, 1,
     nullptr, nullptr, 1, nullptr},
};

}  // namespace

cli_table_t gClidGroup_if80211stats = {
    .name = "if80211stats",
    .num_ids = 1,
    .short_help = "Display statistics on the 802.11 interfaces.",
    .long_help =
        "This command allows a user to display the 802.11 interface statistics in the system. "
        "To get statistics on a single 802.11 interface, the user must use the 'get' command "
        "and enter the AP ID. The following information is displayed for each interface:\tAP "
        "ID.\t\tThe unique ID of AP.\tTX Fragment Count.\t\tThe total number of unicast "
        "fragments transmitted.\tMCast TX Frame Count.\t\tThe total number of non-unicast "
        "fragments transmitted.\tFailed Count.\t\tTotal number of failed transmissions.\tIF "
        "Retry Count.\t\tTotal number of frames that are retransmitted at least "
        "once.\tMultiple Retry Count.\t\tTotal number of frames that are retransmitted more "
        "than once.\tFrame Duplicate Count.\t\tTotal number of frames that received more than "
        "once.\tRTS Success Count.\t\tTotal number of RTS frames that are successfully "
        "transmitted.\tRTS Failure Count.\t\tTotal number of RTS frames that are "
        "unsuccessfully transmitted.\tACK Failure Count.\t\tTotal number of ACK failures, that "
        "is, frames for which the ACKs are not received.\tRCV Fragment Count.\t\tTotal number "
        "of frames received that has the fragment bit set.\tMCast RCV Frame Count.\t\tTotal "
        "number of non-unicast frames received.\tFCS Frame Count.\t\tTotal number of frames "
        "received with a failed CRC/FCS.\tTX Frame Count.\t\tTotal number of whole frames "
        "transmitted, including unicast and non-unicast.\tWEP Undecryptable "
        "Count.\t\tTotal number of frames received with undecrytable WEP keys.",
    .ids_auth = 1,
    .ids_func = Ids,
    .get_auth = 1,
    .get_func = Get,
    .all_func = All,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
