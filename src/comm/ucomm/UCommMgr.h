// The mailbox manager of a process: at most one, created when the first mailbox
// registers and deleted when the last one goes.  In service-thread mode it owns the
// mailbox service thread, which waits in select over every registered mailbox, reads
// each datagram into a new 1,400-byte UcommMailBoxMsg and hands it to the mailbox's
// receive callback.  Mailboxes come and go while the thread runs through a queue of
// UcommEvent commands and a SIGUSR1 wake-up; a process that links the library leaves
// SIGUSR1 to the manager.
#ifndef QUOR_COMM_UCOMM_UCOMMMGR_H
#define QUOR_COMM_UCOMM_UCOMMMGR_H

#include <pthread.h>
#include <sys/select.h>
#include <sys/time.h>

#include <map>
#include <queue>

#include "UcommEvent.h"
#include "comm/UcommMailBox.h"

namespace Quor {

typedef enum { UCOMM_INACTIVE = 0, UCOMM_ACTIVE = 1, UCOMM_FAILED = 2 } state_t;

class UCommMgr {
  public:
    // Registers an activated mailbox; creates and activates the manager on first use.
    static int32_t AddMeToMyUserComm(int16_t id, UcommMailBox* mailbox, Mode_t mode);
    // Unregisters a mailbox.  In service-thread mode, called from any thread but the
    // service thread, it returns once the service thread no longer watches the
    // mailbox's socket; on the service thread (a callback) the socket is dropped at once.
    static int32_t DeleteMeFromMyUserComm(int16_t id);

    explicit UCommMgr(Mode_t mode);
    ~UCommMgr();
    UCommMgr(const UCommMgr&) = delete;
    UCommMgr& operator=(const UCommMgr&) = delete;

    int32_t ActivateUCommMgr();
    int32_t AddMailBox(int16_t id, UcommMailBox* mailbox);
    int32_t RemoveMailBox(int16_t id);
    void ProcessEvents();
    // The service thread's loop.
    int32_t ServiceMailBoxes();
    // One user-thread service pass: serves mailboxes with callbacks and returns 0 with
    // the id of a readable mailbox without a receive callback in *mailbox.
    int32_t ServiceMailBoxes(timeval* timeout, int16_t* mailbox);
    void CalculateMaxFD();

    int GetMaxFD() const { return m_MaxFD; }
    void SetMaxFD(int fd) { m_MaxFD = fd; }
    Mode_t CheckUserCommMode() const { return m_UserCommMode; }
    state_t GetState() const { return m_UserCommState; }

    static UCommMgr* pUserComm;

    // UcommMailBox::TakeWaiting: one datagram of the mailbox read and handed to its
    // receive callback on the calling thread, unless another thread is reading one.
    static bool TakeWaiting(UcommMailBox* mailbox);

  private:
    friend void* CommThreadMain(void* manager);
    // Reads one ready descriptor of a pass (read copy and exception copy given);
    // returns true when a user-thread pass is to return with *result.
    bool ServeDescriptor(int fd, UcommMailBox* mailbox, const fd_set& read, const fd_set& except,
                         bool user_pass, int16_t* id_out, int32_t* result);
    // Reads one datagram of a mailbox with a receive callback and hands it over; false
    // when none was waiting (in service-thread mode with the receive lock held).
    bool ReceiveOne(int fd, UcommMailBox* mailbox);
    // The read and hand-over of ReceiveOne and TakeWaiting, with the receive lock held
    // (a datagram and its callback are one step, so the callbacks see the datagrams in
    // the socket's order whichever thread reads them); *error is the read's errno.
    static bool ReadAndHandOver(int fd, UcommMailBox* mailbox, int* error);
    // Drops a descriptor from the select list (service thread or owner thread).
    void DropDescriptor(int fd);
    // True while the mailbox is registered: an addition still queued for a mailbox that a
    // callback on the service thread has removed (and freed) since must be skipped.
    bool IsRegistered(const UcommMailBox* mailbox) const;

    std::queue<UcommEvent*> m_CommQueue;
    state_t m_UserCommState;
    pthread_t m_UserCommThreadId;
    Mode_t m_UserCommMode;
    std::map<int16_t, UcommMailBox*> m_Mailboxes;
    std::map<int16_t, UcommMailBox*>::iterator m_MailBoxIter;
    std::map<unsigned, UcommMailBox*> m_SelectList;
    std::map<unsigned, UcommMailBox*>::iterator m_SelectListIter;
    int m_MaxFD;
    fd_set exceptFDs;
    fd_set readFDs;
};

// Entry of the service thread (the manager is its argument).
void* CommThreadMain(void* manager);

}  // namespace Quor

// Deregisters CommGlobalMask; a failure is printed to standard error and returned.
int comm_qtrace_cleanup();

#endif
