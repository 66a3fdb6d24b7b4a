/*
 * What the configuration database knows of its tables: the engine types of the stored
 * columns, the conversion rules between a row and its management record, and one descriptor
 * per table (built from nos_tables.def) that the generic row mapping, the SQL layer and the
 * table actions all read.
 */
#ifndef QUOR_WNC_DB_NOS_SCHEMA_H
#define QUOR_WNC_DB_NOS_SCHEMA_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace Quor::Nms {
struct ClassInfo;
struct FieldInfo;
}  // namespace Quor::Nms

// Counted array of signed bytes, stored with its length (the engine's int1 array).
class NosArray {
  public:
    NosArray() = default;
    NosArray(const void* data, size_t length) { assign(data, length); }
    void assign(const void* data, size_t length) {
        const int8_t* p = static_cast<const int8_t*>(data);
        m_Bytes.assign(p, p + length);
    }
    void clear() { m_Bytes.clear(); }
    size_t length() const { return m_Bytes.size(); }
    const int8_t* get() const { return m_Bytes.data(); }
    int8_t operator[](size_t i) const { return m_Bytes[i]; }
    bool operator==(const NosArray&) const = default;

  private:
    std::vector<int8_t> m_Bytes;
};

// Engine types of the stored columns.
enum class NosType : uint8_t { I1, I2, I4, N4, I8, STR, ARR };

using NosCType_I1 = int8_t;
using NosCType_I2 = int16_t;
using NosCType_I4 = int32_t;
using NosCType_N4 = uint32_t;
using NosCType_I8 = int64_t;
using NosCType_STR = const char*;
using NosCType_ARR = NosArray;

// Conversion rules between a row column and its record field.
enum class NosRule : uint8_t {
    EQ,       // same width, copied both ways
    LOW,      // wider record field kept in its low-order bits, written back sign-extended
    ZX,       // narrower unsigned record field stored zero-extended
    SX,       // narrower signed record field stored sign-extended
    MAC,      // 6-byte address held as the 8-byte integer form
    TEXT,     // record character array held by pointer, copied back into the array
    BOOL,     // written back as 1 or 0
    LIST,     // 256-byte channel list held as its first n bytes (n = non-zero bytes)
    BYTES,    // NmsByteArray_t held as its bytes
    NAMEARR,  // 129-byte name held with its terminating zero (empty when the name is)
    ESS,      // record ESS name held as the ESS profile's number
    CONST,    // fixed value set by SetFrom, never written back
    NONE,     // stored, never mapped
    POWER,    // transmit power levels, written only by the row's own setter
};

// How CopyTo treats the record and its field mask.
enum class NosMaskMode : uint8_t { UNCHANGED, ALLSET, CLEARED, EXACT, ORBITS, ZEROED };

// The form of SetSomeFieldsUsing.
enum class NosSomeForm : uint8_t { STD, WRITEBACK, DIRECT, NOMAP };

inline constexpr uint64_t kNosNullBit = uint64_t{1} << 63;

struct NosColumn {
    const char* name;  // column and row field name
    NosType type;
    bool indexed;
    const char* recordField;  // null when the column has no record field
    NosRule rule;
    long argument;   // TEXT: longest text; CONST: value
    uint64_t flags;  // kNosNullBit and extra record mask bits
    size_t offset;   // in the row class
    // Resolved from the codec's class registry when the database opens.
    const Quor::Nms::FieldInfo* field = nullptr;
    // The longest text a compiled query's key compared with this column holds (its array
    // less the terminating zero); 0 when no text key is compared with it. A longer text
    // stored in the column names a row no lookup reaches.
    uint32_t keyLimit = 0;
};

struct NosTable {
    const char* name;
    uint32_t classType;  // 0: no management record
    NosMaskMode maskMode;
    uint64_t modeBits;
    NosSomeForm someForm;
    uint64_t someBits;  // the record bits a DIRECT partial update applies
    std::span<NosColumn> columns;
    const Quor::Nms::ClassInfo* cls = nullptr;  // resolved when the database opens
    uint32_t number = 0;                        // registration order, from 0
    // The fields of every compiled query that looks a row up by two or more of them, each
    // compared for equality with a key ("a = ? and b = ?"): each list gets an index of its
    // own, so that the lookup does not walk every row that shares one field's value (an AP's
    // radio 1 among every AP's radios 1).
    std::vector<std::vector<std::string>> lookups;

    const NosColumn* Find(const char* column) const {
        for (const NosColumn& c : columns) {
            if (std::strcmp(c.name, column) == 0) {
                return &c;
            }
        }
        return nullptr;
    }
};

// Every table, in registration order.
std::span<NosTable* const> NosTables();

// Resolves every mapped column against the codec's class registry; false (with the reason
// on standard error) when a record or field is missing or does not fit its rule.
bool NosResolveSchema();

// The generic row mapping over a table descriptor (row and record as raw memory).
void NosSetFrom(const NosTable& t, void* row, const void* record);
void NosCopyTo(const NosTable& t, const void* row, void* record);
void NosSetSomeFieldsUsing(const NosTable& t, void* row, void* request);

// 6-byte address to and from the 8-byte integer form (two zero bytes, then the address).
int64_t Mac2Int8Mac(const void* mac);
void Int8Mac2Mac(int64_t value, void* mac);

#endif
