/* The wlandevices group: what the APs report of their radio neighbourhood, the stations
 * assigned to them (class 16), the devices they discovered (class 17) and the sibling APs
 * they hear (class 18). */
#include <stdio.h>
#include <string.h>

#include "ClidAtsEntry.h"
#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"

namespace {

const char kTypes[][5] = {"UNKN", "STA ", "AP  "};
const char kRelations[][11] = {"Sibling  ", "Assigned ", "Discovered"};
const char kDbStates[][8] = {"Probing", "Authent", "Assocd "};
const char kAuthStates[][8] = {"Keyed  ", "No Key ", "Unauth "};
const char kEncryptions[][8] = {"None", "WEP    ", "TKIP   "};

template <size_t N>
const char* TextOf(const char (*texts)[N], uint32_t v, const char* other) {
    return v < 3 ? texts[v] : other;
}

const char kShortAssigned[] =
    " AP    MAC Address    Last  Prv Cur Rx Pckts  Tx Pckts    DB     Auth   Encrypt\n"
    "--- ----------------- ----- --- --- --------- --------- ------- ------- -------\n";
const char kShortDiscovered[] =
    " AP    MAC Address    Type Last  Prv Cur Rx Pckts  Tx Pckts\n"
    "--- ----------------- ---- ----- --- --- --------- ---------\n";
const char kShortSiblings[] =
    " AP    MAC Address    Last  Prv Cur              ESSID\n"
    "--- ----------------- ----- --- --- --------------------------------\n";
const char kLongHeader[] =
    " AP    MAC Address    Type  Relation  Last  Prv Cur Rx Pckts  Tx Pckts\n"
    "--- ----------------- ---- ---------- ----- --- --- --------- ---------\n"
    "                     ESSID                 DB     Auth  Encrypt\n"
    "        -------------------------------- ------- ------- -------\n";

/* One printing of a command: the form, and whether the next row still needs its header. */
struct Listing {
    bool longForm;
    bool header = true;
    bool printed = false;
};

/* What differs between the three classes. */
struct Report {
    uint32_t cls;
    uint32_t relation;
    const char* shortHeader;
    void (*printShort)(_cli_context_t* ctx, const void* rec);
    void (*printLong)(_cli_context_t* ctx, const void* rec);
};

/* The fields that all three records share, in their order. */
template <typename R>
void Common(const R& r, char* mac, uint32_t* last, uint32_t* prev, uint32_t* cur) {
    convertEthernetAddrToString(mac, r.m_ApMac.data);
    *last = uint32_t(r.m_LastActivity);
    /* The signed bytes widen before they print unsigned. */
    *prev = uint32_t(int32_t(r.m_PrevRssi));
    *cur = uint32_t(int32_t(r.m_CurrentRssi));
}

void LongRow(_cli_context_t* ctx, uint16_t node, const char* mac, uint32_t type, uint32_t relation,
             uint32_t last, uint32_t prev, uint32_t cur, const char* rx, const char* tx,
             const char* essid, const char* db, const char* auth, const char* enc,
             const char* bssid, const char* channel) {
    cli_printf(ctx, "%3u %s %s %s %5u %3u %3u %9s %9s\n        %-32s %s %s %s %s %s\n",
               unsigned(node), mac, TextOf(kTypes, type, "UNKN"), kRelations[relation], last, prev,
               cur, rx, tx, essid, db, auth, enc, bssid, channel);
}

void AssignedShort(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_assigned_t*>(rec);
    char mac[18], rx[16], tx[16];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    snprintf(rx, sizeof rx, "%u", r.m_RxPackets);
    snprintf(tx, sizeof tx, "%u", r.m_TxPackets);
    cli_printf(ctx, "%3u %s %5u %3u %3u %9s %9s %s %s %s\n", unsigned(r.m_NmsAtsNodeId), mac, last,
               prev, cur, rx, tx, TextOf(kDbStates, uint32_t(r.m_dbState), "Unknown"),
               TextOf(kAuthStates, uint32_t(r.m_AuthState), "Unknown"),
               TextOf(kEncryptions, uint32_t(r.m_AuthKeyType), "None"));
}

void AssignedLong(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_assigned_t*>(rec);
    char mac[18], rx[16], tx[16];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    snprintf(rx, sizeof rx, "%u", r.m_RxPackets);
    snprintf(tx, sizeof tx, "%u", r.m_TxPackets);
    LongRow(ctx, r.m_NmsAtsNodeId, mac, uint32_t(r.m_ApDeviceType), 1, last, prev, cur, rx, tx, "",
            TextOf(kDbStates, uint32_t(r.m_dbState), "Unknown"),
            TextOf(kAuthStates, uint32_t(r.m_AuthState), "Unknown"),
            TextOf(kEncryptions, uint32_t(r.m_AuthKeyType), "None"), "", "");
}

void DiscoveredShort(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_discovered_t*>(rec);
    char mac[18], rx[16], tx[16];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    snprintf(rx, sizeof rx, "%u", r.m_RxPackets);
    snprintf(tx, sizeof tx, "%u", r.m_TxPackets);
    cli_printf(ctx, "%3u %s %s %5u %3u %3u %9s %9s\n", unsigned(r.m_NmsAtsNodeId), mac,
               TextOf(kTypes, uint32_t(r.m_ApDeviceType), "UNKN"), last, prev, cur, rx, tx);
}

void DiscoveredLong(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_discovered_t*>(rec);
    char mac[18], rx[16], tx[16], bssid[18], channel[16];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    snprintf(rx, sizeof rx, "%u", r.m_RxPackets);
    snprintf(tx, sizeof tx, "%u", r.m_TxPackets);
    convertEthernetAddrToString(bssid, r.m_Bssid.data);
    snprintf(channel, sizeof channel, "%u", r.m_Channel);
    LongRow(ctx, r.m_NmsAtsNodeId, mac, uint32_t(r.m_ApDeviceType), 2, last, prev, cur, rx, tx, "",
            "", "", "", bssid, channel);
}

void SiblingShort(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_sibling_t*>(rec);
    char mac[18];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    cli_printf(ctx, "%3u %s %5u %3u %3u %s\n", unsigned(r.m_NmsAtsNodeId), mac, last, prev, cur,
               r.m_Essid ? r.m_Essid : "");
}

void SiblingLong(_cli_context_t* ctx, const void* rec) {
    const auto& r = *static_cast<const _mib_ap_sibling_t*>(rec);
    char mac[18];
    uint32_t last, prev, cur;
    Common(r, mac, &last, &prev, &cur);
    LongRow(ctx, r.m_NmsAtsNodeId, mac, uint32_t(r.m_ApDeviceType), 0, last, prev, cur, "", "",
            r.m_Essid ? r.m_Essid : "", "", "", "", "", "");
}

const Report kAssigned = {NMS_CLASS_TYPE_AP_ASSIGNED, 1, kShortAssigned, AssignedShort,
                          AssignedLong};
const Report kDiscovered = {NMS_CLASS_TYPE_AP_DISCOVERED, 2, kShortDiscovered, DiscoveredShort,
                            DiscoveredLong};
const Report kSiblings = {NMS_CLASS_TYPE_AP_SIBLING, 0, kShortSiblings, SiblingShort, SiblingLong};

/* The filter of a request: node id (bit 0) and MAC (bit 1) lead all three records. */
struct Filter {
    uint64_t mask = 0;
    uint16_t node = 0;
    uint8_t mac[6] = {};
};

/* Sends op of the report's class with the filter and prints every record of its
 * replies; 0 or QRET_FAILED. */
int Fetch(_cli_context_t* ctx, const Report& rep, uint32_t op, const Filter& f, Listing* l) {
    alignas(8) unsigned char rec[256];
    static_assert(sizeof(_mib_ap_assigned_t) <= sizeof rec &&
                  sizeof(_mib_ap_discovered_t) <= sizeof rec &&
                  sizeof(_mib_ap_sibling_t) <= sizeof rec);
    memset(rec, 0, sizeof rec);
    auto* head = reinterpret_cast<_mib_ap_sibling_t*>(rec);
    head->m_FieldMask = f.mask;
    head->m_NmsAtsNodeId = f.node;
    memcpy(&head->m_ApMac, f.mac, 6);
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, rep.cls, rec) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    for (;;) {
        ClidReplyMsg* r = ClidWaitReply(s, ctx, nullptr);
        bool more = r->IsMore();
        if (!r->IsOk()) {
            result = QRET_FAILED;
        } else if (r->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
            ClidEachRecord(r, rec, [&] {
                if (l->header)
                    cli_write_string(ctx, l->longForm ? kLongHeader : rep.shortHeader);
                (l->longForm ? rep.printLong : rep.printShort)(ctx, rec);
                l->header = false;
                l->printed = true;
            });
        } else if (r->GetOpStatus() == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
            if (!l->longForm) {
                cli_printf(ctx, "No entries.\n");
                result = QRET_FAILED;
            }
        } else {
            cli_print_nms_err(ctx, r->GetOpStatus());
            result = QRET_FAILED;
        }
        s->DropFront();
        if (!more)
            break;
    }
    return result;
}

/* The node id of an AP id (a number, or a serial number looked up); 0 or a failure. */
int ResolveAp(_cli_context_t* ctx, char* text, uint16_t* node) {
    _mib_ats_entry_t key;
    memset(&key, 0, sizeof key);
    if (ClidParseApId(ctx, &key, text) != 0)
        return QRET_FAILED;
    if (key.m_FieldMask == 1) {
        *node = uint16_t(key.m_NodeId);
        return 0;
    }
    void* ap = nullptr;
    char* ids[] = {text, nullptr};
    int status = ClidGetAp(ctx, &ap, ids);
    if (status == 0 && ap)
        *node = uint16_t(static_cast<_mib_ats_entry_t*>(ap)->m_NodeId);
    ClidRowRelease(ctx, &ap, ids, nullptr);
    if (status != 0)
        cli_print_nms_err(ctx, status);
    return status == 0 ? 0 : QRET_FAILED;
}

/* assigned, discovered and siblings: all APs, or each AP named. */
int PerAp(_cli_context_t* ctx, int argc, char** argv, const Report& rep) {
    Listing l{false};
    Filter f;
    if (argc <= 1)
        return Fetch(ctx, rep, NMS_OPERATION_TYPE_GET_ALL_REQUEST, f, &l);
    int result = 0;
    for (int i = 1; i < argc; i++) {
        l.header = true;
        f.mask = 1;
        result = ResolveAp(ctx, argv[i], &f.node) == 0
                     ? Fetch(ctx, rep, NMS_OPERATION_TYPE_GET_ALL_REQUEST, f, &l)
                     : QRET_FAILED;
    }
    return result;
}

int Assigned(_cli_context_t* ctx, int argc, char** argv) {
    return PerAp(ctx, argc, argv, kAssigned);
}
int Discovered(_cli_context_t* ctx, int argc, char** argv) {
    return PerAp(ctx, argc, argv, kDiscovered);
}
int Siblings(_cli_context_t* ctx, int argc, char** argv) {
    return PerAp(ctx, argc, argv, kSiblings);
}

/* The three classes in the long form, one header for all. */
int LongListing(_cli_context_t* ctx, uint32_t op, const Filter& f, Listing* l) {
    for (const Report* rep : {&kSiblings, &kAssigned, &kDiscovered})
        if (Fetch(ctx, *rep, op, f, l) != 0)
            return QRET_FAILED;
    return 0;
}

int All(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    Listing l{true};
    Filter all;
    int result = LongListing(ctx, NMS_OPERATION_TYPE_GET_ALL_REQUEST, all, &l);
    if (!l.printed)
        cli_printf(ctx, "No entries.\n");
    return result;
}

int Get(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 1, 2, argc) != 0)
        return QRET_FAILED;
    Filter f;
    uint32_t node;
    if (ClidParseUInt32(ctx, &node, argv[1], 0, 65535, false) == 0) {
        f.mask = 1;
        f.node = uint16_t(node);
    } else {
        if (ClidParseMac(ctx, f.mac, argv[1], true) != 0)
            return QRET_FAILED;
        /* The lookup by serial number: the MAC in its colon form reads as nothing else. */
        char serial[18];
        MacToString(serial, f.mac);
        char* ids[] = {serial, nullptr};
        void* ap = nullptr;
        int status = ClidGetAp(ctx, &ap, ids);
        uint16_t apNode = ap ? uint16_t(static_cast<_mib_ats_entry_t*>(ap)->m_NodeId) : 0;
        ClidRowRelease(ctx, &ap, ids, nullptr);
        bool fails = argc == 3 ? status != 0
                               : status != 0 && status != NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        if (fails) {
            cli_print_nms_err(ctx, status);
            return QRET_FAILED;
        }
        if (argc == 3) {
            f.mask = 1;
            f.node = apNode;
        } else {
            f.mask = 2;
        }
    }
    if (argc == 3) {
        if (ClidParseMac(ctx, f.mac, argv[2], true) != 0)
            return QRET_FAILED;
        f.mask |= 2;
    }
    Listing l{true};
    if (LongListing(ctx, NMS_OPERATION_TYPE_GET_REQUEST, f, &l) != 0)
        return QRET_FAILED;
    if (!l.printed) {
        cli_printf(ctx, "Error: No such instance.\n");
        return QRET_FAILED;
    }
    return 0;
}

const char kPerApUsage[] = "[<ap_id> ...]";

cli_command_t kCommands[] = {
    {"all", nullptr, nullptr, "Display station and AP information for all APs.",
     "Display station and AP information for all APs.", All, 1},
    {"assigned", nullptr, kPerApUsage, "Display assigned station information for an AP.",
     "Display assigned station information for one or more APs. If no ap_ids are provided, "
     "then assigned stations for all APs are displayed. The ap_id may by the device number or "
     "serial number.",
     Assigned, 1},
    {"discovered", nullptr, kPerApUsage, "Display discovered AP and station information for an AP.",
     "Display discovered AP and unassigned station information for one or more APs. If no "
     "ap_id is provided, then all APs and discovered unassigned stations for all APs are "
     "displayed. The ap_id may by the device number or serial number.",
     Discovered, 1},
    {"siblings", nullptr, kPerApUsage, "Display sibling AP information for an AP.",
     "Display sibling AP information for one or more APs. If no ap_id is provided, then "
     "sibling APs for all APs are displayed. The ap_id may by the device number or serial "
     "number.",
     Siblings, 1},
    {"get", nullptr, "{<device_MAC_address> | <ap_id>} [<MAC_address>]",
     "Display station information for an AP.",
     "Display information on the wireless device with MAC address device_MAC_address or the AP "
     "with ap_id. If the device named in the first argument is an AP, then one row will be "
     "displayed for each neighboring device. To reduce the number of rows, the MAC address of "
     "one of the AP's neighbors may be supplied. ",
     Get, 1},
};

}  // namespace

cli_category_t gClidGroup_wlandevices = {
    .name = "wlandevices",
    .alias = "apreport",
    .auth = 1,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .short_help = "Display discovered, assigned, and sibling wireless devices.",
    .long_help =
        "Display the discovered, assigned, and sibling wireless devices for all wireless "
        "devices or a subset of devices.\n\rFor all devices, this information displayed "
        "is:\tAP:\t\tID of the AP that is reporting this entry.\tMAC Address:\t\tThe MAC "
        "address of the station or AP.\tType:\t\tThe type of the entry - station (STA) or AP "
        "type.\tRelation:\t\tRelationship to the reporting AP (sibling, assigned station, or "
        "discovered).\tLast:\t\tNumber of seconds ago of last radio activity.\tPrv:\t\tThe "
        "previous Received Signal Strength Indicator.\tCur:\t\tThe current Received Signal "
        "Strength Indicator.\rFor discovered devices, this additional information displayed "
        "is:\tRx Pckts:\t\tNumber of packets received by the AP from this device.\tTx "
        "Pckts:\t\tNumber of packets transmitted to the device from the AP.\rFor assigned "
        "devices, this additional information displayed is:\tRx Pckts:\t\tNumber of packets "
        "received by the AP from this device.\tTx Pckts:\t\tNumber of packets transmitted to "
        "the device from the AP.\tDB:\t\tThe recorded database state of the device; one of "
        "'Probing', 'Authent(ication)', or 'Assoc(iate)d'.\tAuth:\t\tThe authentication "
        "state of the device; one of 'Keyed', 'No Key', 'Unauth(enticated)'.\tEncrypt:\t\tThe "
        "encryption state of the device; 'WEP' or 'TKIP'.\rFor sibling devices, this "
        "additional information displayed is:\tESSID:\t\tThe Extended Service Set ID of the "
        "sibling AP.",
};
