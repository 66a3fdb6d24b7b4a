/*
 * Nos: the process-wide configuration database object. It owns the database engine for one
 * file ("quordb.dbs" in the agent's working directory), is opened once at start-up, attached
 * to by every thread that touches a table, committed after every change and closed at
 * shutdown.
 *
 * Underneath is one SQLite file: one connection per attached thread, every transaction of a
 * thread serialised against the other threads from its first statement to its commit, a
 * rollback journal with synchronous writes (a commit is on disk when Commit returns), and
 * backups through SQLite's online backup. The file and its backups are created readable by
 * their owner only (they hold secrets).
 */
#ifndef QUOR_WNC_DB_NOS_H
#define QUOR_WNC_DB_NOS_H

#include <cstdint>
#include <memory>
#include <string>

class NosEngine;

class Nos {
  public:
    explicit Nos(const char* fileName);
    ~Nos();
    Nos(const Nos&) = delete;
    Nos& operator=(const Nos&) = delete;

    // The one database object of the process (file "quordb.dbs").
    static Nos& instance();

    // Page-pool size in pages; call before Init.
    void setPoolSize(uint16_t pages) { m_PoolSize = pages; }
    uint16_t poolSize() const { return m_PoolSize; }

    // Compiles every table action's queries, creates the engine and opens the file (creating
    // it and every table when it does not exist). Attaches the calling thread. False when the
    // file cannot be opened, is not a database, is damaged, or is empty or holds none of the
    // tables (a file that exists is never taken for a first start); OpenError then says why.
    // The engine stays held until Close.
    bool Init();
    // Why the last Init failed: a sentence naming the file; empty after a successful Init.
    const std::string& OpenError() const { return m_OpenError; }
    // Attaches the calling thread (its own connection); a no-op for an attached thread.
    void Attach();
    // Ends the calling thread's current transaction, durably. False when the engine could not
    // write it: every change of the transaction is then undone, the failure is reported (see
    // SetReporter) and CommitError gives its reason. A change somebody awaits is answered
    // after this result, never before.
    [[nodiscard]] bool Commit();
    // Ends a transaction of reads. Should it hold a change after all, that change is
    // committed as by Commit, a failure reported.
    void EndRead();
    // Commits a change that no requester awaits (the agent's own upkeep of node states,
    // counters and defaults): as Commit, a failure reported and the change undone.
    void CommitOrReport();
    // The database's reason for the calling thread's last failed commit ("database or disk
    // is full"); empty before any.
    static const char* CommitError();
    // How many of the calling thread's commits have failed.
    static uint64_t FailedCommits();
    // The database's reason for the calling thread's last failed read ("unable to open
    // database file"), and how many of its reads have failed. A read that fails finds no
    // rows; it is reported (see SetReporter), at most one line per kind of failure every
    // few seconds.
    static const char* ReadError();
    static uint64_t FailedReads();
    // The calling thread's transaction holds a change that is not committed yet (or a
    // change that could not be written, which its commit undoes).
    bool ChangePending() const;
    // Called on the thread whose commit ended a transaction that held a change, with
    // whether the change was stored; after the database is free for the other threads.
    static void SetChangeEndObserver(void (*ended)(bool stored));
    // Where the database's failures are reported, one line each (no newline): the agent
    // sends them to its log and the system log. Standard error when none is set.
    static void SetReporter(void (*report)(const char* line));
    static void Report(const std::string& line);
    // While held, the calling thread's Commit calls leave its transaction open (and true):
    // a run of small changes that nobody awaits is made durable by one commit, the first
    // Commit after the hold ends.  The thread's transaction keeps every other thread's out
    // meanwhile, so a hold spans short work only.
    void HoldCommits(bool hold);
    // Closes the database: commits what the calling thread left pending, closes every
    // thread's connection and destroys the engine. No table operation may follow.
    void Close();
    // Writes a copy of the open database to path (replacing that file); false when it
    // cannot, with the database unaffected.
    bool Backup(const char* path);

    const char* fileName() const { return m_FileName; }
    NosEngine* engine() const { return m_Engine.get(); }

  private:
    uint16_t m_PoolSize = 0;
    std::unique_ptr<NosEngine> m_Engine;
    const char* m_FileName;
    std::string m_OpenError;
};

#endif
