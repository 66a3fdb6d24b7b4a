// The event-log daemon's manager: mailbox 104, the event ring, the log lines of the
// events whose log class asks for one, and the answers to history queries.
#ifndef QUOR_QELF_QELFMGR_H
#define QUOR_QELF_QELFMGR_H

#include <stdint.h>

#include "QelfBuffer.h"
#include "comm/UcommMailBox.h"
#include "qelf_message.h"

namespace Quor {

constexpr uint32_t kQelfDefaultCapacity = 65536;

class QelfMgr {
  public:
    // Reads the configuration file (creating it when missing).
    QelfMgr();
    ~QelfMgr();
    QelfMgr(const QelfMgr&) = delete;
    QelfMgr& operator=(const QelfMgr&) = delete;

    // Creates the ring of capacity slots, the mailbox and the message buffer, then
    // serves messages until told to stop: 0, or 1 (or the activation error) when a
    // resource could not be created.
    int Run(uint32_t capacity);
    // Receives and executes one message: 2 to stop, else 0.
    int ProcessCommand();
    // Executes the message in the buffer, received from (node, instance, mailbox).
    int Execute(int16_t node, int16_t instance, int16_t mailbox);
    void SendHistory(int16_t node, int16_t instance, int16_t mailbox, int32_t sequence);
    void LogEvent(const QelfEventRecord& rec);
    void ReadConfig();

    int SyslogOn() const { return m_SyslogOn; }
    int FileLogOn() const { return m_FileLogOn; }

  private:
    // Commands are taken from this node's own programs only.
    bool IsLocalSender(int16_t node, int16_t instance) const;

    QelfBuffer* m_Ring = nullptr;
    int m_SyslogOn = 0;
    int m_FileLogOn = 0;
    UcommMailBox* m_MailBox = nullptr;
    UcommMailBoxMsg* m_Message = nullptr;
    int16_t m_SenderNode = 0;
    int16_t m_SenderInstance = 0;
    int16_t m_SenderMailbox = 0;
    Options_t m_SendOptions;
    int16_t m_OwnNode = 0;  // this node's address, as the transport gives it
    int16_t m_OwnInstance = 0;
};

}  // namespace Quor

#endif
