// The front end's own answer while the web server does not take connections.
#ifndef QUOR_FRONTEND_UNAVAILABLE_H
#define QUOR_FRONTEND_UNAVAILABLE_H

#include <string>

namespace Quor::Frontend {

// A complete "503 Service Unavailable" answer with a short page; the connection ends after
// it (Connection: close), and the browser is asked to try again in a few seconds.
std::string UnavailableAnswer();

}  // namespace Quor::Frontend

#endif
