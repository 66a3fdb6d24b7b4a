// WncCmCountryProfile: the module of the country classes 73, 74, 75, 81 and 82.  Until
// country and regulatory files are configured it answers from the default channel plan.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCMCOUNTRYPROFILE_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCMCOUNTRYPROFILE_H

#include <atomic>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmCountryProfile : public WncCmBase {
  public:
    static WncCmCountryProfile* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    bool HasCountryProfileChanged() const { return m_Changed.load(); }
    int GetAllChannels(NmsAtsIfModeType_t mode, unsigned char* list, int max);
    int ValidateAllChannelList(unsigned char* list, int count, char* text, int textSize);
    // The default plan's country.
    const char* GetCountryCode() const { return "US"; }
    const char* GetCountryName() const { return "United States"; }
    bool IsDomainCheckEnabled() const { return m_DomainCheck.load(); }
    void EnableChannelDomainCheck() { m_DomainCheck = true; }
    void DisableChannelDomainCheck() { m_DomainCheck = false; }

  private:
    WncCmCountryProfile() = default;
    std::atomic<bool> m_Changed{false};
    std::atomic<bool> m_DomainCheck{true};
};

}  // namespace Quor

#endif
