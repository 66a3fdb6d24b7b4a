#include "mailbox_intake.h"

#include "local_senders.h"
#include "remote_admission.h"
#include "remote_texts.h"

namespace Quor {

bool TakeIncoming(UcommMailBox* box, NmsMailboxMsg& m, const char* who, bool admitOtherNodes) {
    // Another node gets no further than this with what is not its to send.
    if (admitOtherNodes && !AdmitOrRefuse(box, m))
        return false;
    if (RefusedFromThisNode(box, m, who))
        return false;
    ReplaceControlsInRemoteTexts(box, m);
    return true;
}

}  // namespace Quor
