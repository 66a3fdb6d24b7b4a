// WncCmRemAuth: the module of class 94, the remote password check.  A GET carrying a user
// name and a password from a daemon of this node is answered "Access OK" when the pair
// matches the controller's own system account, else "Access Denied".  After too many
// failures for one name in a short time the name is refused without a check for a while.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMREMAUTH_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMREMAUTH_H

#include <time.h>

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmRemAuth : public WncCmBase {
  public:
    static WncCmRemAuth* Instance();

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // The check changes nothing: a SET is answered UNSUPPORTED.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // Failures of one name that close it for the rest of the window, and the window.
    static constexpr int kMaxFailures = 5;
    static constexpr time_t kWindowSeconds = 60;

  private:
    WncCmRemAuth() = default;
    int SendRemAuthReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                         const _mib_rem_auth_t& rec);
    // Whether the name is refused without a check now, and the count of a failure.
    bool Locked(const std::string& name, time_t now);
    void Failed(const std::string& name, time_t now);

    struct Failures {
        time_t first;
        int count;
    };
    std::map<std::string, Failures> m_Failures;
};

// Whether password hashes to the shadow hash of the system account user.
bool SystemPasswordMatches(const char* user, const char* password);

}  // namespace Quor

#endif
