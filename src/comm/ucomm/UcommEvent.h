// A command for the mailbox service thread: add a mailbox to its select list, or drop
// a descriptor from it.
#ifndef QUOR_COMM_UCOMM_UCOMMEVENT_H
#define QUOR_COMM_UCOMM_UCOMMEVENT_H

#include "comm/UcommMailBox.h"

namespace Quor {

typedef enum { UCOMM_NO_CMD = 0, UCOMM_ADD = 1, UCOMM_DELETE = 2 } Command_t;

class UcommEvent {
  public:
    UcommEvent(Command_t command, PriorityLevel_t priority, UcommMailBox* mailbox)
        : m_Command(command), m_Priority(priority), m_pMailBox(mailbox), m_MailBoxFd(0) {}
    UcommEvent(Command_t command, PriorityLevel_t priority, int fd)
        : m_Command(command), m_Priority(priority), m_pMailBox(nullptr), m_MailBoxFd(fd) {}

    Command_t GetEventCommand() const { return m_Command; }
    // Accepts UCOMM_NO_CMD, UCOMM_ADD and UCOMM_DELETE; any other value is reported
    // and leaves the command as it was.
    void SetEventCommand(int command);
    UcommMailBox* GetMailBoxToAdd() const { return m_pMailBox; }
    int GetSelectListKey() const { return m_MailBoxFd; }
    PriorityLevel_t GetPriority() const { return m_Priority; }
    void SetPriority(PriorityLevel_t priority) { m_Priority = priority; }

  private:
    Command_t m_Command;
    PriorityLevel_t m_Priority;
    UcommMailBox* m_pMailBox;
    int m_MailBoxFd;
};

}  // namespace Quor

#endif
