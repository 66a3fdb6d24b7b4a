// The rogue log.
#include "RapLogMgr.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "rap_common.h"
#include "util/inet_utils.h"
#include "util/quor_root.h"

namespace Quor {

RapLogMgr* GetRapLogMgr() {
    static RapLogMgr mgr;
    return &mgr;
}

int RapLogMgr::Init(UcommMailBox* mailbox, const char* fileName) {
    if (mailbox == nullptr || fileName == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL in RapLogMgr::%s", "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    m_FileName = QuorPath(fileName);
    return 0;
}

void RapLogMgr::Write(const char* text) {
    if (!m_Enabled || m_FileName.empty())
        return;
    char now[32];
    timestamp_get_now(now);
    snprintf(m_Stamp, sizeof m_Stamp, "[%s] ", now);
    FILE* f = fopen(m_FileName.c_str(), "a+");
    if (f == nullptr) {
        RAP_ERROR("RapLogMgr::Write - failed to open log file %s. Error = %s", m_FileName.c_str(),
                  strerror(errno));
        return;
    }
    fprintf(f, "%s %s\n", m_Stamp, text);
    fclose(f);
}

}  // namespace Quor
