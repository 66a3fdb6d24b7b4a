// WncCmConnTemplate: the VPN connection templates (class 54, table NosConnTemplate,
// "default" for every address made at the first start).  A template binds a remote client
// subnet to an IPsec profile, the controller's south-bound interface and the rekeying
// values.  Every accepted create, change and delete is told to the SNMP agent and pushed
// to the security management module through the combined view; the live connections ask
// which template a client address falls into.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMCONNTEMPLATE_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMCONNTEMPLATE_H

#include <stdint.h>

#include <list>
#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// Heap records whose names are heap copies of their own; the receiver owns them and frees
// them with WncCmConnTemplate::CleanupTemplateList.
typedef std::list<_mib_connection_template_t*> ConnTemplateList;

class WncCmConnTemplate : public WncCmBase {
  public:
    static WncCmConnTemplate* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    // Whether any template binds the IPsec profile.
    bool IsIpSecProfileInUse(unsigned profileId);
    // The template whose subnet holds the client address, the longest mask winning (the
    // first in table order among equals): its id in id and at most size - 1 characters of
    // its name in name, which is returned; null when none matches, name is null or size is
    // below 2.
    char* GetConnTemplateId(unsigned clientAddr, unsigned& id, char* name, int size);
    // Appends a copy of every template: 0, QRET_NO_ENTRY for an empty table, or
    // QRET_NO_MEMORY (the list is then emptied).
    int GetAllConnTemplates(ConnTemplateList& list);
    // The same for the templates that bind the profile's id (0 also when there are none).
    int GetAllConnTemplates(const _mib_ipsec_profile_t& profile, ConnTemplateList& list);
    // The template of the record's id, else name, else subnet (address and mask), with the
    // bound profile's name: 0, QRET_INVALID_PARAM without a key, QRET_NO_ENTRY.  The name
    // is a heap copy the caller frees with DeallocateEntry; the profile name is the IPsec
    // module's.
    int GetOneConnTemplate(_mib_connection_template_t& rec);
    static void CleanupTemplateList(ConnTemplateList& list);
    // Replaces the record's name by a heap copy: 0 or QRET_NO_MEMORY.
    static int MakeCopy(_mib_connection_template_t& rec);
    static void DeallocateEntry(_mib_connection_template_t& rec);

  private:
    WncCmConnTemplate() = default;

    // A request's DbOperation and answer; the record the notifications carry is stored in
    // notified (the request, or the stored template after a create).
    int Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
               _NmsOperationType_t response, bool audit);
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, _mib_connection_template_t& rec,
                    int16_t requesterMbx);
    int CreateEntry(_mib_connection_template_t& rec);
    int ModifyEntry(_mib_connection_template_t& rec, int16_t requesterMbx);
    int DeleteEntry(_mib_connection_template_t& rec, int16_t requesterMbx);
    int CreateUpdateEntry(_mib_connection_template_t& rec, int16_t requesterMbx);
    int ValidateRekeyParameters(const _mib_connection_template_t& rec);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_connection_template_t& rec);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_connection_template_t& rec);
    static void CreateDefaultConnTemplate(_mib_connection_template_t& rec);

    // The template a successful CREATE stored, with its own name.
    _mib_connection_template_t m_Created{};
    std::string m_CreatedName;
};

}  // namespace Quor

#endif
