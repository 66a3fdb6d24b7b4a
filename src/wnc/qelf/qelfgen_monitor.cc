// qelfgen's generator thread: one burst of events per second for the configured
// duration, then the summary and the stop.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "comm/comm_mailbox_ids.h"
#include "comm/mailbox_room.h"
#include "qelfgen.h"

namespace Quor {

namespace {

void GenThread(QelfGenState* state, UcommMailBox* mailbox) {
    sleep(1);
    for (uint32_t n = 1;; ++n) {
        if (n <= state->duration)
            QelfGenSendBurst(state, mailbox);
        if (n == state->duration) {
            QelfGenSummary(state);
            sleep(1);
            QelfGenStop();
            return;
        }
        sleep(1);
    }
}

}  // namespace

void QelfGenStartThread(QelfGenState* state, UcommMailBox* mailbox) {
    std::thread(GenThread, state, mailbox).detach();
}

void QelfGenSendBurst(QelfGenState* state, UcommMailBox* mailbox) {
    Options_t options;
    memset(&options, 0, sizeof options);
    // A second's events go back to back, each when the daemon's queue has room for it: a
    // local send to a full queue is dropped unseen, so a daemon held for a moment would
    // lose the rest of the burst.
    const int64_t cost = MailboxQueueCost(QELF_MSG_SIZE);
    int64_t room = 0;
    auto askRoom = [&] { return mailbox->ReceiverRoom(COMM_MBXID_QELF_SERVER); };
    for (int t = 1; t < kQelfGenTypes; ++t) {
        for (uint32_t i = 0; i < state->rate[t]; ++i) {
            if (room < cost)
                room = WaitForMailboxRoom(askRoom, cost);
            room -= cost;
            ++state->sent[t];
            UcommMailBoxMsg msg(QELF_MSG_SIZE);
            QelfMessage* m = reinterpret_cast<QelfMessage*>(msg.GetMsgPtr());
            m->magic = QELF_MAGIC;
            m->command = QELF_CMD_NEW_EVENT;
            m->record.event_type = (uint32_t)t;
            m->record.log_class = QELF_LOG_RING_ONLY;
            memset(m->record.mac, 0x01, sizeof m->record.mac);
            memset(m->record.text, 0x01, 128);
            m->record.text_len = 128;
            msg.SetDataLen(QELF_MSG_SIZE);
            mailbox->SendMsg(0, 0, COMM_MBXID_QELF_SERVER, &msg, &options, false);
        }
    }
}

void QelfGenSummary(const QelfGenState* state) {
    std::string text = "QELFGEN:: station events ";
    char part[64];
    for (int t = 1; t < kQelfGenTypes; ++t) {
        snprintf(part, sizeof part, "[%s:%d]", qelf_event_name((uint32_t)t), (int)state->sent[t]);
        text += part;
    }
    snprintf(part, sizeof part, " for %d sec\n", (int)state->duration);
    text += part;
    if (text.size() > 511)
        text.resize(511);
    fputs(text.c_str(), stderr);
}

}  // namespace Quor
