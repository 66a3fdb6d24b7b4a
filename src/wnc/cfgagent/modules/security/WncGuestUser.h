// WncGuestUser: the module of class 100, temporary guest accounts (a name, a password and
// a validity window).  The accounts live in the text file guestusers.conf, one
// "name password start end" line each, and in a map loaded from it at start that answers
// reads.  The security management module, and the SNMP agent while it is registered, are
// told of every change.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCGUESTUSER_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCGUESTUSER_H

#include <stdint.h>

#include <map>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncGuestUser : public WncCmBase {
  public:
    static WncGuestUser* Instance();
    static constexpr size_t kMaxGuests = 32;
    // Longest name or password a request may give; the map's key holds this many.
    static constexpr size_t kMaxText = 64;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    // The file under the root prefix.
    static std::string FilePath();
    size_t Count() const { return m_Users.size(); }

  private:
    struct Guest {
        std::string name, password;
        uint32_t start = 0, end = 0;
    };

    WncGuestUser() = default;
    int ReadGuestUsers();
    // 0 absent, 1 present, -1 when the file cannot be read.
    int UserExists(const std::string& name);
    int AddGuestUser(const Guest& g);
    int UpdateGuestUser(const Guest& g);
    int DeleteGuestUser(const std::string& name);
    void CreateUpdateGuestUserDB(const Guest& g);
    void DeleteGuestUserDB(const std::string& name);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_guest_user_t& rec);
    int SendNotificationToAppln(_NmsOperationType_t op, const _mib_guest_user_t& rec);
    static void Dump(const _mib_guest_user_t& rec);
    static _mib_guest_user_t Record(const Guest& g);

    std::map<std::string, Guest> m_Users;
};

}  // namespace Quor

#endif
