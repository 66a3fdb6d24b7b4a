/* One request of one record about one management class, sent to the configuration
 * manager, for the groups whose commands each make one exchange. */
#ifndef QUOR_CMDD_CLIDCLASSREQUEST_H
#define QUOR_CMDD_CLIDCLASSREQUEST_H

#include <stdint.h>

#include "ClidUtils.h"

/* Sends op with the record of class_type to mailbox 29 (platform 1/1, node 0/0) and waits
 * for the reply.  0 when its status is 0 (decode set: the reply's record is read back into
 * the record, whose texts then point into the pending reply until the next request);
 * otherwise the status (printed through cli_print_nms_err when report is set), or
 * QRET_FAILED for a failed send or a reply with an error text.  Without decode the
 * reply is freed before the routine returns. */
int ClidClassRequest(_cli_context_t* ctx, uint32_t class_type, void* record, bool decode,
                     bool report, uint32_t op);

#endif
