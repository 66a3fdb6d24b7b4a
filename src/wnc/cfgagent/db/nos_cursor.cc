// The cursor of the table actions over the engine's prepared statements.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "nos_columns.h"
#include "nos_engine.h"
#include "wnc/db/nos_action.h"

using NosColumns::ArrayColumn;
using NosColumns::ReadColumn;
using NosColumns::TextColumn;
using NosColumns::WriteColumn;

namespace {

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

std::string ColumnList(const NosTable& t, const char* suffix) {
    std::string list;
    for (const NosColumn& c : t.columns) {
        list += (list.empty() ? "" : ", ") + Quoted(c.name) + suffix;
    }
    return list;
}

// Binds every column of the row, from parameter first on.
void BindRow(sqlite3_stmt* s, const NosTable& t, const void* row, int first) {
    int i = first;
    for (const NosColumn& c : t.columns) {
        switch (c.type) {
            case NosType::I1:
            case NosType::I2:
            case NosType::I4:
            case NosType::N4:
            case NosType::I8:
                sqlite3_bind_int64(s, i, ReadColumn(c, row));
                break;
            case NosType::STR: {
                const char* text = TextColumn(c, row);
                if (text == nullptr) {
                    sqlite3_bind_null(s, i);
                } else {
                    sqlite3_bind_text(s, i, text, -1, SQLITE_STATIC);
                }
                break;
            }
            case NosType::ARR: {
                const NosArray& a = ArrayColumn(c, row);
                sqlite3_bind_blob(s, i, a.length() > 0 ? static_cast<const void*>(a.get()) : "",
                                  static_cast<int>(a.length()), SQLITE_STATIC);
                break;
            }
        }
        i++;
    }
}

// An integer compared with a column takes the column's width and sign, as the row holds it.
int64_t Narrow(int64_t v, NosType type) {
    switch (type) {
        case NosType::I1:
            return static_cast<int8_t>(v);
        case NosType::I2:
            return static_cast<int16_t>(v);
        case NosType::I4:
            return static_cast<int32_t>(v);
        case NosType::N4:
            return static_cast<uint32_t>(v);
        default:
            return v;
    }
}

int64_t ReadKey(const void* p, NosKeyKind kind) {
    int64_t v = 0;
    switch (kind) {
        case NosKeyKind::S8:
            v = *static_cast<const int8_t*>(p);
            break;
        case NosKeyKind::U8:
            v = *static_cast<const uint8_t*>(p);
            break;
        case NosKeyKind::S16: {
            int16_t x;
            std::memcpy(&x, p, 2);
            v = x;
            break;
        }
        case NosKeyKind::U16: {
            uint16_t x;
            std::memcpy(&x, p, 2);
            v = x;
            break;
        }
        case NosKeyKind::S32: {
            int32_t x;
            std::memcpy(&x, p, 4);
            v = x;
            break;
        }
        case NosKeyKind::U32: {
            uint32_t x;
            std::memcpy(&x, p, 4);
            v = x;
            break;
        }
        default:
            std::memcpy(&v, p, 8);
            break;
    }
    return v;
}

// The long texts of the calling thread's keys, by the key's address (NosKeepLongKey).
std::unordered_map<const void*, std::string>& LongKeys() {
    thread_local std::unordered_map<const void*, std::string> keys;
    return keys;
}

void BindKey(sqlite3_stmt* s, int i, NosType column, const void* key, NosKeyKind kind,
             uint32_t size) {
    if (column == NosType::STR) {
        if (kind == NosKeyKind::TEXT) {
            const char* text = static_cast<const char*>(key);
            size_t n = strnlen(text, size);
            if (const char* whole = n == size ? NosLongKey(key, size) : nullptr)
                sqlite3_bind_text(s, i, whole, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_text(s, i, text, static_cast<int>(n), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(s, i);
        }
        return;
    }
    sqlite3_bind_int64(s, i, kind == NosKeyKind::TEXT ? 0 : Narrow(ReadKey(key, kind), column));
}

}  // namespace

void NosKeepLongKey(const void* key, const char* text) {
    LongKeys()[key] = text;
}

const char* NosLongKey(const void* key, uint32_t size) {
    auto& keys = LongKeys();
    auto it = keys.find(key);
    // The array may have been set to another text since; it still holds its first
    // characters only when it was not.
    if (it == keys.end() || it->second.size() <= size ||
        std::memcmp(it->second.data(), key, size) != 0)
        return nullptr;
    return it->second.c_str();
}

namespace {

// The rowids the statement selects; empty when it fails.
std::vector<int64_t> Collect(sqlite3_stmt* s, const char* table) {
    std::vector<int64_t> rows;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        rows.push_back(sqlite3_column_int64(s, 0));
    }
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "Nos: select on %s: %s\n", table,
                     sqlite3_errmsg(sqlite3_db_handle(s)));
        NosReadFailed(sqlite3_db_handle(s), "selection");
        rows.clear();
    }
    sqlite3_reset(s);
    return rows;
}

}  // namespace

int NosCursor::Run(void* statement, dbCursorType mode) {
    return Take(Collect(static_cast<sqlite3_stmt*>(statement), m_Table.name), mode);
}

int NosCursor::Take(std::vector<int64_t> rows, dbCursorType mode) {
    Reset();
    m_Mode = mode;
    m_Selection = std::move(rows);
    // Like the engine's cursors, a selection starts on its first row; the GetFirst that
    // usually follows takes it as it is.
    if (!m_Selection.empty() && First() != nullptr) {
        m_Fresh = true;
    }
    return Count();
}

void* NosCursor::Prepare(const NosQuery& query, int kind,
                         const std::function<std::string()>& makeSql) {
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->Begin() : nullptr;
    if (c == nullptr) {
        return nullptr;
    }
    if (!query.Valid()) {
        std::fprintf(stderr, "Nos: a query of %s names a field the table does not have\n",
                     m_Table.name);
        return nullptr;
    }
    sqlite3_stmt* s = c->StatementFor(&query, static_cast<NosStatementKind>(kind), makeSql);
    if (s == nullptr) {
        return nullptr;
    }
    const auto& keys = query.Keys();
    for (size_t i = 0; i < keys.size(); i++) {
        BindKey(s, static_cast<int>(i + 1), query.KeyTypes()[i], keys[i].address(), keys[i].kind,
                keys[i].size);
    }
    return s;
}

int NosCursor::Select(const NosQuery& query, dbCursorType mode) {
    if (query.Empty()) {
        return SelectAll(mode);
    }
    Reset();
    void* s =
        Prepare(query, static_cast<int>(NosStatementKind::Query), [&] { return query.Sql(); });
    return s != nullptr ? Run(s, mode) : 0;
}

int NosCursor::CountOf(const NosQuery& query) {
    sqlite3_stmt* s = static_cast<sqlite3_stmt*>(
        Prepare(query, static_cast<int>(NosStatementKind::QueryCount), [&] {
            return query.Empty() ? "SELECT count(*) FROM " + Quoted(m_Table.name)
                                 : query.CountSql();
        }));
    if (s == nullptr) {
        return 0;
    }
    int count = 0;
    if (sqlite3_step(s) == SQLITE_ROW) {
        count = sqlite3_column_int(s, 0);
    } else {
        std::fprintf(stderr, "Nos: count on %s: %s\n", m_Table.name,
                     sqlite3_errmsg(sqlite3_db_handle(s)));
        NosReadFailed(sqlite3_db_handle(s), "count");
    }
    sqlite3_reset(s);
    return count;
}

int NosCursor::SelectWindow(const NosQuery& query, size_t offset, size_t limit, dbCursorType mode) {
    Reset();
    if (query.Valid() && query.Keys().empty()) {
        sqlite3_stmt* s = static_cast<sqlite3_stmt*>(
            Prepare(query, static_cast<int>(NosStatementKind::Query), [&] {
                return query.Empty()
                           ? "SELECT rowid FROM " + Quoted(m_Table.name) + " ORDER BY rowid"
                           : query.Sql();
            }));
        NosConnection* c = s != nullptr ? NosCurrentEngine()->Current() : nullptr;
        if (c == nullptr) {
            return 0;
        }
        bool current = false;
        NosConnection::KeptSelection& kept = c->Kept(&query, current);
        if (!current) {
            kept.rows = Collect(s, m_Table.name);
        } else {
            sqlite3_reset(s);
        }
        size_t from = std::min(offset, kept.rows.size());
        size_t to = from + std::min(limit, kept.rows.size() - from);
        return Take(std::vector<int64_t>(kept.rows.begin() + static_cast<std::ptrdiff_t>(from),
                                         kept.rows.begin() + static_cast<std::ptrdiff_t>(to)),
                    mode);
    }
    sqlite3_stmt* s = static_cast<sqlite3_stmt*>(
        Prepare(query, static_cast<int>(NosStatementKind::QueryWindow), [&] {
            return (query.Empty() ? "SELECT rowid FROM " + Quoted(m_Table.name) + " ORDER BY rowid"
                                  : query.Sql()) +
                   " LIMIT ? OFFSET ?";
        }));
    if (s == nullptr) {
        return 0;
    }
    int next = static_cast<int>(query.Keys().size()) + 1;
    auto clamp = [](size_t v) { return static_cast<int64_t>(std::min<size_t>(v, INT64_MAX)); };
    sqlite3_bind_int64(s, next, clamp(limit));
    sqlite3_bind_int64(s, next + 1, clamp(offset));
    return Run(s, mode);
}

int NosCursor::SelectAll(dbCursorType mode) {
    Reset();
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->Begin() : nullptr;
    if (c == nullptr) {
        return 0;
    }
    sqlite3_stmt* s = c->StatementFor(&m_Table, NosStatementKind::SelectAll, [&] {
        return "SELECT rowid FROM " + Quoted(m_Table.name) + " ORDER BY rowid";
    });
    return s != nullptr ? Run(s, mode) : 0;
}

int NosCursor::SelectByKey(const char* field, const void* key, dbCursorType mode) {
    Reset();
    const NosColumn* column = field != nullptr ? m_Table.Find(field) : nullptr;
    if (column == nullptr || !column->indexed) {
        std::fprintf(stderr, "Nos: %s has no indexed field %s\n", m_Table.name,
                     field != nullptr ? field : "(null)");
        return 0;
    }
    if (key == nullptr) {
        return 0;
    }
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->Begin() : nullptr;
    if (c == nullptr) {
        return 0;
    }
    sqlite3_stmt* s = c->StatementFor(column, NosStatementKind::ByKey, [&] {
        return "SELECT rowid FROM " + Quoted(m_Table.name) + " WHERE " + Quoted(column->name) +
               " = ? ORDER BY rowid";
    });
    if (s == nullptr) {
        return 0;
    }
    switch (column->type) {
        case NosType::STR:
            sqlite3_bind_text(s, 1, static_cast<const char*>(key), -1, SQLITE_STATIC);
            break;
        case NosType::I1:
            sqlite3_bind_int64(s, 1, ReadKey(key, NosKeyKind::S8));
            break;
        case NosType::I2:
            sqlite3_bind_int64(s, 1, ReadKey(key, NosKeyKind::S16));
            break;
        case NosType::I4:
            sqlite3_bind_int64(s, 1, ReadKey(key, NosKeyKind::S32));
            break;
        case NosType::N4:
            sqlite3_bind_int64(s, 1, ReadKey(key, NosKeyKind::U32));
            break;
        default:
            sqlite3_bind_int64(s, 1, ReadKey(key, NosKeyKind::S64));
            break;
    }
    return Run(s, mode);
}

bool NosCursor::Load(size_t position) {
    m_Loaded = false;
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->Begin() : nullptr;
    if (c == nullptr) {
        return false;
    }
    sqlite3_stmt* s = c->StatementFor(&m_Table, NosStatementKind::Load, [&] {
        return "SELECT " + ColumnList(m_Table, "") + " FROM " + Quoted(m_Table.name) +
               " WHERE rowid = ?";
    });
    if (s == nullptr) {
        return false;
    }
    sqlite3_bind_int64(s, 1, m_Selection[position]);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            NosReadFailed(c->db(), "row's read");
        }
        sqlite3_reset(s);
        return false;  // removed since it was selected, or unreadable
    }
    m_Texts.resize(m_Table.columns.size());
    int i = 0;
    for (const NosColumn& col : m_Table.columns) {
        switch (col.type) {
            case NosType::I1:
            case NosType::I2:
            case NosType::I4:
            case NosType::N4:
            case NosType::I8:
                WriteColumn(col, m_Row, sqlite3_column_int64(s, i));
                break;
            case NosType::STR: {
                const unsigned char* text = sqlite3_column_text(s, i);
                const char*& field = TextColumn(col, m_Row);
                if (text == nullptr) {
                    field = nullptr;
                } else {
                    m_Texts[i].assign(reinterpret_cast<const char*>(text),
                                      static_cast<size_t>(sqlite3_column_bytes(s, i)));
                    field = m_Texts[i].c_str();
                }
                break;
            }
            case NosType::ARR: {
                const void* blob = sqlite3_column_blob(s, i);
                ArrayColumn(col, m_Row)
                    .assign(blob,
                            blob != nullptr ? static_cast<size_t>(sqlite3_column_bytes(s, i)) : 0);
                break;
            }
        }
        i++;
    }
    sqlite3_reset(s);
    m_Position = position;
    m_Loaded = true;
    return true;
}

void* NosCursor::First() {
    if (m_Fresh) {
        m_Fresh = false;
        return m_Row;
    }
    for (size_t i = 0; i < m_Selection.size(); i++) {
        if (Load(i)) {
            return m_Row;
        }
    }
    return nullptr;
}

void* NosCursor::Next() {
    m_Fresh = false;
    for (size_t i = m_Position + 1; i < m_Selection.size(); i++) {
        if (Load(i)) {
            return m_Row;
        }
    }
    return nullptr;
}

void* NosCursor::Current() {
    return m_Loaded ? m_Row : nullptr;
}

bool NosCursor::Update() {
    if (m_Mode != dbCursorForUpdate) {
        std::fprintf(stderr, "Nos: update of a view-only selection of %s refused\n", m_Table.name);
        return false;
    }
    if (!m_Loaded) {
        return false;
    }
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->BeginWrite() : nullptr;
    if (c == nullptr) {
        return false;
    }
    sqlite3_stmt* s = c->StatementFor(&m_Table, NosStatementKind::Update, [&] {
        return "UPDATE " + Quoted(m_Table.name) + " SET " + ColumnList(m_Table, " = ?") +
               " WHERE rowid = ?";
    });
    if (s == nullptr) {
        return false;
    }
    BindRow(s, m_Table, m_Row, 1);
    sqlite3_bind_int64(s, static_cast<int>(m_Table.columns.size()) + 1, m_Selection[m_Position]);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    if (!ok) {
        std::fprintf(stderr, "Nos: update of %s: %s\n", m_Table.name, sqlite3_errmsg(c->db()));
        c->WriteFailed();
    }
    sqlite3_reset(s);
    return ok;
}

int NosCursor::RemoveAllSelected() {
    if (m_Selection.empty()) {
        return 0;
    }
    if (m_Mode != dbCursorForUpdate) {
        std::fprintf(stderr, "Nos: removal from a view-only selection of %s refused\n",
                     m_Table.name);
        return 0;
    }
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->BeginWrite() : nullptr;
    if (c == nullptr) {
        return 0;
    }
    sqlite3_stmt* s = c->StatementFor(&m_Table, NosStatementKind::Delete, [&] {
        return "DELETE FROM " + Quoted(m_Table.name) + " WHERE rowid = ?";
    });
    if (s == nullptr) {
        return 0;
    }
    int removed = Count();
    for (int64_t rowid : m_Selection) {
        sqlite3_bind_int64(s, 1, rowid);
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "Nos: removal from %s: %s\n", m_Table.name,
                         sqlite3_errmsg(c->db()));
            c->WriteFailed();
        }
        sqlite3_reset(s);
    }
    Reset();
    return removed;
}

void NosCursor::Reset() {
    m_Fresh = false;
    m_Selection.clear();
    m_Position = 0;
    m_Loaded = false;
}

bool NosCursor::Insert(const NosTable& table, const void* row) {
    NosEngine* engine = NosCurrentEngine();
    NosConnection* c = engine != nullptr ? engine->BeginWrite() : nullptr;
    if (c == nullptr) {
        return false;
    }
    sqlite3_stmt* s = c->StatementFor(&table, NosStatementKind::Insert, [&] {
        std::string marks;
        for (size_t i = 0; i < table.columns.size(); i++) {
            marks += i == 0 ? "?" : ", ?";
        }
        return "INSERT INTO " + Quoted(table.name) + " (" + ColumnList(table, "") + ") VALUES (" +
               marks + ")";
    });
    if (s == nullptr) {
        return false;
    }
    BindRow(s, table, row, 1);
    bool ok = sqlite3_step(s) == SQLITE_DONE;
    if (!ok) {
        std::fprintf(stderr, "Nos: insert into %s: %s\n", table.name, sqlite3_errmsg(c->db()));
        c->WriteFailed();
    }
    sqlite3_reset(s);
    return ok;
}
