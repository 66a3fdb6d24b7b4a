/*
 * Station events: the 550-byte message every party of the event log exchanges over
 * mailbox 104 (the event-log daemon qelfd), the event record inside it, the command
 * codes, the event types with their display names and the log classes.
 *
 * Usable from C (the kernel modules that report events) and C++.  All integers are
 * 32-bit in host byte order; the structures have no padding.
 */
#ifndef QUOR_QELF_MESSAGE_H
#define QUOR_QELF_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QELF_MAGIC 0xabcd1235u
/* Accepted by the daemon on receive as well; never sent. */
#define QELF_MAGIC_ALT 0xabcd1234u

#define QELF_MSG_SIZE 550
#define QELF_RECORD_SIZE 542
#define QELF_TEXT_SIZE 512
/* Records a history reply carries at most before its end message. */
#define QELF_HISTORY_BATCH 50

/* Mailboxes of the shell and the generator (the daemon's is COMM_MBXID_QELF_SERVER). */
#define QELF_SHELL_MBX 0x4000
#define QELF_GEN_MBX 777

typedef enum QelfCommand {
    QELF_CMD_SHUTDOWN = 0,
    QELF_CMD_HISTORY_QUERY = 1,
    QELF_CMD_HISTORY_RECORD = 2,
    QELF_CMD_HISTORY_END = 3,
    QELF_CMD_NEW_EVENT = 4,
    QELF_CMD_RELOAD_CONFIG = 5
} QelfCommand;

/* The event types: value, enumerator, display name (printed with "%-22s"). */
#define QELF_EVENT_TYPES(X)                                         \
    X(0, QELF_EVENT_NONE, "none")                                   \
    X(1, QELF_EVENT_IP_ADDRESS_DISCOVERED, "IP Address Discovered") \
    X(2, QELF_EVENT_DHCP, "DHCP")                                   \
    X(3, QELF_EVENT_STATION_ASSIGN, "Station Assign")               \
    X(4, QELF_EVENT_80211_STATE, "802.11 State")                    \
    X(5, QELF_EVENT_CP_USER_AUTH, "CP User Authentication")         \
    X(6, QELF_EVENT_1X_AUTH, "1X Authentication")                   \
    X(7, QELF_EVENT_ENCRYPTION, "Encryption")                       \
    X(8, QELF_EVENT_MAC_FILTERING, "Mac Filtering")                 \
    X(9, QELF_EVENT_DIAGNOSTICS, "Diagnostics")                     \
    X(10, QELF_EVENT_BAND_STEERING, "Band Steering")                \
    X(11, QELF_EVENT_SIP, "SIP")                                    \
    X(12, QELF_EVENT_ALL, "all")

typedef enum QelfEventType {
#define QELF_EVENT_ENUM(value, name, text) name = value,
    QELF_EVENT_TYPES(QELF_EVENT_ENUM)
#undef QELF_EVENT_ENUM
        QELF_EVENT_TYPE_COUNT = 13
} QelfEventType;

typedef enum QelfLogClass {
    QELF_LOG_CONFIGURED = 1,  /* a log line as the daemon's configuration says */
    QELF_LOG_RING_ONLY = 2,   /* stored only */
    QELF_LOG_DIAGNOSTICS = 16 /* always to the event log file, never to syslog */
} QelfLogClass;

typedef struct __attribute__((packed)) QelfEventRecord {
    int32_t sequence;
    uint32_t sec;
    uint32_t usec;
    uint32_t event_type;
    uint32_t text_len;
    uint8_t mac[6];
    char text[QELF_TEXT_SIZE];
    uint32_t log_class;
} QelfEventRecord;

typedef struct __attribute__((packed)) QelfMessage {
    uint32_t magic;
    uint32_t command;
    QelfEventRecord record;
} QelfMessage;

#ifdef __cplusplus
static_assert(sizeof(QelfEventRecord) == QELF_RECORD_SIZE, "event record layout");
static_assert(sizeof(QelfMessage) == QELF_MSG_SIZE, "event message layout");
static_assert(offsetof(QelfEventRecord, log_class) == 538, "event record layout");
#else
_Static_assert(sizeof(QelfEventRecord) == QELF_RECORD_SIZE, "event record layout");
_Static_assert(sizeof(QelfMessage) == QELF_MSG_SIZE, "event message layout");
#endif

/* The display name of an event type; "unknown" for a value beyond the table. */
static inline const char* qelf_event_name(uint32_t type) {
    static const char* const names[QELF_EVENT_TYPE_COUNT] = {
#define QELF_EVENT_TEXT(value, name, text) text,
        QELF_EVENT_TYPES(QELF_EVENT_TEXT)
#undef QELF_EVENT_TEXT
    };
    return type < QELF_EVENT_TYPE_COUNT ? names[type] : "unknown";
}

/* Station disassociation and deauthentication reasons, for producers that describe
 * "802.11 State" events; null beyond the table. */
#define QELF_REASON_COUNT 30
static inline const char* qelf_reason_text(unsigned index) {
    static const char* const texts[QELF_REASON_COUNT] = {
        "Disassoc reason: Unspecified",
        "Deauth reason: authentication expired",
        "Deauth reason: authentication leave",
        "Disassoc reason: association expired ",
        "Disassoc reason: too many association",
        "Deauth reason: not authenticated",
        "Disassoc reason: not associated",
        "Disassoc reason: not associated: data pckt is received with assoc id zero",
        "Disassoc reason: not associated: pspoll pckt is received with assoc id zero",
        "Pspoll is received with associd out of bound",
        "Disassoc reason: association leave",
        "Disassoc reason: associated but not autheticated",
        "Disassoc reason: RSN required",
        "Disassoc reason: RSN inconsistent",
        "Disassoc reason: IE invalid",
        "Disassoc reason: IE invalid: VAP not WPA/WPA2",
        "Disassoc reason: IE invalid: IE length is too short",
        "Disassoc reason: IE invalid: bad version in IE",
        "Disassoc reason: IE invalid: multicast cipher mismatch",
        "Disassoc reason: IE invalid: unicast cipher data too short",
        "Disassoc reason: IE invalid: unicast cipher set empty",
        "Disassoc reason: IE invalid: key mgmt alg data too short",
        "Disassoc reason: IE invalid: no acceptable key mgmt alg",
        "Disassoc reason: MIC failure",
        "Deauth reason: Coord interbss handoff",
        "Deauth reason: Coord deauth",
        "Deauth reason: Coord removed Assignment",
        "Deauth reason: Key Mismatch Error",
        "Deauth reason: Ssid Mismatch",
        "HT Station, Non Wmm Capable",
    };
    return index < QELF_REASON_COUNT ? texts[index] : NULL;
}

/* Ends the record's text within its field (a sender may have left no terminator). */
static inline void qelf_terminate_text(QelfEventRecord* rec) {
    rec->text[QELF_TEXT_SIZE - 1] = '\0';
}

#ifdef __cplusplus
}
#endif

#endif
