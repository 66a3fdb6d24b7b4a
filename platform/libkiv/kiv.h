// The XML service library: XML requests to the agent's configuration database and their
// replies as XML documents.  This is the least of it: the library's start and end, and
// reads of forms (one record of a class), answered as
//   <Database><Entries><Form name="wnc_vars"><Body status="0"><Field name="HostName">...
#ifndef QUOR_PLATFORM_KIV_H
#define QUOR_PLATFORM_KIV_H

#include <string>

namespace Quor {

void KivInit();
void KivDestroy();
// module: a table or form name ("wnc_vars"); action: "read"; xml: the request document.
// 0 on success, else the agent's status (or a status of the library's own: 5 for a
// request it cannot make, 13 when no answer came).  With fd -1 the reply document lands
// in reply; otherwise it is also written to fd (in chunked coding when chunked is set).
int KivInvoke(const char* module, const char* action, const char* xml, std::string& reply, int fd,
              bool chunked);

}  // namespace Quor

#endif
