// The event-log daemon's manager.
#include "QelfMgr.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <memory>
#include <new>
#include <string>

#include "QelfFiles.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"
#include "util/startup_error.h"

namespace Quor {

namespace {
// One byte beyond the message size, so that a longer datagram shows as too long
// instead of being cut to a message.
constexpr uint32_t kReceiveCapacity = QELF_MSG_SIZE + 1;
}  // namespace

QelfMgr::QelfMgr() {
    memset(&m_SendOptions, 0, sizeof m_SendOptions);
    ReadConfig();
}

QelfMgr::~QelfMgr() {
    delete m_Message;
    delete m_MailBox;
    delete m_Ring;
}

void QelfMgr::ReadConfig() {
    m_SyslogOn = 0;
    m_FileLogOn = 0;
    quor_closelog();
    FILE* f = fopen(QuorPath(kQelfConfigFile).c_str(), "r");
    if (!f) {
        QelfDaemonLog("Could not open logging configuration file, attempting to create!\n");
        if (FILE* n = fopen(QuorPath(kQelfConfigFile).c_str(), "w")) {
            fputs("syslog off\nfilelog off\n", n);
            fclose(n);
        }
        return;
    }
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        int was = m_SyslogOn;
        QelfParseConfigLine(line, &m_SyslogOn, &m_FileLogOn);
        if (m_SyslogOn && !was)
            quor_openlog("station-log", 0, LOG_LOCAL1);
    }
    fclose(f);
    QelfDaemonLog("New logging; syslog = %d; file = %d.\n", m_SyslogOn, m_FileLogOn);
}

int QelfMgr::Run(uint32_t capacity) {
    m_Ring = new (std::nothrow) QelfBuffer(capacity);
    if (!m_Ring || m_Ring->Capacity() == 0) {
        delete m_Ring;
        m_Ring = nullptr;
        QelfDaemonLog("Could not create buffer; shutting down.\n");
        return StartupFailed("allocate the event buffer of", std::to_string(capacity) + " slots");
    }
    m_MailBox = new (std::nothrow) UcommMailBox(COMM_MBXID_QELF_SERVER, UCOMM_LOW, 0);
    if (!m_MailBox) {
        QelfDaemonLog("Could not allocate QELF server mailbox.\n");
        delete m_Ring;
        m_Ring = nullptr;
        return 1;
    }
    int32_t rc = m_MailBox->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR);
    if (rc != 0) {
        StartupFailed("open mailbox", "0:0:" + std::to_string(COMM_MBXID_QELF_SERVER), errno);
        delete m_MailBox;
        m_MailBox = nullptr;
        delete m_Ring;
        m_Ring = nullptr;
        QelfDaemonLog("Could not activate QELF server mailbox.\n");
        return rc;
    }
    m_Message = new (std::nothrow) UcommMailBoxMsg(kReceiveCapacity);
    if (!m_Message || !m_Message->GetMsgPtr()) {
        delete m_Message;
        m_Message = nullptr;
        delete m_MailBox;
        m_MailBox = nullptr;
        delete m_Ring;
        m_Ring = nullptr;
        QelfDaemonLog("Could not allocate mailbox message.\n");
        return 1;
    }
    sockaddr_quor_kpost own{};
    socklen_t len = sizeof own;
    if (getsockname(m_MailBox->GetMailBoxFd(), reinterpret_cast<sockaddr*>(&own), &len) == 0) {
        m_OwnNode = own.smk_node;
        m_OwnInstance = own.smk_node_instance;
    }
    while (ProcessCommand() != 2) {
    }
    return 0;
}

bool QelfMgr::IsLocalSender(int16_t node, int16_t instance) const {
    return (node == 0 && instance == 0) || (node == m_OwnNode && instance == m_OwnInstance);
}

int QelfMgr::ProcessCommand() {
    // A shorter datagram would leave the previous message's bytes behind it: clear
    // the buffer, and take only datagrams of exactly the message size.
    memset(m_Message->GetMsgPtr(), 0, kReceiveCapacity);
    m_Message->SetDataLen(0);
    int32_t rc = m_MailBox->RecvMsg(&m_SenderNode, &m_SenderInstance, &m_SenderMailbox, &m_Message);
    if (rc != 0) {
        QelfDaemonLog("Error %d reading from mailbox.\n", rc);
        return 2;
    }
    if (m_Message->GetDataLen() != QELF_MSG_SIZE) {
        QelfDaemonLog("Refused a message of %u bytes from mailbox %d (must be %d).\n",
                      m_Message->GetDataLen(), m_SenderMailbox, QELF_MSG_SIZE);
        return 0;
    }
    return Execute(m_SenderNode, m_SenderInstance, m_SenderMailbox);
}

int QelfMgr::Execute(int16_t node, int16_t instance, int16_t mailbox) {
    QelfMessage* msg = reinterpret_cast<QelfMessage*>(m_Message->GetMsgPtr());
    if (msg->magic != QELF_MAGIC && msg->magic != QELF_MAGIC_ALT) {
        QelfDaemonLog("Received a command with the wrong magic (%ld)\n", (long)msg->magic);
        return 0;
    }
    if (!IsLocalSender(node, instance)) {
        QelfDaemonLog("Refused command %u from node %d instance %d mailbox %d.\n", msg->command,
                      node, instance, mailbox);
        return 0;
    }
    switch (msg->command) {
        case QELF_CMD_SHUTDOWN:
            QelfDaemonLog("Shutdown command received\n");
            return 2;
        case QELF_CMD_HISTORY_QUERY: {
            QelfEventRecord query;
            memcpy(&query, &msg->record, sizeof query);
            SendHistory(node, instance, mailbox, query.sequence);
            break;
        }
        case QELF_CMD_NEW_EVENT:
            qelf_terminate_text(&msg->record);
            m_Ring->Add(msg->record);
            if (msg->record.log_class == QELF_LOG_CONFIGURED ||
                msg->record.log_class == QELF_LOG_DIAGNOSTICS)
                LogEvent(msg->record);
            break;
        case QELF_CMD_RELOAD_CONFIG:
            ReadConfig();
            break;
        default:
            QelfDaemonLog("Unknown event (%d) received\n", (int)msg->command);
            break;
    }
    return 0;
}

void QelfMgr::SendHistory(int16_t node, int16_t instance, int16_t mailbox, int32_t sequence) {
    const QelfBuffer::Slot* slot = m_Ring->FindNewer(sequence);
    int32_t reply_sequence = m_Ring->LastSequence();
    QelfMessage* msg = reinterpret_cast<QelfMessage*>(m_Message->GetMsgPtr());
    m_Message->SetDataLen(QELF_MSG_SIZE);
    for (int sent = 0; slot && sent < QELF_HISTORY_BATCH; ++sent, slot = slot->next) {
        msg->magic = QELF_MAGIC;
        msg->command = QELF_CMD_HISTORY_RECORD;
        memcpy(&msg->record, &slot->record, sizeof msg->record);
        m_MailBox->SendMsg(node, instance, mailbox, m_Message, &m_SendOptions, false);
        reply_sequence = slot->record.sequence;
    }
    memset(msg, 0, QELF_MSG_SIZE);
    msg->magic = QELF_MAGIC;
    msg->command = QELF_CMD_HISTORY_END;
    msg->record.sequence = reply_sequence;
    m_MailBox->SendMsg(node, instance, mailbox, m_Message, &m_SendOptions, false);
}

void QelfMgr::LogEvent(const QelfEventRecord& rec) {
    if (rec.log_class == QELF_LOG_DIAGNOSTICS) {
        QelfEventLogWrite(QelfFormatEventLine(rec, true));
        return;
    }
    std::string line = QelfFormatEventLine(rec, false);
    if (m_FileLogOn)
        QelfEventLogWrite(line);
    if (m_SyslogOn)
        quor_syslog(LOG_ERR, "%s", line.c_str());
}

}  // namespace Quor
