// Operation mappings, result-code mapping (both builds).
#include "nms/nms_enums.h"

extern "C" {

uint32_t nms_swap_operation_type(uint32_t operation) {
    switch (operation) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_NEXT_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return NMS_OPERATION_TYPE_GET_RESPONSE;
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return NMS_OPERATION_TYPE_SET_RESPONSE;
        case NMS_OPERATION_TYPE_CREATE:
            return NMS_OPERATION_TYPE_CREATE_RESPONSE;
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_FLUSH:
            return NMS_OPERATION_TYPE_DELETE_RESPONSE;
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
        default:
            return operation;
    }
}

uint32_t nms_operation_type_notif(uint32_t operation) {
    switch (operation) {
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return NMS_OPERATION_TYPE_AVC_NOTIF;
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            return NMS_OPERATION_TYPE_CREATE_NOTIF;
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_FLUSH:
            return NMS_OPERATION_TYPE_DELETE_NOTIF;
        default:
            return operation;
    }
}

_NmsOperationStatus_t MapqretToOpStatus(int32_t code) {
    switch ((uint32_t)code) {
        case 0:
            return NMS_OPERATION_STATUS_SUCCESS;
        case 0xFFF50002u:
            return NMS_OPERATION_STATUS_RESOURCE_ERROR;
        case 0xFFF50005u:
            return NMS_OPERATION_STATUS_CORRUPTED_DATA;
        case 0xFFF50007u:
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        case 0xFFF50008u:
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        case 0xFFF5000Au:
            return NMS_OPERATION_STATUS_DB_FAILED;
        case 0xFFF5000Cu:
            return NMS_OPERATION_STATUS_TIMEOUT;
        case 0xFFF5000Du:
            return NMS_OPERATION_STATUS_UNSUPPORTED;
        case 0xFFF5000Eu:
            return NMS_OPERATION_STATUS_DEL_DB_FAILED;
        case 0xFFF5000Fu:
            return NMS_OPERATION_STATUS_SEND_ERROR;
        case 0xFFF50010u:
            return NMS_OPERATION_STATUS_RESOURCE_ERROR;
        case 0xFFF50011u:
            return NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET;
        case 0xFFF50012u:
            return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
        case 0xFFF50013u:
            return NMS_OPERATION_STATUS_PARM_IN_USE;
        case 0xFFF50014u:
            return NMS_OPERATION_STATUS_PARM_DUPLICATED;
        case 0xFFF50015u:
            return NMS_OPERATION_STATUS_ENTRY_EXIST;
        case 0xFFF50016u:
            return NMS_OPERATION_STATUS_NODE_IN_SERVICE;
        case 0xFFF50019u:
            return NMS_OPERATION_STATUS_CERT_EXPIRED;
        case 0xFFF5001Au:
            return NMS_OPERATION_STATUS_HW_NOT_EXIST;
        case 0xFFF5001Cu:
            return NMS_OPERATION_STATUS_ACCESS_DENIED;
        case 0xFFF5001Eu:
            return NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED;
        default:
            return NMS_OPERATION_STATUS_OTHER_ERROR;
    }
}

}  // extern "C"
