#include "nos_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "wnc/db/nos.h"
#include "wnc/db/nos_file_check.h"
#include "wnc/db/nos_schema.h"

namespace {

std::atomic<uint64_t> g_Generations{0};
// The generation of the open engine, 0 when none is open.
std::atomic<uint64_t> g_OpenGeneration{0};

// Which connection the calling thread has, and for which engine. A thread that ends inside
// its transaction has it committed, as its next commit would have, so that it does not hold
// the database from the other threads for ever.
struct ThreadSlot {
    uint64_t generation = 0;
    NosConnection* connection = nullptr;
    NosEngine* engine = nullptr;
    ~ThreadSlot() {
        if (connection != nullptr && generation != 0 && generation == g_OpenGeneration.load()) {
            engine->End(connection);
        }
    }
};
thread_local ThreadSlot t_Slot;

const char* SqlType(NosType type) {
    switch (type) {
        case NosType::STR:
            return "TEXT";
        case NosType::ARR:
            return "BLOB";
        default:
            return "INTEGER";
    }
}

// The calling thread's reason of its last failed commit.
thread_local std::string t_CommitError;
thread_local uint64_t t_FailedCommits = 0;
// The calling thread's reason of its last failed read.
thread_local std::string t_ReadError;
thread_local uint64_t t_FailedReads = 0;

std::atomic<void (*)(bool)> g_ChangeEnded{nullptr};

// Failed reads are said once per reason every kReadReportSeconds, with the count of those
// not said since: a database that cannot be read fails every request.
constexpr int64_t kReadReportSeconds = 10;
std::mutex g_ReadReportLock;
std::string g_LastReadReason;
int64_t g_LastReadReport = 0;
uint64_t g_ReadsUnsaid = 0;

int64_t MonotonicSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void NosReadFailed(sqlite3* db, const char* what) {
    t_ReadError = db != nullptr ? sqlite3_errmsg(db) : "no database connection";
    ++t_FailedReads;
    std::string line;
    {
        std::lock_guard<std::mutex> lock(g_ReadReportLock);
        int64_t now = MonotonicSeconds();
        if (t_ReadError == g_LastReadReason && now - g_LastReadReport < kReadReportSeconds) {
            ++g_ReadsUnsaid;
            return;
        }
        NosEngine* engine = NosCurrentEngine();
        line = "Nos: the database at " + (engine != nullptr ? engine->Path() : "(none open)") +
               " could not be read (" + t_ReadError + ") in a " + what;
        if (g_ReadsUnsaid > 0) {
            line += "; " + std::to_string(g_ReadsUnsaid) + " more failed reads since the last line";
        }
        g_LastReadReason = t_ReadError;
        g_LastReadReport = now;
        g_ReadsUnsaid = 0;
    }
    Nos::Report(line);
}

const char* NosReadError() {
    return t_ReadError.c_str();
}

uint64_t NosFailedReads() {
    return t_FailedReads;
}

void NosSetChangeEndObserver(void (*ended)(bool stored)) {
    g_ChangeEnded = ended;
}

NosEngine* NosCurrentEngine() {
    return Nos::instance().engine();
}

const char* NosCommitError() {
    return t_CommitError.c_str();
}

uint64_t NosFailedCommits() {
    return t_FailedCommits;
}

void NosConnection::WriteFailed() {
    if (failedWrite.empty()) {
        failedWrite = sqlite3_errmsg(m_Db);
    }
}

NosConnection::~NosConnection() {
    for (auto& [key, statement] : m_Statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(m_Db);
}

sqlite3_stmt* NosConnection::Prepared(const void* owner, NosStatementKind kind) {
    auto it = m_Statements.find(std::make_pair(owner, kind));
    if (it == m_Statements.end()) {
        return nullptr;
    }
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
}

sqlite3_stmt* NosConnection::Statement(const void* owner, NosStatementKind kind,
                                       const std::string& sql) {
    if (sqlite3_stmt* s = Prepared(owner, kind)) {
        return s;
    }
    auto key = std::make_pair(owner, kind);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_Db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "Nos: cannot prepare \"%s\": %s\n", sql.c_str(), sqlite3_errmsg(m_Db));
        return nullptr;
    }
    m_Statements.emplace(key, statement);
    return statement;
}

NosConnection::KeptSelection& NosConnection::Kept(const void* owner, bool& current) {
    // The data version is the one of the transaction's snapshot only once the transaction
    // has read: a BEGIN reads nothing yet.
    if (sqlite3_txn_state(m_Db, "main") == SQLITE_TXN_NONE) {
        static const char kRead[] = "PRAGMA main.schema_version";
        if (sqlite3_stmt* s = Statement(kRead, NosStatementKind::Control, kRead)) {
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    }
    unsigned version = 0;
    if (sqlite3_file_control(m_Db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) {
        version = 0;
    }
    int64_t changes = sqlite3_total_changes64(m_Db);
    KeptSelection& kept = m_Kept[owner];
    current = kept.changes == changes && kept.dataVersion == version && version != 0;
    if (!current) {
        kept.rows.clear();
        kept.dataVersion = version;
        kept.changes = changes;
    }
    return kept;
}

bool NosConnection::Control(const char* sql) {
    sqlite3_stmt* s = Statement(sql, NosStatementKind::Control, sql);
    if (s == nullptr) {
        return false;
    }
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "Nos: %s: %s\n", sql, sqlite3_errmsg(m_Db));
        return false;
    }
    return true;
}

bool NosConnection::Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_Db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "Nos: %s: %s\n", sql, error != nullptr ? error : "failed");
        sqlite3_free(error);
        return false;
    }
    return true;
}

NosEngine::NosEngine(std::string path, int poolPages)
    : m_Path(std::move(path)), m_PoolPages(poolPages), m_Generation(++g_Generations) {}

NosEngine::~NosEngine() {
    Close();
}

NosConnection* NosEngine::OpenConnection(std::string* error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(m_Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        std::fprintf(stderr, "Nos: cannot open %s: %s\n", m_Path.c_str(), reason.c_str());
        if (error != nullptr) {
            *error = "cannot open the database at " + m_Path + ": " + reason;
        }
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 10000);
    auto connection = std::make_unique<NosConnection>(db);
    // A rollback journal and a synchronous commit: the file stays one self-contained file,
    // and a committed change is on disk before Commit returns. The journal is kept between
    // transactions, and a commit ends with a synced write that zeroes its header. A commit
    // that deletes the journal instead is durable only once the directory is synced too (a
    // power loss right after it can bring the journal back, and with it the old rows), and
    // creating and removing the file costs the file system a journal commit of its own each
    // time. A journal that a large transaction grew is cut back to the limit afterwards;
    // Close removes it.
    std::string cache =
        "PRAGMA cache_size=" + std::to_string(m_PoolPages > 0 ? -8 * m_PoolPages : -2000);
    if (!connection->Execute("PRAGMA journal_mode=PERSIST") ||
        !connection->Execute("PRAGMA journal_size_limit=1048576") ||
        !connection->Execute("PRAGMA synchronous=FULL") || !connection->Execute(cache.c_str())) {
        if (error != nullptr) {
            *error = (NosDamagedCode(sqlite3_errcode(db))
                          ? "the database at " + m_Path + " is damaged: "
                          : "cannot open the database at " + m_Path + ": ") +
                     sqlite3_errmsg(db);
        }
        return nullptr;
    }
    NosConnection* raw = connection.get();
    std::lock_guard<std::mutex> lock(m_ListLock);
    m_Connections.push_back(std::move(connection));
    return raw;
}

bool NosEngine::CreateTables(NosConnection* c) {
    std::string ddl = "BEGIN;";
    for (const NosTable* t : NosTables()) {
        ddl += std::string("CREATE TABLE IF NOT EXISTS \"") + t->name + "\" (";
        bool first = true;
        for (const NosColumn& col : t->columns) {
            ddl += std::string(first ? "" : ", ") + "\"" + col.name + "\" " + SqlType(col.type);
            first = false;
        }
        ddl += ");";
        for (const NosColumn& col : t->columns) {
            if (col.indexed) {
                ddl += std::string("CREATE INDEX IF NOT EXISTS \"") + t->name + "_" + col.name +
                       "\" ON \"" + t->name + "\"(\"" + col.name + "\");";
            }
        }
        // The lookups by several fields, each through one index of all of them: SQLite
        // otherwise takes one field's index and walks every row that shares its value.
        for (const std::vector<std::string>& fields : t->lookups) {
            std::string name = std::string(t->name) + "_by", list;
            for (const std::string& f : fields) {
                name += "_" + f;
                list += std::string(list.empty() ? "" : ", ") + "\"" + f + "\"";
            }
            ddl +=
                "CREATE INDEX IF NOT EXISTS \"" + name + "\" ON \"" + t->name + "\"(" + list + ");";
        }
    }
    ddl += "COMMIT;";
    if (!c->Execute(ddl.c_str())) {
        c->Execute("ROLLBACK");
        return false;
    }
    return true;
}

bool NosEngine::CreateFile(std::string& error) {
    // The tables are made in a file beside the database's, which then takes the database's
    // name: a start cut short leaves no empty database behind that a later start would have
    // to refuse.
    std::string temp = m_Path + ".new-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create the database at " + m_Path + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    bool ok = false;
    {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        NosConnection made(db);
        ok = rc == SQLITE_OK && CreateTables(&made);
        if (!ok) {
            error = "cannot create the database at " + m_Path + ": " +
                    (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        }
    }
    if (ok) {
        int file = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = file >= 0 && ::fsync(file) == 0;
        if (file >= 0) {
            ::close(file);
        }
        // Another process that made the file first keeps its own.
        ok = ok && (::link(temp.c_str(), m_Path.c_str()) == 0 || errno == EEXIST);
        if (!ok) {
            error = "cannot create the database at " + m_Path + ": " + std::strerror(errno);
        }
    }
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
    if (ok) {
        std::string dir = m_Path.substr(0, m_Path.find_last_of('/') + 1);
        int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            ::fsync(d);
            ::close(d);
        }
    }
    return ok;
}

bool NosEngine::Open(std::string& error) {
    struct stat st;
    if (::stat(m_Path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = "cannot open the database at " + m_Path + ": " + std::strerror(errno);
            return false;
        }
        if (!CreateFile(error)) {
            return false;
        }
    }
    NosConnection* c = OpenConnection(&error);
    if (c == nullptr) {
        return false;
    }
    NosFileVerdict verdict = NosCheckOpenDatabase(c->db(), m_Path, m_Path, error);
    if (verdict == NosFileVerdict::Empty || verdict == NosFileVerdict::NoTables) {
        error +=
            "; a file that exists is not taken for a first start (remove it to start on a "
            "new configuration)";
    }
    if (verdict != NosFileVerdict::Sound) {
        return false;
    }
    if (!CreateTables(c)) {
        error = "cannot create the tables in the database at " + m_Path + ": " +
                sqlite3_errmsg(c->db());
        return false;
    }
    t_Slot.generation = m_Generation;
    t_Slot.connection = c;
    t_Slot.engine = this;
    m_Open = true;
    g_OpenGeneration = m_Generation;
    m_StopWatch = false;
    m_ParkWatch = std::thread([this] { WatchParked(); });
    return true;
}

void NosEngine::WatchParked() {
    constexpr std::chrono::milliseconds kPeriod{200};
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_GateLock);
    while (!m_WatchWake.wait_for(lock, kPeriod, [this] { return m_StopWatch; })) {
        if (m_GateHeld) {
            continue;
        }
        // Holding the gate, the parked connection is nobody's to use but this thread's.
        m_GateHeld = true;
        lock.unlock();
        if (m_Parked != nullptr && m_Parkings == seen) {
            m_Parked->Control("COMMIT");
            m_Parked->sqliteOpen = false;
            m_Parked = nullptr;
        }
        seen = m_Parkings;
        lock.lock();
        m_GateHeld = false;
        m_GateFree.notify_one();
    }
}

NosConnection* NosEngine::Attach() {
    if (NosConnection* c = Current()) {
        return c;
    }
    if (!m_Open) {
        return nullptr;
    }
    NosConnection* c = OpenConnection();
    if (c != nullptr) {
        t_Slot.generation = m_Generation;
        t_Slot.connection = c;
        t_Slot.engine = this;
    }
    return c;
}

NosConnection* NosEngine::Current() const {
    return t_Slot.generation == m_Generation ? t_Slot.connection : nullptr;
}

void NosEngine::AcquireGate(NosConnection* c) {
    std::unique_lock<std::mutex> lock(m_GateLock);
    m_GateFree.wait(lock, [this] { return !m_GateHeld; });
    m_GateHeld = true;
    lock.unlock();
    // The parked connection is idle (its thread touches it only while holding the gate), so
    // its read transaction can be ended from here.
    if (m_Parked != nullptr && m_Parked != c) {
        m_Parked->Control("COMMIT");
        m_Parked->sqliteOpen = false;
    }
    m_Parked = nullptr;
}

void NosEngine::ReleaseGate() {
    {
        std::lock_guard<std::mutex> lock(m_GateLock);
        m_GateHeld = false;
    }
    m_GateFree.notify_one();
}

NosConnection* NosEngine::Begin() {
    NosConnection* c = Current();
    if (c == nullptr) {
        std::fprintf(stderr, "Nos: table operation from a thread that has not attached\n");
        return nullptr;
    }
    if (!c->inTransaction) {
        AcquireGate(c);
        if (!c->sqliteOpen && !c->Control("BEGIN")) {
            NosReadFailed(c->db(), "transaction's start");
            ReleaseGate();
            return nullptr;
        }
        c->sqliteOpen = true;
        c->inTransaction = true;
    }
    return c;
}

NosConnection* NosEngine::BeginWrite() {
    // Refused without a word: the commit reports the change's failure with its first reason.
    NosConnection* c = Begin();
    return c != nullptr && c->failedWrite.empty() ? c : nullptr;
}

bool NosEngine::ChangePending() const {
    NosConnection* c = Current();
    return c != nullptr && c->inTransaction &&
           (!c->failedWrite.empty() || sqlite3_txn_state(c->db(), nullptr) == SQLITE_TXN_WRITE);
}

bool NosEngine::Commit() {
    bool change = ChangePending();
    bool stored = End(Current());
    if (change) {
        if (auto ended = g_ChangeEnded.load()) {
            ended(stored);
        }
    }
    return stored;
}

bool NosEngine::End(NosConnection* c) {
    if (c == nullptr || !c->inTransaction) {
        return true;
    }
    std::string reason = c->failedWrite;
    if (!reason.empty()) {
        // A change that could not be written: none of the transaction is kept.
        if (sqlite3_get_autocommit(c->db()) == 0) {
            c->Control("ROLLBACK");
        }
        c->sqliteOpen = false;
    } else if (sqlite3_txn_state(c->db(), nullptr) == SQLITE_TXN_WRITE) {
        if (!c->Control("COMMIT")) {
            reason = sqlite3_errmsg(c->db());
            if (sqlite3_get_autocommit(c->db()) == 0) {
                c->Control("ROLLBACK");  // else SQLite has rolled it back itself
            }
        }
        c->sqliteOpen = false;
    } else if (sqlite3_get_autocommit(c->db()) != 0) {
        c->sqliteOpen = false;  // SQLite has ended the transaction itself
    } else {
        m_Parked = c;  // nothing to write: keep the snapshot for the next read
        ++m_Parkings;
    }
    c->failedWrite.clear();
    c->inTransaction = false;
    ReleaseGate();
    if (reason.empty()) {
        return true;
    }
    t_CommitError = reason;
    ++t_FailedCommits;
    Nos::Report("Nos: the database at " + m_Path + " could not store a change (" + reason +
                "); the change is undone");
    return false;
}

bool NosEngine::Backup(const char* path) {
    if (path == nullptr || *path == 0) {
        return false;
    }
    bool own = Current() != nullptr && !Current()->inTransaction;
    NosConnection* c = Begin();
    if (c == nullptr) {
        return false;
    }
    // The copy is written beside the target and renamed over it when complete, so a failed
    // backup leaves any earlier one in place. It is readable by its owner only.
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    bool ok = fd >= 0;
    if (!ok) {
        std::fprintf(stderr, "Nos: backup to %s: %s\n", path, std::strerror(errno));
    } else {
        ::fchmod(fd, 0600);
        ::close(fd);
        sqlite3* target = nullptr;
        ok = sqlite3_open_v2(temp.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_backup* backup = sqlite3_backup_init(target, "main", c->db(), "main");
            ok = backup != nullptr && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            if (backup != nullptr && sqlite3_backup_finish(backup) != SQLITE_OK) {
                ok = false;
            }
            if (!ok) {
                std::fprintf(stderr, "Nos: backup to %s: %s\n", path, sqlite3_errmsg(target));
            }
        }
        sqlite3_close_v2(target);
        if (ok) {
            int file = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
            ok = file >= 0 && ::fsync(file) == 0;
            if (file >= 0) {
                ::close(file);
            }
        }
        ok = ok && ::rename(temp.c_str(), path) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
        }
    }
    if (own) {
        Commit();
    }
    return ok;
}

void NosEngine::Close() {
    if (!m_Open) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_GateLock);
        m_StopWatch = true;
    }
    m_WatchWake.notify_all();
    if (m_ParkWatch.joinable()) {
        m_ParkWatch.join();
    }
    // Another thread's transaction may still run (the watchdog closes a stalled process): wait
    // a little for it to end rather than pull its connection away.
    NosConnection* own = Current();
    bool gate = own != nullptr && own->inTransaction;
    if (!gate) {
        std::unique_lock<std::mutex> lock(m_GateLock);
        gate = m_GateFree.wait_for(lock, std::chrono::seconds(5), [this] { return !m_GateHeld; });
        m_GateHeld = gate;
    }
    std::lock_guard<std::mutex> lock(m_ListLock);
    if (!gate) {
        std::fprintf(stderr, "Nos: closing while a transaction still runs; it is not committed\n");
        for (auto& c : m_Connections) {
            c.release();  // still in use: left to the end of the process
        }
    } else {
        // What a thread left pending is made durable, as the next commit would have.
        for (auto& c : m_Connections) {
            if (c->sqliteOpen && !c->Execute("COMMIT")) {
                c->Execute("ROLLBACK");
            }
            c->inTransaction = c->sqliteOpen = false;
        }
        // Leaving the kept journal's mode removes the file: a closed database is one file.
        if (!m_Connections.empty()) {
            m_Connections.front()->Execute("PRAGMA journal_mode=DELETE");
        }
    }
    m_Parked = nullptr;
    m_Connections.clear();
    {
        std::lock_guard<std::mutex> gateLock(m_GateLock);
        m_GateHeld = false;
    }
    m_GateFree.notify_all();
    m_Open = false;
    g_OpenGeneration = 0;
    m_Generation = ++g_Generations;
}
