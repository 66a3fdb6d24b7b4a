// The zero-net switch of the appliance's kernel.
#include "WncCmWncMisc.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "commit_effects.h"
#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

const char kZeronetFile[] = "/proc/sys/net/core/quor_mod_zeronet";

// Writes the switch's digit into its /proc file: 0, or the errno of the failure.
int WriteSwitch(bool on) {
    std::string path = QuorPath(kZeronetFile);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        CFG_ERROR("WncCmWncMisc::%s -> Can't open %s: %s", "ExecuteZeroNetFlag", path.c_str(),
                  strerror(err));
        return err;
    }
    const char* digit = on ? "1\n" : "0\n";
    int r = write(fd, digit, 2) == 2 ? 0 : errno;
    if (close(fd) != 0 && r == 0)
        r = errno;
    if (r != 0)
        CFG_ERROR("WncCmWncMisc::%s -> Can't write %s: %s", "ExecuteZeroNetFlag", path.c_str(),
                  strerror(r));
    return r;
}

}  // namespace

void WncMiscTraits::Defaults(Record& r) {
    memset(&r, 0, sizeof r);
    r.m_ZeronetPacket = NMS_DISABLE;
}

void WncMiscTraits::Dump(const Record& r) {
    CFG_TRACE(NMS_DEBUG_TRFLG, "------------- WNC_MISC GLOBAL VARIABLES------------ ");
    CFG_TRACE(NMS_DEBUG_TRFLG, "FieldMask     = %llx",
              static_cast<unsigned long long>(r.m_FieldMask));
    CFG_TRACE(NMS_DEBUG_TRFLG, "ZeronetPacket = %d", static_cast<int>(r.m_ZeronetPacket));
}

WncCmWncMisc* WncCmWncMisc::Instance() {
    static WncCmWncMisc instance;
    return &instance;
}

int WncCmWncMisc::ExecuteZeroNetFlag(const _mib_wnc_misc_t& newRecord,
                                     const _mib_wnc_misc_t& oldRecord) {
    if (newRecord.m_ZeronetPacket == oldRecord.m_ZeronetPacket)
        return 0;
    bool on = newRecord.m_ZeronetPacket == NMS_ENABLE;
    int r = WriteSwitch(on);
    if (on)
        return r;
    // Routes cached while the switch was on may still carry zero-net addresses.
    NmsOutput out;
    const char* const argv[] = {"ip", "route", "flush", "cache", nullptr};
    return NmsForkExecWait(out, "/sbin/ip", argv, nullptr);
}

void WncCmWncMisc::Started() {
    _mib_wnc_misc_t cleared;
    memset(&cleared, 0, sizeof cleared);
    ExecuteZeroNetFlag(m_Record, cleared);
}

void WncCmWncMisc::Changed(const _mib_wnc_misc_t& request, const _mib_wnc_misc_t& old) {
    // A SET that does not mark the switch leaves it as stored. The kernel is switched once
    // the row has the new value: a change the database could not store leaves both.
    if (request.m_FieldMask & M_WNC_MISC_ZERONET_PACKET)
        AfterCommit([this, request, old] { ExecuteZeroNetFlag(request, old); });
}

void WncCmWncMisc::ResetMiscToDefault() {
    WncMiscTraits::Defaults(m_Record);
    m_Record.m_FieldMask = M_WNC_MISC_ZERONET_PACKET;
    Nos::instance().Attach();
    NosWncMiscAction a;
    if (a.FetchAllForUpdate() > 0) {
        auto* row = a.GetFirst();
        _mib_wnc_misc_t old;
        memset(&old, 0, sizeof old);
        row->CopyTo(old);
        row->SetSomeFieldsUsing(m_Record);
        a.UpdateCurrentRow();
        ExecuteZeroNetFlag(m_Record, old);
    }
    Nos::instance().CommitOrReport();
}

}  // namespace Quor
