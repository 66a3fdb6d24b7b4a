/* Test fixtures of the N+1 tests: temp roots with the stand-in scripts, a syslog
 * listener, and a master/standby pair of network namespaces joined by veth. */
#ifndef QUOR_TESTS_NP1_NP1_NODE_H
#define QUOR_TESTS_NP1_NP1_NODE_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Run checks what a program printed for a sanitizer's report.
#include "../harness/sanitizer_reports.h"

namespace np1test {

std::string BuildDir();
std::string SourceDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
/* Runs a command line of the test itself (fixed texts only); returns the exit code. */
int Sh(const std::string& cmd);
std::string ShOut(const std::string& cmd);
bool WaitFor(const std::function<bool()>& pred, double seconds);

/* Lays the N+1 directories, stand-in scripts and the recording alarm bridge under path. */
void LayNp1Tree(const std::string& path);

/* A temporary root with the N+1 directories, stand-in scripts and the recording alarm
 * bridge; every process started with it is stopped when it goes. */
class Root {
  public:
    Root();
    ~Root();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& sys_path) const { return path_ + sys_path; }
    std::string ScriptsLog() const { return ReadFile(path_ + "/var/log/np1_scripts.log"); }
    std::string Alarms() const { return ReadFile(path_ + "/var/log/np1_alarms.jsonl"); }
    std::string Role() const { return ReadFile(path_ + "/opt/wlan/np1/config/np1.role"); }
    /* Kills every process whose environment names this root. */
    void KillAll();
    pid_t PidOf(const std::string& pidfile_name) const;

  private:
    std::string path_;
};

/* Collects datagrams sent to <root>/dev/log. */
class Syslog {
  public:
    explicit Syslog(const Root& root);
    ~Syslog();
    bool WaitFor(const std::string& text, double seconds);
    std::string All();

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string lines_;
};

/* Two namespaces: the master with "quor" 10.77.0.1/24, the standby with "eth0"
 * 10.77.0.2/24. */
class NetPair {
  public:
    NetPair();
    ~NetPair();
    const std::string& master() const { return master_; }
    const std::string& standby() const { return standby_; }

  private:
    std::string master_, standby_;
};

/* Starts argv in the namespace ns with QUOR_ROOT=root (plus env); returns its pid. */
pid_t Spawn(const std::string& ns, const Root& root, const std::vector<std::string>& argv,
            const std::vector<std::string>& env = {}, const std::string& out_file = "");
/* Runs argv there and waits; returns the exit code, output into *out. */
int Run(const std::string& ns, const Root& root, const std::vector<std::string>& argv,
        std::string* out = nullptr, const std::vector<std::string>& env = {});
/* Opens a socket of the given type inside namespace ns. */
int SocketIn(const std::string& ns, int domain, int type, int proto);

/* Writes the files a master controller has (configuration, OS files, version); its
 * database holds table t with 20 rows whose v is the host name. */
void MakeMasterFiles(const Root& root, const std::string& host, const std::string& ip);
void MakeStandbyFiles(const Root& root, const std::string& host, const std::string& ip);

}  // namespace np1test

#endif
