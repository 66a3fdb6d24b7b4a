// The command tool's category switches and the admin-status file.
#include "diag_cmd.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <new>
#include <string>

#include "comm/UcommMailBox.h"
#include "comm/comm_mailbox_ids.h"
#include "diag_log.h"
#include "diag_rules.h"
#include "diag_types.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"

namespace Quor {

bool Diag_isPassiveStandby() {
    FILE* f = fopen(QuorPath(kDiagRoleFile).c_str(), "r");
    if (!f)
        return false;
    char role[128] = "";
    if (fscanf(f, "NP1ROLE=%127s", role) != 1)
        role[0] = '\0';
    fclose(f);
    return strcmp(role, "passive") == 0;
}

bool Diag_setAdminStatus(uint32_t category, uint32_t action) {
    const char* word = DiagCategoryWord(category);
    const char* status = action == kDiagCmdStart ? "on" : "off";
    Diag_log("DIAGCONF::DEBUG: Category = %s Status = %s\n", word, status);
    quor_syslog(LOG_LOCAL2 | LOG_INFO,
                "%i | nms | info | CONFIG | [MODIFY:Diagnostics] Set admin status to %s for %s "
                "diagnostics",
                (int)time(nullptr), status, word);

    char replacement[256];
    snprintf(replacement, sizeof replacement, "%s %s\n", word, status);
    std::string path = DiagWorkingPath(kDiagAdminFileName);
    std::string text;
    bool matched = false;
    if (FILE* f = fopen(path.c_str(), "r")) {
        char line[1024];
        size_t wordLen = strlen(word);
        while (fgets(line, sizeof line, f)) {
            if (strncmp(line, word, wordLen) == 0) {
                text += replacement;
                matched = true;
            } else {
                text += line;
            }
        }
        fclose(f);
    }
    if (!matched)
        text += replacement;
    if (!WriteFileAtomic(path, text, 0644)) {
        fprintf(stderr, "diagd: cannot write %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

namespace {

struct CmdTool {
    UcommMailBox* box = nullptr;
    UcommMailBoxMsg* msg = nullptr;
    DiagCmdMsg cmd = {};
    Options_t options = {};

    [[noreturn]] void Exit(int status) {
        delete msg;
        delete box;
        exit(status);
    }

    // Steps common to both switches: the mailbox, the message and the on/off word.
    void Open(const char* word) {
        box = new (std::nothrow) UcommMailBox(COMM_MBXID_DIAG_CMD, UCOMM_LOW, 0);
        if (!box) {
            fprintf(stderr, "diagd: cannot build mailbox %d\n", COMM_MBXID_DIAG_CMD);
            exit(1);
        }
        if (box->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
            fprintf(stderr, "diagd: cannot open mailbox 0:0:%d: %s\n", COMM_MBXID_DIAG_CMD,
                    strerror(errno));
            Exit(2);
        }
        msg = new (std::nothrow) UcommMailBoxMsg(sizeof(DiagCmdMsg));
        if (!msg || !msg->GetMsgPtr())
            Exit(3);
        memset(&options, 0, sizeof options);
        cmd.magic = kDiagCmdMagic;
        if (word && strcmp(word, "on") == 0)
            cmd.action = kDiagCmdStart;
        else if (word && strcmp(word, "off") == 0)
            cmd.action = kDiagCmdStop;
        else
            Exit(3);
    }

    void Switch(uint32_t category) {
        cmd.category = category;
        if (!Diag_setAdminStatus(category, cmd.action))
            Exit(1);
        sleep(1);
        msg->SetMsgData(reinterpret_cast<const char*>(&cmd), sizeof cmd);
        box->SendMsg(0, 0, COMM_MBXID_DIAGD, msg, &options, false);
        sleep(1);
    }
};

}  // namespace

void Diag_sendCategoryCmd(uint32_t category, const char* word) {
    CmdTool tool;
    tool.Open(word);
    tool.Switch(category);
    tool.Exit(0);
}

void Diag_sendApCategoryCmd(const char* word) {
    CmdTool tool;
    tool.Open(word);
    for (uint32_t category : {DIAG_CAT_RN20, DIAG_CAT_RN30, DIAG_CAT_APINTF})
        tool.Switch(category);
    tool.Exit(0);
}

}  // namespace Quor
