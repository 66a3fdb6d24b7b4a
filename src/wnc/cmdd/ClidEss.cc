/* The ess and essap tables: the extended service sets (class 26) and which AP serves
 * which of them with which BSS id (class 27). */
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "ClidRecords.h"
#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"

namespace {

/* ess */

using Ess = _mib_ess_t;

constexpr ClidRow kEssRow{NMS_CLASS_TYPE_ESS, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr int kBitEssId = 1;

constexpr ClidField kEssId = CLID_FIELD(Ess, m_EssId, kBitEssId);
constexpr ClidField kSecurity = CLID_FIELD(Ess, m_SecurityProfileName, 5, 1, NMS_MAX_TEXT_LENGTH);
constexpr ClidField kBeacon = CLID_FIELD(Ess, m_BeaconInterval, 17, 100, 60000);
constexpr ClidField kSendBeacons = CLID_FIELD(Ess, m_SendBeacons, 18);
constexpr ClidField kPublish = CLID_FIELD(Ess, m_PublishEssId, 19);
constexpr ClidField kJoin = CLID_FIELD(Ess, m_JoinOnDiscovery, 21);
constexpr ClidField kVlan = CLID_FIELD(Ess, m_VlanSupport, 22);
constexpr ClidField kVlanName = CLID_FIELD(Ess, m_VlanName, 24, 0, 128);

template <const ClidField& F>
int ShowOnOff(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ClidGetU(F, row) ? "ON" : "OFF");
    return 0;
}

/* The ESSID of the row id (0 to 32 characters) into the text field at offset. */
int EssIdOf(_cli_context_t* ctx, const char* text, void* row, size_t offset) {
    return ClidCheckStringLength(ctx, static_cast<char*>(row) + offset, text, "ESSID", 0, 32, false,
                                 true) == 0
               ? 0
               : CLID_CAUGHT;
}

int EssPrepare(_cli_context_t* ctx, void** row, char** ids) {
    Ess* r = static_cast<Ess*>(calloc(1, sizeof(Ess)));
    *row = r;
    if (!ids || EssIdOf(ctx, ids[0], r, offsetof(Ess, m_EssId)) != 0)
        return CLID_CAUGHT;
    ClidSetBit(r, kBitEssId);
    return 0;
}

/* The rates a new ESS offers, which the agent requires of every band: each band's rates as
 * supported (1, 2, 5.5 and 11 Mbit/s on 802.11b; 6 to 54 on the OFDM bands, with the CCK
 * ones on the mixed bands; MCS 0 to 15 on the HT sets) and its mandatory ones as base (1 and
 * 2; 6, 12 and 24; the CCK ones on the mixed bands). */
constexpr uint32_t kCck = 0x000F, kOfdm = 0x3AF0, kOfdmBase = 0x0250, kMcs = 0xFFFF;
struct RateSet {
    size_t supported, base;
    uint64_t bits;
    uint32_t supportedRates, baseRates;
};
const RateSet kNewRates[] = {
    {offsetof(Ess, m_SupportedTxRates), offsetof(Ess, m_BaseTxRates),
     M_ESS_SupportedTxRates | M_ESS_BaseTxRates, kCck, 0x0003},
    {offsetof(Ess, m_ASupportedTxRates), offsetof(Ess, m_ABaseTxRates),
     M_ESS_ASupportedTxRates | M_ESS_ABaseTxRates, kOfdm, kOfdmBase},
    {offsetof(Ess, m_GSupportedTxRates), offsetof(Ess, m_GBaseTxRates),
     M_ESS_GSupportedTxRates | M_ESS_GBaseTxRates, kOfdm, kOfdmBase},
    {offsetof(Ess, m_BGSupportedTxRates), offsetof(Ess, m_BGBaseTxRates),
     M_ESS_BGSupportedTxRates | M_ESS_BGBaseTxRates, kCck | kOfdm, kCck},
    {offsetof(Ess, m_BGNSupportedTxRates), offsetof(Ess, m_BGNBaseTxRates),
     M_ESS_BGNSupportedTxRates | M_ESS_BGNBaseTxRates, kCck | kOfdm, kCck},
    {offsetof(Ess, m_ANSupportedTxRates), offsetof(Ess, m_ANBaseTxRates),
     M_ESS_ANSupportedTxRates | M_ESS_ANBaseTxRates, kOfdm, kOfdmBase},
    {offsetof(Ess, m_BGNSupportedHTTxRates), offsetof(Ess, m_BGNBaseHTTxRates),
     M_ESS_BGNSupportedHTTxRates | M_ESS_BGNBaseHTTxRates, kMcs, 0},
    {offsetof(Ess, m_ANSupportedHTTxRates), offsetof(Ess, m_ANBaseHTTxRates),
     M_ESS_ANSupportedHTTxRates | M_ESS_ANBaseHTTxRates, kMcs, 0},
};

void SetNewRates(Ess* r) {
    for (const RateSet& set : kNewRates) {
        NmsBitmask_t supported = set.supportedRates, base = set.baseRates;
        memcpy(reinterpret_cast<char*>(r) + set.supported, &supported, sizeof supported);
        memcpy(reinterpret_cast<char*>(r) + set.base, &base, sizeof base);
        r->m_FieldMask |= set.bits;
    }
}

int EssNew(_cli_context_t* ctx, void** row, char** ids) {
    Ess* r = static_cast<Ess*>(*row);
    if (EssIdOf(ctx, ids[0], r, offsetof(Ess, m_EssId)) != 0)
        return CLID_CAUGHT;
    SetNewRates(r);
    /* A VLAN name goes with the VLAN flag only: without it, the name (its default included)
     * is none of the ESS's. */
    if (r->m_VlanSupport == 0)
        r->m_FieldMask &= ~(uint64_t(1) << kVlanName.bit);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kEssRow, NMS_OPERATION_TYPE_CREATE, r, nullptr, &reply);
    if (status == 0)
        cli_printf(ctx, "Created entry for ID %s.\n", r->m_EssId);
    return ClidRefused(ctx, reply, status);
}

int EssSet(_cli_context_t* ctx, void** row, char**) {
    Ess* r = static_cast<Ess*>(*row);
    /* Only what this command assigns is known here: the row is not read first. */
    if (r->m_VlanSupport != 0 && !ClidHasBit(r, kVlanName.bit)) {
        cli_printf(ctx, "Error: VLAN is ON but Vlan name is not set\n");
        return CLID_CAUGHT;
    }
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kEssRow, NMS_OPERATION_TYPE_SET_REQUEST, r, nullptr, &reply);
    return ClidRefused(ctx, reply, status);
}

int EssGet(_cli_context_t* ctx, void** row, char** ids) {
    if (EssPrepare(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kEssRow, NMS_OPERATION_TYPE_GET_REQUEST, *row, *row, &reply);
    return ClidRefused(ctx, reply, status);
}

int EssDel(_cli_context_t* ctx, void**, char** ids) {
    Ess r;
    memset(&r, 0, sizeof r);
    if (EssIdOf(ctx, ids[0], &r, offsetof(Ess, m_EssId)) != 0)
        return CLID_CAUGHT;
    ClidSetBit(&r, kBitEssId);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kEssRow, NMS_OPERATION_TYPE_DELETE, &r, nullptr, &reply);
    status = ClidRefused(ctx, reply, status);
    ClidDropReply(ctx);
    return status;
}

/* ids and all: every ESS, as its ESSID or as a row. */
template <bool Rows>
int EssList(_cli_context_t* ctx, void**, char**) {
    Ess r;
    memset(&r, 0, sizeof r);
    ClidSetBit(&r, kBitEssId);
    return ClidListAll(ctx, kEssRow.mailbox, kEssRow.cls, &r, nullptr, [&](ClidReplyMsg*) {
        if (Rows)
            cli_print_row(ctx, &r);
        else
            cli_printf(ctx, "%s\n", r.m_EssId ? r.m_EssId : "");
    });
}

cli_column_t kEssColumns[] = {
    {"essid", nullptr, "ESSID", "The unique alphanumeric Extended Service Set ID for this entry.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowText<kEssId>},
    {"securityprofile", "sp", "Security Profile",
     "The security profile of the ESS, by its name (one of the controller's security "
     "profiles; 'default' is always there).",
     nullptr, 2, ClidColText<kSecurity>, ClidColText<kSecurity>, 1, ClidShowText<kSecurity>},
    {"beaconinterval", nullptr, "Beacon Interval (msec)", "Beacon interval in milliseconds.", "200",
     2, ClidColUInt<kBeacon>, ClidColUInt<kBeacon>, 1, ClidShowUInt<kBeacon>},
    {"sendbeacons", nullptr, "Send Beacons", "", "on", 2, ClidColOnOff<kSendBeacons>,
     ClidColOnOff<kSendBeacons>, 1, ShowOnOff<kSendBeacons>},
    {"publishessid", nullptr, "Publish ESSID in Beacon", "", "on", 2, ClidColOnOff<kPublish>,
     ClidColOnOff<kPublish>, 1, ShowOnOff<kPublish>},
    {"joindiscovery", nullptr, "Join on Discovery", "", "on", 2, ClidColOnOff<kJoin>,
     ClidColOnOff<kJoin>, 1, ShowOnOff<kJoin>},
    {"vlan", nullptr, "Vlan flag", "Vlan flag: on or off", "off", 2, ClidColOnOff<kVlan>,
     ClidColOnOff<kVlan>, 1, ShowOnOff<kVlan>},
    {"vlanname", nullptr, "Vlan Name", "Vlan Name", "0", 2, ClidColText<kVlanName>,
     ClidColText<kVlanName>, 1, ClidShowText<kVlanName>},
};

/* essap */

using EssAp = _mib_ess_ats_t;

constexpr ClidRow kEssApRow{NMS_CLASS_TYPE_ESS_ATS, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr ClidField kApEssId = CLID_FIELD(EssAp, m_EssId);
constexpr ClidField kApNode = CLID_FIELD(EssAp, m_AtsNodeId);
constexpr ClidField kApChannel = CLID_FIELD(EssAp, m_ChannelNumber);
constexpr ClidField kApBssId = CLID_FIELD(EssAp, m_BssId, 9);

/* The two row ids: the ESSID and the AP node id. */
int EssApKey(_cli_context_t* ctx, EssAp* r, char** ids) {
    uint16_t node;
    if (EssIdOf(ctx, ids[0], r, offsetof(EssAp, m_EssId)) != 0 ||
        ClidParseUInt16(ctx, &node, ids[1], 0, 65535, true) != 0)
        return CLID_CAUGHT;
    r->m_AtsNodeId = node;
    ClidSetBit(r, 0);
    ClidSetBit(r, 1);
    return 0;
}

int EssApPrepare(_cli_context_t* ctx, void** row, char** ids) {
    EssAp* r = static_cast<EssAp*>(calloc(1, sizeof(EssAp)));
    *row = r;
    return ids ? EssApKey(ctx, r, ids) : CLID_CAUGHT;
}

int ParseBssId(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    ClidSetBit(row, kApBssId.bit);
    struct sockaddr addr;
    if (convertEthernetAddrToBinary(value, &addr) != 0) {
        cli_printf(ctx,
                   "Error: Invalid value for '%s'. Format should be nn:nn:nn:nn:nn:nn or "
                   "nnnnnnnnnnnn\n",
                   col->name);
        return QRET_FAILED;
    }
    memcpy(&static_cast<EssAp*>(row)->m_BssId, addr.sa_data, 6);
    return 0;
}

int EssApChange(_cli_context_t* ctx, const EssAp* r, uint32_t op) {
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kEssApRow, op, r, nullptr, &reply);
    return ClidRefused(ctx, reply, status);
}

int EssApNew(_cli_context_t* ctx, void** row, char**) {
    return EssApChange(ctx, static_cast<EssAp*>(*row), NMS_OPERATION_TYPE_CREATE);
}

int EssApDel(_cli_context_t* ctx, void**, char** ids) {
    EssAp r;
    memset(&r, 0, sizeof r);
    if (EssApKey(ctx, &r, ids) != 0)
        return CLID_CAUGHT;
    int status = EssApChange(ctx, &r, NMS_OPERATION_TYPE_DELETE);
    ClidDropReply(ctx);
    return status;
}

int EssApSet(_cli_context_t* ctx, void** row, char**) {
    ClidReplyMsg* reply;
    int status =
        ClidRowRequest(ctx, kEssApRow, NMS_OPERATION_TYPE_SET_REQUEST, *row, nullptr, &reply);
    if (status == NMS_OPERATION_STATUS_INVALID_PARAMETER)
        return ClidRefusedWith(ctx, reply, "Error: BSS must be non-zero for a active channel.\n");
    if (status == NMS_OPERATION_STATUS_PARM_DUPLICATED)
        return ClidRefusedWith(
            ctx, reply,
            "Error: The BSS is being used by other channel, please choose different BSS id.\n");
    return ClidRefused(ctx, reply, status);
}

/* get: the pair's rows, printed here; the CLI core prints nothing after. */
int EssApGet(_cli_context_t* ctx, void** row, char** ids) {
    if (EssApPrepare(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    EssAp r;
    memcpy(&r, *row, sizeof r);
    ClidListAll(ctx, kEssApRow.mailbox, kEssApRow.cls, &r, nullptr,
                [&](ClidReplyMsg*) { cli_print_row(ctx, &r); });
    return CLID_CAUGHT;
}

int EssApList(_cli_context_t* ctx, void**, char**) {
    EssAp r;
    memset(&r, 0, sizeof r);
    return ClidListAll(ctx, kEssApRow.mailbox, kEssApRow.cls, &r,
                       "             ESS ID              Node  Channel        BSS\n"
                       "-------------------------------------------------------------------\n",
                       [&](ClidReplyMsg*) {
                           char bss[18];
                           convertEthernetAddrToString(bss, r.m_BssId.data);
                           cli_printf(ctx, "%-32s %4d   %4d    %s\n", r.m_EssId ? r.m_EssId : "",
                                      int(r.m_AtsNodeId), int(r.m_ChannelNumber), bss);
                       });
}

int ShowChannel(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%d", int(static_cast<EssAp*>(row)->m_ChannelNumber));
    return 0;
}

cli_column_t kEssApColumns[] = {
    {"essid", nullptr, "ESSID", "The alphanumeric Extended Service Set ID (ESSID).", nullptr, 2,
     nullptr, nullptr, 1, ClidShowText<kApEssId>},
    {"device_id", nullptr, "Device ID",
     "The unique numeric ID of the device for this type of device.", nullptr, 2, nullptr, nullptr,
     1, ClidShowUInt<kApNode>},
    {"channel", nullptr, "Channel", "The channel number the wireless interface is to use.", nullptr,
     2, nullptr, nullptr, 1, ShowChannel},
    {"bssid", nullptr, "BSSID", "The Basic Service Set ID of the wireless interface.", nullptr, 2,
     nullptr, ParseBssId, 1, ClidShowMac<kApBssId>},
};

}  // namespace

cli_table_t gClidGroup_ess = {
    .name = "ess",
    .num_ids = 1,
    .short_help = "Manage ESSID entries.",
    .long_help =
        "These commands allow a user to manage Extended Service Set ID (ESSID) entries. Each "
        "ESSID entry is represented as a row in a table with the attributes as column or field "
        "values. Each row is uniquely identified by its ESSID.",
    .new_auth = 2,
    .new_prep = EssPrepare,
    .new_func = EssNew,
    .del_auth = 2,
    .del_func = EssDel,
    .ids_auth = 0,
    .ids_func = EssList<false>,
    .set_auth = 2,
    .set_prep = EssPrepare,
    .set_func = EssSet,
    .get_auth = 1,
    .get_func = EssGet,
    .all_func = EssList<true>,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kEssColumns / sizeof kEssColumns[0]),
    .cols = kEssColumns,
};

cli_table_t gClidGroup_essap = {
    .name = "essap",
    .num_ids = 2,
    .short_help = "Manage ESSID/AP node assignments.",
    .long_help =
        "These commands allow a user to manage which APs are to be assigned to each ESSID.",
    .new_auth = 2,
    .new_prep = EssApPrepare,
    .new_func = EssApNew,
    .del_auth = 2,
    .del_func = EssApDel,
    .ids_auth = 1,
    .set_auth = 2,
    .set_prep = EssApPrepare,
    .set_func = EssApSet,
    .get_auth = 1,
    .get_func = EssApGet,
    .all_func = EssApList,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kEssApColumns / sizeof kEssApColumns[0]),
    .cols = kEssApColumns,
};
