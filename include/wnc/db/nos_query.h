/*
 * Compiled queries of the table actions: a condition written as text pieces with search keys
 * between them ("m_IfIndex=", key, "and m_PlatformType=", key). Every field the condition
 * names is checked against the table's schema when it is compiled; it runs as a prepared
 * statement whose parameters are bound from the keys' current values at every execution.
 *
 * A key is a variable of the calling thread (the action classes keep their keys per thread),
 * so the query holds a function that gives the calling thread's copy.
 */
#ifndef QUOR_WNC_DB_NOS_QUERY_H
#define QUOR_WNC_DB_NOS_QUERY_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "wnc/db/nos_schema.h"

enum class NosKeyKind : uint8_t { S8, U8, S16, U16, S32, U32, S64, U64, TEXT };

struct NosKeyRef {
    const void* (*address)();  // the calling thread's key
    NosKeyKind kind;
    uint32_t size;  // bytes (characters of a TEXT key's array)
};

template <class K>
constexpr NosKeyKind NosKeyKindOf() {
    if constexpr (std::is_array_v<K>) {
        return NosKeyKind::TEXT;
    } else if constexpr (std::is_enum_v<K>) {
        return NosKeyKindOf<std::underlying_type_t<K>>();
    } else {
        static_assert(std::is_integral_v<K>, "search keys are integers or character arrays");
        constexpr bool s = std::is_signed_v<K>;
        switch (sizeof(K)) {
            case 1:
                return s ? NosKeyKind::S8 : NosKeyKind::U8;
            case 2:
                return s ? NosKeyKind::S16 : NosKeyKind::U16;
            case 4:
                return s ? NosKeyKind::S32 : NosKeyKind::U32;
            default:
                return s ? NosKeyKind::S64 : NosKeyKind::U64;
        }
    }
}

// A text longer than its key's array (which then holds the text's first characters,
// unterminated), kept whole for the calling thread: the query binds the whole text, so that a
// row stored under a longer name than its lookups take is still found by that name, and no
// row is found by the name's first characters.
void NosKeepLongKey(const void* key, const char* text);
// The whole text kept for the key whose array of size bytes holds its first characters;
// null when none is.
const char* NosLongKey(const void* key, uint32_t size);

// A search key of a query: NOS_KEY(m_Id) or NOS_KEY(ms_Rule.m_DstIp).
#define NOS_KEY(EXPR)                                                            \
    NosKeyRef {                                                                  \
        +[]() -> const void* { return reinterpret_cast<const char*>(&(EXPR)); }, \
            NosKeyKindOf<std::remove_cvref_t<decltype(EXPR)>>(),                 \
            static_cast<uint32_t>(sizeof(EXPR))                                  \
    }

class NosQuery {
  public:
    using TableFn = NosTable& (*)();
    explicit NosQuery(TableFn table) : m_TableFn(table) {}

    // Builds the condition from text pieces and keys, alternating.
    template <class... Parts>
    void Compile(Parts... parts) {
        Clear();
        (Add(parts), ...);
        Translate();
    }
    void Clear();

    // No condition: the query selects every row.
    bool Empty() const { return m_Pieces.empty(); }
    // False when the condition names what the table does not have.
    bool Valid() const { return m_Valid; }
    const std::string& Sql() const { return m_Sql; }
    // The number of rows the condition selects.
    const std::string& CountSql() const { return m_CountSql; }
    const NosTable& Table() const { return m_TableFn(); }
    const std::vector<NosKeyRef>& Keys() const { return m_Keys; }
    // The engine type of the column each key is compared with.
    const std::vector<NosType>& KeyTypes() const { return m_KeyTypes; }

  private:
    void Add(const char* text) { m_Pieces.push_back({text, {}}); }
    void Add(NosKeyRef key) { m_Pieces.push_back({nullptr, key}); }
    struct Token {
        std::string text;
        bool identifier;
        bool key;
    };
    void Translate();
    // Notes on the table the fields of a lookup by two or more of them (NosTable::lookups).
    void NoteLookup(const std::vector<Token>& tokens);
    // Notes on the column the longest text a key compared with it holds (keyLimit).
    void NoteTextKey(const char* column, uint32_t limit);

    struct Piece {
        const char* text;
        NosKeyRef key;
    };
    TableFn m_TableFn;
    std::vector<Piece> m_Pieces;
    std::vector<NosKeyRef> m_Keys;
    std::vector<NosType> m_KeyTypes;
    std::string m_Sql;
    std::string m_CountSql;
    bool m_Valid = true;
};

#endif
