/* The command client's printed output of a reply. */
#ifndef QUOR_WNC_NP1_SPARECLI_PRINT_H
#define QUOR_WNC_NP1_SPARECLI_PRINT_H

#include <stdio.h>

#include "np1_types.h"

void sparecli_print_response(const SPARECLI_RESP_t* resp, FILE* out = stdout);
void sparecli_print_show_status(const SPARECLI_RESP_t* resp, FILE* out = stdout);
/* The masters of the persisted member file, in the status display. */
bool sparecli_print_status_locally(FILE* out = stdout);
void sparecliclt_print_version_detail(FILE* out = stdout);

#endif
