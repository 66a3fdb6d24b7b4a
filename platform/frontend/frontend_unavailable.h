// The front end's own answers: while the web server does not take connections, and to a
// request it does not pass on.
#ifndef QUOR_FRONTEND_UNAVAILABLE_H
#define QUOR_FRONTEND_UNAVAILABLE_H

#include <string>

namespace Quor::Frontend {

// A complete "503 Service Unavailable" answer with a short page; the connection ends after
// it (Connection: close), and the browser is asked to try again in a few seconds.
std::string UnavailableAnswer();

// A complete answer with the status and no body; the connection ends after it.
std::string RefusalAnswer(int code, const std::string& reason);

}  // namespace Quor::Frontend

#endif
