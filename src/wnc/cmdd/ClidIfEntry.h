/* What the interface and ifstats groups share: the three row ids (device type, device id,
 * interface index), how they are read into a row, and the listings. */
#ifndef QUOR_CMDD_CLIDIFENTRY_H
#define QUOR_CMDD_CLIDIFENTRY_H

#include "ClidColumns.h"

/* Where a group keeps the ids in its row, and how it reports a bad device type. */
struct ClidIfKey {
    uint32_t cls;
    int16_t mailbox;
    ClidField type;      /* node type: 1 controller, 3 AP */
    ClidField number;    /* device id */
    ClidField index;     /* interface index */
    int instance_offset; /* a copy of the index (-1: none) */
    uint64_t mask;       /* mask of a row's ids */
    uint64_t list_mask;  /* mask of the GET-ALL record */
    const char* bad_type;
    const char* ids_format; /* one line of ids: type text, device id, index */
};

/* Allocates the row and fills its ids; 0, the AP lookup's status, or CLID_CAUGHT. */
int ClidPrepareIf(_cli_context_t* ctx, void** row, char** ids, const ClidIfKey& key);
/* GET of one interface into a new row. */
int ClidGetIf(_cli_context_t* ctx, void** row, char** ids, const ClidIfKey& key);
/* The ids (all clear) or every row (all set). */
int ClidListIf(_cli_context_t* ctx, const ClidIfKey& key, bool all);

#endif
