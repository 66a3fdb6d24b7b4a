// qelfsh: the per-station event log shell.
//
//   qelfsh                          interactive shell on the terminal
//   qelfsh -batch|-web|-cli [...]   one poll of the daemon, new events, "last N"
//   qelfsh -syslog V | -filelog V   rewrite qelfd.conf and have the daemon reload it
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "QelfFiles.h"
#include "QelfShell.h"
#include "comm/UcommMailBox.h"
#include "comm/comm_mailbox_ids.h"

using namespace Quor;

namespace {

// One byte beyond the message size shows a longer datagram as too long.
constexpr uint32_t kReceiveCapacity = QELF_MSG_SIZE + 1;

QelfShell g_Shell;
UcommMailBox* g_MailBox = nullptr;
UcommMailBoxMsg* g_Message = nullptr;
Options_t g_SendOptions;

void Destroy() {
    delete g_MailBox;
    g_MailBox = nullptr;
    delete g_Message;
    g_Message = nullptr;
}

// Creates mailbox 0x4000 and the message buffer; exits on failure.
void OpenMailbox() {
    g_MailBox = new (std::nothrow) UcommMailBox(QELF_SHELL_MBX, UCOMM_LOW, 0);
    if (!g_MailBox) {
        fprintf(stderr, "Could not allocate mailbox.\n");
        if (!g_Shell.interactive)
            printf("error 2 mailbox initialization failed.\n");
        exit(1);
    }
    if (g_MailBox->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
        fprintf(stderr, "Could not activate mailbox.\n");
        if (!g_Shell.interactive)
            printf("error 3 mailbox activation failed.\n");
        Destroy();
        exit(2);
    }
    g_Message = new (std::nothrow) UcommMailBoxMsg(kReceiveCapacity);
    if (!g_Message || !g_Message->GetMsgPtr()) {
        fprintf(stderr, "Could not allocate mailbox message.\n");
        if (!g_Shell.interactive)
            printf("error 4 message allocation failed.\n");
        Destroy();
        exit(3);
    }
}

void SendCommand(uint32_t command, int32_t sequence) {
    QelfMessage* m = reinterpret_cast<QelfMessage*>(g_Message->GetMsgPtr());
    memset(m, 0, kReceiveCapacity);
    m->magic = QELF_MAGIC;
    m->command = command;
    if (command == QELF_CMD_HISTORY_QUERY) {
        m->record.sequence = sequence;
        m->record.event_type = QELF_EVENT_ALL;
        m->record.mac[0] = 0xff;
    }
    g_Message->SetDataLen(QELF_MSG_SIZE);
    g_MailBox->SendMsg(0, 0, COMM_MBXID_QELF_SERVER, g_Message, &g_SendOptions, false);
}

bool Readable(int fd, long usec) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {0, usec};
    return select(fd + 1, &set, nullptr, nullptr, &tv) > 0;
}

// One exchange with the daemon: every new event is printed, since follows the end
// messages.  1 on success, 0 on a timeout, a receive error or a wrong magic.
int QelfShellPoll() {
    for (;;) {
        SendCommand(QELF_CMD_HISTORY_QUERY, g_Shell.since);
        time_t asked = time(nullptr);
        int32_t end_sequence = 0;
        for (;;) {
            while (!Readable(g_MailBox->GetMailBoxFd(), 1000)) {
                if (time(nullptr) > asked + 3)
                    return 0;
            }
            int16_t node, instance, mailbox;
            if (g_MailBox->RecvMsg(&node, &instance, &mailbox, &g_Message) != 0)
                return 0;
            if (g_Message->GetDataLen() != QELF_MSG_SIZE)
                continue;  // not a message of the event log
            QelfMessage* m = reinterpret_cast<QelfMessage*>(g_Message->GetMsgPtr());
            if (m->magic != QELF_MAGIC)
                return 0;
            if (m->command == QELF_CMD_HISTORY_RECORD) {
                g_Shell.PrintEvent(m->record);
            } else if (m->command == QELF_CMD_HISTORY_END) {
                end_sequence = m->record.sequence;
                break;
            }
        }
        if (end_sequence == g_Shell.since)
            return 1;
        g_Shell.since = end_sequence;
    }
}

int WriteConfig(const char* key, const char* value) {
    if (!QelfRewriteConfig(key, value))
        exit(1);
    OpenMailbox();
    SendCommand(QELF_CMD_RELOAD_CONFIG, 0);
    sleep(1);
    Destroy();
    return 0;
}

int Interactive() {
    printf(
        "Interactive Per-Station Event Logging Shell (enter \"help\" for help)\n"
        "station-log> ");
    fflush(stdout);
    struct termios saved, raw;
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)ICANON;  // echo stays as it was
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    bool input_open = true;
    auto next = []() -> int {
        unsigned char c;
        return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
    };
    time_t noted = time(nullptr);
    for (;;) {
        if (tty)
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        if (input_open) {
            while (!g_Shell.line_complete && Readable(STDIN_FILENO, 1000)) {
                int key = next();
                if (key < 0) {
                    input_open = false;  // end of input: keep showing events
                    break;
                }
                g_Shell.ReadKey(key, next);
            }
        } else {
            usleep(1000);
        }
        if (tty)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        if (g_Shell.line_complete && g_Shell.CommandLoop()) {
            Destroy();
            if (tty)
                tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            return 4;
        }
        time_t now = time(nullptr);
        if (now == noted)
            continue;
        noted = now;
        if (!QelfShellPoll()) {
            printf("Connection to the event logging server has been lost.\n");
            Destroy();
            return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    memset(&g_SendOptions, 0, sizeof g_SendOptions);
    const char* key = nullptr;
    const char* value = nullptr;
    if (g_Shell.ParseArgs(argc, argv, &key, &value) >= 0)
        return WriteConfig(key, value);

    OpenMailbox();
    if (!g_Shell.interactive) {
        if (!QelfShellPoll())
            printf("error 1 connection timeout.\n");
        printf("last %d\n", g_Shell.since);
        Destroy();
        return 0;
    }
    return Interactive();
}
