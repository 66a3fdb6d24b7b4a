// RapLogMgr: the rogue log, dated lines appended to /opt/quor/var/log/rogueap.log while the
// rogue settings switch logging on.
#ifndef QUOR_WNC_ROGUE_RAPLOGMGR_H
#define QUOR_WNC_ROGUE_RAPLOGMGR_H

#include <string>

#include "comm/UcommMailBox.h"

namespace Quor {

class RapLogMgr {
  public:
    virtual ~RapLogMgr() = default;
    // The file name goes through the root prefix.
    int Init(UcommMailBox* mailbox, const char* fileName);
    // "[MM/DD hh:mm:ss.mmm]  text\n", appended; nothing while disabled.
    void Write(const char* text);
    void Write(const std::string& text) { Write(text.c_str()); }
    void Enable() { m_Enabled = true; }
    void Disable() { m_Enabled = false; }
    bool IsEnabled() const { return m_Enabled; }

  private:
    std::string m_FileName;
    char m_Stamp[256] = "";
    UcommMailBox* m_pMailBox = nullptr;
    bool m_Enabled = false;
};

RapLogMgr* GetRapLogMgr();

}  // namespace Quor

#endif
