/*
 * The entry points of the platform library libQpapi, which the XML CLI daemon loads at
 * start-up (/opt/quor/lib/libQpapi.so): the five table entry points, the start-up call and
 * the per-class "<class>_create" and per-field "<class>_<Field>_set" entry points.
 */
#ifndef QUOR_XSHELL_XSHELLQPAPI_H
#define QUOR_XSHELL_XSHELLQPAPI_H

#include <stdint.h>

#include "XShellRequest.h"
#include "nms/nms_msg_io.h"

/* The writer handed to XShellQpapiPrint: writes length bytes of text for context. */
typedef int (*XShellWriteFn)(void* context, const char* text, int length);

typedef void (*XShellQpapiInitFn)();
typedef bool (*XShellQpapiIsTableFn)(int32_t class_type);
typedef const char* (*XShellQpapiClassNameFn)(int32_t class_type);
/* Prints the records of an answer (header read, buffer after it); leaves in *next a
 * request made with new (a _nms_message_header_t and its record) when the next page is
 * to be asked for, else null. */
typedef void (*XShellQpapiPrintFn)(const _nms_message_header_t* header, _nms_buffer_t* buffer,
                                   XShellWriteFn write, void* context, void** next, bool tagged);
/* Appends the request's header and records to a buffer just initialised for writing. */
typedef void (*XShellQpapiMsgToBufferFn)(const void* message, _nms_buffer_t* buffer);
typedef uint16_t (*XShellQpapiClassMbxFn)(int32_t class_type);
typedef int (*XShellQpapiCreateFn)(XShellRequestSet* set, int32_t op_type, uint16_t session,
                                   uint16_t transaction, uint16_t start_record, uint16_t end_record,
                                   uint16_t session_field, int32_t batch, int* scratch,
                                   char** scratch_text);
typedef int (*XShellQpapiSetFn)(const char* text, XShellRequestSet* set);

#endif
