// peerd: plays the daemons and APs that the system talks to but that are not part of it.
// It opens mailboxes of this node (and simulates APs), writes one JSON line for every
// message it receives and answers from its rules; commands come from script files and
// from a control socket (the command language is described in peerd_main.cc).
#ifndef QUOR_PEERS_PEERD_H
#define QUOR_PEERS_PEERD_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "peer_ap_fleet.h"
#include "peer_discovery.h"
#include "peer_rules.h"
#include "peer_words.h"

namespace Quor::Peers {

class Peerd {
  public:
    explicit Peerd(std::string name);
    ~Peerd();

    // Opens the JSON log (appending).  With a limit (bytes, 0: none), a log that would grow
    // past it is renamed to PATH.1 (replacing the one before) and begun again, so the two
    // files hold the latest messages and at most twice the limit.
    std::string OpenLog(const std::string& path, uint64_t limit = 0);
    // One command; the answer is "ok", "ok TEXT" or "error TEXT".
    std::string Execute(const std::string& line);
    // Every line of a script file; "" or "FILE:LINE: error TEXT".
    std::string RunScript(const std::string& path);
    // Listens for control connections on a Unix stream socket.
    std::string OpenControl(const std::string& path);
    // Serves mailboxes, the fleet, the control socket and delayed replies until "quit" or
    // SIGTERM/SIGINT.
    int Run();

  private:
    using Clock = std::chrono::steady_clock;
    struct Mailbox {
        int fd = -1;
        std::string name;
        MbxAddress self;   // as bound: this node's address and the mailbox id
        bool raw = false;  // log and match every message as raw bytes
    };
    struct Pending {
        bool ap = false;
        int32_t from = 0;  // mailbox id, or AP id
        MbxAddress to;
        std::string bytes;
    };
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;  // answers its socket has not taken yet
    };

    // rcvbuf: the receive buffer asked for (0: peerd's own, large one).
    std::string OpenMailbox(int16_t id, const std::string& name, bool raw = false, int rcvbuf = 0);
    std::string CloseMailbox(int16_t id);
    // Reads one datagram; false when the mailbox's socket failed for good.
    bool ReadMailbox(int16_t id, const Mailbox& mb);
    void ReadFleet(bool ethernet);
    void OnMessage(const Place& at, const MbxAddress& atAddr, const MbxAddress& from,
                   const uint8_t* data, size_t length, const std::string& extra, bool raw);
    std::string SendNow(const Pending& p);
    // Sends a due message, or holds it while the reader's queue (a mailbox of this node)
    // has no room for it, as the agent's answers wait for their reader.
    void SendOrHold(Pending p);
    // Sends what the readers' queues have room for now, in order; a reader that took
    // nothing for kAnswerRoomWaitMs gets the rest at once (its queue refuses what it
    // cannot hold).
    void SendHeld();
    // Whether mailbox mb's reader on this node can take bytes more; counts them as taken.
    bool TakeRoom(int fd, int16_t mb, size_t bytes);
    size_t HeldCount() const;
    // Time until the next message is due or a held one is tried again.
    std::chrono::nanoseconds NextWork() const;
    void ReportSend(const Pending& p, const std::string& err);
    std::string Send(const std::vector<std::string>& w);
    std::string SendRaw(const std::vector<std::string>& w);
    std::string Discovery(const std::vector<std::string>& w);
    // Sends the discovery role's messages, those to this node's mailboxes as their
    // reader's queue has room.
    void SendDiscovery(std::vector<DiscoverySend> messages);
    std::string ApCommand(const std::vector<std::string>& w);
    std::string Stats() const;
    void ServeClient(Client& c);
    // Sends what c's socket takes of its answers; a client that has stopped reading (its
    // answers beyond kClientBacklog) or whose socket failed is closed.
    void FlushClient(Client& c);
    void FlushDue();
    void WriteLog(const std::string& line);

    std::string name_;
    FILE* log_ = nullptr;
    std::string logPath_;
    uint64_t logLimit_ = 0, logSize_ = 0;
    std::map<int16_t, Mailbox> mailboxes_;
    RuleTable rules_;
    ApFleet fleet_;
    DiscoveryRole discovery_;
    std::multimap<Clock::time_point, Pending> pending_;
    // Due messages waiting for room in their reader's queue, by the reader's mailbox.
    struct Held {
        std::deque<Pending> messages;
        Clock::time_point since;  // the last message went then (or the first was held)
    };
    std::map<int16_t, Held> held_;
    // The room of a reader's queue as last asked, less what went since.
    struct Room {
        int64_t bytes = 0;
        Clock::time_point asked;
    };
    std::map<int16_t, Room> rooms_;
    int controlFd_ = -1;
    std::string controlPath_;
    std::vector<Client> clients_;
    bool quit_ = false;
    uint64_t received_ = 0, answered_ = 0, sent_ = 0, sendErrors_ = 0;
};

}  // namespace Quor::Peers

#endif
