// One mailbox datagram: an owned, zero-filled byte buffer of fixed capacity and the
// number of bytes it holds.
#ifndef QUOR_COMM_UCOMM_UCOMMMAILBOXMSG_H
#define QUOR_COMM_UCOMM_UCOMMMAILBOXMSG_H

#include <stdint.h>

namespace Quor {

// Capacity of the messages the mailbox service thread receives into.
constexpr uint32_t UCOMM_RCV_MSG_SIZE = 1400;

class UcommMailBoxMsg {
  public:
    explicit UcommMailBoxMsg(uint32_t capacity);
    ~UcommMailBoxMsg();
    UcommMailBoxMsg(const UcommMailBoxMsg&) = delete;
    UcommMailBoxMsg& operator=(const UcommMailBoxMsg&) = delete;

    uint32_t GetBufSize() const { return m_BufSize; }
    uint32_t GetDataLen() const { return m_DataLen; }
    char* GetMsgPtr() const { return m_pData; }
    // Sets the data length; a length above the capacity is cut to the capacity.
    void SetDataLen(uint32_t length);
    // Copies length bytes to the start of the buffer and sets the data length; null
    // data or a length above the capacity changes nothing.
    void SetMsgData(const char* data, uint32_t length);

  private:
    uint32_t m_BufSize;
    uint32_t m_DataLen;
    char* m_pData;
};

}  // namespace Quor

#endif
