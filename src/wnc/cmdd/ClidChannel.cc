/* The channel group: the channel/ESS pairs of the controller (class 22) and their BSS ids. */
#include <stdio.h>
#include <string.h>

#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_channel_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_CHANNEL, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr int kBitBss = 2;

constexpr ClidField kChannel = CLID_FIELD(Rec, m_ChannelNumber);
constexpr ClidField kEss = CLID_FIELD(Rec, m_EssidNum);
constexpr ClidField kBss = CLID_FIELD(Rec, m_BssId);

/* The ESS number of an ESSID (class 26, looked up by name); 0 or the status. */
int EssNumber(_cli_context_t* ctx, const char* essid, uint8_t* number) {
    _mib_ess_t ess;
    memset(&ess, 0, sizeof ess);
    ess.m_FieldMask = M_ESS_ESS_ID;
    ess.m_EssId = essid;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_ESS, &ess) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, &ess);
    int status = reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
    if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
        cli_printf(ctx, "Error: ESSID '%s' does not exist.\n", essid);
        status = CLID_CAUGHT;
    }
    if (status == 0)
        *number = uint8_t(ess.m_EssIdNumber);
    ClidDropReply(ctx);
    return status;
}

/* The row of a channel number and an ESSID. */
int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = M_CHANNEL_ESSID_NUM | M_CHANNEL_CHANNEL_NUMBER;
    uint8_t channel, ess = 0;
    // Any channel number from 1: the pairs of the 5 GHz radios (channels 36 and up, made
    // for the ESSes whose APs share a BSSID) are in the table beside those of 1 to 11.
    if (ClidParseUInt8(ctx, &channel, ids[0], 1, 255, true) != 0)
        return CLID_CAUGHT;
    r->m_ChannelNumber = channel;
    int status = EssNumber(ctx, ids[1], &ess);
    r->m_EssidNum = ess;
    return status;
}

int Get(_cli_context_t* ctx, void** row, char** ids) {
    int status = Prepare(ctx, row, ids);
    if (status != 0)
        return status;
    if (ClidSendRequest(ctx, kRow.mailbox, NMS_OPERATION_TYPE_GET_REQUEST, kRow.cls, *row) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, *row);
    return reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
}

int Set(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    if (ClidSendRequest(ctx, kRow.mailbox, NMS_OPERATION_TYPE_SET_REQUEST, kRow.cls, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    if (!reply->IsOk())
        return CLID_CAUGHT;
    int status = reply->GetOpStatus();
    switch (status) {
        case NMS_OPERATION_STATUS_INVALID_PARAMETER:
            cli_printf(ctx, "Error: BSS must be non-zero for an active channel.\n");
            break;
        case NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG:
            cli_printf(ctx, "Error: BSS must be set prior to activate the channel.\n");
            break;
        case NMS_OPERATION_STATUS_PARM_IN_USE:
            cli_printf(ctx, "Error: Channel %d is being used, not allow to de-activate.\n",
                       int(r->m_ChannelNumber));
            break;
        case NMS_OPERATION_STATUS_PARM_DUPLICATED:
            cli_printf(ctx,
                       "Error: The BSS is being used by other channel, please choose different "
                       "BSS id.\n");
            break;
        default:
            return status;
    }
    ClidPrintAgentError(ctx, reply);
    return CLID_CAUGHT;
}

/* ids and all: every channel/ESS pair. */
int List(_cli_context_t* ctx, bool all) {
    Rec key;
    memset(&key, 0, sizeof key);
    key.m_FieldMask = M_CHANNEL_CHANNEL_NUMBER;
    if (ClidSendRequest(ctx, kRow.mailbox, NMS_OPERATION_TYPE_GET_ALL_REQUEST, kRow.cls, &key) != 0)
        return CLID_CAUGHT;
    ClidSession* s = ClidGetSession(ctx);
    bool headed = false;
    for (;;) {
        ClidReplyMsg* reply = ClidWaitReply(s, ctx, nullptr);
        bool more = reply->IsMore();
        int status = reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
        if (status != 0) {
            s->DropFront();
            return status;
        }
        Rec r;
        ClidEachRecord(reply, &r, [&] {
            char bss[18];
            convertEthernetAddrToString(bss, r.m_BssId.data);
            if (!all) {
                cli_printf(ctx, "%2d %u\n", int(r.m_ChannelNumber), unsigned(r.m_EssidNum));
                return;
            }
            if (!headed)
                cli_printf(ctx,
                           "Ch              ESS ID                    BSS ID      Active\n"
                           "-- -------------------------------- ----------------- ------\n");
            headed = true;
            cli_printf(ctx, "%2d %-32u %s\n", int(r.m_ChannelNumber), unsigned(r.m_EssidNum), bss);
        });
        s->DropFront();
        if (!more)
            break;
    }
    cli_printf(ctx, "\n");
    return 0;
}

int Ids(_cli_context_t* ctx, void**, char**) {
    return List(ctx, false);
}

int All(_cli_context_t* ctx, void**, char**) {
    return List(ctx, true);
}

int ParseBss(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    ClidSetBit(row, kBitBss);
    struct {
        uint16_t family;
        uint8_t data[14];
    } addr;
    if (convertEthernetAddrToBinary(value, reinterpret_cast<struct sockaddr*>(&addr)) != 0) {
        cli_printf(ctx, "Error: Invalid value for '%s'. Must be a MAC address.\n", col->name);
        return QRET_FAILED;
    }
    memcpy(static_cast<char*>(row) + kBss.offset, addr.data, kBss.size);
    return 0;
}

cli_column_t kColumns[] = {
    {"channel_number", nullptr, "Channel Number",
     "The channel number that, along with the ESSID, identifies the entry.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowInt<kChannel>},
    {"essid", nullptr, "ESSID",
     "The alphanumeric Extended Service Set ID (ESSID) that, along with the channel number, "
     "identifies an entry.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowUInt<kEss>},
    {"bssid", nullptr, "BSSID",
     "The BSS (Basic Service Set) identifier assigned to the channel/ESSID pair.", nullptr, 2,
     nullptr, ParseBss, 1, ClidShowMac<kBss>},
};

}  // namespace

cli_table_t gClidGroup_channel = {
    .name = "channel",
    .alias = "ch",
    .num_ids = 2,
    .short_help = "Manage channel/ESSID activations and BSSID assignments.",
    .long_help =
        "These commands allow a user to manage channel/ESSID activation and BSSID assignments.",
    .ids_auth = 1,
    .ids_func = Ids,
    .set_auth = 2,
    .set_prep = Prepare,
    .set_func = Set,
    .get_auth = 1,
    .get_func = Get,
    .all_func = All,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
