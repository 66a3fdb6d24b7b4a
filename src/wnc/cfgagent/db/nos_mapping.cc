// The record mapping of every row class, driven by the table descriptors and the codec's
// class registry: SetFrom, CopyTo with the table's field-mask rule, and the partial update.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "nms/nms_registry.h"
#include "nos_columns.h"
#include "wnc/db/nos_schema.h"

using NosColumns::ArrayColumn;
using NosColumns::ReadColumn;
using NosColumns::TextColumn;
using NosColumns::WriteColumn;
using Quor::Nms::ClassInfo;
using Quor::Nms::FieldInfo;
using Quor::Nms::FieldKind;

// The ESS lookups of the ESS rule (nos_actions.cc).
bool NosLookupEssNumber(const char* name, int16_t* number);
const char* NosLookupEssName(int16_t number);

int64_t Mac2Int8Mac(const void* mac) {
    uint8_t b[8] = {0, 0};
    std::memcpy(b + 2, mac, 6);
    int64_t v;
    std::memcpy(&v, b, 8);  // little-endian host: byte i of the address weighs 2^(8(i+2))
    return v;
}

void Int8Mac2Mac(int64_t value, void* mac) {
    uint8_t b[8];
    std::memcpy(b, &value, 8);
    std::memcpy(mac, b + 2, 6);
}

namespace {

bool IsIntegerType(NosType t) {
    return t != NosType::STR && t != NosType::ARR;
}

// Records are packed and may sit at any address: the mask is read and written bytewise.
uint64_t GetMask(const void* record) {
    uint64_t mask;
    std::memcpy(&mask, record, 8);
    return mask;
}
void SetMask(void* record, uint64_t mask) {
    std::memcpy(record, &mask, 8);
}

// A record's character array that is not terminated within its size (only a malformed
// request has one) is held as a terminated copy, kept per thread for the row to point at.
const char* TerminatedText(const char* chars, size_t size) {
    if (std::memchr(chars, 0, size) != nullptr) {
        return chars;
    }
    thread_local std::unordered_set<std::string> copies;
    return copies.insert(std::string(chars, size - 1)).first->c_str();
}

bool Fits(const NosColumn& c, const FieldInfo& f) {
    switch (c.rule) {
        case NosRule::EQ:
            return c.type == NosType::STR ? f.kind == FieldKind::Text
                                          : (IsIntegerType(c.type) && Quor::Nms::IsInteger(f.kind));
        case NosRule::LOW:
        case NosRule::ZX:
        case NosRule::SX:
        case NosRule::BOOL:
            return IsIntegerType(c.type) && Quor::Nms::IsInteger(f.kind);
        case NosRule::MAC:
            return c.type == NosType::I8 && f.kind == FieldKind::Mac;
        case NosRule::TEXT:
            return c.type == NosType::STR && f.kind == FieldKind::Chars &&
                   static_cast<long>(f.size) == c.argument + 1;
        case NosRule::LIST:
            return c.type == NosType::ARR && f.kind == FieldKind::Bytes && f.size == 256;
        case NosRule::BYTES:
            return c.type == NosType::ARR && f.kind == FieldKind::ByteArray;
        case NosRule::NAMEARR:
            return c.type == NosType::ARR && f.kind == FieldKind::Chars;
        case NosRule::ESS:
            return c.type == NosType::I2 && f.kind == FieldKind::Text;
        case NosRule::POWER:
            return c.type == NosType::I8 && f.kind == FieldKind::Bytes && f.size == 3;
        default:
            return false;
    }
}

void SetColumnFrom(const NosColumn& c, void* row, const void* record) {
    const FieldInfo* f = c.field;
    switch (c.rule) {
        case NosRule::NONE:
        case NosRule::POWER:
            return;
        case NosRule::CONST:
            WriteColumn(c, row, c.argument);
            return;
        default:
            break;
    }
    if (f == nullptr) {
        return;
    }
    const uint8_t* bytes = Quor::Nms::FieldBytes(*f, record);
    switch (c.rule) {
        case NosRule::EQ:
            if (c.type == NosType::STR) {
                TextColumn(c, row) = Quor::Nms::GetText(*f, record);
                return;
            }
            [[fallthrough]];
        case NosRule::LOW:
        case NosRule::BOOL:
            WriteColumn(c, row, Quor::Nms::GetInteger(*f, record));
            return;
        case NosRule::ZX: {
            uint64_t v = 0;
            std::memcpy(&v, bytes, f->size);
            WriteColumn(c, row, static_cast<int64_t>(v));
            return;
        }
        case NosRule::SX: {
            uint64_t v = 0;
            std::memcpy(&v, bytes, f->size);
            if (f->size < 8) {
                uint64_t sign = uint64_t{1} << (8 * f->size - 1);
                v = (v ^ sign) - sign;
            }
            WriteColumn(c, row, static_cast<int64_t>(v));
            return;
        }
        case NosRule::MAC:
            WriteColumn(c, row, Mac2Int8Mac(bytes));
            return;
        case NosRule::TEXT:
            TextColumn(c, row) = TerminatedText(reinterpret_cast<const char*>(bytes), f->size);
            return;
        case NosRule::LIST: {
            size_t n = 0;
            for (size_t i = 0; i < f->size; i++) {
                n += bytes[i] != 0;
            }
            ArrayColumn(c, row).assign(bytes, n);
            return;
        }
        case NosRule::BYTES: {
            uint32_t length;
            std::memcpy(&length, bytes, 4);
            size_t capacity = f->size - 4;
            ArrayColumn(c, row).assign(bytes + 4, length < capacity ? length : capacity);
            return;
        }
        case NosRule::NAMEARR: {
            size_t n = strnlen(reinterpret_cast<const char*>(bytes), f->size);
            if (n == 0) {
                ArrayColumn(c, row).clear();
                return;
            }
            std::vector<uint8_t> text(bytes, bytes + (n < f->size ? n : f->size - 1));
            text.push_back(0);
            ArrayColumn(c, row).assign(text.data(), text.size());
            return;
        }
        case NosRule::ESS: {
            int16_t number;
            const char* name = Quor::Nms::GetText(*f, record);
            if (name != nullptr && NosLookupEssNumber(name, &number)) {
                WriteColumn(c, row, number);
            }
            return;
        }
        default:
            return;
    }
}

void CopyColumnTo(const NosColumn& c, const void* row, void* record) {
    const FieldInfo* f = c.field;
    if (f == nullptr || c.rule == NosRule::NONE || c.rule == NosRule::CONST) {
        return;
    }
    uint8_t* bytes = Quor::Nms::FieldBytes(*f, record);
    switch (c.rule) {
        case NosRule::EQ:
            if (c.type == NosType::STR) {
                Quor::Nms::SetText(*f, record, TextColumn(c, row));
                return;
            }
            [[fallthrough]];
        case NosRule::LOW:
        case NosRule::ZX:
        case NosRule::SX:
            Quor::Nms::SetInteger(*f, record, ReadColumn(c, row));
            return;
        case NosRule::BOOL:
            Quor::Nms::SetInteger(*f, record, ReadColumn(c, row) != 0 ? 1 : 0);
            return;
        case NosRule::MAC:
            Int8Mac2Mac(ReadColumn(c, row), bytes);
            return;
        case NosRule::TEXT: {
            const char* text = TextColumn(c, row);
            if (text != nullptr) {
                size_t n = strnlen(text, f->size - 1);
                std::memcpy(bytes, text, n);
                bytes[n] = 0;
            }
            return;
        }
        case NosRule::LIST: {
            const NosArray& a = ArrayColumn(c, row);
            size_t n = a.length() < f->size ? a.length() : f->size;
            std::memset(bytes, 0, f->size);
            if (n > 0) {
                std::memcpy(bytes, a.get(), n);
            }
            return;
        }
        case NosRule::BYTES: {
            const NosArray& a = ArrayColumn(c, row);
            size_t capacity = f->size - 4;
            uint32_t n = static_cast<uint32_t>(a.length() < capacity ? a.length() : capacity);
            std::memset(bytes + 4, 0, capacity);
            if (n > 0) {
                std::memcpy(bytes + 4, a.get(), n);
            }
            std::memcpy(bytes, &n, 4);
            return;
        }
        case NosRule::NAMEARR: {
            const NosArray& a = ArrayColumn(c, row);
            if (a.length() > 0) {
                size_t n = a.length() < f->size ? a.length() : f->size;
                std::memcpy(bytes, a.get(), n);
                bytes[f->size - 1] = n == f->size ? 0 : bytes[f->size - 1];
            }
            return;
        }
        case NosRule::ESS: {
            const char* name = NosLookupEssName(static_cast<int16_t>(ReadColumn(c, row)));
            if (name != nullptr) {
                Quor::Nms::SetText(*f, record, name);
            }
            return;
        }
        case NosRule::POWER: {
            int64_t v = ReadColumn(c, row);
            uint8_t b[8];
            std::memcpy(b, &v, 8);
            std::memcpy(bytes, b + 2, 3);
            return;
        }
        default:
            return;
    }
}

bool IsNullColumn(const NosColumn& c, const void* row) {
    if (c.type == NosType::STR) {
        return TextColumn(c, row) == nullptr;
    }
    if (c.type == NosType::ARR) {
        return ArrayColumn(c, row).length() == 0;
    }
    return false;
}

}  // namespace

bool NosResolveSchema() {
    bool ok = true;
    for (NosTable* t : NosTables()) {
        if (t->classType == 0) {
            continue;
        }
        t->cls = Quor::Nms::FindClass(t->classType);
        if (t->cls == nullptr) {
            std::fprintf(stderr, "Nos: table %s: no management class %u\n", t->name, t->classType);
            ok = false;
            continue;
        }
        for (NosColumn& c : t->columns) {
            if (c.recordField == nullptr) {
                continue;
            }
            c.field = Quor::Nms::FindField(*t->cls, c.recordField);
            if (c.field == nullptr || !Fits(c, *c.field)) {
                std::fprintf(stderr, "Nos: table %s column %s: record field %s %s\n", t->name,
                             c.name, c.recordField,
                             c.field == nullptr ? "missing" : "does not fit");
                c.field = nullptr;
                ok = false;
            }
        }
    }
    return ok;
}

void NosSetFrom(const NosTable& t, void* row, const void* record) {
    if (t.cls == nullptr) {
        return;
    }
    for (const NosColumn& c : t.columns) {
        SetColumnFrom(c, row, record);
    }
}

void NosCopyTo(const NosTable& t, const void* row, void* record) {
    if (t.cls == nullptr) {
        return;
    }
    if (t.maskMode == NosMaskMode::CLEARED || t.maskMode == NosMaskMode::ZEROED) {
        std::memset(record, 0, t.cls->recordSize);
    }
    for (const NosColumn& c : t.columns) {
        CopyColumnTo(c, row, record);
    }
    uint64_t mask = GetMask(record);
    switch (t.maskMode) {
        case NosMaskMode::ALLSET:
            mask = ~uint64_t{0} & ~t.modeBits;
            break;
        case NosMaskMode::CLEARED:
            mask = ~uint64_t{0};
            break;
        case NosMaskMode::EXACT:
            mask = t.modeBits;
            break;
        case NosMaskMode::ORBITS:
            mask |= t.modeBits;
            break;
        default:
            break;
    }
    for (const NosColumn& c : t.columns) {
        if ((c.flags & kNosNullBit) == 0 || c.field == nullptr) {
            continue;
        }
        uint64_t bits = c.field->mask | (c.flags & ~kNosNullBit);
        if (IsNullColumn(c, row)) {
            mask &= ~bits;
        } else if (t.maskMode == NosMaskMode::EXACT) {
            mask |= bits;
        }
    }
    SetMask(record, mask);
}

void NosSetSomeFieldsUsing(const NosTable& t, void* row, void* request) {
    if (t.cls == nullptr || t.someForm == NosSomeForm::NOMAP) {
        return;
    }
    if (t.someForm == NosSomeForm::DIRECT) {
        uint64_t wanted = GetMask(request) & t.someBits;
        for (const NosColumn& c : t.columns) {
            if (c.field != nullptr && (c.field->mask & wanted) != 0) {
                SetColumnFrom(c, row, request);
            }
        }
        return;
    }
    // Merge into a copy of the row's record: the request's fields where its bits are set.
    std::vector<unsigned char> merged(t.cls->recordSize, 0);
    NosCopyTo(t, row, merged.data());
    t.cls->update(request, merged.data());
    if (t.someForm == NosSomeForm::WRITEBACK) {
        uint64_t mask = GetMask(request) & 0xFFFFFFFFu;
        std::memcpy(request, merged.data(), merged.size());
        SetMask(request, mask);
        NosSetFrom(t, row, request);
        return;
    }
    // Inline texts must not point into the merged copy: they point into the request where
    // its bit is set, else they keep the row's own text.
    std::vector<const char*> kept;
    for (const NosColumn& c : t.columns) {
        if (c.rule == NosRule::TEXT) {
            kept.push_back(TextColumn(c, static_cast<const void*>(row)));
        }
    }
    NosSetFrom(t, row, merged.data());
    size_t k = 0;
    uint64_t requested = GetMask(request);
    for (const NosColumn& c : t.columns) {
        if (c.rule != NosRule::TEXT) {
            continue;
        }
        const char* own = kept[k++];
        if (c.field != nullptr && (c.field->mask & requested) != 0) {
            SetColumnFrom(c, row, request);
        } else {
            TextColumn(c, row) = own;
        }
    }
}
