// Shared between the parts of the kernel layer; not part of its API.
#ifndef QUOR_LINUX24_INTERNAL_H
#define QUOR_LINUX24_INTERNAL_H

struct module;

// The module whose init is running (NULL otherwise): owner of the /proc entries it makes.
struct module* QuorInitializingModule();

struct socket;
struct net_proto_family;
// A datagram waits on a socket that a process holds through the kernel host.
void QuorUsersockReadable(struct socket* sock);
// Writes to processes' descriptors what the calling thread took off their sockets while
// it held the processor; called once it has given the processor up.
void QuorUsersockWriteDeferred();
bool QuorUsersockWritesDeferred();  // the calling thread has such writes
// Brings the receive counts of process sockets up to date with what their processes have
// read from their descriptors; called by a thread that has just taken the processor.
void QuorUsersockSyncCounts();
struct net_proto_family* QuorFindFamily(int family);

// Whether the host's threads should spin for their next piece of work rather than sleep:
// only while the machine has processors to spare (see spin_policy.cc).
bool QuorSpinWorthwhile();
// Counts the calling thread among the host's spinning threads while it lives.  The
// network thread always counts; sockets' threads share a few places (held() false when
// every one is taken: the thread sleeps instead), so a host serving many sockets at once
// does not fill the machine with threads looking for work.
class QuorSpinning {
  public:
    enum Kind { kNetwork, kSocket };
    explicit QuorSpinning(Kind kind);
    ~QuorSpinning();
    QuorSpinning(const QuorSpinning&) = delete;
    QuorSpinning& operator=(const QuorSpinning&) = delete;
    bool held() const { return held_; }

  private:
    bool socket_;
    bool held_;
};

#include <sys/types.h>
int QuorSkbuffsRead(char* page, char** start, off_t off, int count, int* eof, void* data);
// /proc/net/dev: the counters of every device that keeps them (get_stats).
int QuorNetDevRead(char* page, char** start, off_t off, int count, int* eof, void* data);

#endif
