#include "wnc/db/nos.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "nos_engine.h"
#include "wnc/db/nos_actions.h"
#include "wnc/db/nos_schema.h"

Nos::Nos(const char* fileName) : m_FileName(fileName) {}

Nos::~Nos() = default;

Nos& Nos::instance() {
    static Nos database("quordb.dbs");
    return database;
}

bool Nos::Init() {
    NosCompileQueries();
    if (!NosResolveSchema()) {
        return false;
    }
    // The name is relative to the working directory, the agent's database directory; the
    // threads that attach later open the same file wherever the process has moved to.
    std::string path = m_FileName;
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr) {
            path = std::string(cwd) + "/" + path;
        }
    }
    if (m_Engine) {
        m_Engine->Close();
    }
    m_Engine = std::make_unique<NosEngine>(path, m_PoolSize);
    return m_Engine->Open();
}

void Nos::Attach() {
    if (m_Engine) {
        m_Engine->Attach();
    }
}

namespace {
thread_local bool t_CommitsHeld = false;
}  // namespace

bool Nos::Commit() {
    if (t_CommitsHeld)
        return true;
    return m_Engine ? m_Engine->Commit() : false;
}

void Nos::HoldCommits(bool hold) {
    t_CommitsHeld = hold;
}

void Nos::Close() {
    if (m_Engine) {
        m_Engine->Close();
        m_Engine.reset();
    }
}

bool Nos::Backup(const char* path) {
    return m_Engine && m_Engine->IsOpen() && m_Engine->Backup(path);
}
