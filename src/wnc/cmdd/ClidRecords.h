/* The records of one reply: a GET-ALL answer may carry several records of its class,
 * and the listings print each of them. */
#ifndef QUOR_CMDD_CLIDRECORDS_H
#define QUOR_CMDD_CLIDRECORDS_H

#include "ClidUtils.h"

void ClidEachRecordImpl(const ClidReplyMsg* reply, void* record, void (*each)(void* arg),
                        void* arg);
/* Reads every record of the reply in turn into record (zero-filled first) and calls
 * each() after each one; the record's texts are valid during that call only. */
template <typename Each>
void ClidEachRecord(const ClidReplyMsg* reply, void* record, Each each) {
    ClidEachRecordImpl(
        reply, record, [](void* arg) { (*static_cast<Each*>(arg))(); }, &each);
}

/* The same over every successful reply of a collection, in order. */
template <typename Each>
void ClidEachListedRecord(const ClidReplyList& replies, void* record, Each each) {
    for (const auto& reply : replies)
        if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS)
            ClidEachRecord(reply.get(), record, each);
}

#endif
