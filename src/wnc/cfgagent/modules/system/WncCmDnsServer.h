// WncCmDnsServer: the module of class 77, the controller's DNS name servers and its DNS
// domain.  It keeps no table: the running resolver file is the store, and every operation
// reads it or replaces it whole.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMDNSSERVER_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMDNSSERVER_H

#include <pthread.h>
#include <stddef.h>

#include <string>
#include <vector>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

// SetDnsDomainName's answer when the domain was already the one asked for.
constexpr int32_t QRET_NO_CHANGE = static_cast<int32_t>(0xFFF5001E);

class WncCmDnsServer : public WncCmBase {
  public:
    static WncCmDnsServer* Instance();

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // True when a "nameserver" line holds the address (host order); false also when the
    // file cannot be read.
    bool Exists(uint32_t address);
    // The number of "nameserver" lines; 0 when the file cannot be read.
    int GetDnsserversCount();
    // The domain of the first "domain" line into buffer (at most size - 1 characters,
    // terminated; "" when there is no such line) and buffer; null when the file cannot be
    // read or there is no room.
    char* GetDnsDomainName(char* buffer, size_t size);
    // Sets the domain, or removes it for a null or empty name: 0; QRET_NO_CHANGE when it
    // already was the domain; QRET_INVALID_PARAM for a name that is not a plain DNS domain;
    // QRET_NOT_INIT when the file cannot be written (it is then unchanged).
    int SetDnsDomainName(const char* name);

    // The resolver file (its real path).
    static std::string ResolverPath();

  private:
    WncCmDnsServer();
    ~WncCmDnsServer() override;
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_dns_server_t& rec);
    // Answers status with the module's record.
    int Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationStatus_t status);
    // The file's lines, without their line ends; false when it cannot be read (missing
    // set when it does not exist).
    bool ReadLines(std::vector<std::string>& lines, bool* missing = nullptr);
    bool WriteLines(const std::vector<std::string>& lines);

    _mib_dns_server_t m_Record;
    pthread_mutex_t m_FileLock;  // the file's readers and writers, from any thread
};

}  // namespace Quor

#endif
