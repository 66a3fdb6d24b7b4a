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
    // file cannot be opened or is not a database; the engine stays held until Close.
    bool Init();
    // Attaches the calling thread (its own connection); a no-op for an attached thread.
    void Attach();
    // Ends the calling thread's current transaction, durably. False when the engine could not
    // write it (the changes are then lost and the reason goes to standard error).
    bool Commit();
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
};

#endif
