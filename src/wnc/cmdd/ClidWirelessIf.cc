/* The wirelessif group: the 802.11 interface of the APs (class 30).  One row id may name
 * several APs ("1,3" or "all"), so a command collects the interfaces' answers in a list
 * that it keeps with its row, and prints or changes them one by one. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "ClidAtsEntry.h"
#include "ClidColumnTexts.h"
#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_if_802_11_entry_t;

constexpr int kBitNode = 0, kBitIndex = 2, kBitChannel = 12, kBitPower = 20;
constexpr uint16_t kRadioIndex = 2;

/* The command's row: the record the column parsers fill (first, as the CLI core sees the
 * row) and the interfaces' answers, one per AP in the order fetched. */
struct Row {
    Rec rec;
    ClidReplyList* replies;
};

constexpr ClidWord kOperStates[] = {{"enabled", 1, "ENABLED"}, {"disabled", 2, "DISABLED"}, {}};
constexpr ClidWord kOnOff[] = {{"on", 1, "ON"}, {"off", 0, "OFF"}, {}};
constexpr ClidWord kAntennas[] = {
    {"left", 1, "LEFT"}, {"right", 2, "RIGHT"}, {"both", 3, "BOTH"}, {}};

constexpr ClidField kNodeId = CLID_FIELD(Rec, m_IfNodeId);
constexpr ClidField kDescr = CLID_FIELD(Rec, m_IfDescr, 4, 0, 127);
constexpr ClidField kOper =
    CLID_FIELD(Rec, m_IfOperStatus, -1, 0, 0, kOperStates, nullptr, "INVALID STATE");
constexpr ClidField kLastChange = CLID_FIELD(Rec, m_IfLastChange);
constexpr ClidField kChannel = CLID_FIELD(Rec, m_IfChannel, kBitChannel, 1, 255);
constexpr ClidField kLow = CLID_BYTE(Rec, m_IfTxPower, 0, kBitPower, 0, 60);
constexpr ClidField kMedium = CLID_BYTE(Rec, m_IfTxPower, 1, kBitPower, 0, 60);
constexpr ClidField kHigh = CLID_BYTE(Rec, m_IfTxPower, 2, kBitPower, 0, 60);
constexpr ClidField kAntenna =
    CLID_FIELD(Rec, m_IfAntenna, 19, 0, 0, kAntennas,
               "Error: Invalid antenna number. Must be 'left', 'right', or both'.\n");
constexpr ClidField kPreamble = CLID_FIELD(Rec, m_IfShortPreambleFlag, 16, 0, 0, kOnOff,
                                           "Error: Invalid value. Must be 'on' or 'off'.\n");

int ShowAntenna(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint32_t v = uint32_t(static_cast<Rec*>(row)->m_IfAntenna);
    if (v == 0)
        cli_print_value(ctx, col, "None");
    else
        ClidShowChoice<kAntenna>(ctx, col, row, 0);
    return 0;
}

int ShowPreamble(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Rec*>(row)->m_IfShortPreambleFlag ? "ON" : "OFF");
    return 0;
}

/* The answer of one AP's interface, taken into the list; its status, CLID_CAUGHT when the
 * send failed or the answer carried an error text. */
int FetchOne(_cli_context_t* ctx, const char* item, ClidReplyList* list) {
    std::string word = item;
    char* ids[] = {word.data(), nullptr};
    void* ap = nullptr;
    int status = ClidGetAp(ctx, &ap, ids);
    uint32_t node = ap ? static_cast<_mib_ats_entry_t*>(ap)->m_NodeId : 0;
    ClidRowRelease(ctx, &ap, nullptr, nullptr);
    if (status != 0)
        return status;
    Rec key;
    memset(&key, 0, sizeof key);
    key.m_FieldMask = (1ULL << kBitNode) | (1ULL << kBitIndex);
    key.m_IfNodeId = node;
    key.m_IfIndex = kRadioIndex;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_IF_802_11_ENTRY, &key, 3, uint16_t(node)) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    if (!reply->IsOk()) {
        ClidDropReply(ctx);
        return CLID_CAUGHT;
    }
    status = reply->GetOpStatus();
    list->emplace_back(ClidGetSession(ctx)->PopFront());
    return status;
}

/* The items of a comma-separated id word in order (empty items skipped); the first failing
 * item ends the fetch. */
int FetchList(_cli_context_t* ctx, const char* word, ClidReplyList* list) {
    std::string text = word;
    size_t from = 0;
    int status = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
        if (!item.empty() && (status = FetchOne(ctx, item.c_str(), list)) != 0)
            return status;
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return status;
}

int FetchAll(_cli_context_t* ctx, ClidReplyList* list) {
    Rec key;
    memset(&key, 0, sizeof key);
    key.m_FieldMask = (1ULL << kBitNode) | (1ULL << kBitIndex);
    return ClidCollectAll(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_CLASS_TYPE_IF_802_11_ENTRY, &key,
                          list);
}

/* A new row with the answers of the interfaces that ids name. */
int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    Row* r = static_cast<Row*>(calloc(1, sizeof(Row)));
    r->replies = new ClidReplyList;
    r->rec.m_FieldMask = 1ULL << kBitIndex;
    r->rec.m_IfIndex = kRadioIndex;
    *row = r;
    const char* word = ids ? ids[0] : nullptr;
    if (!word || !strcasecmp(word, "all"))
        return FetchAll(ctx, r->replies);
    return FetchList(ctx, word, r->replies);
}

int Release(_cli_context_t*, void** row, char**, cli_table_t*) {
    Row* r = static_cast<Row*>(*row);
    if (r)
        delete r->replies;
    free(r);
    *row = nullptr;
    return 0;
}

/* ids and all: each interface's node id, or its row. */
int List(_cli_context_t* ctx, bool all) {
    void* row = nullptr;
    int status = Prepare(ctx, &row, nullptr);
    if (status == 0 || status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
        bool told = false;
        Rec rec;
        for (auto& reply : *static_cast<Row*>(row)->replies) {
            if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
                ClidEachRecord(reply.get(), &rec, [&] {
                    if (all)
                        cli_print_row(ctx, &rec);
                    else
                        cli_printf(ctx, "%d\n", int(rec.m_IfNodeId));
                });
            } else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE && !told) {
                cli_printf(ctx, "No entries.\n");
                told = true;
            }
        }
        status = 0;
    }
    Release(ctx, &row, nullptr, nullptr);
    return status;
}

int Ids(_cli_context_t* ctx, void**, char**) {
    return List(ctx, false);
}

int All(_cli_context_t* ctx, void**, char**) {
    return List(ctx, true);
}

/* get: every interface's row, printed here; the row slot is left empty so that the CLI
 * core prints nothing after. */
int Get(_cli_context_t* ctx, void** row, char** ids) {
    int status = Prepare(ctx, row, ids);
    if (status != 0)
        return status;
    for (auto& reply : *static_cast<Row*>(*row)->replies)
        if (reply->GetOpStatus() != 0)
            return reply->GetOpStatus();
    Rec rec;
    ClidEachListedRecord(*static_cast<Row*>(*row)->replies, &rec,
                         [&] { cli_print_row(ctx, &rec); });
    return Release(ctx, row, nullptr, nullptr);
}

int Set(_cli_context_t* ctx, void** row, char**) {
    Row* r = static_cast<Row*>(*row);
    Rec& want = r->rec;
    /* The levels the operator gave (0: keep the AP's own). */
    uint8_t given[3];
    memcpy(given, want.m_IfTxPower, sizeof given);
    bool power = ClidHasBit(&want, kBitPower);
    for (auto& reply : *r->replies)
        if (reply->GetOpStatus() != 0)
            return reply->GetOpStatus();
    /* The interfaces as they are (their node and levels; no text is kept past the read). */
    std::vector<Rec> interfaces;
    Rec read;
    ClidEachListedRecord(*r->replies, &read, [&] {
        read.m_IfDescr = nullptr;
        interfaces.push_back(read);
    });
    int result = 0;
    for (const Rec& current : interfaces) {
        uint32_t node = current.m_IfNodeId;
        want.m_IfNodeId = node;
        want.m_IfIndex = kRadioIndex;
        ClidSetBit(&want, kBitNode);
        ClidSetBit(&want, kBitIndex);
        uint8_t level[3];
        for (int i = 0; i < 3; i++)
            level[i] = power && given[i] != 0 ? given[i] : current.m_IfTxPower[i];
        if (level[0] > level[1] || level[1] > level[2]) {
            cli_printf(ctx,
                       "Error: Low (%u), medium(%u), and high(%u) power levels not in ascending "
                       "order.\n",
                       unsigned(level[0]), unsigned(level[1]), unsigned(level[2]));
            return CLID_CAUGHT;
        }
        /* All three levels go together: send the AP's own for those not given. */
        memcpy(want.m_IfTxPower, level, sizeof level);
        ClidReplyMsg* answer = nullptr;
        if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_SET_REQUEST,
                            NMS_CLASS_TYPE_IF_802_11_ENTRY, &want, 3, uint16_t(node)) == 0)
            answer = ClidWait(ctx, nullptr);
        if (!answer || !answer->IsOk()) {
            cli_printf(ctx, "Set on wireless interface for AP %d failed. Command Aborted.\n",
                       int(node));
            ClidDropReply(ctx);
            return CLID_CAUGHT;
        }
        int status = answer->GetOpStatus();
        bool channel = ClidHasBit(&want, kBitChannel);
        if (status == 0) {
            cli_printf(ctx, "Set on wireless interface for AP %d successful.\n", int(node));
            ClidDropReply(ctx);
            continue;
        }
        bool stop = channel && (status == NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG ||
                                status == NMS_OPERATION_STATUS_PARM_DUPLICATED);
        if (!stop) {
            /* A refusal of one AP does not stop the others, but the command fails. */
            cli_printf(ctx, "Set on wireless interface for AP %d failed.\n", int(node));
            cli_print_nms_err(ctx, status);
        } else if (status == NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG) {
            cli_printf(ctx,
                       "Error: Channel %d has not been configured.\nPlease use 'channel set' "
                       "command to activate the channel prior to assigning the channel to the "
                       "interface for AP %d.\n",
                       int(want.m_IfChannel), int(node));
        } else {
            cli_printf(ctx,
                       "Error: The BSS is being used by other channel, please choose different "
                       "BSS id.\n");
        }
        ClidPrintAgentError(ctx, answer);
        ClidDropReply(ctx);
        result = CLID_CAUGHT;
        if (stop)
            break;
    }
    return result;
}

cli_column_t kColumns[] = {
    ClidColumn(kClidTextDeviceId, nullptr, 2, nullptr, nullptr, 1, ClidShowInt<kNodeId>),
    ClidColumn(kClidTextDescr, nullptr, 2, nullptr, ClidColText<kDescr>, 1, ClidShowText<kDescr>),
    {"operstatus", nullptr, "Operational Status",
     "The operational status of the interface: 'ENABLED' or 'DISABLED'.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowChoice<kOper>},
    {"lastchange", nullptr, "Last Change Time",
     "Time of last operational state change of the interface.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowChangeTime<kLastChange>},
    {"channel", nullptr, "Channel",
     "The channel number the wireless interface is to use, from 1 to 14.", nullptr, 2, nullptr,
     ClidColUInt8<kChannel>, 1, ClidShowInt<kChannel>},
    {"lowpower", "low", "Low Transmit Power (dBm)",
     "The low transmission power of the wireless interface, from 12 dBm to 22 dBm.", nullptr, 2,
     nullptr, ClidColUInt8<kLow>, 1, ClidShowInt<kLow>},
    {"mediumpower", "medium", "Medium Transmit Power (dBm)",
     "The medium transmission power of the wireless interface, from 12 dBm to 22 dBm.", nullptr, 2,
     nullptr, ClidColUInt8<kMedium>, 1, ClidShowInt<kMedium>},
    {"highpower", "high", "High Transmit Power (dBm)",
     "The high transmission power of the wireless interface, from 12 dBm to 22 dBm.", nullptr, 2,
     nullptr, ClidColUInt8<kHigh>, 1, ClidShowInt<kHigh>},
    {"antennaside", nullptr, "Antenna Side",
     "The antenna to use, either 'left', 'right', or 'both'.", nullptr, 2, nullptr,
     ClidColChoice<kAntenna>, 1, ShowAntenna},
    {"shortpreamble", "preamble", "Short Preamble",
     "Indicates whether short preamble is being used.", nullptr, 2, nullptr,
     ClidColChoice<kPreamble>, 1, ShowPreamble},
};

}  // namespace

cli_table_t gClidGroup_wirelessif = {
    .name = "wirelessif",
    .alias = "wif",
    .num_ids = 1,
    .short_help = "Manage 802.11 wireless interfaces.",
    .long_help =
        "These commands allow a user to manage AP 802.11 wireless interfaces. Each AP is "
        "uniquely identified by its AP ID or its serial number. These commands also allow a "
        "user to specify a list of AP IDs or serial numbers separated by commas (there must be "
        "no white space between identifiers).",
    .ids_auth = 1,
    .ids_func = Ids,
    .set_auth = 2,
    .set_prep = Prepare,
    .set_func = Set,
    .get_auth = 1,
    .get_func = Get,
    .all_func = All,
    .release = Release,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
