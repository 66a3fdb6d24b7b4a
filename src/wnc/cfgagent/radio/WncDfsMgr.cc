#include "WncDfsMgr.h"

#include "agent_common.h"

namespace Quor {

WncDfsMgr* WncDfsMgr::Instance() {
    static WncDfsMgr instance;
    return &instance;
}

WncDfsMgr::WncDfsMgr() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncDfsMgr::~WncDfsMgr() {
    pthread_mutex_destroy(&m_Lock);
}

int WncDfsMgr::Init(UcommMailBox* localMailbox) {
    return WncCmBase::Init(localMailbox);
}

int WncDfsMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

uint8_t WncDfsMgr::GetOperationalChannel(uint8_t channel) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Moved.find(channel);
    return it == m_Moved.end() ? channel : it->second;
}

void WncDfsMgr::SetOperationalChannel(uint8_t channel, uint8_t operChannel) {
    NmsMutexGuard guard(&m_Lock);
    if (operChannel == 0 || operChannel == channel)
        m_Moved.erase(channel);
    else
        m_Moved[channel] = operChannel;
}

}  // namespace Quor
