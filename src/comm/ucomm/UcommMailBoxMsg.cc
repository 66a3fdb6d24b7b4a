// Mailbox datagrams.
#include "UcommMailBoxMsg.h"

#include <string.h>

namespace Quor {

UcommMailBoxMsg::UcommMailBoxMsg(uint32_t capacity)
    : m_BufSize(capacity), m_DataLen(0), m_pData(new char[capacity ? capacity : 1]()) {}

UcommMailBoxMsg::~UcommMailBoxMsg() {
    delete[] m_pData;
}

void UcommMailBoxMsg::SetDataLen(uint32_t length) {
    m_DataLen = length <= m_BufSize ? length : m_BufSize;
}

void UcommMailBoxMsg::SetMsgData(const char* data, uint32_t length) {
    if (data == nullptr || length > m_BufSize)
        return;
    memcpy(m_pData, data, length);
    m_DataLen = length;
}

}  // namespace Quor
