/*
 * Inline primitives of the message buffer, shared by the buffer's public operations and
 * the generated record codecs (which call them once per field).
 *
 * Writers append only what fits below the 1,400-byte capacity and return 1, or append
 * nothing and return 0.  Readers read only held bytes (below m_Size); a value that does
 * not fit reads as zeros.  The position saturates instead of wrapping.
 */
#ifndef QUOR_NMS_BUFFER_OPS_H
#define QUOR_NMS_BUFFER_OPS_H

#include "nms/nms_buffer.h"

namespace nmsbuf {

inline void Advance(_nms_buffer_t* b, uint32_t n) {
    uint32_t p = b->m_OutPos + n;
    b->m_OutPos = p < b->m_OutPos ? UINT32_MAX : p;
}

// Room for n more bytes at the position, below the capacity.
inline bool Room(const _nms_buffer_t* b, uint32_t n) {
    return b->m_OutPos <= NMS_BUFFER_SIZE && n <= NMS_BUFFER_SIZE - b->m_OutPos &&
           b->m_Size <= NMS_BUFFER_SIZE && n <= NMS_BUFFER_SIZE - b->m_Size;
}

// n held bytes remain at the position.
inline bool Fits(const _nms_buffer_t* b, uint32_t n) {
    return b->m_OutPos <= b->m_Size && n <= b->m_Size - b->m_OutPos;
}

inline void Appended(_nms_buffer_t* b, uint32_t n) {
    b->m_OutPos += n;
    b->m_Size += n;
}

inline int PutInt(_nms_buffer_t* b, uint64_t v, uint32_t width) {
    if (!Room(b, width)) {
        return 0;
    }
    uint8_t* p = b->m_Data + b->m_OutPos;
    if (b->m_Endn == BIG) {
        for (uint32_t i = 0; i < width; ++i) {
            p[i] = (uint8_t)(v >> (8 * (width - 1 - i)));
        }
    } else {
        for (uint32_t i = 0; i < width; ++i) {
            p[i] = (uint8_t)(v >> (8 * i));
        }
    }
    Appended(b, width);
    return 1;
}

inline int PutU8(_nms_buffer_t* b, uint8_t v) {
    if (!Room(b, 1)) {
        return 0;
    }
    b->m_Data[b->m_OutPos] = v;
    Appended(b, 1);
    return 1;
}
inline int PutU16(_nms_buffer_t* b, uint16_t v) {
    return PutInt(b, v, 2);
}
inline int PutU32(_nms_buffer_t* b, uint32_t v) {
    return PutInt(b, v, 4);
}
inline int PutU64(_nms_buffer_t* b, uint64_t v) {
    return PutInt(b, v, 8);
}

inline int PutRaw(_nms_buffer_t* b, const void* data, uint32_t n) {
    if (!Room(b, n)) {
        return 0;
    }
    NMS_MEMCPY(b->m_Data + b->m_OutPos, data, n);
    Appended(b, n);
    return 1;
}

// A text of exactly n characters (n already cut to the longest text).
inline int PutTextN(_nms_buffer_t* b, const char* text, uint32_t n) {
    if (text == nullptr || n == 0) {
        return PutU32(b, 0);
    }
    if (!Room(b, 4 + n + 1)) {
        return 0;
    }
    PutU32(b, n + 1);
    NMS_MEMCPY(b->m_Data + b->m_OutPos, text, n);
    b->m_Data[b->m_OutPos + n] = 0;
    Appended(b, n + 1);
    return 1;
}

inline uint32_t TextLength(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // Never looks further than one character past the longest text.
    uint32_t n = 0;
    while (n < NMS_MAX_TEXT_LENGTH && text[n] != 0) {
        ++n;
    }
    return n;
}

inline int PutText(_nms_buffer_t* b, const char* text) {
    return PutTextN(b, text, TextLength(text));
}

inline int PutByteArray(_nms_buffer_t* b, const uint8_t* data, uint32_t length) {
    if (length > NMS_BYTE_ARRAY_SIZE) {
        length = NMS_BYTE_ARRAY_SIZE;
    }
    if (!Room(b, 4 + length)) {
        return 0;
    }
    PutU32(b, length);
    NMS_MEMCPY(b->m_Data + b->m_OutPos, data, length);
    Appended(b, length);
    return 1;
}

inline uint64_t GetInt(_nms_buffer_t* b, uint32_t width) {
    uint64_t v = 0;
    if (Fits(b, width)) {
        const uint8_t* p = b->m_Data + b->m_OutPos;
        if (b->m_Endn == BIG) {
            for (uint32_t i = 0; i < width; ++i) {
                v = (v << 8) | p[i];
            }
        } else {
            for (uint32_t i = width; i > 0; --i) {
                v = (v << 8) | p[i - 1];
            }
        }
    }
    Advance(b, width);
    return v;
}

inline uint8_t GetU8(_nms_buffer_t* b) {
    // A byte that is not there leaves the position where it was.
    if (!Fits(b, 1)) {
        return 0;
    }
    return b->m_Data[b->m_OutPos++];
}
inline uint16_t GetU16(_nms_buffer_t* b) {
    return (uint16_t)GetInt(b, 2);
}
inline uint32_t GetU32(_nms_buffer_t* b) {
    return (uint32_t)GetInt(b, 4);
}
inline uint64_t GetU64(_nms_buffer_t* b) {
    return GetInt(b, 8);
}

inline void GetRaw(_nms_buffer_t* b, void* out, uint32_t n) {
    if (Fits(b, n)) {
        NMS_MEMCPY(out, b->m_Data + b->m_OutPos, n);
    } else {
        NMS_MEMSET(out, 0, n);
    }
    Advance(b, n);
}

inline const char* GetText(_nms_buffer_t* b, uint16_t* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (!Fits(b, 1)) {
        Advance(b, 1);
        return nullptr;
    }
    uint32_t field = GetU32(b);
    if (field == 0) {
        return pEmptyString;
    }
    uint32_t start = b->m_OutPos;
    bool held = Fits(b, field);
    Advance(b, field);
    // Only a text that lies in the held bytes and ends with its zero is handed out.
    if (!held || b->m_Data[start + field - 1] != 0) {
        return pEmptyString;
    }
    if (length != nullptr) {
        *length = field > UINT16_MAX ? UINT16_MAX : (uint16_t)field;
    }
    return (const char*)b->m_Data + start;
}

// Reads a byte array into out (256 bytes, unused bytes zeroed); returns its length.
inline uint32_t GetByteArray(_nms_buffer_t* b, uint8_t* out) {
    if (!Fits(b, 1)) {
        Advance(b, 1);
        NMS_MEMSET(out, 0, NMS_BYTE_ARRAY_SIZE);
        return 0;
    }
    uint32_t length = GetU32(b);
    if (length > NMS_BYTE_ARRAY_SIZE || !Fits(b, length)) {
        Advance(b, length);
        NMS_MEMSET(out, 0, NMS_BYTE_ARRAY_SIZE);
        return 0;
    }
    NMS_MEMCPY(out, b->m_Data + b->m_OutPos, length);
    NMS_MEMSET(out + length, 0, NMS_BYTE_ARRAY_SIZE - length);
    Advance(b, length);
    return length;
}

// Texts compare equal character for character; a null text equals the empty text.
inline bool TextEqual(const char* a, const char* b) {
    if (a == nullptr) {
        a = pEmptyString;
    }
    if (b == nullptr) {
        b = pEmptyString;
    }
    return a == b || NMS_STRCMP(a, b) == 0;
}

}  // namespace nmsbuf

#endif
