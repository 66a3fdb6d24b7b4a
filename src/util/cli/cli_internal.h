/* Helpers shared by the files of the CLI core. */
#ifndef QUOR_SRC_UTIL_CLI_INTERNAL_H
#define QUOR_SRC_UTIL_CLI_INTERNAL_H

#include <stddef.h>

#include "util/cli_core.h"

/* Size of the "get" command's long-help buffer made at registration. */
size_t cli_get_help_size(const cli_table_t* table);

/* The operator text of a management operation status: a printf format taking the status
 * number, or NULL when the status prints nothing (success and caught errors). */
const char* cli_nms_status_text(int status);
/* What cli_nms_status_text gives for a status without a message of its own: the caller
 * names it by the shared status names (StatusName). */
extern const char cli_nms_status_unnamed[];

/* The output a handler writes to ctx between the two calls is gathered and written as one
 * piece when the outermost gathering ends (the bytes are the same; one message and one
 * flush instead of one per value).  Only output of the calling thread is gathered. */
void cli_gather_begin(_cli_context_t* ctx);
void cli_gather_end(_cli_context_t* ctx);

#endif
