/* What other groups use of the ap group: the AP listing and the lookup of one AP. */
#ifndef QUOR_CMDD_CLIDATSENTRY_H
#define QUOR_CMDD_CLIDATSENTRY_H

#include "ClidUtils.h"

/* GET-ALL collection of the APs (class 20). */
int ClidCollectAllAps(_cli_context_t* ctx, ClidReplyList* out);
/* The ap group's get: the AP named by ids[0] into a new row (release it with
 * ClidRowRelease); its status. */
int ClidGetAp(_cli_context_t* ctx, void** row, char** ids);

#endif
