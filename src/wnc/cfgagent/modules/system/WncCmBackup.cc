// The configuration backup: the database's own online backup into a file the request
// chooses within the places a backup may go.
#include "WncCmBackup.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "agent_common.h"
#include "record_reply.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

const char kDefaultName[] = "dbbackup.dbs";
const char kLogDir[] = "/opt/quor/var/log";
const char kDatabaseName[] = "quordb.dbs";
const char kFailedText[] =
    "Error: Failed to backup Quor configuration database quordb.dbs. Possible reason could be "
    "insufficient space left on device";

std::string RealDir(const std::string& dir) {
    char real[PATH_MAX];
    return realpath(dir.c_str(), real) ? std::string(real) : std::string();
}

std::string StripSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The database directory: the agent's working directory.
std::string DatabaseDir() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

// The database file itself and its journal are never a backup's target.
bool IsDatabaseFile(const std::string& base) {
    size_t n = strlen(kDatabaseName);
    return base.compare(0, n, kDatabaseName) == 0 && (base.size() == n || base[n] == '-');
}

}  // namespace

WncCmBackup* WncCmBackup::Instance() {
    static WncCmBackup instance;
    return &instance;
}

std::string WncCmBackup::BackupPath(const _mib_backup_t& request) {
    if ((request.m_FieldMask & M_BACKUP_OUTPUT_FILE_NAME) == 0)
        return kDefaultName;
    const char* name = request.m_OutputFileName;
    if (name == nullptr || name[0] == '\0')
        return QuorPath(std::string(kLogDir) + "/" + kDefaultName);
    std::string given(name);
    if (given.find("..") != std::string::npos)
        return std::string();
    size_t slash = given.rfind('/');
    std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
    if (base.empty() || base == "." || IsDatabaseFile(base))
        return std::string();
    if (slash == std::string::npos)
        return given;  // in the database directory
    if (given[0] != '/')
        return std::string();
    std::string dir = StripSlashes(QuorPath(given.substr(0, slash + 1)));
    std::string path = dir + "/" + base;
    std::string real = RealDir(dir);
    std::string logDir = QuorPath(kLogDir);
    std::string dbDir = RealDir(DatabaseDir());
    if (!real.empty() && (real == RealDir(logDir) || real == dbDir)) {
        // The database's files by another name of its directory.
        return real == dbDir && IsDatabaseFile(base) ? std::string() : path;
    }
    // A log directory that does not exist (yet): the backup itself fails.
    return real.empty() && dir == logDir ? path : std::string();
}

int WncCmBackup::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           const _mib_backup_t& rec) {
    SwapToResponse(hdr);
    hdr.m_NumOfRecords = 1;
    return SendRecordAnswer(*this, msg, hdr, nms_msg_backup_write, &rec, "SendReply",
                            "can't send set response");
}

int WncCmBackup::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_backup_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_backup_read, rec)) {
        CFG_ERROR("WncCmBackup::%s -> Mailbox message is corrupted", "ProcessCreate");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendReply(msg, hdr, rec);
    }
    std::string path = BackupPath(rec);
    if (path.empty()) {
        CFG_ERROR("WncCmBackup::%s -> refused backup file name %.200s", "ProcessCreate",
                  rec.m_OutputFileName);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        hdr.pm_ErrorDescr =
            "Error: The backup file must be in /opt/quor/var/log or the "
            "database directory.";
        return SendReply(msg, hdr, rec);
    }
    if (Nos::instance().Backup(path.c_str())) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    } else {
        CFG_ERROR("WncCmBackup::%s -> backup into %s failed", "ProcessCreate", path.c_str());
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        hdr.pm_ErrorDescr = kFailedText;
    }
    Nos::instance().EndRead();
    AuditChange(NMS_CLASS_TYPE_BACKUP, hdr.m_OperationType, &rec, nullptr);
    return SendReply(msg, hdr, rec);
}

int WncCmBackup::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    _mib_backup_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_BACKUP_OUTPUT_FILE_NAME;
    rec.m_OutputFileName = "";
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, rec);
}

int WncCmBackup::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}
int WncCmBackup::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

// Answers are not expected here: dropped without a reply.
int WncCmBackup::ProcessCreateResponse(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&) {
    return QRET_UNSUPPORTED;
}
int WncCmBackup::ProcessSetResponse(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&) {
    return QRET_UNSUPPORTED;
}
int WncCmBackup::ProcessDeleteResponse(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&) {
    return QRET_UNSUPPORTED;
}
int WncCmBackup::ProcessGetResponse(_nms_message_header_t&, NmsMailboxMsg&, _nms_buffer_t&) {
    return QRET_UNSUPPORTED;
}

}  // namespace Quor
