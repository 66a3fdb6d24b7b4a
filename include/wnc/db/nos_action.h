/*
 * The table-action template: a row buffer for inserting and a typed cursor over one table.
 * A selection is a snapshot of the matching rows taken when the fetch runs; walking it reads
 * each row into the cursor's row buffer, whose texts the cursor owns until it moves, is reset
 * or is destroyed. Changing or deleting rows needs a selection made for update.
 *
 * Every operation belongs to the calling thread's current transaction, which Nos::Commit
 * ends; a thread that has not attached to the database is refused.
 */
#ifndef QUOR_WNC_DB_NOS_ACTION_H
#define QUOR_WNC_DB_NOS_ACTION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wnc/db/nos_query.h"
#include "wnc/db/nos_rows.h"

enum dbCursorType { dbCursorViewOnly = 0, dbCursorForUpdate = 1 };

// The untyped cursor over one table, reading rows into a buffer its owner provides.
class NosCursor {
  public:
    NosCursor(const NosTable& table, void* row) : m_Table(table), m_Row(row) {}

    void setType(dbCursorType type) { m_Type = type; }
    dbCursorType type() const { return m_Type; }

    // Each returns the number of selected rows and positions on the first of them.
    int Select(const NosQuery& query, dbCursorType mode);
    int SelectAll(dbCursorType mode);
    int SelectByKey(const char* field, const void* key, dbCursorType mode);

    // The number of rows a compiled query selects, none of them read.
    int CountOf(const NosQuery& query);
    // A window of a compiled query's selection: at most limit rows from the offset-th (0 the
    // first) on; the rows before the window are passed over unread. A query without keys
    // keeps its whole selection on the connection while the database is unchanged, so that
    // a table walked window after window is selected once, not scanned up to each window.
    int SelectWindow(const NosQuery& query, size_t offset, size_t limit, dbCursorType mode);

    void* First();
    void* Next();
    void* Current();
    bool Update();
    int RemoveAllSelected();
    void Reset();
    int Count() const { return static_cast<int>(m_Selection.size()); }

    // Inserts a row of the table; false when the engine refused it.
    static bool Insert(const NosTable& table, const void* row);

  private:
    int Run(void* statement, dbCursorType mode);
    // Takes the rows as the selection, positioned on the first of them.
    int Take(std::vector<int64_t> rows, dbCursorType mode);
    // The statement of a compiled query with its keys bound, null when it cannot run.
    void* Prepare(const NosQuery& query, int kind, const std::function<std::string()>& makeSql);
    bool Load(size_t position);

    const NosTable& m_Table;
    void* m_Row;
    dbCursorType m_Type = dbCursorViewOnly;
    dbCursorType m_Mode = dbCursorViewOnly;
    std::vector<int64_t> m_Selection;
    size_t m_Position = 0;
    bool m_Loaded = false;
    bool m_Fresh = false;              // the first row, just read by the selection
    std::vector<std::string> m_Texts;  // the current row's texts
};

template <class T>
class dbMyCursor {
  public:
    dbMyCursor() = default;
    dbMyCursor(const dbMyCursor&) = delete;
    dbMyCursor& operator=(const dbMyCursor&) = delete;
    void setType(dbCursorType type) { m_Core.setType(type); }
    NosCursor& core() { return m_Core; }
    T* row() { return &m_Buffer; }

  private:
    T m_Buffer{};
    NosCursor m_Core{NosRowTraits<T>::Table(), &m_Buffer};
};

template <class T>
class NosAction {
  public:
    // The table's main query; empty (every row) unless the action class compiles one.
    inline static NosQuery nosQuery{&NosRowTraits<T>::Table};

    NosAction() = default;

    int Fetch() { return m_Cursor.core().Select(nosQuery, dbCursorViewOnly); }
    int FetchForUpdate() { return m_Cursor.core().Select(nosQuery, dbCursorForUpdate); }
    int FetchAll() { return m_Cursor.core().SelectAll(dbCursorViewOnly); }
    int FetchAllForUpdate() { return m_Cursor.core().SelectAll(dbCursorForUpdate); }
    // Rows whose indexed field (named as in the row class) equals *key; a text key is its
    // characters. In the cursor's current mode.
    int FetchByKey(const char* field, const void* key) {
        return m_Cursor.core().SelectByKey(field, key, m_Cursor.core().type());
    }
    int FetchByKeyForUpdate(const char* field, const void* key) {
        m_Cursor.setType(dbCursorForUpdate);
        return FetchByKey(field, key);
    }

    T* GetFirst() { return static_cast<T*>(m_Cursor.core().First()); }
    T* GetNext() { return static_cast<T*>(m_Cursor.core().Next()); }
    T* GetCurrent() { return static_cast<T*>(m_Cursor.core().Current()); }

    bool Insert(void* record) {
        m_Row.SetFrom(static_cast<const void*>(record));
        return NosCursor::Insert(NosRowTraits<T>::Table(), &m_Row);
    }
    // 0 when the main query finds a row (nothing inserted), else 1 when the row was added.
    int InsertUnique(void* record) {
        int found = Fetch();
        Reset();
        if (found != 0) {
            return 0;
        }
        return Insert(record) ? 1 : 0;
    }
    void UpdateCurrentRow() { m_Cursor.core().Update(); }
    int DeleteSelected() { return m_Cursor.core().RemoveAllSelected(); }
    void Reset() { m_Cursor.core().Reset(); }

  protected:
    int Run(const NosQuery& query, dbCursorType mode) {
        return m_Cursor.core().Select(query, mode);
    }
    // Selects the rows of query for update and deletes them: the number deleted.
    int DeleteBy(const NosQuery& query) {
        Run(query, dbCursorForUpdate);
        return DeleteSelected();
    }
    int Count(const NosQuery& query) { return m_Cursor.core().CountOf(query); }
    int RunWindow(const NosQuery& query, size_t offset, size_t limit, dbCursorType mode) {
        return m_Cursor.core().SelectWindow(query, offset, limit, mode);
    }

    T m_Row{};
    dbMyCursor<T> m_Cursor;
};

#endif
