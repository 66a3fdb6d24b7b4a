/*
 * The database engine under Nos: the SQLite file, one connection per attached thread with its
 * prepared statements, and the gate that lets one thread's transaction run at a time, from
 * its first statement to its commit.
 */
#ifndef QUOR_WNC_CFGAGENT_DB_NOS_ENGINE_H
#define QUOR_WNC_CFGAGENT_DB_NOS_ENGINE_H

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Statements a connection keeps, by owner (a table, a column or a query) and kind.
enum class NosStatementKind {
    Insert,
    Update,
    Delete,
    Load,
    SelectAll,
    ByKey,
    Query,
    QueryCount,
    QueryWindow,
    Control
};

class NosConnection {
  public:
    explicit NosConnection(sqlite3* db) : m_Db(db) {}
    ~NosConnection();
    sqlite3* db() const { return m_Db; }
    // The statement, prepared on first use and reset for this one; null when it cannot be.
    sqlite3_stmt* Statement(const void* owner, NosStatementKind kind, const std::string& sql);
    // The same, where makeSql() gives the text: made only for the first use, as statements
    // of single rows run once per row.
    template <class MakeSql>
    sqlite3_stmt* StatementFor(const void* owner, NosStatementKind kind, MakeSql makeSql) {
        sqlite3_stmt* s = Prepared(owner, kind);
        return s != nullptr ? s : Statement(owner, kind, makeSql());
    }
    // The statement already prepared, reset for this use; null when there is none yet.
    sqlite3_stmt* Prepared(const void* owner, NosStatementKind kind);
    bool Execute(const char* sql);
    // Runs one of the transaction statements (BEGIN, COMMIT, ROLLBACK), prepared once.
    bool Control(const char* sql);
    // A query's whole selection kept for its windows, with the database's state it was
    // read in: the data version (changed by any connection's change) and this
    // connection's count of changed rows (changed by its own, committed or not).
    struct KeptSelection {
        unsigned dataVersion = 0;
        int64_t changes = -1;
        std::vector<int64_t> rows;
    };
    // The kept selection of owner, emptied first unless the database is as it was read.
    KeptSelection& Kept(const void* owner, bool& current);
    // A change of the transaction could not be written (SQLite's reason kept): its commit
    // undoes the whole transaction instead, so that none of it stays half-written.
    void WriteFailed();
    std::string failedWrite;
    // The thread's transaction is running (it holds the gate).
    bool inTransaction = false;
    // SQLite's transaction is open: during the thread's transaction, and after a commit of a
    // transaction that only read, while the connection is parked.
    bool sqliteOpen = false;

  private:
    sqlite3* m_Db;
    std::map<std::pair<const void*, NosStatementKind>, sqlite3_stmt*> m_Statements;
    std::map<const void*, KeptSelection> m_Kept;
};

class NosEngine {
  public:
    NosEngine(std::string path, int poolPages);
    ~NosEngine();

    // Opens the file, checks that it is an undamaged database of this agent's and creates
    // the tables it lacks; the calling thread is attached. A missing file is created whole
    // (it appears under its name with every table, or not at all); an existing one that is
    // empty or holds none of the tables is refused. False with the reason in error.
    bool Open(std::string& error);
    bool IsOpen() const { return m_Open; }
    const std::string& Path() const { return m_Path; }
    NosConnection* Attach();
    // The calling thread's connection, null when the thread has not attached.
    NosConnection* Current() const;
    // The calling thread's connection inside a transaction (beginning one, and waiting for
    // the gate, when it has none); null when it is not attached or the engine refuses.
    NosConnection* Begin();
    // The same for a write: null too once a write of the transaction has failed. SQLite may
    // have undone the whole transaction on its own after that failure (a full disk does), and
    // a later write would then be stored at once by itself while the commit says the change
    // was undone; the transaction is lost anyway, so nothing more is written into it.
    NosConnection* BeginWrite();
    bool Commit();
    // The calling thread's transaction holds a change not yet committed (or one that could
    // not be written).
    bool ChangePending() const;
    // Ends the transaction of that connection (of the calling or of an ending thread).
    bool End(NosConnection* c);
    bool Backup(const char* path);
    void Close();

  private:
    NosConnection* OpenConnection(std::string* error = nullptr);
    void AcquireGate(NosConnection* c);
    void ReleaseGate();
    bool CreateTables(NosConnection* c);
    bool CreateFile(std::string& error);

    std::string m_Path;
    int m_PoolPages;
    uint64_t m_Generation;
    bool m_Open = false;
    std::mutex m_ListLock;
    std::vector<std::unique_ptr<NosConnection>> m_Connections;
    std::mutex m_GateLock;
    std::condition_variable m_GateFree;
    bool m_GateHeld = false;
    // The connection whose last transaction only read keeps SQLite's read transaction (and its
    // page cache) until another connection takes the gate, which ends it first: a thread that
    // reads again meanwhile pays for no lock or cache check.
    NosConnection* m_Parked = nullptr;
    // Counts the parkings, so that the watch below sees one that has lasted a whole period.
    uint64_t m_Parkings = 0;
    // The read transaction holds the file's shared lock, which keeps every other process
    // from writing: a thread ends one that has stayed parked for a whole period.
    void WatchParked();
    std::thread m_ParkWatch;
    bool m_StopWatch = false;
    std::condition_variable m_WatchWake;
};

// The engine of the open database, null when there is none.
NosEngine* NosCurrentEngine();
// The calling thread's reason of its last failed commit, "" before any.
const char* NosCommitError();
// How many of the calling thread's commits have failed.
uint64_t NosFailedCommits();
// A read of the calling thread failed on db (what: the statement's purpose): its reason
// kept, counted and reported, rate-limited.
void NosReadFailed(sqlite3* db, const char* what);
// The calling thread's reason of its last failed read, "" before any; how many failed.
const char* NosReadError();
uint64_t NosFailedReads();
void NosSetChangeEndObserver(void (*ended)(bool stored));

#endif
