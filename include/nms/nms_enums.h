/*
 * Operations, statuses and classes of management messages, and the enumeration types
 * that records carry (4-byte integers on the wire), with their display texts.
 */
#ifndef QUOR_NMS_NMS_ENUMS_H
#define QUOR_NMS_NMS_ENUMS_H

#include "nms/nms_base.h"
/* NmsClassType_t, generated from the record schema. */
#include "nms/nms_class_types.h"
/* The enumeration types named by record fields, generated from the record schema. */
#include "nms/nms_enum_types.h"
/* Their ToString overloads (user space, C++). */
#include "nms/nms_enum_texts.h"

typedef enum _NmsOperationType_t NMS_ENUM_BASE {
    NMS_OPERATION_TYPE_GET_REQUEST = 0,
    NMS_OPERATION_TYPE_GET_NEXT_REQUEST = 1,
    NMS_OPERATION_TYPE_GET_ALL_REQUEST = 2,
    NMS_OPERATION_TYPE_GET_RESPONSE = 3,
    NMS_OPERATION_TYPE_SET_REQUEST = 4,
    NMS_OPERATION_TYPE_SET_RESPONSE = 5,
    NMS_OPERATION_TYPE_ALARM_INDICATION = 6,
    NMS_OPERATION_TYPE_ALARM_CONFIRM = 7,
    NMS_OPERATION_TYPE_ACTION = 8,
    NMS_OPERATION_TYPE_ACTION_RESPONSE = 9,
    NMS_OPERATION_TYPE_CREATE = 10,
    NMS_OPERATION_TYPE_CREATE_RESPONSE = 11,
    NMS_OPERATION_TYPE_CREATE_NOTIF = 12,
    NMS_OPERATION_TYPE_DELETE = 13,
    NMS_OPERATION_TYPE_DELETE_RESPONSE = 14,
    NMS_OPERATION_TYPE_DELETE_NOTIF = 15,
    NMS_OPERATION_TYPE_FLUSH = 16,
    NMS_OPERATION_TYPE_AVC_NOTIF = 17,
    NMS_OPERATION_TYPE_LOG = 18,
    NMS_OPERATION_TYPE_CREATE_UPDATE_REQ = 19,
    NMS_OPERATION_TYPE_CREATE_UPDATE_RESP = 20,
    NMS_OPERATION_TYPE_NO_OPERATION = 21
} _NmsOperationType_t;

typedef enum _NmsOperationStatus_t NMS_ENUM_BASE {
    NMS_OPERATION_STATUS_SUCCESS = 0,
    NMS_OPERATION_STATUS_NO_SUCH_INSTANCE = 1,
    NMS_OPERATION_STATUS_TIMEOUT = 2,
    NMS_OPERATION_STATUS_OTHER_ERROR = 3,
    NMS_OPERATION_STATUS_SEND_ERROR = 4,
    NMS_OPERATION_STATUS_DB_DUP_KEY = 5,
    NMS_OPERATION_STATUS_INVALID_PARAMETER = 6,
    NMS_OPERATION_STATUS_DB_FAILED = 7,
    NMS_OPERATION_STATUS_UNSUPPORTED = 8,
    NMS_OPERATION_STATUS_ALREADY_IN_PROGRESS = 9,
    NMS_OPERATION_STATUS_CAUGHT_ERROR = 10,
    NMS_OPERATION_STATUS_RESOURCE_ERROR = 11,
    NMS_OPERATION_STATUS_DEL_DB_FAILED = 12,
    NMS_OPERATION_STATUS_NODE_IN_SERVICE = 13,
    NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET = 14,
    NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG = 15,
    NMS_OPERATION_STATUS_PARM_IN_USE = 16,
    NMS_OPERATION_STATUS_NO_SUCH_ESS = 17,
    NMS_OPERATION_STATUS_PARM_DUPLICATED = 18,
    NMS_OPERATION_STATUS_ATS_NOT_IN_ESS = 19,
    NMS_OPERATION_STATUS_ENTRY_EXIST = 20,
    NMS_OPERATION_STATUS_BAD_NETMASK = 21,
    NMS_OPERATION_STATUS_BAD_BROADCAST = 22,
    NMS_OPERATION_STATUS_CORRUPTED_DATA = 23,
    NMS_OPERATION_STATUS_CERT_EXPIRED = 24,
    NMS_OPERATION_STATUS_HW_NOT_EXIST = 25,
    NMS_OPERATION_STATUS_NOT_IN_SERVICE = 26,
    NMS_OPERATION_STATUS_ACCESS_DENIED = 27,
    NMS_OPERATION_STATUS_BSSID_NOT_UNIQUE = 28,
    NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED = 29,
    NMS_OPERATION_STATUS_LIMIT_ESS = 30,
    NMS_OPERATION_STATUS_BSSID_BRAND_OUI = 31
} _NmsOperationStatus_t;

NMS_EXTERN_C_BEGIN

/* The response operation that answers a request (other operations unchanged). */
uint32_t nms_swap_operation_type(uint32_t operation);
/* The notification operation that passes a change on (other operations unchanged). */
uint32_t nms_operation_type_notif(uint32_t operation);
/* The status a reply carries for an agent result code. */
_NmsOperationStatus_t MapqretToOpStatus(int32_t code);
/* How many records of a class one message may carry (at least 1). */
int32_t GetMaxRecordsInMsg(NmsClassType_t class_type);

NMS_EXTERN_C_END

#if defined(__cplusplus) && !defined(QUOR_KERNEL)
const char* ToString(_NmsOperationType_t value);
const char* ToString(_NmsOperationStatus_t value);
const char* ToString(NmsClassType_t value);
// The status in an operator's words ("no such ESS", "access denied"), for every status;
// "status N" for a number that is none: what a refusal says when its module gave no text.
const char* StatusName(uint32_t status);
#endif

#endif
