// The AP statistics operations: the framework runs them on their intervals and the
// dispatcher hands them their messages; until they sample anything they leave every
// table as it is.
#include "diag_pending.h"

namespace Quor {

void Diag_requestApStats(uint32_t /*classType*/, int16_t /*mailbox*/) {}
void Diag_recvApStats(int16_t /*node*/, int16_t /*instance*/, int16_t /*mailbox*/,
                      UcommMailBoxMsg* /*msg*/) {}
void Diag_recvApIfStats(int16_t /*node*/, int16_t /*instance*/, int16_t /*mailbox*/,
                        UcommMailBoxMsg* /*msg*/) {}
void Diag_clearApIfTable() {}

}  // namespace Quor
