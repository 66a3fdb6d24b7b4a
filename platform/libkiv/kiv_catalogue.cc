// The catalogue of the XML service library: every class of the codec's registry is a
// module (its record name) whose fields are the record's fields under their short names;
// forms and tables as the registry tells them apart; keys, hidden fields, reference
// fields and links from kiv_modules.def; titles, field labels and the keys of tables that
// name none there from the audit renderers.
#include <cctype>
#include <cstring>
#include <sstream>

#include "cfg_class_mailbox.h"
#include "kiv.h"
#include "nms/nms_enumerator_texts.h"
#include "nms/nms_registry.h"

namespace Quor {

namespace {

struct Difference {
    enum Kind {
        Keys,
        Hidden,
        ReadOnly,
        Ref,
        Address,
        Link,
        Label,
        Bits,
        BitNames,
        Optional,
        Named,
        SameAs,
        Preset
    } kind;
    const char* module;
    const char* a;
    const char* b;
    const char* c;
};

const Difference kDifferences[] = {
#define KIV_KEYS(M, F) {Difference::Keys, #M, F, nullptr, nullptr},
#define KIV_HIDDEN(M, F) {Difference::Hidden, #M, F, nullptr, nullptr},
#define KIV_READONLY(M, F) {Difference::ReadOnly, #M, F, nullptr, nullptr},
#define KIV_REF(M, F, LM, LF) {Difference::Ref, #M, #F, #LM, #LF},
#define KIV_ADDRESS(M, F) {Difference::Address, #M, F, nullptr, nullptr},
#define KIV_LINK(M, LM, C) {Difference::Link, #M, #LM, C, nullptr},
#define KIV_LABEL(M, F, L) {Difference::Label, #M, #F, L, nullptr},
#define KIV_BITS(M, F, E) {Difference::Bits, #M, F, #E, nullptr},
#define KIV_BITNAMES(M, F, N) {Difference::BitNames, #M, F, N, nullptr},
#define KIV_OPTIONAL(M, F) {Difference::Optional, #M, F, nullptr, nullptr},
#define KIV_NAMED(M, F, E) {Difference::Named, #M, #F, #E, nullptr},
#define KIV_SAMEAS(M, F, O) {Difference::SameAs, #M, #F, #O, nullptr},
#define KIV_PRESET(M, F, V) {Difference::Preset, #M, #F, V, nullptr},
#include "kiv_modules.def"
#undef KIV_PRESET
#undef KIV_NAMED
#undef KIV_SAMEAS
#undef KIV_BITS
#undef KIV_BITNAMES
#undef KIV_OPTIONAL
#undef KIV_KEYS
#undef KIV_HIDDEN
#undef KIV_READONLY
#undef KIV_REF
#undef KIV_ADDRESS
#undef KIV_LINK
#undef KIV_LABEL
};

// What the audit renderers tell: a class's title, its key fields, its fields' labels.
struct AuditTitle {
    uint32_t type;
    const char* title;
};
struct AuditKey {
    uint32_t type;
    std::vector<const char*> fields;
};
struct AuditLabel {
    uint32_t type;
    const char* field;
    const char* label;
};

const AuditTitle kAuditTitles[] = {
#define AUDIT_CLASS(type, title) {type, title},
#define AUDIT_KEY(...)
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

const AuditKey kAuditKeys[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(type, rule, format, ...) {type, {__VA_ARGS__}},
#define AUDIT_FIELD(...)
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

const AuditLabel kAuditLabels[] = {
#define AUDIT_CLASS(...)
#define AUDIT_KEY(...)
#define AUDIT_FIELD(type, bit, field, label, form, typeName, rule) {type, field, label},
#include "audit/audit_renderers.def"
#undef AUDIT_CLASS
#undef AUDIT_KEY
#undef AUDIT_FIELD
};

// A field's name as words: a capital after a small letter or a digit, or before a small
// letter after a capital, begins a word ("CommNodeId" "Comm Node Id", "ESSId" "ESS Id",
// "Fpga1VersionString" "Fpga1 Version String"); an underscore is a blank.
std::string NameAsWords(const std::string& name) {
    std::string out;
    // A heading begins with a capital ("nodeType" reads "Node Type").
    auto capital = [](std::string words) {
        if (!words.empty())
            words[0] = static_cast<char>(toupper(static_cast<unsigned char>(words[0])));
        return words;
    };
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '_') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
            continue;
        }
        bool upper = isupper(static_cast<unsigned char>(c)) != 0;
        if (upper && !out.empty() && out.back() != ' ') {
            char prev = name[i - 1];
            bool afterSmall = islower(static_cast<unsigned char>(prev)) != 0 ||
                              isdigit(static_cast<unsigned char>(prev)) != 0;
            bool beforeSmall = i + 1 < name.size() &&
                               islower(static_cast<unsigned char>(name[i + 1])) != 0 &&
                               isupper(static_cast<unsigned char>(prev)) != 0;
            if (afterSmall || beforeSmall)
                out += ' ';
        }
        out += c;
    }
    return capital(out);
}

// The actions a table's page offers, from the manager that takes the class's requests.
std::string TableActions(uint32_t classType) {
    switch (Cfg::ClassMailbox(static_cast<int32_t>(classType))) {
        case COMM_MBXID_NMS_STAT_MANAGER:
            return "statistics";
        case COMM_MBXID_NMS_ALARM_HANDLER:
            return "delete";
        default:
            return "add delete";
    }
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

void AppendAttr(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += Nms::XmlEscape(value);
    out += '"';
}

}  // namespace

const KivDBField* KivDBObject::FindField(const std::string& name) const {
    for (const KivDBField& f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::string& KivDBObject::KivDBObjectAddHeader(std::string& text, const KivDBObject* entry) const {
    const KivDBObject* e = entry != nullptr ? entry : this;
    text += "<Header";
    if (!e->m_title.empty())
        AppendAttr(text, "title", e->m_title);
    if (!e->m_actions.empty())
        AppendAttr(text, "actions", e->m_actions);
    text += ">";
    for (const KivDBField& f : e->m_fields) {
        text += "<Field";
        AppendAttr(text, "name", f.name);
        AppendAttr(text, "type", f.type);
        AppendAttr(text, "edittype", f.hidden ? "hidden" : f.readonly ? "readonly" : "text");
        if (f.key)
            AppendAttr(text, "keyfield", "true");
        if (!f.listmodule.empty()) {
            AppendAttr(text, "listmodule", f.listmodule);
            AppendAttr(text, "listfield", f.listfield);
        }
        if (!f.listcond.empty())
            AppendAttr(text, "listcond", f.listcond);
        if (!f.label.empty())
            AppendAttr(text, "label", f.label);
        if (f.address)
            AppendAttr(text, "format", "address");
        if (f.optional)
            AppendAttr(text, "optional", "true");
        if (!f.sameas.empty())
            AppendAttr(text, "sameas", f.sameas);
        if (!f.preset.empty())
            AppendAttr(text, "default", f.preset);
        if (f.choices.empty() && f.bits.empty() && f.names.empty()) {
            text += "/>";
            continue;
        }
        text += ">";
        for (const std::string& c : f.choices)
            text += "<Choice>" + Nms::XmlEscape(c) + "</Choice>";
        for (const auto& [number, name] : f.names)
            text += "<Name value=\"" + std::to_string(number) + "\">" + Nms::XmlEscape(name) +
                    "</Name>";
        for (const auto& [bit, name] : f.bits)
            text += "<Bit value=\"" + std::to_string(bit) + "\">" + Nms::XmlEscape(name) + "</Bit>";
        text += "</Field>";
    }
    if (!e->m_links.empty()) {
        text += "<Links>";
        for (const KivDBLink& l : e->m_links) {
            text += "<Link";
            AppendAttr(text, "module", l.module);
            text += ">";
            for (const auto& [name, value] : l.constraints) {
                text += "<Constraint";
                AppendAttr(text, "name", name);
                AppendAttr(text, "value", value);
                text += "/>";
            }
            text += "</Link>";
        }
        text += "</Links>";
    }
    text += "</Header>";
    return text;
}

void KivDatabase::Build() {
    if (Built())
        return;
    for (const Nms::ClassInfo& cls : Nms::Classes()) {
        int type = Nms::IsFormClass(cls.classType) ? KIV_TYPE_FORM : KIV_TYPE_TABLE;
        KivDBObject obj(cls.recordName, cls.classType, type);
        if (type == KIV_TYPE_TABLE)
            obj.m_actions = TableActions(cls.classType);
        for (const Nms::FieldInfo& f : cls.Fields()) {
            KivDBField d;
            d.name = f.shortName;
            d.type = Nms::FieldKindName(f.kind);
            if (const Nms::EnumInfo* en =
                    f.kind == Nms::FieldKind::Enum ? Nms::FindEnum(f.typeName) : nullptr)
                for (const Nms::EnumValue& v : en->Values())
                    if (const char* c = Nms::EnumeratorText(f.typeName, v.value))
                        d.choices.push_back(c);
            obj.m_fields.push_back(d);
        }
        m_objects.emplace(cls.recordName, std::move(obj));
    }
    for (const Difference& d : kDifferences) {
        auto it = m_objects.find(d.module);
        if (it == m_objects.end())
            continue;
        KivDBObject& obj = it->second;
        auto field = [&](const std::string& name) -> KivDBField* {
            for (KivDBField& f : obj.m_fields)
                if (f.name == name)
                    return &f;
            return nullptr;
        };
        switch (d.kind) {
            case Difference::Keys:
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        f->key = true;
                break;
            case Difference::Hidden:
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        f->hidden = true;
                break;
            case Difference::ReadOnly:
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        f->readonly = true;
                break;
            case Difference::Address:
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        f->address = true;
                break;
            case Difference::Label:
                if (KivDBField* f = field(d.a))
                    f->label = d.b;
                break;
            case Difference::Bits:
                // The enumeration's values of a single bit, by their display texts.
                if (const Nms::EnumInfo* en = Nms::FindEnum(d.b))
                    for (const std::string& w : Words(d.a))
                        if (KivDBField* f = field(w))
                            for (const Nms::EnumValue& v : en->Values()) {
                                auto bit = static_cast<uint32_t>(v.value);
                                if (bit == 0 || (bit & (bit - 1)) != 0)
                                    continue;
                                const char* text =
                                    v.text != nullptr ? v.text : Nms::EnumeratorText(d.b, v.value);
                                if (text != nullptr)
                                    f->bits.emplace_back(bit, text);
                            }
                break;
            case Difference::BitNames: {
                std::vector<std::string> names = Words(d.b);
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        for (size_t i = 0; i < names.size() && i < 32; ++i)
                            if (names[i] != "-")
                                f->bits.emplace_back(1u << i, names[i]);
                break;
            }
            case Difference::Named:
                // "classes": the classes of the registry by their record names; else an
                // enumeration, by the texts its values are written with.
                if (KivDBField* f = field(d.a)) {
                    if (strcmp(d.b, "classes") == 0) {
                        for (const Nms::ClassInfo& c : Nms::Classes())
                            f->names.emplace_back(static_cast<int32_t>(c.classType), c.recordName);
                    } else if (const Nms::EnumInfo* en = Nms::FindEnum(d.b)) {
                        for (const Nms::EnumValue& v : en->Values())
                            if (const char* c = Nms::EnumeratorText(d.b, v.value))
                                f->names.emplace_back(v.value, c);
                    }
                }
                break;
            case Difference::SameAs:
                if (KivDBField* f = field(d.a))
                    f->sameas = d.b;
                break;
            case Difference::Preset:
                if (KivDBField* f = field(d.a))
                    f->preset = d.b;
                break;
            case Difference::Optional:
                for (const std::string& w : Words(d.a))
                    if (KivDBField* f = field(w))
                        f->optional = true;
                break;
            case Difference::Ref:
                if (KivDBField* f = field(d.a)) {
                    f->listmodule = d.b;
                    f->listfield = d.c;
                }
                break;
            case Difference::Link: {
                KivDBLink link;
                link.module = d.a;
                for (const std::string& w : Words(d.b)) {
                    size_t eq = w.find('=');
                    if (eq != std::string::npos)
                        link.constraints.emplace_back(w.substr(0, eq), w.substr(eq + 1));
                }
                obj.m_links.push_back(link);
                break;
            }
        }
    }
    AddAuditTexts();
}

void KivDatabase::AddAuditTexts() {
    std::map<uint32_t, KivDBObject*> byClass;
    for (auto& [name, obj] : m_objects)
        byClass[obj.KivDBObjectClassGet()] = &obj;
    auto field = [&](uint32_t type, const char* member) -> KivDBField* {
        const Nms::ClassInfo* cls = Nms::FindClass(type);
        const Nms::FieldInfo* f = cls != nullptr ? Nms::FindField(*cls, member) : nullptr;
        auto it = byClass.find(type);
        if (f == nullptr || it == byClass.end())
            return nullptr;
        for (KivDBField& d : it->second->m_fields)
            if (d.name == f->shortName)
                return &d;
        return nullptr;
    };
    for (const AuditTitle& t : kAuditTitles)
        if (auto it = byClass.find(t.type); it != byClass.end())
            it->second->m_title = t.title;
    for (const AuditLabel& l : kAuditLabels)
        if (KivDBField* d = field(l.type, l.field); d != nullptr && d->label.empty())
            d->label = l.label;
    for (auto& [name, obj] : m_objects)
        for (KivDBField& d : obj.m_fields)
            if (d.label.empty())
                d.label = NameAsWords(d.name);
    for (const AuditKey& k : kAuditKeys) {
        auto it = byClass.find(k.type);
        if (it == byClass.end() || it->second->KivDBObjectTypeGet() != KIV_TYPE_TABLE)
            continue;
        bool keyed = false;
        for (const KivDBField& d : it->second->m_fields)
            keyed = keyed || d.key;
        if (keyed)
            continue;
        for (const char* member : k.fields)
            if (KivDBField* d = field(k.type, member))
                d->key = true;
    }
}

KivDBObject* KivDatabase::KivDatabaseObjectGet(const std::string& name) {
    Build();
    auto it = m_objects.find(name);
    return it == m_objects.end() ? nullptr : &it->second;
}

}  // namespace Quor
