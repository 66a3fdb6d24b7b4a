/*
 * The generic create and set behind the generated "<class>_create" and
 * "<class>_<Field>_set" entry points of libQpapi.
 */
#ifndef QUOR_LIBQPAPI_QPAPI_GENERIC_H
#define QUOR_LIBQPAPI_QPAPI_GENERIC_H

#include <stdint.h>

#include "XShellRequest.h"

/* Puts a request of one record of the class into the set, under the class's record name
 * and after the requests already there; its header carries the session, transaction and
 * paging window.  0, or -1 for an unknown class. */
int QpapiCreate(uint32_t classType, XShellRequestSet* set, int32_t opType, uint16_t session,
                uint16_t transaction, uint16_t startRecord, uint16_t endRecord, int32_t batch);
/* Sets field fieldIndex of the class's request in the set from its text and turns its mask
 * bit on; a text that does not parse leaves the field unset.  0, or -1. */
int QpapiSet(uint32_t classType, uint32_t fieldIndex, const char* text, XShellRequestSet* set);

#endif
