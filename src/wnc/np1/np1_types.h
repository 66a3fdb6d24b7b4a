/*
 * Records and enumerations shared by the N+1 programs: the advertisement on the
 * advertisement port, the command request and reply of the standby's command port,
 * the standby's role, the member states and the interface details.
 *
 * The wire records are fixed-size and little-endian (the controller's host order);
 * addresses are in network order.  The static_asserts pin every offset.
 */
#ifndef QUOR_WNC_NP1_NP1_TYPES_H
#define QUOR_WNC_NP1_NP1_TYPES_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#define NP1_MAGIC 0x12345678u
#define NP1_NAME_LEN 64
#define NP1_VER_LEN 16
#define NP1_MAX_MEMBERS 6
#define NP1_FEATURE_VERSION "main-devel"
#define NP1_FEATURE_VERSION_DETAIL "quor np1 main-devel"

/* The standby's role. */
typedef enum {
    NP1_INIT = 1,
    NP1_SLAVE = 2,
    NP1_SLAVE_2_MASTER = 3,
    NP1_MASTER = 4,
    NP1_MASTER_2_SLAVE = 5,
} NP1ROLE_t;

typedef enum { NP1OP_ADV = 1, NP1OP_CLI = 2 } NP1OP_t;

typedef enum { NP1_BCAST_SUBNET = 1, NP1_BCAST_ALL_ONES = 2 } NP1BCAST;

/* Alarm kinds of the alarm bridge (its -a value). */
typedef enum {
    SPARE_ALARM_SEND_M_DOWN_ALARM = 1,
    SPARE_ALARM_SEND_M_UP_ALARM = 2,
} SPARE_ALARM_t;

/* Advertisement body. */
typedef struct {
    int32_t mtime;
    int32_t db_mtime;
    uint32_t size;
    struct in_addr ip4;
} NP1ADV_t;

/* One advertisement datagram, 64 bytes. */
typedef struct {
    uint32_t magic;
    uint32_t seq;
    uint32_t ver;
    uint32_t op;
    char swver[NP1_VER_LEN];
    char np1ver[NP1_VER_LEN];
    union {
        NP1ADV_t adv;
    } msg;
} NP1MSG_t;

static_assert(sizeof(NP1MSG_t) == 64, "advertisement is 64 bytes");
static_assert(offsetof(NP1MSG_t, op) == 12);
static_assert(offsetof(NP1MSG_t, swver) == 16);
static_assert(offsetof(NP1MSG_t, np1ver) == 32);
static_assert(offsetof(NP1MSG_t, msg.adv.mtime) == 48);
static_assert(offsetof(NP1MSG_t, msg.adv.ip4) == 60);

/* Member states. */
typedef enum {
    np1OperStatusUp = 1,
    np1OperStatusDown = 2,
    np1OperStatusQuorSWVersionMismatch = 3,
    np1OperStatusNP1SWVersionMismatch = 4,
    np1OperStatusNoConfig = 5,
    np1OperStatusNoAccess = 6,
    np1OperStatusWTRSet = 7,
    np1OperStatusWTRTimer = 8,
    np1OperStatusSuspectedUp = 9,
    np1OperStatusSyncConfig = 10,
} NP1_OPER_STATUS_t;

/* Results of the member-table operations. */
typedef enum {
    np1MemberOpSuccess = 0,
    np1MemberAddFail = 1,
    np1MemberListFull = 2,
    np1MemberListEmpty = 3,
    np1MemberExists = 4,
    np1MemberNoSuchMember = 5,
    np1MemberNotInState = 6,
    np1MemberArgOutOfRange = 7,
    np1MemberInvalidArgs = 8,
} NP1_MEMBER_ERR_t;

/* One member record of the standby. */
typedef struct {
    bool inUse;
    struct in_addr member;
    char name[NP1_NAME_LEN];
    uint32_t enable;
    NP1_OPER_STATUS_t status;
    int32_t mtime;
    int32_t db_mtime;
    uint32_t nAdverts;
    uint16_t num_timeouts;
    int32_t no_access_timer;
    int32_t wtr_timer_s;
    bool copyback;
    char quor_sw_version[NP1_VER_LEN];
} NP1_MEM_INFO_t;

/* Identity of one master. */
typedef struct {
    char name[NP1_NAME_LEN];
    struct in_addr ip4;
} NP1_MASTER_ID_t;

/* Interface details. */
typedef struct np1if {
    char name[16];
    char hname[NP1_NAME_LEN];
    int32_t ifindex;
    struct in_addr ip4;
    char ip4_str[16];
    struct in_addr bcast;
    char bcast_str[16];
    struct in_addr netmask;
    char netmask_str[16];
    uint8_t mac[6];
    char mac_str[18];
    int16_t flags;
} NP1IF;

/* Command protocol. */
typedef enum {
    SPARECLICMD_INVALID = 0,
    SPARECLICMD_STATUS = 1,
    SPARECLICMD_START_N_1 = 2,
    SPARECLICMD_STOP_N_1 = 3,
    SPARECLICMD_ADD_MASTER = 4,
    SPARECLICMD_DELETE_MASTER = 5,
    SPARECLICMD_ENABLE_MASTER = 6,
    SPARECLICMD_DISABLE_MASTER = 7,
    SPARECLICMD_WTR_SET = 8,
    SPARECLICMD_WTR_CLEAR = 9,
    SPARECLICMD_SYSTEM_ACCESS = 10,
    SPARECLICMD_REVERT = 11,
    SPARECLICMD_SHOW_SC_MASTER = 12,
    SPARECLICMD_SET_LOG_LVL = 13,
    SPARECLICMD_SET_TIMEOUT = 14,
    SPARECLICMD_SET_LOG_LVL_MASTER = 15,
    SPARECLICMD_SHOW_LOG_LVL = 16,
    SPARECLI_CMD_MAX = 17,
} SPARECLICMD_t;

/* The failover threshold's range in advertisement periods, as the client and the server
 * check it. */
#define NP1_TIMEOUT_MIN 5
#define NP1_TIMEOUT_MAX 60

typedef enum {
    SPARECLIERR_SUCCESS = 0,
    SPARECLIERR_UNKNOWN = 1,
    SPARECLIERR_DUPLICATE = 2,
    SPARECLIERR_UNKNOWN_CMD = 3,
    SPARECLIERR_HOST_IP_NOT_EXIST = 4,
    SPARECLIERR_HOST_IP_MISSING = 5,
    SPARECLIERR_HOSTNAME_NOT_EXIST = 6,
    SPARECLIERR_HOSTNAME_MISSING = 7,
    SPARECLIERR_OUT_OF_RANGE = 8,
    SPARECLIERR_WRONG_STATE = 9,
    SPARECLIERR_SYSTEM_BUSY = 12,
    SPARECLIERR_MAX_LIMIT = 13,
} SPARECLI_ERR_CODE_t;

#pragma pack(push, 4)
typedef struct sparecli {
    uint32_t cmd;
    union {
        struct {
            char name[NP1_NAME_LEN];
            struct in_addr ip4;
        } master;
        struct in_addr ip4;
        char host_ip4[NP1_NAME_LEN];
        int32_t lvl;
        int32_t seconds;
        int32_t wtr_timer_minutes;
    } opt;
} SPARECLI_t;

typedef struct sparecli_status_per_system {
    struct in_addr ip4;
    char name[NP1_NAME_LEN];
    int16_t enable;
    int16_t oper;
    char quor_sw_version[NP1_VER_LEN];
    int16_t miss_adverts;
    int16_t inUse;
    uint16_t copyback;
    uint16_t wtr_timer_s;
} SPARECLI_STATUS_PER_SYSTEM_t;

typedef struct sparecli_out_sys_status {
    struct in_addr ip4_slave;
    char name_slave[NP1_NAME_LEN];
    int32_t state;
    char version[NP1_VER_LEN];
    uint32_t wtr_timer_minutes;
    uint32_t timeout;
    uint8_t reserved[12];
    SPARECLI_STATUS_PER_SYSTEM_t master[NP1_MAX_MEMBERS];
    uint16_t max_masters;
    uint16_t padding;
} SPARECLI_OUT_SYS_STATUS_t;

typedef struct sparecli_response {
    uint32_t cmd;
    uint32_t code;
    uint32_t ret_val;
    union {
        SPARECLI_OUT_SYS_STATUS_t status;
        int32_t level;
        int32_t seconds;
        int32_t wtr_timer_minutes;
        char ip4_str[16];
    } opt;
} SPARECLI_RESP_t;
#pragma pack(pop)

static_assert(sizeof(SPARECLI_t) == 72, "request is 72 bytes");
static_assert(offsetof(SPARECLI_t, opt.master.ip4) == 68);
static_assert(sizeof(SPARECLI_STATUS_PER_SYSTEM_t) == 96);
static_assert(offsetof(SPARECLI_STATUS_PER_SYSTEM_t, miss_adverts) == 88);
static_assert(offsetof(SPARECLI_STATUS_PER_SYSTEM_t, wtr_timer_s) == 94);
static_assert(sizeof(SPARECLI_OUT_SYS_STATUS_t) == 688);
static_assert(sizeof(SPARECLI_RESP_t) == 700, "reply is 700 bytes");
static_assert(offsetof(SPARECLI_RESP_t, opt.status.state) == 80);
static_assert(offsetof(SPARECLI_RESP_t, opt.status.version) == 84);
static_assert(offsetof(SPARECLI_RESP_t, opt.status.master) == 120);
static_assert(offsetof(SPARECLI_RESP_t, opt.status.max_masters) == 696);

#endif
