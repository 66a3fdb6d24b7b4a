// What a change does besides its rows waits for its commit.
//
// A module answers a change, tells others of it (the APs, the SNMP agent, the registrar,
// the other daemons) and acts on it (its caches, the interface indexes it hands out) as it
// handles the change, and some do so before the change's commit.  Every change takes this
// one path instead:
//  - The gate in front of the agent's mailboxes holds each message a thread sends while
//    its transaction holds a change not yet committed, and, while the configuration
//    manager handles a request that changes something (SET, CREATE, DELETE, FLUSH,
//    ACTION, CREATE-UPDATE), every message of that request until one of its changes is
//    stored or the request ends.  The agent's own requests (to the APs, to the daemons it
//    passes a change on to) are not held: they ask for a change that is stored once they
//    are answered, and the module needs to know whether they could be sent.  What goes to the
//    SNMP agent is a notification, whatever its operation.
//  - Work a module does for a change goes through AfterCommit, which holds it the same
//    way; what it did before the commit that must be undone when the change is not stored
//    goes to OnUndo.
// When a change is stored the messages held go, in the order they were sent, and the work
// held is done (when the request ends, outside the commit's caller); what the request sends
// after such work goes once it is done, so that an answer tells of a change acted on.  When it is
// undone the notifications and the work are dropped, an answer held says that the change could not
// be stored (RESOURCE_ERROR with the database's reason), and the undo steps run, latest first.  For
// the rest of a request whose change was undone, its notifications and work are dropped and its
// answers say the failure, as they do for a read of the request that failed.
#ifndef QUOR_CFGAGENT_COMMIT_EFFECTS_H
#define QUOR_CFGAGENT_COMMIT_EFFECTS_H

#include <stdint.h>

#include <functional>
#include <string>

#include "comm/UcommMailBox.h"

namespace Quor {

// Has every change of the process take this path (the database's observer of changes'
// ends); once, at start-up, before any change.
void HoldEffectsUntilStored();

// The gate's part: true when it dealt with the message (held, dropped or sent changed,
// *result set); false leaves it to the rest of the gate.
bool HoldUntilStored(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                     UcommMailBoxMsg* msg, const Options_t* options, bool secure, int32_t* result);

// Runs work once the change under way is stored; at once when none is under way, never
// when it was undone.
void AfterCommit(std::function<void()> work);
// Runs undo when the change under way is undone.
void OnUndo(std::function<void()> undo);
// Has the file at path read as it does now (gone when it is not there) when the change under
// way is undone: for a module that edits a file for a change before the change's commit.
void RestoreFileOnUndo(const std::string& path);

// The configuration manager's request of operation op begins and ends on the calling
// thread (see RequestCommits). At its end a change it left uncommitted is committed, what
// is held and not undone goes, and the work of its stored changes is done.
void BeginRequestEffects(uint32_t op);
void EndRequestEffects();

// Whether a change of the calling thread's request has been stored: a read of the request
// that fails after it does not make its answer a failure, since the change is there.
bool RequestStoredAChange();

// Messages dropped so far because their change was undone (for tests and the log).
uint64_t DroppedEffectCount();

}  // namespace Quor

#endif
