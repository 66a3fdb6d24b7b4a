// The texts by which the XML interfaces write enumerations: each enumerator's name without
// the words that all the enumeration's names begin with, in mixed case
// ("ADMIN_STATE_SHUTTING_DOWN" reads "ShuttingDown", "NMS_ON" reads "On").  Every reader of
// those interfaces takes the text back (FindEnumValue) as well as the number.
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "nms/nms_enumerator_texts.h"

namespace Quor::Nms {

namespace {

// The words of an enumerator's name ("ADMIN", "STATE", "SHUTTING", "DOWN").
std::vector<std::string_view> Words(std::string_view name) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find('_', at);
        if (end == std::string_view::npos)
            end = name.size();
        if (end > at)
            out.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Words from the given one on in mixed case, joined; two digit words keep a '_' between
// them ("5_5").
std::string Mixed(const std::vector<std::string_view>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (!out.empty() && std::isdigit(static_cast<unsigned char>(out.back())) &&
            std::isdigit(static_cast<unsigned char>(words[i][0])))
            out += '_';
        // A word written in mixed case already ("DropHead") keeps its letters.
        bool mixed = false;
        for (char c : words[i])
            mixed = mixed || std::islower(static_cast<unsigned char>(c));
        for (size_t c = 0; c < words[i].size(); ++c) {
            auto ch = static_cast<unsigned char>(words[i][c]);
            out += static_cast<char>(c == 0 ? std::toupper(ch) : mixed ? ch : std::tolower(ch));
        }
    }
    return out;
}

struct Texts {
    std::vector<std::pair<int32_t, std::string>> values;
};

// Upper case without separators: the form in which FindEnumValue compares names last.
std::string Compact(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != '_' && c != '-' && c != ' ')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

Texts Build(const EnumInfo& e) {
    std::vector<std::vector<std::string_view>> names;
    for (const EnumValue& v : e.Values())
        names.push_back(v.name != nullptr ? Words(v.name) : std::vector<std::string_view>{});
    // The leading words every named value shares; at least one word of each stays.
    size_t common = std::string::npos;
    const std::vector<std::string_view>* first = nullptr;
    for (const auto& w : names) {
        if (w.empty())
            continue;
        if (first == nullptr) {
            first = &w;
            common = w.size() - 1;
            continue;
        }
        size_t n = 0;
        while (n < common && n + 1 < w.size() && w[n] == (*first)[n])
            ++n;
        common = n;
    }
    if (first == nullptr || names.size() < 2)
        common = 0;
    std::vector<std::string> texts;
    for (const auto& w : names)
        texts.push_back(w.empty() ? std::string() : Mixed(w, common));
    // A text that reads like another value's name, display text or text (two enumerators
    // alike once their common words are gone) is not used: the full name stands for it.
    auto clashes = [&](size_t i) {
        const std::string mine = Compact(texts[i]);
        for (size_t j = 0; j < texts.size(); ++j) {
            if (j == i)
                continue;
            const EnumValue& w = e.Values()[j];
            if ((w.name != nullptr && Compact(w.name) == mine) ||
                (w.text != nullptr && Compact(w.text) == mine) ||
                (!texts[j].empty() && Compact(texts[j]) == mine))
                return true;
        }
        return false;
    };
    std::vector<bool> full(texts.size(), false);
    for (size_t i = 0; i < texts.size(); ++i)
        full[i] = !texts[i].empty() && clashes(i);
    Texts t;
    for (size_t i = 0; i < texts.size(); ++i) {
        const EnumValue& v = e.Values()[i];
        if (texts[i].empty())
            continue;
        t.values.emplace_back(v.value, full[i] ? std::string(v.name) : texts[i]);
    }
    return t;
}

// Every enumeration's texts, by its type name as the fields name it; built once.
const std::unordered_map<std::string_view, Texts>& Table() {
    static std::unordered_map<std::string_view, Texts>* table = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        table = new std::unordered_map<std::string_view, Texts>();
        for (const EnumInfo& e : Enums()) {
            Texts t = Build(e);
            std::string_view full = e.name;
            (*table)[full] = t;
            if (full.ends_with("_t"))
                (*table)[full.substr(0, full.size() - 2)] = std::move(t);
        }
    });
    return *table;
}

}  // namespace

const char* EnumeratorText(std::string_view typeName, int32_t value) {
    const auto& table = Table();
    auto it = table.find(typeName);
    if (it == table.end())
        return nullptr;
    for (const auto& [v, text] : it->second.values)
        if (v == value)
            return text.c_str();
    return nullptr;
}

bool FindEnumeratorText(const EnumInfo& e, std::string_view text, int32_t& out) {
    const auto& table = Table();
    auto it = table.find(e.name);
    if (it == table.end())
        return false;
    const std::string want = Compact(text);
    for (const auto& [v, t] : it->second.values)
        if (Compact(t) == want) {
            out = v;
            return true;
        }
    return false;
}

std::string FieldXmlText(const FieldInfo& field, const void* rec) {
    if (field.kind == FieldKind::Enum) {
        if (const char* text =
                EnumeratorText(field.typeName, static_cast<int32_t>(GetInteger(field, rec))))
            return text;
    }
    return FieldValueText(field, rec);
}

}  // namespace Quor::Nms
