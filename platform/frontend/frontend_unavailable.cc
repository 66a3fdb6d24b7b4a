#include "frontend_unavailable.h"

namespace Quor::Frontend {

std::string UnavailableAnswer() {
    static const char kPage[] =
        "<html><head><title>Service Unavailable</title></head><body><h3>The web management "
        "server is not running.</h3><p>It is being restarted; try again in a few "
        "seconds.</p></body></html>";
    std::string page = kPage;
    return "HTTP/1.1 503 Service Unavailable\r\nCache-Control: no-cache\r\nRetry-After: 5\r\n"
           "Connection: close\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\n\r\n" + page;
}

std::string RefusalAnswer(int code, const std::string& reason) {
    return "HTTP/1.1 " + std::to_string(code) + " " + reason +
           "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace Quor::Frontend
