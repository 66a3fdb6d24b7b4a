// cfgagent for the AP manager's tests: in place of the system-summary module (class 93) a
// hook whose ACTION does what no request of the agent does: it orders the AP whose node id
// is the header's instance id to reboot without naming a reason (WncAtsMgr::RebootAp).
// The answer is a header-only ACTION_RESPONSE: status 0, or NO_SUCH_INSTANCE (1) when the
// AP has no row.  Its SET holds the configuration manager's thread, as a long handling
// would: it writes the file /var/run/agent-held and returns (answering SET_RESPONSE) once
// the file /var/run/agent-release exists (which it removes), or after 60 s.
#include <unistd.h>

#include <string>

#include "CfgAgent.h"
#include "cfg_modules.h"
#include "modules/system/WncCmSysSummary.h"
#include "nodes/ap_manager.h"
#include "stub_modules.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace {

using namespace Quor;

class ApTestHook : public WncCmBase {
  public:
    int ProcessSet(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t&) override {
        const std::string release = QuorPath("/var/run/agent-release");
        if (FILE* f = fopen(QuorPath("/var/run/agent-held").c_str(), "w"))
            fclose(f);
        for (int waited = 0; waited < 60000 && access(release.c_str(), F_OK) != 0; waited += 5)
            usleep(5000);
        // Each release ends one hold: the next SET holds again.
        unlink(release.c_str());
        return SendHeaderAnswer(GetLocalMailBox(), m, h, NMS_OPERATION_STATUS_SUCCESS,
                                "ApTestHook");
    }
    int ProcessAction(_nms_message_header_t& h, NmsMailboxMsg& m, _nms_buffer_t&) override {
        _mib_ats_entry_t r{};
        std::string descr;
        bool found = false;
        {
            NosAtsAction row;
            row.SetSearchKey(static_cast<int>(h.m_Id.m_InstanceId));
            if (row.Fetch() > 0) {
                NosAts* ap = row.GetFirst();
                r.m_NodeId = static_cast<uint16_t>(ap->id);
                r.m_CommNodeId = static_cast<uint16_t>(ap->commNodeId);
                descr = ap->descr ? ap->descr : "";
                found = true;
            }
            Nos::instance().CommitOrReport();
        }
        r.m_Descr = descr.c_str();
        if (found)
            WncAtsMgr::Instance()->RebootAp(r);
        return SendHeaderAnswer(
            GetLocalMailBox(), m, h,
            found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE,
            "ApTestHook");
    }
};

}  // namespace

int main(int argc, char** argv) {
    static ApTestHook hook;
    ReplaceModule(WncCmSysSummary::Instance(), &hook);
    return Quor::CfgAgentMain(argc, argv);
}
