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

// The per-field primitives must disappear into the generated functions, which are large.
#define NMS_INLINE inline __attribute__((always_inline))

namespace nmsbuf {

// Fixed-width integers in the buffer's byte order.  The value is moved with one load or
// store and its bytes swapped where the buffer's order differs from the host's, so the
// bytes on the wire are the same on every host.
template <uint32_t W>
struct UInt;
template <>
struct UInt<2> {
    using T = uint16_t;
    static NMS_INLINE T Swap(T v) { return __builtin_bswap16(v); }
};
template <>
struct UInt<4> {
    using T = uint32_t;
    static NMS_INLINE T Swap(T v) { return __builtin_bswap32(v); }
};
template <>
struct UInt<8> {
    using T = uint64_t;
    static NMS_INLINE T Swap(T v) { return __builtin_bswap64(v); }
};

// The buffer's order (big-endian or little-endian) is not the host's.
NMS_INLINE bool OrderDiffers(bool big) {
    return big == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
}

template <uint32_t W>
NMS_INLINE void StoreOrdered(uint8_t* p, uint64_t value, bool big) {
    typename UInt<W>::T v = (typename UInt<W>::T)value;
    if (OrderDiffers(big)) {
        v = UInt<W>::Swap(v);
    }
    NMS_MEMCPY(p, &v, W);
}

template <uint32_t W>
NMS_INLINE uint64_t LoadOrdered(const uint8_t* p, bool big) {
    typename UInt<W>::T v;
    NMS_MEMCPY(&v, p, W);
    if (OrderDiffers(big)) {
        v = UInt<W>::Swap(v);
    }
    return v;
}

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

NMS_INLINE uint32_t TextLength(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // Never looks further than the longest text.
    return (uint32_t)NMS_STRNLEN(text, NMS_MAX_TEXT_LENGTH);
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

// A writer that keeps the buffer's state in locals while one record is appended, so that
// the byte stores into the data cannot force the state to be reloaded.  Once a value does
// not fit, nothing more is appended; Finish then leaves the buffer as it was.
class Writer {
  public:
    explicit Writer(_nms_buffer_t* b)
        : data_(b->m_Data), pos_(b->m_OutPos), size_(b->m_Size), big_(b->m_Endn == BIG) {
        ok_ = pos_ <= NMS_BUFFER_SIZE && size_ <= NMS_BUFFER_SIZE;
        // Room left: below the capacity counted from the further of position and size.
        room_ = ok_ ? NMS_BUFFER_SIZE - (pos_ > size_ ? pos_ : size_) : 0;
    }

    NMS_INLINE void U8(uint8_t v) {
        if (Take(1)) {
            data_[at_] = v;
        }
    }
    NMS_INLINE void U16(uint16_t v) { Int<2>(v); }
    NMS_INLINE void U32(uint32_t v) { Int<4>(v); }
    NMS_INLINE void U64(uint64_t v) { Int<8>(v); }
    NMS_INLINE void Raw(const void* p, uint32_t n) {
        if (Take(n)) {
            NMS_MEMCPY(data_ + at_, p, n);
        }
    }
    NMS_INLINE void Text(const char* text) {
        uint32_t n = TextLength(text);
        if (n == 0) {
            U32(0);
            return;
        }
        if (Take(4 + n + 1)) {
            Store<4>(data_ + at_, n + 1);
            NMS_MEMCPY(data_ + at_ + 4, text, n);
            data_[at_ + 4 + n] = 0;
        }
    }
    NMS_INLINE void Bytes(const uint8_t* p, uint32_t length) {
        if (length > NMS_BYTE_ARRAY_SIZE) {
            length = NMS_BYTE_ARRAY_SIZE;
        }
        if (Take(4 + length)) {
            Store<4>(data_ + at_, length);
            NMS_MEMCPY(data_ + at_ + 4, p, length);
        }
    }
    // 1 and the buffer advanced when everything fitted, else 0 and the buffer unchanged.
    int Finish(_nms_buffer_t* b) {
        if (!ok_) {
            return 0;
        }
        b->m_OutPos = pos_;
        b->m_Size = size_;
        return 1;
    }

  private:
    // Every value takes at least one byte, so once room is 0 nothing more is taken.
    NMS_INLINE bool Take(uint32_t n) {
        if (n > room_) {
            ok_ = false;
            room_ = 0;
            return false;
        }
        room_ -= n;
        at_ = pos_;
        pos_ += n;
        size_ += n;
        return true;
    }
    template <uint32_t W>
    NMS_INLINE void Store(uint8_t* p, uint64_t v) {
        StoreOrdered<W>(p, v, big_);
    }
    template <uint32_t W>
    NMS_INLINE void Int(uint64_t v) {
        if (Take(W)) {
            Store<W>(data_ + at_, v);
        }
    }

    uint8_t* data_;
    uint32_t pos_;
    uint32_t size_;
    uint32_t room_;
    uint32_t at_ = 0;
    bool big_;
    bool ok_;
};

// A reader with the same local state; Finish stores the position back.  Reads follow the
// buffer's rules exactly (see the functions above).
class Reader {
  public:
    explicit Reader(_nms_buffer_t* b)
        : data_(b->m_Data),
          pos_(b->m_OutPos),
          left_(b->m_OutPos < b->m_Size ? b->m_Size - b->m_OutPos : 0),
          big_(b->m_Endn == BIG) {}

    NMS_INLINE uint8_t U8() {
        if (!Fits(1)) {
            return 0;
        }
        --left_;
        return data_[pos_++];
    }
    NMS_INLINE uint16_t U16() { return (uint16_t)Int<2>(); }
    NMS_INLINE uint32_t U32() { return (uint32_t)Int<4>(); }
    NMS_INLINE uint64_t U64() { return Int<8>(); }
    NMS_INLINE void Raw(void* out, uint32_t n) {
        if (Fits(n)) {
            NMS_MEMCPY(out, data_ + pos_, n);
        } else {
            NMS_MEMSET(out, 0, n);
        }
        Skip(n);
    }
    NMS_INLINE const char* Text() {
        if (!Fits(1)) {
            Skip(1);
            return nullptr;
        }
        uint32_t field = U32();
        if (field == 0) {
            return pEmptyString;
        }
        uint32_t start = pos_;
        bool held = Fits(field);
        Skip(field);
        if (!held || data_[start + field - 1] != 0) {
            return pEmptyString;
        }
        return (const char*)data_ + start;
    }
    NMS_INLINE uint32_t Bytes(uint8_t* out) {
        uint32_t length = 0;
        if (!Fits(1)) {
            Skip(1);
        } else {
            length = U32();
            if (length > NMS_BYTE_ARRAY_SIZE || !Fits(length)) {
                Skip(length);
                length = 0;
            } else {
                // Zeroing all 256 bytes first is a few wide stores; the unused bytes stay 0.
                NMS_MEMSET(out, 0, NMS_BYTE_ARRAY_SIZE);
                NMS_MEMCPY(out, data_ + pos_, length);
                Skip(length);
                return length;
            }
        }
        NMS_MEMSET(out, 0, NMS_BYTE_ARRAY_SIZE);
        return length;
    }
    void Finish(_nms_buffer_t* b) { b->m_OutPos = pos_; }

  private:
    NMS_INLINE bool Fits(uint32_t n) const { return n <= left_; }
    NMS_INLINE void Skip(uint32_t n) {
        uint32_t p = pos_ + n;
        pos_ = p < pos_ ? UINT32_MAX : p;
        left_ = n <= left_ ? left_ - n : 0;
    }
    template <uint32_t W>
    NMS_INLINE uint64_t Int() {
        uint64_t v = 0;
        if (Fits(W)) {
            v = LoadOrdered<W>(data_ + pos_, big_);
        }
        Skip(W);
        return v;
    }

    const uint8_t* data_;
    uint32_t pos_;
    uint32_t left_;  // held bytes from the position on
    bool big_;
};

}  // namespace nmsbuf

#endif
