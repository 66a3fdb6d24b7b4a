#include "local_upload.h"

#include <string>

#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "quor_conf.h"

namespace Quor {

int UploadLocalInterfaces() {
    std::string udp, real;
    bool haveUdp = QuorConfValue("UDP_IF", udp);
    bool haveReal = QuorConfValue("REAL_IF", real);
    int r = WncInterfaceMgr::Instance()->UploadFromLocal(true, haveUdp ? udp.c_str() : nullptr,
                                                         haveReal ? real.c_str() : nullptr);
    if (r != 0)
        CFG_ERROR("WncCmWncVars::%s -> Unable to upload interfaces from local WNC", "Init");
    return r;
}

}  // namespace Quor
