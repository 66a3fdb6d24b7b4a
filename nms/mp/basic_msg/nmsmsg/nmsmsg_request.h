// nmsmsg request: one management request through a mailbox, its replies as JSON.
#ifndef QUOR_NMSMSG_REQUEST_H
#define QUOR_NMSMSG_REQUEST_H

namespace Quor::NmsMsg {

// argv holds the words after "request"; returns the exit status.
int Request(int argc, char** argv);

}  // namespace Quor::NmsMsg

#endif
