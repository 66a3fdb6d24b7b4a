/*
 * The message buffer: one management message being built or parsed.
 *
 * 1,400 data bytes, one position for writing and reading, the number of bytes held and
 * the byte order of integers.  Integers are stored byte by byte in the buffer's order;
 * addresses, byte arrays and texts as raw bytes.  Nothing here allocates.
 *
 * Capacity: an append that would pass 1,400 bytes appends nothing, leaves the buffer as
 * it was and returns 0 (1 when the value was appended).
 * Reading: a reader never reads beyond m_Size; a value that does not fit reads as zeros.
 * A text whose length field runs past the held bytes, or that is not terminated where
 * its length says, reads as the empty text; such a byte array reads as empty.
 */
#ifndef QUOR_NMS_NMS_BUFFER_H
#define QUOR_NMS_NMS_BUFFER_H

#include "nms/nms_base.h"

typedef struct _nms_buffer_t {
    uint8_t m_Data[NMS_BUFFER_SIZE];
    endian_t m_Endn;
    uint32_t m_OutPos;
    uint32_t m_Size;
} _nms_buffer_t;

NMS_EXTERN_C_BEGIN

/* The shared read-only empty text that readers return for a zero length field. */
extern const char pEmptyString[1];

void NmsBufInitForWriting(_nms_buffer_t* buf);
void NmsBufInitCopyForReading(_nms_buffer_t* buf, const void* bytes, uint32_t length);
_nms_buffer_t* NmsBufSetBigEndian(_nms_buffer_t* buf);
_nms_buffer_t* NmsBufSetLittleEndian(_nms_buffer_t* buf);
uint8_t* NmsBufGetData(_nms_buffer_t* buf);
uint32_t NmsBufSize(const _nms_buffer_t* buf);
void NmsBufSetSize(_nms_buffer_t* buf, uint32_t n);
uint32_t NmsBufPos(const _nms_buffer_t* buf);
void NmsBufSetPos(_nms_buffer_t* buf, uint32_t n);
/* Bytes left to read (0 once the position is at or past the end). */
uint32_t NmsBufRemains(const _nms_buffer_t* buf);
void NmsBufClear(_nms_buffer_t* buf);
_nms_buffer_t* NmsBufEmpty(_nms_buffer_t* buf);
void NmsBufAdvance(_nms_buffer_t* buf, uint32_t n);
void NmsBufChopOffBuffer(_nms_buffer_t* buf, uint32_t n);
#ifndef QUOR_KERNEL
void NmsBufDump(const _nms_buffer_t* buf);
#endif

int NmsBufPushBackChar(_nms_buffer_t* buf, uint8_t value);
int NmsBufPushBackShort(_nms_buffer_t* buf, uint16_t value);
int NmsBufPushBackLong(_nms_buffer_t* buf, uint32_t value);
int NmsBufPushBackLongLong(_nms_buffer_t* buf, uint64_t value);
int NmsBufPushBackString(_nms_buffer_t* buf, const char* text);
int NmsBufPushBackStringWithLength(_nms_buffer_t* buf, const char* text, uint16_t n);
int NmsBufPushBackByteArray(_nms_buffer_t* buf, NmsByteArray_t array);
int NmsBufPushBackMac(_nms_buffer_t* buf, NmsMacAddress_t mac);
int NmsBufPushBackIpv6(_nms_buffer_t* buf, NmsIpv6Address_t addr);

uint8_t NmsBufReadChar(_nms_buffer_t* buf);
uint16_t NmsBufReadShort(_nms_buffer_t* buf);
uint32_t NmsBufReadLong(_nms_buffer_t* buf);
uint64_t NmsBufReadLongLong(_nms_buffer_t* buf);
NmsMacAddress_t NmsBufReadMac(_nms_buffer_t* buf);
NmsIpv6Address_t NmsBufReadIpv6(_nms_buffer_t* buf);
const char* NmsBufReadString(_nms_buffer_t* buf);
const char* NmsBufReadStringWithLength(_nms_buffer_t* buf, uint16_t* length);
NmsByteArray_t NmsBufReadByteArray(_nms_buffer_t* buf);

NMS_EXTERN_C_END

#endif
