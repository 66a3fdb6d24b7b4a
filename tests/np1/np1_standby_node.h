/* A standby on a node of its own (kernel host, peerd and the real configuration agent on
 * the database the N+1 scripts replace) and a master in a network namespace joined to the
 * node's eth0: what the takeover tests beside the agent and the takeover benchmark share.
 * The databases hold rows of the MAC permit list. */
#ifndef QUOR_TESTS_NP1_NP1_STANDBY_NODE_H
#define QUOR_TESTS_NP1_NP1_STANDBY_NODE_H

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../harness/node_fixture.h"
#include "np1_db_file.h"
#include "np1_db_fixture.h"
#include "np1_node.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace np1test {

// The database of the agent on the standby, as the N+1 scripts name it.
constexpr const char* kStandbyDbDir = "/opt/wlan/etc";

// Writes count rows of the MAC permit list into the database of the folder dir, with the
// addresses first:00:00:00:hi:lo.
inline void PermitList(const std::string& dir, uint8_t first, int count) {
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0)
        return;
    Nos::instance().Init();
    for (int i = 0; i < count; ++i) {
        _mib_acl_access_allow_t a{};
        a.m_Mac.data[0] = first;
        a.m_Mac.data[4] = static_cast<uint8_t>(i >> 8);
        a.m_Mac.data[5] = static_cast<uint8_t>(i);
        a.m_FieldMask = ~0ULL;
        NosAclAccessAllowAction().Insert(&a);
    }
    Nos::instance().CommitOrReport();
    Nos::instance().Close();
    if (chdir(old) != 0)
        perror("chdir");
}

// The first bytes of the addresses of a database's permit list with their counts, as
// "0a:20 0c:1".
inline std::string PermitFirsts(const std::string& db) {
    // The address is kept as an integer whose third byte from the low end is the first.
    return Sql(db,
               "SELECT group_concat(f || ':' || n, ' ') FROM (SELECT printf('%02x', "
               "(m_Mac >> 16) & 255) AS f, count(*) AS n FROM NosAclAccessAllow GROUP BY f "
               "ORDER BY f)");
}

// The master (host mc1, 10.77.0.1, its database with 20 rows 0a:...) in a network
// namespace joined to eth0 (10.77.0.2) of the standby node, whose N+1 tree, version and
// database (300 rows 0b:...) are laid; the master's root is known to the standby's copies.
class StandbyPair {
  public:
    explicit StandbyPair(QuorTest::Node& node) : node_(node) {}
    ~StandbyPair() { Stop(); }

    bool Lay() {
        LayNp1Tree(node_.Path(""));
        WriteFile(node_.Path("/opt/wlan/np1/config/quor_sw_version"), "4.1-61\n");
        WriteFile(node_.Path("/etc/hosts"), "10.77.0.2 spare1\n");
        WriteFile(node_.Path("/root/.ssh/known_hosts"), "10.77.0.1 " + master_.path() + "\n");
        MakeMasterFiles(master_, "mc1", "10.77.0.1");
        std::filesystem::remove(master_ / "/opt/wlan/etc/quordb.dbs");
        PermitList(master_ / "/opt/wlan/etc", 0x0a, 20);
        PermitList(node_.Path(kStandbyDbDir), 0x0b, 300);
        ns_ = "np1m-node-" + std::to_string(getpid());
        const std::string anchor = std::to_string(node_.anchor());
        return Sh("ip netns add " + ns_ + " && ip -n " + ns_ +
                  " link add quor type veth peer name eth0 netns " + anchor + " && ip -n " + ns_ +
                  " addr add 10.77.0.1/24 dev quor && ip -n " + ns_ +
                  " link set quor up && ip -n " + ns_ + " link set lo up") == 0 &&
               node_.Run({"/usr/sbin/ip", "addr", "add", "10.77.0.2/24", "dev", "eth0"}) == 0 &&
               node_.Run({"/usr/sbin/ip", "link", "set", "eth0", "up"}) == 0 &&
               node_.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"});
    }

    // Ends what is no child of the node's (the agent a takeover started again, the
    // detached standby server), the master's programs and its namespace.
    void Stop() {
        for (const Quor::DatabaseHolder& h : Quor::DatabaseHolders(StandbyDb()))
            kill(h.pid, SIGKILL);
        pid_t srv = atoi(ReadFile(node_.Path("/opt/wlan/var/run/sparesrv.pid")).c_str());
        if (srv > 0)
            kill(srv, SIGKILL);
        master_.KillAll();
        if (!ns_.empty())
            Sh("ip netns del " + ns_ + " 2>/dev/null");
        ns_.clear();
    }

    std::string StandbyDb() const { return node_.Path(std::string(kStandbyDbDir) + "/quordb.dbs"); }
    std::string Role() const { return ReadFile(node_.Path("/opt/wlan/np1/config/np1.role")); }
    int Cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {BuildDir() + "/bin/sparecli", "-i", "eth0", "-a",
                                         "10.77.0.2"};
        argv.insert(argv.end(), args.begin(), args.end());
        return node_.Run(argv);
    }
    // The standby server on the node, with the master added to it.
    bool StartServer(const std::vector<std::string>& env = {}) {
        return node_.Spawn("sparesrv", {BuildDir() + "/bin/sparesrv"}, env) > 0 &&
               WaitFor([&] { return Role() == "NP1ROLE=init\n"; }, 5) &&
               Cli({"-c", "add", "-m", "10.77.0.1", "-n", "mc1"}) == 0;
    }
    pid_t Advertise(const std::vector<std::string>& env = {}) {
        return Spawn(ns_, master_, {BuildDir() + "/bin/spareadvert"}, env);
    }
    void Silence() { kill(master_.PidOf("spareadvert.pid"), SIGKILL); }

    Root& master() { return master_; }

  private:
    QuorTest::Node& node_;
    Root master_;
    std::string ns_;
};

}  // namespace np1test

#endif
