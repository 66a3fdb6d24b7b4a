// The audit-line builder and the one renderer that reads every class's key and audited
// fields from audit_renderers.def over the class registry.
#include "audit/audit_line.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string_view>

#include "audit/audit_text.h"
#include "nms/nms_qtraces.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace {

using Quor::Audit::AuditText;
using Quor::Nms::ClassInfo;
using Quor::Nms::FieldInfo;
using Quor::Nms::FieldKind;

enum class Form { Int, Enum, Ip, Time, Mac, Text, TextExact, Hidden, Rates, ScanChannels, Silent };
enum class FieldRule { Always, NewTextSet };
enum class KeyRule { Plain, AllOnDeleteWhenZero };

struct ClassRow {
    uint32_t type;
    const char* title;
};

struct KeyRow {
    uint32_t type;
    KeyRule rule;
    const char* format;
    const char* fields[3];
};

struct FieldRow {
    uint32_t type;
    uint32_t bit;
    const char* field;
    const char* label;
    Form form;
    const char* typeName;
    FieldRule rule;
};

using enum Form;
using enum FieldRule;
using enum KeyRule;

constexpr ClassRow kClasses[] = {
#define AUDIT_CLASS(type, title) {type, title},
#define AUDIT_KEY(...)
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

constexpr KeyRow kKeys[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(type, rule, format, ...) {type, rule, format, {__VA_ARGS__}},
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

constexpr FieldRow kFields[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(...)
#define AUDIT_FIELD(type, bit, field, label, form, typeName, rule) \
    {type, bit, field, label, form, typeName, rule},
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

// A line that holds more characters than this gets no further field.
constexpr size_t kFieldGate = 943;
// Room for one value's text: numbers, addresses, times and rate sets.
constexpr size_t kValueSize = NMS_RATE_TEXT_SIZE;
// Entries of the scan-channel list that are printed (the last is never looked at).
constexpr uint32_t kScanChannels = 255;

bool Creating(uint32_t op) {
    return op == NMS_OPERATION_TYPE_CREATE || op == NMS_OPERATION_TYPE_CREATE_RESPONSE ||
           op == NMS_OPERATION_TYPE_CREATE_NOTIF || op == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ ||
           op == NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
}

bool Deleting(uint32_t op) {
    return op == NMS_OPERATION_TYPE_DELETE || op == NMS_OPERATION_TYPE_DELETE_RESPONSE ||
           op == NMS_OPERATION_TYPE_DELETE_NOTIF;
}

bool Tracing() {
    return mtrflag(&NMS_SYSLOG_TRFLG, 0) != 0;
}

int32_t Int32(const FieldInfo& f, const void* rec) {
    return static_cast<int32_t>(Quor::Nms::GetInteger(f, rec));
}

// A text field as stored: a pointer (absent reads as empty), a character array or the
// bytes of a byte array, up to the first zero.
std::string_view TextOf(const FieldInfo& f, const void* rec) {
    switch (f.kind) {
        case FieldKind::Text: {
            const char* t = Quor::Nms::GetText(f, rec);
            return t == nullptr ? std::string_view() : std::string_view(t);
        }
        case FieldKind::Chars: {
            const char* t = reinterpret_cast<const char*>(Quor::Nms::FieldBytes(f, rec));
            return std::string_view(t, strnlen(t, f.count));
        }
        case FieldKind::ByteArray: {
            const auto* a = reinterpret_cast<const NmsByteArray_t*>(Quor::Nms::FieldBytes(f, rec));
            const char* t = reinterpret_cast<const char*>(a->m_Buf);
            return std::string_view(t, strnlen(t, sizeof a->m_Buf));
        }
        default:
            return {};
    }
}

const char* EnumText(const char* typeName, int32_t value) {
    const Quor::Nms::EnumInfo* e = Quor::Nms::FindEnum(typeName);
    if (e == nullptr || e->toString == nullptr)
        return nullptr;
    return e->toString(value);
}

std::string_view Dotted(uint32_t a, char* buf) {
    int n =
        snprintf(buf, kValueSize, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    return std::string_view(buf, static_cast<size_t>(n));
}

std::string_view MacText(const uint8_t* m, char* buf) {
    return std::string_view(buf, static_cast<size_t>(convertEthernetAddrToString(buf, m)));
}

std::string_view Decimal(int32_t v, char* buf) {
    return std::string_view(buf, static_cast<size_t>(snprintf(buf, kValueSize, "%d", v)));
}

// ctime's text of a time, without its line feed.
std::string_view TimeText(int32_t value, char* buf) {
    time_t t = value;
    char text[64];
    if (ctime_r(&t, text) == nullptr)
        return Decimal(value, buf);
    size_t n = strcspn(text, "\n");
    memcpy(buf, text, n);
    buf[n] = 0;
    return std::string_view(buf, n);
}

std::string_view RatesText(const char* typeName, uint32_t set, char* buf) {
    memset(buf, 0, kValueSize);
    std::string_view t = typeName;
    if (t == "NmsTransmitRate_BG_t")
        ToString(buf, static_cast<NmsTransmitRate_BG_t>(set));
    else if (t == "NmsTransmitRate_AG_t")
        ToString(buf, static_cast<NmsTransmitRate_AG_t>(set));
    else if (t == "NmsTransmitRate_HT_t")
        ToString(buf, static_cast<NmsTransmitRate_HT_t>(set));
    else
        ToString(buf, static_cast<NmsTransmitRate_t>(set));
    return std::string_view(buf, strnlen(buf, kValueSize));
}

// A value as the line prints it; texts that operators typed are escaped.
struct Value {
    std::string_view text;
    bool typed = false;
};

Value FormValue(const FieldRow& row, const FieldInfo& f, const void* rec, char* buf) {
    switch (row.form) {
        case Int:
            return {Decimal(Int32(f, rec), buf)};
        case Enum: {
            const char* t = EnumText(row.typeName, Int32(f, rec));
            return {t != nullptr ? std::string_view(t) : Decimal(Int32(f, rec), buf)};
        }
        case Ip:
            return {Dotted(static_cast<uint32_t>(Quor::Nms::GetInteger(f, rec)), buf)};
        case Time:
            return {TimeText(Int32(f, rec), buf)};
        case Mac:
            return {MacText(Quor::Nms::FieldBytes(f, rec), buf)};
        case Text:
        case TextExact:
            return {TextOf(f, rec), true};
        case Hidden:
            return {"****"};
        case Rates:
            return {
                RatesText(row.typeName, static_cast<uint32_t>(Quor::Nms::GetInteger(f, rec)), buf)};
        case ScanChannels:
        case Silent:
            break;
    }
    return {};
}

bool Differ(const FieldRow& row, const FieldInfo& f, const void* a, const void* b) {
    switch (row.form) {
        case Mac:
            return memcmp(Quor::Nms::FieldBytes(f, a), Quor::Nms::FieldBytes(f, b), 6) != 0;
        case Text:
        case TextExact:
        case Hidden:
            return TextOf(f, a) != TextOf(f, b);
        case Int:
            return Int32(f, a) != Int32(f, b);
        default:
            return Quor::Nms::GetInteger(f, a) != Quor::Nms::GetInteger(f, b);
    }
}

void AppendValue(AuditText& out, const Value& v) {
    if (v.typed)
        out.AppendEscaped(v.text);
    else
        out.Append(v.text);
}

// The field's trace line: the new value as a number, an address in hex, a rate set in hex
// with 0x, a MAC address or a text; secrets never leave the record.
void TraceField(const ClassInfo& cls, const FieldRow& row, const FieldInfo& f, size_t length,
                uint32_t op, const void* rec) {
    char conv[kValueSize];
    if (row.form == Hidden)
        snprintf(conv, sizeof conv, "****");
    else if (row.form == Rates)
        snprintf(conv, sizeof conv, "0x%x", static_cast<uint32_t>(Quor::Nms::GetInteger(f, rec)));
    else if (f.kind == FieldKind::Mac)
        MacText(Quor::Nms::FieldBytes(f, rec), conv);
    else if (f.kind == FieldKind::IpAddress)
        snprintf(conv, sizeof conv, "%x", static_cast<uint32_t>(Quor::Nms::GetInteger(f, rec)));
    else if (Quor::Nms::IsInteger(f.kind))
        snprintf(conv, sizeof conv, "%d", Int32(f, rec));
    else {
        std::string_view t = TextOf(f, rec);
        snprintf(conv, sizeof conv, "%.*s", static_cast<int>(t.size()), t.data());
    }
    qtrace_uncond(&NMS_SYSLOG_TRFLG, 0, "nms_msg_%s_syslog : Len= %d: OperType= %d %s= %s",
                  cls.recordName, static_cast<int>(length), static_cast<int>(op), f.shortName,
                  conv);
}

// The scan-channel list: the label, then ",N" for every non-zero entry of the first 255.
void AppendScanChannels(AuditText& out, const ClassInfo& cls, const FieldRow& row,
                        const FieldInfo& f, uint32_t op, const void* rec) {
    const uint8_t* ch = Quor::Nms::FieldBytes(f, rec);
    if (Tracing())
        qtrace_uncond(&NMS_SYSLOG_TRFLG, 0,
                      "nms_msg_%s_syslog : OperType= %d ScanChannelMask= "
                      "%d-%d-%d-%d-%d-%d-%d-%d-%d-%d",
                      cls.recordName, static_cast<int>(op), ch[0], ch[1], ch[2], ch[3], ch[4],
                      ch[5], ch[6], ch[7], ch[8], ch[9]);
    out.Append(", ");
    out.Append(row.label);
    out.Append(":");
    uint32_t n = f.count < kScanChannels ? f.count : kScanChannels;
    for (uint32_t i = 0; i < n; ++i) {
        if (ch[i] != 0)
            out.Printf(",%d", ch[i]);
    }
}

// Appends the field's part of the line; false when the field records nothing (it is not
// there, its text is empty, or a change left it as it was).
bool AppendField(AuditText& out, const ClassInfo& cls, const FieldRow& row, uint32_t op,
                 const void* rec, const void* old) {
    const FieldInfo* f = Quor::Nms::FindField(cls, row.field);
    if (f == nullptr)
        return false;
    if (row.form == ScanChannels) {
        AppendScanChannels(out, cls, row, *f, op, rec);
        return true;
    }
    if (row.rule == NewTextSet && TextOf(*f, rec).empty())
        return false;
    if (Tracing())
        TraceField(cls, row, *f, out.Length(), op, rec);
    if (row.form == Silent)
        return true;
    char newBuf[kValueSize];
    char oldBuf[kValueSize];
    Value now = FormValue(row, *f, rec, newBuf);
    bool change = old != nullptr && !Creating(op) && !Deleting(op);
    Value before;
    if (change) {
        if (!Differ(row, *f, old, rec))
            return false;
        before = FormValue(row, *f, old, oldBuf);
        if (row.form == Text) {
            if (before.text.empty() && now.text.empty())
                return false;
            if (before.text.empty())
                before = {"NONE"};
            if (now.text.empty())
                now = {"NONE"};
        }
    }
    out.Append(", ");
    out.Append(row.label);
    out.Append(":");
    if (change) {
        AppendValue(out, before);
        out.Append("->");
    }
    AppendValue(out, now);
    return true;
}

bool AllZero(const FieldInfo& f, const void* rec) {
    if (Quor::Nms::IsInteger(f.kind))
        return Quor::Nms::GetInteger(f, rec) == 0;
    const uint8_t* b = Quor::Nms::FieldBytes(f, rec);
    for (uint32_t i = 0; i < f.size; ++i) {
        if (b[i] != 0)
            return false;
    }
    return true;
}

// One key field in its conversion: %s a text, a dotted address or an enumeration's
// text, %d a signed decimal, %m a MAC address.
void AppendKeyField(AuditText& out, const FieldInfo& f, char conversion, const void* rec) {
    char buf[kValueSize];
    if (conversion == 'h') {
        out.Append("****");  // a key that is itself a secret (a community string)
    } else if (conversion == 'm') {
        out.Append(MacText(Quor::Nms::FieldBytes(f, rec), buf));
    } else if (conversion == 'd' ||
               !(f.kind == FieldKind::Text || f.kind == FieldKind::Chars ||
                 f.kind == FieldKind::ByteArray || f.kind == FieldKind::IpAddress ||
                 f.kind == FieldKind::Enum)) {
        out.Append(Decimal(Int32(f, rec), buf));
    } else if (f.kind == FieldKind::IpAddress) {
        out.Append(Dotted(static_cast<uint32_t>(Quor::Nms::GetInteger(f, rec)), buf));
    } else if (f.kind == FieldKind::Enum) {
        const char* t = EnumText(f.typeName, Int32(f, rec));
        out.Append(t != nullptr ? std::string_view(t) : Decimal(Int32(f, rec), buf));
    } else {
        out.AppendEscaped(TextOf(f, rec));
    }
}

void AppendKey(AuditText& out, const ClassInfo& cls, const KeyRow& key, uint32_t op,
               const void* rec) {
    const FieldInfo* first = Quor::Nms::FindField(cls, key.fields[0]);
    if (key.rule == AllOnDeleteWhenZero && Deleting(op) && first != nullptr &&
        AllZero(*first, rec)) {
        out.Append("<all>");
        return;
    }
    std::string_view format = key.format;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        size_t pct = format.find('%', i);
        if (pct == std::string_view::npos || pct + 1 >= format.size()) {
            out.Append(format.substr(i));
            return;
        }
        out.Append(format.substr(i, pct - i));
        const char* name = next < 3 ? key.fields[next++] : nullptr;
        const FieldInfo* f = name != nullptr ? Quor::Nms::FindField(cls, name) : nullptr;
        if (f != nullptr)
            AppendKeyField(out, *f, format[pct + 1], rec);
        i = pct + 2;
    }
}

const ClassRow* FindTitle(uint32_t type) {
    for (const ClassRow& c : kClasses) {
        if (c.type == type)
            return &c;
    }
    return nullptr;
}

// Whether a field of that name is part of the class's key.
bool IsKeyField(uint32_t type, const char* name) {
    for (const KeyRow& k : kKeys) {
        if (k.type != type)
            continue;
        for (const char* f : k.fields)
            if (f != nullptr && strcmp(f, name) == 0)
                return true;
    }
    return false;
}

// Whether a modification changes anything: a field of the record's mask, other than the
// key, that differs from the stored record (old), or, without it, that is named at all. An
// empty text changes nothing.
bool ChangesAnything(const ClassInfo& cls, const void* rec, const void* old) {
    uint64_t mask;
    memcpy(&mask, rec, sizeof mask);
    for (const FieldInfo& f : cls.Fields()) {
        if ((mask & f.mask) == 0 || IsKeyField(cls.classType, f.name))
            continue;
        if (f.kind == FieldKind::Text || f.kind == FieldKind::Chars ||
            f.kind == FieldKind::ByteArray) {
            std::string_view now = TextOf(f, rec);
            if (!now.empty() && (old == nullptr || now != TextOf(f, old)))
                return true;
        } else if (old == nullptr || memcmp(Quor::Nms::FieldBytes(f, rec),
                                            Quor::Nms::FieldBytes(f, old), f.size) != 0) {
            return true;
        }
    }
    return false;
}

// Appends the key and the audited fields; false when no field was appended.
bool Render(AuditText& out, const ClassInfo& cls, uint32_t op, void* rec, const void* old) {
    uint64_t mask;
    memcpy(&mask, rec, sizeof mask);
    if (Tracing())
        qtrace_uncond(&NMS_SYSLOG_TRFLG, 0, "nms_msg_%s_syslog->Start : OperType= %d FM=%llx",
                      cls.recordName, static_cast<int>(op), static_cast<unsigned long long>(mask));
    if (Deleting(op)) {
        mask = 0;
        memcpy(rec, &mask, sizeof mask);
    }
    for (const KeyRow& k : kKeys) {
        if (k.type == cls.classType)
            AppendKey(out, cls, k, op, rec);
    }
    bool noted = false;
    for (const FieldRow& row : kFields) {
        if (row.type != cls.classType)
            continue;
        if (out.Length() > kFieldGate) {
            noted = true;
            break;
        }
        if ((mask & (uint64_t{1} << row.bit)) == 0)
            continue;
        noted = AppendField(out, cls, row, op, rec, old) || noted;
    }
    return noted;
}

}  // namespace

int nms_build_syslog(char* line, NmsClassType_t classType, _NmsOperationType_t operation,
                     void* newRecord, const void* oldRecord) {
    uint32_t type = static_cast<uint32_t>(classType);
    uint32_t op = static_cast<uint32_t>(operation);
    const ClassRow* row = FindTitle(type);
    const ClassInfo* cls = Quor::Nms::FindClass(type);
    if (line == nullptr || row == nullptr || cls == nullptr)
        return 0;
    AuditText out(line, kAuditLineSize);
    size_t start = out.Length();
    char head[300] = "";
    NmsSyslogPushBackHeader(head, op, row->title);
    out.Append(head);
    // A modification that changes nothing (it names only the key, an empty text, or the
    // values already stored) writes no line.
    if (newRecord != nullptr && !Render(out, *cls, op, newRecord, oldRecord) && !Creating(op) &&
        !Deleting(op) && !ChangesAnything(*cls, newRecord, oldRecord))
        out.Truncate(start);
    return 0;
}
