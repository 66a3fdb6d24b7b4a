// The message buffer's public operations.
#include "nms/nms_buffer.h"

#include "nms_buffer_ops.h"

#ifndef QUOR_KERNEL
#include <stdio.h>
#endif

using namespace nmsbuf;

extern "C" {

const char pEmptyString[1] = {0};

void NmsBufInitForWriting(_nms_buffer_t* buf) {
    NMS_MEMSET(buf, 0, sizeof(*buf));
    buf->m_Endn = LITTLE;
}

void NmsBufInitCopyForReading(_nms_buffer_t* buf, const void* bytes, uint32_t length) {
    uint32_t n = length > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : length;
    if (bytes == nullptr) {
        n = 0;
    }
    if (n > 0) {
        NMS_MEMMOVE(buf->m_Data, bytes, n);
    }
    // Never more held bytes than were copied, so no reader runs past the data.
    buf->m_Size = n;
    buf->m_OutPos = 0;
    buf->m_Endn = LITTLE;
}

_nms_buffer_t* NmsBufSetBigEndian(_nms_buffer_t* buf) {
    buf->m_Endn = BIG;
    return buf;
}

_nms_buffer_t* NmsBufSetLittleEndian(_nms_buffer_t* buf) {
    buf->m_Endn = LITTLE;
    return buf;
}

uint8_t* NmsBufGetData(_nms_buffer_t* buf) {
    return buf->m_Data;
}
uint32_t NmsBufSize(const _nms_buffer_t* buf) {
    return buf->m_Size;
}

void NmsBufSetSize(_nms_buffer_t* buf, uint32_t n) {
    buf->m_Size = n > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : n;
}

uint32_t NmsBufPos(const _nms_buffer_t* buf) {
    return buf->m_OutPos;
}
void NmsBufSetPos(_nms_buffer_t* buf, uint32_t n) {
    buf->m_OutPos = n;
}

uint32_t NmsBufRemains(const _nms_buffer_t* buf) {
    return buf->m_OutPos >= buf->m_Size ? 0 : buf->m_Size - buf->m_OutPos;
}

void NmsBufClear(_nms_buffer_t* buf) {
    buf->m_OutPos = 0;
    buf->m_Size = 0;
}

_nms_buffer_t* NmsBufEmpty(_nms_buffer_t* buf) {
    NmsBufClear(buf);
    return buf;
}

void NmsBufAdvance(_nms_buffer_t* buf, uint32_t n) {
    Advance(buf, n);
}

void NmsBufChopOffBuffer(_nms_buffer_t* buf, uint32_t n) {
    if (n > buf->m_Size) {
        n = buf->m_Size;
    }
    buf->m_Size -= n;
    NMS_MEMMOVE(buf->m_Data, buf->m_Data + n, buf->m_Size);
    buf->m_OutPos = 0;
}

#ifndef QUOR_KERNEL
void NmsBufDump(const _nms_buffer_t* buf) {
    uint32_t size = buf->m_Size > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : buf->m_Size;
    uint32_t rows = (size + 15) / 16;
    for (uint32_t row = 0; row < rows; ++row) {
        uint32_t base = row * 16;
        printf("%4x   ", base);
        for (uint32_t i = base; i < base + 16; ++i) {
            if (i < size) {
                printf("%2x ", buf->m_Data[i]);
            } else {
                printf("   ");
            }
        }
        printf(" ");
        for (uint32_t i = base; i < base + 16; ++i) {
            uint8_t c = i < size ? buf->m_Data[i] : ' ';
            putchar(c >= 0x20 && c < 0x7f ? c : '.');
        }
        printf("\n");
    }
}
#endif

int NmsBufPushBackChar(_nms_buffer_t* buf, uint8_t value) {
    return PutU8(buf, value);
}
int NmsBufPushBackShort(_nms_buffer_t* buf, uint16_t value) {
    return PutU16(buf, value);
}
int NmsBufPushBackLong(_nms_buffer_t* buf, uint32_t value) {
    return PutU32(buf, value);
}
int NmsBufPushBackLongLong(_nms_buffer_t* buf, uint64_t value) {
    return PutU64(buf, value);
}
int NmsBufPushBackString(_nms_buffer_t* buf, const char* text) {
    return PutText(buf, text);
}

int NmsBufPushBackStringWithLength(_nms_buffer_t* buf, const char* text, uint16_t n) {
    return PutTextN(buf, text, n > NMS_MAX_TEXT_LENGTH ? NMS_MAX_TEXT_LENGTH : n);
}

int NmsBufPushBackByteArray(_nms_buffer_t* buf, NmsByteArray_t array) {
    return PutByteArray(buf, array.m_Buf, array.m_Length);
}

int NmsBufPushBackMac(_nms_buffer_t* buf, NmsMacAddress_t mac) {
    return PutRaw(buf, mac.data, 6);
}

int NmsBufPushBackIpv6(_nms_buffer_t* buf, NmsIpv6Address_t addr) {
    return PutRaw(buf, addr.data, 16);
}

uint8_t NmsBufReadChar(_nms_buffer_t* buf) {
    return GetU8(buf);
}
uint16_t NmsBufReadShort(_nms_buffer_t* buf) {
    return GetU16(buf);
}
uint32_t NmsBufReadLong(_nms_buffer_t* buf) {
    return GetU32(buf);
}
uint64_t NmsBufReadLongLong(_nms_buffer_t* buf) {
    return GetU64(buf);
}

NmsMacAddress_t NmsBufReadMac(_nms_buffer_t* buf) {
    NmsMacAddress_t mac;
    GetRaw(buf, mac.data, 6);
    return mac;
}

NmsIpv6Address_t NmsBufReadIpv6(_nms_buffer_t* buf) {
    NmsIpv6Address_t addr;
    GetRaw(buf, addr.data, 16);
    return addr;
}

const char* NmsBufReadString(_nms_buffer_t* buf) {
    return GetText(buf, nullptr);
}

const char* NmsBufReadStringWithLength(_nms_buffer_t* buf, uint16_t* length) {
    return GetText(buf, length);
}

NmsByteArray_t NmsBufReadByteArray(_nms_buffer_t* buf) {
    NmsByteArray_t array;
    array.m_Length = GetByteArray(buf, array.m_Buf);
    return array;
}

}  // extern "C"
