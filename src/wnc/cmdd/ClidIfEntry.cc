/* The interface group: the Ethernet interfaces of the controller and of the APs (class
 * 28), and the id handling it shares with ifstats. */
#include "ClidIfEntry.h"

#include <stdio.h>
#include <strings.h>

#include <vector>

#include "ClidAtsEntry.h"
#include "ClidColumnTexts.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_registry.h"

int ClidPrepareIf(_cli_context_t* ctx, void** row, char** ids, const ClidIfKey& key) {
    size_t size = Quor::Nms::FindClass(key.cls)->recordSize;
    *row = calloc(1, size);
    uint16_t device;
    uint32_t type;
    if (!strcasecmp(ids[0], "ap")) {
        type = 3;
        void* ap = nullptr;
        int status = ClidGetAp(ctx, &ap, ids + 1);
        device = ap ? uint16_t(static_cast<_mib_ats_entry_t*>(ap)->m_NodeId) : 0;
        ClidRowRelease(ctx, &ap, nullptr, nullptr);
        if (status != 0)
            return status;
    } else if (!strcasecmp(ids[0], "ctlr") || !strcasecmp(ids[0], "controller")) {
        type = 1;
        if (ClidParseUInt16(ctx, &device, ids[1], 0, 65535, true) != 0)
            return CLID_CAUGHT;
    } else {
        cli_printf(ctx, key.bad_type, ids[0]);
        return CLID_CAUGHT;
    }
    ClidSetU(key.type, *row, type);
    ClidSetU(key.number, *row, device);
    memcpy(*row, &key.mask, sizeof key.mask);
    uint16_t index;
    if (ClidParseUInt16(ctx, &index, ids[2], 0, 65535, true) != 0)
        return CLID_CAUGHT;
    ClidSetU(key.index, *row, index);
    if (key.instance_offset >= 0)
        memcpy(static_cast<char*>(*row) + key.instance_offset, &index, sizeof index);
    return 0;
}

int ClidGetIf(_cli_context_t* ctx, void** row, char** ids, const ClidIfKey& key) {
    int status = ClidPrepareIf(ctx, row, ids, key);
    if (status != 0)
        return status;
    if (ClidSendRequest(ctx, key.mailbox, NMS_OPERATION_TYPE_GET_REQUEST, key.cls, *row,
                        uint16_t(ClidGetU(key.type, *row)), 1) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* r = ClidWait(ctx, *row);
    return ClidReplyStatus(ctx, r);
}

int ClidListIf(_cli_context_t* ctx, const ClidIfKey& key, bool all) {
    std::vector<char> row(Quor::Nms::FindClass(key.cls)->recordSize);
    memcpy(row.data(), &key.list_mask, sizeof key.list_mask);
    return ClidListAll(ctx, key.mailbox, key.cls, row.data(), nullptr, [&](ClidReplyMsg*) {
        if (all) {
            cli_print_row(ctx, row.data());
            return;
        }
        cli_printf(ctx, key.ids_format, ToString(NmsNodeType_t(ClidGetU(key.type, row.data()))),
                   unsigned(ClidGetU(key.number, row.data())),
                   unsigned(ClidGetU(key.index, row.data())));
    });
}

namespace {

using Rec = _mib_if_entry_t;

constexpr int kBitMtu = 6, kBitPhys = 9, kBitGateway = 14;

const ClidIfKey kKey = {
    NMS_CLASS_TYPE_IF_ENTRY,
    COMM_MBXID_NMS_CONFIG_MANAGER,
    CLID_FIELD(Rec, m_IfPlatformType),
    CLID_FIELD(Rec, m_IfPlatformNumber),
    CLID_FIELD(Rec, m_IfIndex),
    int(offsetof(Rec, m_IfInstanceId)),
    (1ULL << 0) | (1ULL << 1) | (1ULL << 4) | (1ULL << 13),
    /* No field given: every interface.  (A mask naming the zeroed device type and number
     * would ask the agent for the interfaces of node type 0, of which there are none.) */
    0,
    "Error: Device type '%s' invalid. Please enter ap or ctlr\n",
    "%s %d %d\n",
};

constexpr ClidField kType = CLID_FIELD(Rec, m_IfPlatformType);
constexpr ClidField kNumber = CLID_FIELD(Rec, m_IfPlatformNumber);
constexpr ClidField kIndex = CLID_FIELD(Rec, m_IfIndex);
constexpr ClidField kDescr = CLID_FIELD(Rec, m_IfDescr);
constexpr ClidWord kIfTypes[] = {{"ethernet", 1, "Ethernet"},
                                 {"exp", 2, "Expmerimental Ethernet"},
                                 {"80211", 801, "802.11"},
                                 {}};
constexpr ClidField kMtu = CLID_FIELD(Rec, m_IfMtu, kBitMtu, 4, 65536);
constexpr ClidField kOper = CLID_FIELD(Rec, m_IfOperStatus);

int ShowIfType(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint32_t t = static_cast<Rec*>(row)->m_IfType;
    for (const ClidWord* w = kIfTypes; w->word; w++)
        if (w->value == t) {
            cli_print_value(ctx, col, "%s", w->shown);
            return 0;
        }
    cli_print_value(ctx, col, "IF type %d", int(t));
    return 0;
}

int ParseMtu(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    if (ClidColUInt<kMtu>(ctx, col, row, value) != 0)
        return QRET_FAILED;
    if (static_cast<Rec*>(row)->m_IfMtu % 4 != 0) {
        cli_printf(ctx, "Error: MTU value must be a multiple of 4.\n");
        return QRET_FAILED;
    }
    return 0;
}

int ShowSpeed(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%llu",
                    (unsigned long long)static_cast<Rec*>(row)->m_IfSpeedMbps * 1000000ULL);
    return 0;
}

int ParsePhys(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    ClidSetBit(row, kBitPhys);
    struct {
        uint16_t family;
        uint8_t data[14];
    } addr;
    if (convertEthernetAddrToBinary(value, reinterpret_cast<struct sockaddr*>(&addr)) != 0) {
        cli_printf(ctx,
                   "Error: Invalid value for '%s'. Format should be nn:nn:nn:nn:nn:nn or "
                   "nnnnnnnnnnnn\n",
                   col->name);
        return QRET_FAILED;
    }
    memcpy(reinterpret_cast<char*>(row) + offsetof(Rec, m_IfPhysAddress), addr.data, 6);
    return 0;
}

constexpr ClidField kPhys = CLID_FIELD(Rec, m_IfPhysAddress);

constexpr ClidField kLastChange = CLID_FIELD(Rec, m_IfLastChange);

int PrepareIf(_cli_context_t* ctx, void** row, char** ids) {
    return ClidPrepareIf(ctx, row, ids, kKey);
}

int GetIf(_cli_context_t* ctx, void** row, char** ids) {
    return ClidGetIf(ctx, row, ids, kKey);
}

int IdsIf(_cli_context_t* ctx, void**, char**) {
    return ClidListIf(ctx, kKey, false);
}

int AllIf(_cli_context_t* ctx, void**, char**) {
    return ClidListIf(ctx, kKey, true);
}

int SetIf(_cli_context_t* ctx, void** row, char** ids) {
    void* current = nullptr;
    int status = GetIf(ctx, &current, ids);
    uint32_t oper = current ? static_cast<Rec*>(current)->m_IfOperStatus : 0;
    ClidRowRelease(ctx, &current, ids, nullptr);
    if (status != 0)
        return status;
    Rec* r = static_cast<Rec*>(*row);
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_SET_REQUEST,
                        NMS_CLASS_TYPE_IF_ENTRY, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    status = ClidReplyStatus(ctx, reply);
    if (status != 0)
        return status;
    bool mtu_or_mac = ClidHasBit(r, kBitMtu) || ClidHasBit(r, kBitPhys);
    if (r->m_IfPlatformType != 3) {
        if (mtu_or_mac || ClidHasBit(r, kBitGateway))
            ClidRebootNotice(ctx);
    } else if (mtu_or_mac && oper == 1) {
        cli_printf(ctx, "Warning: AP %d is going to reboot now...\n", int(r->m_IfPlatformNumber));
    }
    return status;
}

cli_column_t kColumns[] = {
    ClidColumn(kClidTextDeviceType, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kType, NmsNodeType_t>),
    ClidColumn(kClidTextDeviceId, nullptr, 2, nullptr, nullptr, 1, ClidShowInt<kNumber>),
    {"index", nullptr, "Index",
     "The unique numeric index of the ethernet interface in the interface table.", nullptr, 2,
     nullptr, nullptr, 1, ClidShowInt<kIndex>},
    ClidColumn(kClidTextIfDescr, nullptr, 2, nullptr, nullptr, 1, ClidShowText<kDescr>),
    {"type", nullptr, "Type", "The ARP type of the interface. Typically 'Ethernet' or '802.11'.",
     nullptr, 2, nullptr, nullptr, 1, ShowIfType},
    {"mtu", "m", "Maximum Transfer Unit (bytes)",
     "The MTU of the ethernet interface. From 0 to 65536 bytes. Device must be rebooted for a "
     "new value to take effect.",
     "1500", 2, ParseMtu, ParseMtu, 1, ClidShowInt<kMtu>},
    {"speed", nullptr, "Interface Speed (bits/sec)",
     "The speed of the ethernet interface, in bits/second.", nullptr, 2, nullptr, nullptr, 1,
     ShowSpeed},
    {"physaddress", "p", "Physical Address",
     "The MAC address of the ethernet interface. Device must be rebooted for a new value to "
     "take effect.",
     nullptr, 2, ParsePhys, ParsePhys, 1, ClidShowMac<kPhys>},
    {"operstatus", nullptr, "Operational Status",
     "The operational status of the interface: 'ENABLED' or 'DISABLED'.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowEnum<kOper, NmsOperationalState_t>},
    {"lastchange", nullptr, "Last Change Time",
     "Time of last operational state change of the interface.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowChangeTime<kLastChange>},
};

}  // namespace

cli_table_t gClidGroup_interface = {
    .name = "interface",
    .alias = "ifc",
    .num_ids = 3,
    .short_help = "Manage ethernet interfaces.",
    .long_help =
        "These commands allow a user to set and display the attributes of ethernet "
        "interfaces in the system. Each interface is uniquely identified by the device "
        "type, device ID, and interface index.",
    .ids_auth = 1,
    .ids_func = IdsIf,
    .set_auth = 2,
    .set_prep = PrepareIf,
    .set_func = SetIf,
    .get_auth = 1,
    .get_func = GetIf,
    .all_func = AllIf,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
