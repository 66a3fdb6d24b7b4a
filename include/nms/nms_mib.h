/*
 * The records of all management classes: _mib_<c>_t, its mask enumerators and its six
 * functions (nms_msg_<c>_write, nms_msg_<c>_read, <c>_write_to_msg, <c>_read_from_msg,
 * nms_msg_<c>_match, nms_msg_<c>_update), one generated header nms_<c>_mib.h per class.
 *
 * Writers append every field whatever the mask holds and return 1; a record that does not
 * fit in the message is not appended at all and the writer returns 0, so a sender of
 * several records stops before it.  Readers never fail: a short message leaves zeros,
 * null or empty texts and zero addresses.  Texts read point into the buffer.  Match
 * compares the fields the filter's mask selects (a null text equals the empty text);
 * update copies the fields the source's mask selects (texts as pointers).
 */
#ifndef QUOR_NMS_NMS_MIB_H
#define QUOR_NMS_NMS_MIB_H

#include "nms/nms_all_mibs.h"
#include "nms/nms_buffer.h"
#include "nms/nms_enums.h"
#include "nms/nms_msg_io.h"

#endif
