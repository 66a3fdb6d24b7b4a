#include "wnc/db/nos.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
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
    m_OpenError.clear();
    NosCompileQueries();
    if (!NosResolveSchema()) {
        m_OpenError = "the tables' descriptions do not resolve";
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
    return m_Engine->Open(m_OpenError);
}

void Nos::Attach() {
    if (m_Engine) {
        m_Engine->Attach();
    }
}

namespace {
thread_local bool t_CommitsHeld = false;
std::atomic<void (*)(const char*)> g_Reporter{nullptr};
}  // namespace

bool Nos::Commit() {
    if (t_CommitsHeld)
        return true;
    return m_Engine ? m_Engine->Commit() : false;
}

void Nos::EndRead() {
    if (!t_CommitsHeld && m_Engine) {
        m_Engine->Commit();  // a failure is reported by the engine
    }
}

void Nos::CommitOrReport() {
    EndRead();
}

const char* Nos::CommitError() {
    return NosCommitError();
}

uint64_t Nos::FailedCommits() {
    return NosFailedCommits();
}

const char* Nos::ReadError() {
    return NosReadError();
}

uint64_t Nos::FailedReads() {
    return NosFailedReads();
}

bool Nos::ChangePending() const {
    return m_Engine && m_Engine->ChangePending();
}

void Nos::SetChangeEndObserver(void (*ended)(bool stored)) {
    NosSetChangeEndObserver(ended);
}

void Nos::SetReporter(void (*report)(const char* line)) {
    g_Reporter = report;
}

void Nos::Report(const std::string& line) {
    if (auto report = g_Reporter.load()) {
        report(line.c_str());
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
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
