// A small daemon that echoes every datagram to its sender.
//
//   ucomm_echo_daemon MBX        through a UcommMailBox served by the service thread
//   ucomm_echo_daemon --raw MBX  through a plain family-30 socket (for comparison)
//
// It runs until SIGTERM or SIGINT; the mailbox form then deletes its mailbox and
// exits 0.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/UcommMailBox.h"

namespace {

Quor::UcommMailBox* g_Box = nullptr;

void Echo(void*, int16_t, int16_t node, int16_t instance, int16_t mailbox,
          Quor::UcommMailBoxMsg* msg) {
    static const Quor::Options_t kOptions = {Quor::UCOMM_UNRELIABLE, 0, false};
    g_Box->SendMsg(node, instance, mailbox, msg, &kOptions, false);
    delete msg;
}

int RunRaw(int16_t id) {
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = id;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        perror("ucomm_echo_daemon: raw mailbox");
        return 1;
    }
    char buf[1400];
    for (;;) {
        sockaddr_quor_kpost from{};
        socklen_t flen = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n < 0)
            continue;
        from.number_of_transmits = 0;
        from.transmit_interval = 0;
        sendto(fd, buf, (size_t)n, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool raw = argc == 3 && strcmp(argv[1], "--raw") == 0;
    if (argc != 2 && !raw) {
        fprintf(stderr, "usage: ucomm_echo_daemon [--raw] MBX\n");
        return 64;
    }
    int16_t id = (int16_t)atoi(argv[argc - 1]);
    if (raw)
        return RunRaw(id);

    // The service thread inherits the mask: the stop signals come to sigwait only.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    Quor::CommRcvCallBackFunc rcv;
    rcv.m_pRcvFunc = Echo;
    rcv.m_arg = nullptr;
    g_Box = new Quor::UcommMailBox(id, Quor::UCOMM_LOW, &rcv, nullptr);
    int32_t rc = g_Box->ActivateMailBox(Quor::SERVICE_THREAD_MODE, Quor::MB_RD_WR);
    if (rc != 0) {
        fprintf(stderr, "ucomm_echo_daemon: activating mailbox %d failed: %d\n", id, rc);
        delete g_Box;
        return 1;
    }
    int sig = 0;
    sigwait(&stop, &sig);
    delete g_Box;
    return 0;
}
