// Fuzz target: messages to the event-log daemon as they come off its mailbox (each of
// the message's exact size), handled as the daemon handles a local sender's: the magic
// checked, a new event's text terminated, stored in the ring and written as its log
// line when its class asks for one, a history query answered from the ring; and lines
// of the daemon's configuration file.  The first byte picks messages or configuration;
// the log files are /dev/null under a temporary root.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "QelfBuffer.h"
#include "QelfFiles.h"
#include "QelfMgr.h"
#include "qelf_message.h"
#include "util/quor_root.h"

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

Quor::QelfMgr* g_mgr;
Quor::QelfBuffer* g_ring;

void Message(const QelfMessage& in) {
    QelfMessage msg;
    memcpy(&msg, &in, sizeof msg);
    if (msg.magic != QELF_MAGIC && msg.magic != QELF_MAGIC_ALT)
        return;
    if (msg.command == QELF_CMD_NEW_EVENT) {
        qelf_terminate_text(&msg.record);
        g_ring->Add(msg.record);
        if (msg.record.log_class == QELF_LOG_CONFIGURED ||
            msg.record.log_class == QELF_LOG_DIAGNOSTICS)
            g_mgr->LogEvent(msg.record);
    } else if (msg.command == QELF_CMD_HISTORY_QUERY) {
        const Quor::QelfBuffer::Slot* slot = g_ring->FindNewer(msg.record.sequence);
        for (int sent = 0; slot && sent < QELF_HISTORY_BATCH; ++sent, slot = slot->next)
            Check(slot->record.text[QELF_TEXT_SIZE - 1] == '\0');
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/qelf-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    static std::string made = dir;
    atexit([] { std::filesystem::remove_all(made); });
    std::string root = dir;
    for (const char* d :
         {"/opt", "/opt/quor", "/opt/quor/var", "/opt/quor/var/log", "/opt/wlan", "/opt/wlan/etc"})
        mkdir((root + d).c_str(), 0755);
    for (const char* f : {Quor::kQelfEventLog, Quor::kQelfDaemonLog})
        if (symlink("/dev/null", (root + f).c_str()) != 0)
            abort();
    FILE* conf = fopen((root + Quor::kQelfConfigFile).c_str(), "w");
    if (conf == nullptr)
        abort();
    fputs("syslog on\nfilelog on\n", conf);
    fclose(conf);
    setenv("QUOR_ROOT", dir, 1);
    quor_root_reload();
    g_mgr = new Quor::QelfMgr;
    g_ring = new Quor::QelfBuffer(256);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            int syslog_on = 0, file_on = 0;
            Quor::QelfParseConfigLine(line.c_str(), &syslog_on, &file_on);
            at = end + 1;
        }
        return 0;
    }
    for (size_t at = 1; at + QELF_MSG_SIZE <= size; at += QELF_MSG_SIZE) {
        QelfMessage msg;
        memcpy(&msg, data + at, sizeof msg);
        Message(msg);
    }
    return 0;
}
