/*
 * The requests of one XML CLI transaction, as the platform library builds them and the
 * daemon sends them.
 */
#ifndef QUOR_XSHELL_XSHELLREQUEST_H
#define QUOR_XSHELL_XSHELLREQUEST_H

#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>

/* One request: a message made with malloc that begins with its management message
 * header (_nms_message_header_t), or null for none; m_aux belongs to the library. */
class XShellRequest {
  public:
    XShellRequest(void* message = nullptr, uint32_t aux = 0) : m_aux(aux), m_message(message) {}
    uint32_t m_aux;
    void* m_message;
};

/* The requests of one transaction, by Table or Form name and in sending order. */
class XShellRequestSet {
  public:
    XShellRequestSet() = default;
    ~XShellRequestSet() {
        for (auto& entry : m_byOrder)
            free(entry.second.m_message);
    }
    XShellRequestSet(const XShellRequestSet&) = delete;
    XShellRequestSet& operator=(const XShellRequestSet&) = delete;

    /* The request stored under name, or one with a null message and 0. */
    XShellRequest GetRequestByName(const char* name) const {
        auto it = m_byName.find(name);
        return it == m_byName.end() ? XShellRequest() : it->second;
    }

    std::map<std::string, XShellRequest> m_byName;
    std::multimap<int32_t, XShellRequest> m_byOrder;
};

#endif
