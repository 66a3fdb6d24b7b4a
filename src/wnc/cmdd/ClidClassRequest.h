/* One exchange of a record of any class with the configuration manager, for groups whose
 * handlers ask one question after another about the same record. */
#ifndef QUOR_CMDD_CLIDCLASSREQUEST_H
#define QUOR_CMDD_CLIDCLASSREQUEST_H

#include "ClidUtils.h"

/* Sends one request of operation op with the record (class cls) to the configuration
 * manager of this controller and waits for its answer.  0 on SUCCESS (with decode set the
 * answer's record is read back into record; its texts point into the answer, which stays
 * at the head of the connection's queue until ClidDropReply); the answer's status
 * otherwise, printed through the CLI core when report is set; CLID_CAUGHT after the
 * engine's message when the send failed or the answer carried an error text. */
int ClidClassRequest(_cli_context_t* ctx, uint32_t cls, void* record, bool decode, bool report,
                     uint32_t op);

/* What a quiet GET of the record (class cls, configuration manager) says about it: there
 * (SUCCESS), not there (the agent answered with another status), or nothing known (no
 * answer in time, an interrupt or a failed send; the engine has printed why).  A command
 * that checks before it acts stops at Unknown: the check did not happen. */
enum class ClidPresence { Present, Absent, Unknown };
ClidPresence ClidLookUp(_cli_context_t* ctx, uint32_t cls, void* record);

#endif
