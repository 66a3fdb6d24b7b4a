// Compiling a table action's condition into the text of a prepared statement. The condition
// is the program's own text; every identifier in it must be a field of the table or one of
// the few words a condition uses, and every key stands after a comparison with a field.
#include "wnc/db/nos_query.h"

#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool IsWord(const std::string& token, const char* word) {
    return strcasecmp(token.c_str(), word) == 0;
}

bool IsOperator(const std::string& token) {
    return token == "=" || token == "!=" || token == "<" || token == ">" || token == "<=" ||
           token == ">=";
}

}  // namespace

void NosQuery::Clear() {
    m_Pieces.clear();
    m_Keys.clear();
    m_KeyTypes.clear();
    m_Sql.clear();
    m_CountSql.clear();
    m_Valid = true;
}

void NosQuery::NoteLookup(const std::vector<Token>& tokens) {
    // A plain conjunction "a = ? and b = ? ...", up to an ORDER BY, of two or more fields.
    std::vector<std::string> fields;
    for (size_t i = 0;;) {
        if (i + 2 >= tokens.size() || !tokens[i].identifier || tokens[i + 1].text != "=" ||
            !tokens[i + 2].key)
            return;
        fields.push_back(tokens[i].text);
        i += 3;
        if (i == tokens.size() || IsWord(tokens[i].text, "order"))
            break;
        if (!IsWord(tokens[i].text, "and"))
            return;
        ++i;
    }
    if (fields.size() < 2)
        return;
    NosTable& table = m_TableFn();
    for (const auto& known : table.lookups)
        if (known == fields)
            return;
    table.lookups.push_back(fields);
}

void NosQuery::NoteTextKey(const char* column, uint32_t limit) {
    for (NosColumn& c : m_TableFn().columns)
        if (std::strcmp(c.name, column) == 0 && (c.keyLimit == 0 || limit < c.keyLimit))
            c.keyLimit = limit;
}

void NosQuery::Translate() {
    const NosTable& table = Table();
    std::vector<Token> tokens;
    std::vector<NosKeyRef> keys;
    bool valid = true;
    for (const Piece& piece : m_Pieces) {
        if (piece.text == nullptr) {
            tokens.push_back({"?", false, true});
            keys.push_back(piece.key);
            continue;
        }
        const char* p = piece.text;
        while (*p != 0) {
            if (std::isspace(static_cast<unsigned char>(*p))) {
                p++;
            } else if (std::isalpha(static_cast<unsigned char>(*p)) || *p == '_') {
                const char* s = p;
                while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
                    p++;
                }
                tokens.push_back({std::string(s, p), true, false});
            } else if ((p[0] == '!' || p[0] == '<' || p[0] == '>') && p[1] == '=') {
                tokens.push_back({std::string(p, 2), false, false});
                p += 2;
            } else if (*p == '=' || *p == '<' || *p == '>' || *p == '(' || *p == ')' || *p == ',') {
                tokens.push_back({std::string(p, 1), false, false});
                p++;
            } else {
                valid = false;
                break;
            }
        }
    }
    std::string where;
    std::string order;
    std::string* out = &where;
    size_t keyIndex = 0;
    for (size_t i = 0; i < tokens.size() && valid; i++) {
        const Token& t = tokens[i];
        std::string piece;
        if (t.key) {
            // The key takes the type of the field it is compared with.
            const NosColumn* column = nullptr;
            if (i >= 2 && IsOperator(tokens[i - 1].text) && tokens[i - 2].identifier) {
                column = table.Find(tokens[i - 2].text.c_str());
            }
            if (column == nullptr || column->type == NosType::ARR) {
                valid = false;
                break;
            }
            m_KeyTypes.push_back(column->type);
            if (keys[keyIndex].kind == NosKeyKind::TEXT && keys[keyIndex].size > 0)
                NoteTextKey(column->name, keys[keyIndex].size - 1);
            m_Keys.push_back(keys[keyIndex++]);
            piece = "?";
        } else if (t.identifier) {
            if (IsWord(t.text, "order") && i + 1 < tokens.size() &&
                IsWord(tokens[i + 1].text, "by")) {
                out = &order;
                i++;
                continue;
            }
            if (IsWord(t.text, "and") || IsWord(t.text, "or") || IsWord(t.text, "not") ||
                IsWord(t.text, "asc") || IsWord(t.text, "desc")) {
                piece = t.text;
            } else if (table.Find(t.text.c_str()) != nullptr) {
                piece = "\"" + t.text + "\"";
            } else {
                valid = false;
                break;
            }
        } else {
            piece = t.text == "!=" ? "<>" : t.text;
        }
        if (!out->empty()) {
            *out += ' ';
        }
        *out += piece;
    }
    m_Valid = valid;
    if (!valid) {
        m_Keys.clear();
        m_KeyTypes.clear();
        return;
    }
    NoteLookup(tokens);
    m_Sql = std::string("SELECT rowid FROM \"") + table.name + "\"";
    m_CountSql = std::string("SELECT count(*) FROM \"") + table.name + "\"";
    if (!where.empty()) {
        m_Sql += " WHERE " + where;
        m_CountSql += " WHERE " + where;
    }
    m_Sql += " ORDER BY " + (order.empty() ? std::string("rowid") : order + ", rowid");
}
