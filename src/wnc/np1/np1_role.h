/* The standby's role and its role file. */
#ifndef QUOR_WNC_NP1_NP1_ROLE_H
#define QUOR_WNC_NP1_NP1_ROLE_H

#include <atomic>

#include "np1_types.h"

extern std::atomic<int> np1GlobalRole;
extern NP1IF np1_svr_slave;

int np1_get_role();
void np1_set_role(int role);
void np1_record_role(int role);

void np1_set_revert_active_to_passive();
void np1_unset_revert_active_to_passive();
bool np1_revert_active_to_passive();

#endif
