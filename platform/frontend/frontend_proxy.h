// The filter's reading of what nginx hands on: the PROXY line and the request's header
// block, rewritten with the front end's Station and LocalAddr lines.
#ifndef QUOR_FRONTEND_PROXY_H
#define QUOR_FRONTEND_PROXY_H

#include <string>

namespace Quor::Frontend {

// Where the PROXY line (its "\r\n") and the header block after it (its "\r\n\r\n") end in
// the bytes read so far; npos for what has not come yet.
void FindHeadEnds(const std::string& in, size_t& proxyEnd, size_t& headEnd);

// "PROXY TCP4 src dst sport dport": the client's and the local address.
bool ParseProxy(const std::string& line, std::string& station, std::string& local);

// What goes to the server for the bytes read so far, in, whose PROXY line ends at
// proxyEnd (its "\r\n") and whose header block ends at headEnd (its "\r\n\r\n"): the
// request line, then "Station:" and "LocalAddr:" lines, then the client's other lines
// (dropping Station and LocalAddr lines it sent); what came beyond the header block
// passes as it came.  Nothing (empty) while the block is not complete (headEnd npos):
// the client's lines are known only then.
std::string RewriteHead(const std::string& in, size_t proxyEnd, size_t headEnd,
                        const std::string& station, const std::string& local);

}  // namespace Quor::Frontend

#endif
