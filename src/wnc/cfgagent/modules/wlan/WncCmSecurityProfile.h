// WncCmSecurityProfile: the security profiles (class 23, table NosSecurityProfile) that ESS
// profiles name: their requests and validation, the notifications to the registrar (6),
// the 802.1X authenticator (41), the SNMP agent (27) and the generic QoS classifier (120),
// the security part of the AP service records and the WPA pre-shared key derivation.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYPROFILE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYPROFILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "psk_cache.h"

namespace Quor {

class WncCmSecurityProfile : public WncCmBase {
  public:
    static WncCmSecurityProfile* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // ---- queries of the other modules ----
    bool Exists(const char* name);
    // True when the named profile is stored with that owner.
    bool ValidateOwner(const char* name, NmsProfileOwner_t owner);
    // The owner rule of a request naming a stored profile of storedOwner (modification
    // text on a refusal).
    bool ValidateOwner(_mib_security_profile_t& rec, NmsProfileOwner_t storedOwner);
    // The stored profile with owned strings and its RADIUS server fields filled in (release
    // it with DeallocateEntry): 0, 0xFFF50009 for a null name, 0xFFF50008, or the copy's
    // failure.
    int GetSecProfile(const char* name, _mib_security_profile_t& rec);
    static int MakeCopy(_mib_security_profile_t& rec);
    static void DeallocateEntry(_mib_security_profile_t& rec);
    // Notifications to the observers registered with the same flag (the WEP key of rec
    // is turned into its bytes first when it is written "0x" and hexadecimal digits).
    int SendCreateNotification(_mib_security_profile_t& rec, bool flag);
    int SendDeleteNotification(_mib_security_profile_t& rec, bool flag);
    int SendAvcNotification(_mib_security_profile_t& rec, bool flag);
    // True when any profile names the RADIUS profile as primary or secondary, the names
    // compared without regard to case.
    bool IsRadiusProfileUsed(const char* name);
    // A RADIUS profile changed: the profiles that name it are notified with its server.
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t& radius);
    bool IsExternalAuthMethodConfigured();
    bool IsCaptivePortalEnabled(const char* name);
    int GetStaticWepProfileCount();
    // 0xFFF50007 when a static-WEP profile already uses the WEP key index, else 0.
    int ValidateKeyIndex(int index);

    // ---- the security part of AP service records ----
    // Fills the security fields of the service from the named profile and sets their bits:
    // 0, or 0xFFFE0001 (nothing filled) when there is no such profile.  Safe on any
    // thread: it uses a record and a cursor of its own.
    int FillInService(const NmsByteArray_t& name, _mib_service_t& service);
    // Clears each service bit whose profile field profile's mask does not mark.
    static void MapSecurityProfileToServiceFieldMask(const _mib_security_profile_t& profile,
                                                     uint64_t& mask);
    // Clears the service bits 6, 7, 13, 14, 20, 21 and 30.
    static void ResetServiceFieldMask(uint64_t& mask);
    // The named profile's WPA pre-shared key for the SSID in key (32 bytes): the key's
    // bytes, or null (no profile, no PSK, or the derivation failed).  A "0x" PSK is taken
    // as its digits (length 0 at a bad digit).  Derived keys are kept until the profile's
    // PSK changes or the profile goes.
    // memo, when given, keeps each profile's stored PSK ("" when it has none) from the
    // first call that reads it, for the replies of one request: they are made in one turn
    // of the agent, so no profile changes among them.
    using PskMemo = std::unordered_map<std::string, std::string>;
    unsigned char* GetEncryptedPassphraseKey(const char* ssid, const char* profileName,
                                             NmsByteArray_t& key, PskMemo* memo = nullptr);
    // The hexadecimal digits of src from its index 2 on, as bytes, into dst; length 0 at
    // a character that is not a digit.  src and dst may be the same array.
    static void ConvertHexToAscii(const NmsByteArray_t& src, NmsByteArray_t& dst);

    // ---- validation ----
    // Checks and completes a request against the stored profile (null for a create): 0,
    // or the refusal's code with its text in text.
    int ValidateSecurityProfile(_mib_security_profile_t& rec, const _mib_security_profile_t* old,
                                char* text, size_t size);
    // The primary and secondary RADIUS profiles the request names: their servers copied
    // into the record; 0, 0xFFF50007 or 0xFFF5001C with the text.
    int ValidateRadiusServerInfo(_mib_security_profile_t& rec, const _mib_security_profile_t* old,
                                 char* text, size_t size);
    // 0 when every byte from index 2 up to the length is a hexadecimal digit, else 1.
    static int ValidateHex(const NmsByteArray_t& key);

    // The key cache (for the benchmark and tests).
    PskCache& KeyCache() { return m_Keys; }

  private:
    WncCmSecurityProfile() = default;

    int CreateDefaultProfile();
    int CreateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _mib_security_profile_t& rec);
    int UpdateEntry(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _mib_security_profile_t& rec);
    int CreateInDb(_mib_security_profile_t& rec);
    // The RADIUS server fields of the profiles rec names, where rec has none yet.
    void FillInRadiusInfo(_mib_security_profile_t& rec);
    static bool IsSecurityProfileChanged(const _mib_security_profile_t& request,
                                         const _mib_security_profile_t& old);
    int SendNotification(_mib_security_profile_t& rec, _NmsOperationType_t op, bool flag);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_security_profile_t& rec);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_security_profile_t& rec,
               int code, const char* text);
    bool ReadRequest(_nms_buffer_t& buf, _mib_security_profile_t& rec);
    // The named profile's stored PSK into psk: false when there is no such profile or its
    // PSK is empty or longer than 66 bytes.
    bool StoredPsk(const char* profileName, std::string& psk);
    void Dump(const _mib_security_profile_t& rec);

    PskCache m_Keys;
    char m_Text[200] = "";
};

}  // namespace Quor

#endif
