/*
 * Columns and rows of the CLI daemon's tables, described as data.  A column names its
 * record field with a ClidField (offset, size, mask bit, limits, words); the generic
 * parsers and printers below take that description as their template argument, so a
 * group's column table holds only what differs between columns.  A row is the group's
 * zero-filled management record; ClidRow describes a table's class and manager, and the
 * generic prepare, get, set and release callbacks take it the same way.
 */
#ifndef QUOR_CMDD_CLIDCOLUMNS_H
#define QUOR_CMDD_CLIDCOLUMNS_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <type_traits>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "nms/nms_enum_texts.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

/* A word of a choice column: what the operator types, the value, and how it shows. */
struct ClidWord {
    const char* word;
    uint32_t value;
    const char* shown;
};

struct ClidField {
    uint32_t offset;
    uint32_t size;
    int bit = -1;                    /* field-mask bit the parser sets; -1 none */
    uint32_t min = 0, max = 0;       /* number range, text length range */
    const ClidWord* words = nullptr; /* choice words, ending with a null word */
    const char* error = nullptr;     /* choice: message for another word (%s the text) */
    const char* other = nullptr;     /* choice: how a value without a word shows */
    bool is_signed = false;          /* the member's type (an enumeration's underlying one) */
};

/* The field with the signedness of the member's type T (of its elements for an array). */
template <typename T>
constexpr ClidField ClidTyped(ClidField f) {
    using E = std::remove_cv_t<std::remove_all_extents_t<T>>;
    if constexpr (std::is_enum_v<E>)
        f.is_signed = std::is_signed_v<std::underlying_type_t<E>>;
    else
        f.is_signed = std::is_signed_v<E>;
    return f;
}

#define CLID_FIELD(Rec, member, ...)              \
    ClidTyped<decltype(((Rec*)nullptr)->member)>( \
        ClidField{offsetof(Rec, member), sizeof(((Rec*)nullptr)->member), __VA_ARGS__})

/* Byte index of a byte-array member (one of an AP's power levels, say). */
#define CLID_BYTE(Rec, member, index, ...)        \
    ClidTyped<decltype(((Rec*)nullptr)->member)>( \
        ClidField{offsetof(Rec, member) + (index), 1, __VA_ARGS__})

/* Field access in a packed record. */
inline uint64_t ClidGetU(const ClidField& f, const void* row) {
    uint64_t v = 0;
    memcpy(&v, static_cast<const char*>(row) + f.offset, f.size < 8 ? f.size : 8);
    return v;
}
inline void ClidSetU(const ClidField& f, void* row, uint64_t v) {
    memcpy(static_cast<char*>(row) + f.offset, &v, f.size < 8 ? f.size : 8);
}
inline const char* ClidGetText(const ClidField& f, const void* row) {
    const char* t;
    memcpy(&t, static_cast<const char*>(row) + f.offset, sizeof t);
    return t ? t : "";
}
inline void ClidSetBit(void* row, int bit) {
    if (bit < 0)
        return;
    uint64_t mask;
    memcpy(&mask, row, sizeof mask);
    mask |= uint64_t(1) << bit;
    memcpy(row, &mask, sizeof mask);
}
inline bool ClidHasBit(const void* row, int bit) {
    uint64_t mask;
    memcpy(&mask, row, sizeof mask);
    return (mask >> bit) & 1;
}

/* Prints a message whose one "%s" (if any) is the value. */
void ClidReport(_cli_context_t* ctx, const char* message, const char* value);

/* Parsers (create and set) */

template <const ClidField& F>
int ClidColUInt(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, F.bit);
    uint32_t v;
    if (ClidParseUInt32(ctx, &v, value, F.min, F.max, true) != 0)
        return QRET_FAILED;
    ClidSetU(F, row, v);
    return 0;
}

/* One byte (F.size 1): a number from F.min to F.max. */
template <const ClidField& F>
int ClidColUInt8(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, F.bit);
    uint8_t v;
    if (ClidParseUInt8(ctx, &v, value, uint8_t(F.min), uint8_t(F.max), true) != 0)
        return QRET_FAILED;
    static_cast<uint8_t*>(row)[F.offset] = v;
    return 0;
}

template <const ClidField& F>
int ClidColText(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value) {
    if (ClidCheckStringLength(ctx, static_cast<char*>(row) + F.offset, value, col->title,
                              int(F.min), int(F.max), false, true) != 0)
        return QRET_FAILED;
    ClidSetBit(row, F.bit);
    return 0;
}

template <const ClidField& F>
int ClidColChoice(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, F.bit);
    for (const ClidWord* w = F.words; w->word; w++) {
        if (!strcasecmp(w->word, value)) {
            ClidSetU(F, row, w->value);
            return 0;
        }
    }
    ClidReport(ctx, F.error, value);
    return QRET_FAILED;
}

template <const ClidField& F>
int ClidColOnOff(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, F.bit);
    uint8_t v;
    if (ClidParseOnOff(ctx, &v, value, true) != 0)
        return QRET_FAILED;
    ClidSetU(F, row, v);
    return 0;
}

/* IPv4 address or netmask, in network (Net) or host order. */
template <const ClidField& F, int (*Parse)(_cli_context_t*, uint32_t*, const char*, bool)>
int ClidColAddr(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, F.bit);
    uint32_t v;
    if (Parse(ctx, &v, value, true) != 0)
        return QRET_FAILED;
    ClidSetU(F, row, v);
    return 0;
}

/* Printers */

template <const ClidField& F>
int ClidShowInt(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint64_t v = ClidGetU(F, row);
    if (!F.is_signed) {
        cli_print_value(ctx, col, "%llu", (unsigned long long)v);
        return 0;
    }
    int64_t s = F.size == 1   ? int8_t(v)
                : F.size == 2 ? int16_t(v)
                : F.size == 4 ? int32_t(v)
                              : int64_t(v);
    cli_print_value(ctx, col, "%lld", (long long)s);
    return 0;
}

template <const ClidField& F>
int ClidShowUInt(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%llu", (unsigned long long)ClidGetU(F, row));
    return 0;
}

template <const ClidField& F>
int ClidShowText(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ClidGetText(F, row));
    return 0;
}

/* A text held in the record (a char array of F.size bytes). */
template <const ClidField& F>
int ClidShowChars(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%.*s", int(F.size), static_cast<const char*>(row) + F.offset);
    return 0;
}

template <const ClidField& F>
int ClidShowChoice(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint64_t v = ClidGetU(F, row);
    const char* shown = F.other;
    for (const ClidWord* w = F.words; w->word; w++)
        if (w->value == v && w->shown) {
            shown = w->shown;
            break;
        }
    cli_print_value(ctx, col, "%s", shown ? shown : "");
    return 0;
}

/* The display text of an enumeration field. */
template <const ClidField& F, typename E>
int ClidShowEnum(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ToString(E(int32_t(ClidGetU(F, row)))));
    return 0;
}

template <const ClidField& F>
int ClidShowMac(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    char text[18];
    convertEthernetAddrToString(text, reinterpret_cast<const uint8_t*>(row) + F.offset);
    cli_print_value(ctx, col, "%s", text);
    return 0;
}

/* An address field in host order. */
template <const ClidField& F>
int ClidShowIp(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ClidIpToString(uint32_t(ClidGetU(F, row))));
    return 0;
}

/* A time of change (seconds since the epoch) in local time; 0 is the start. */
int ClidShowChangeTimeOf(_cli_context_t* ctx, cli_column_t* col, uint32_t when);
template <const ClidField& F>
int ClidShowChangeTime(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    return ClidShowChangeTimeOf(ctx, col, uint32_t(ClidGetU(F, row)));
}

/* Seconds as days, hours, minutes and seconds. */
template <const ClidField& F>
int ClidShowUptime(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    uint32_t s = uint32_t(ClidGetU(F, row));
    cli_print_value(ctx, col, "%dd:%dh:%dm:%ds", int(s / 86400), int(s / 3600 % 24),
                    int(s / 60 % 60), int(s % 60));
    return 0;
}

/* The part of a path after its last slash (empty when it holds none). */
template <const ClidField& F>
int ClidShowBaseName(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    const char* path = ClidGetText(F, row);
    const char* slash = strrchr(path, '/');
    cli_print_value(ctx, col, "%s", slash ? slash + 1 : "");
    return 0;
}

/* Rows */

/* A table's record class and the manager that keeps it. */
struct ClidRow {
    uint32_t cls;
    int16_t mailbox;
};

/* Allocates the zero-filled row. */
template <const ClidRow& R>
int ClidRowNew(_cli_context_t*, void** row, char**) {
    *row = calloc(1, Quor::Nms::FindClass(R.cls)->recordSize);
    return 0;
}

/* GET of the (single-row) table into a new row. */
template <const ClidRow& R>
int ClidRowGet(_cli_context_t* ctx, void** row, char** ids) {
    ClidRowNew<R>(ctx, row, ids);
    if (ClidSendRequest(ctx, R.mailbox, NMS_OPERATION_TYPE_GET_REQUEST, R.cls, *row) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* r = ClidWait(ctx, *row);
    return r->IsOk() ? r->GetOpStatus() : CLID_CAUGHT;
}

/* SET of the assigned fields of the row. */
template <const ClidRow& R>
int ClidRowSet(_cli_context_t* ctx, void** row, char**) {
    if (ClidSendRequest(ctx, R.mailbox, NMS_OPERATION_TYPE_SET_REQUEST, R.cls, *row) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* r = ClidWait(ctx, nullptr);
    return r->IsOk() ? r->GetOpStatus() : CLID_CAUGHT;
}

/* Frees the row and drops the session's pending reply. */
int ClidRowRelease(_cli_context_t* ctx, void** row, char** ids, cli_table_t* table);

#endif
