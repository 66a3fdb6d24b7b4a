/*
 * Access to one column of a row structure by its descriptor: integer columns read and written
 * as int64_t in the column's own width and sign, text and array columns by reference.
 */
#ifndef QUOR_WNC_CFGAGENT_DB_NOS_COLUMNS_H
#define QUOR_WNC_CFGAGENT_DB_NOS_COLUMNS_H

#include <cstdint>

#include "wnc/db/nos_schema.h"

namespace NosColumns {

inline int64_t ReadColumn(const NosColumn& c, const void* row) {
    const char* p = static_cast<const char*>(row) + c.offset;
    switch (c.type) {
        case NosType::I1:
            return *reinterpret_cast<const int8_t*>(p);
        case NosType::I2:
            return *reinterpret_cast<const int16_t*>(p);
        case NosType::I4:
            return *reinterpret_cast<const int32_t*>(p);
        case NosType::N4:
            return *reinterpret_cast<const uint32_t*>(p);
        default:
            return *reinterpret_cast<const int64_t*>(p);
    }
}

inline void WriteColumn(const NosColumn& c, void* row, int64_t v) {
    char* p = static_cast<char*>(row) + c.offset;
    switch (c.type) {
        case NosType::I1:
            *reinterpret_cast<int8_t*>(p) = static_cast<int8_t>(v);
            break;
        case NosType::I2:
            *reinterpret_cast<int16_t*>(p) = static_cast<int16_t>(v);
            break;
        case NosType::I4:
            *reinterpret_cast<int32_t*>(p) = static_cast<int32_t>(v);
            break;
        case NosType::N4:
            *reinterpret_cast<uint32_t*>(p) = static_cast<uint32_t>(v);
            break;
        default:
            *reinterpret_cast<int64_t*>(p) = v;
            break;
    }
}

inline const char*& TextColumn(const NosColumn& c, void* row) {
    return *reinterpret_cast<const char**>(static_cast<char*>(row) + c.offset);
}
inline const char* TextColumn(const NosColumn& c, const void* row) {
    return *reinterpret_cast<const char* const*>(static_cast<const char*>(row) + c.offset);
}
inline NosArray& ArrayColumn(const NosColumn& c, void* row) {
    return *reinterpret_cast<NosArray*>(static_cast<char*>(row) + c.offset);
}
inline const NosArray& ArrayColumn(const NosColumn& c, const void* row) {
    return *reinterpret_cast<const NosArray*>(static_cast<const char*>(row) + c.offset);
}

}  // namespace NosColumns

#endif
