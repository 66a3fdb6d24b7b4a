#include "np1_role.h"

#include <stdio.h>

#include "np1_error.h"
#include "np1common.h"
#include "np1config.h"
#include "util/quor_root.h"

std::atomic<int> np1GlobalRole{NP1_INIT};
NP1IF np1_svr_slave;
static std::atomic<bool> np1_revert{false};

int np1_get_role() {
    return np1GlobalRole.load();
}
void np1_set_role(int role) {
    np1GlobalRole.store(role);
}

void np1_record_role(int role) {
    np1_set_role(role);
    np1_write_state_file(np1_role_file, std::string("NP1ROLE=") + np1_role_2_word(role) + "\n");
    np1_err_info_loghost("Slave State: %s", np1_role_2_str(role));
    np1_err_info("Slave State: %s", np1_role_2_str(role));
}

void np1_set_revert_active_to_passive() {
    np1_revert.store(true);
}
void np1_unset_revert_active_to_passive() {
    np1_revert.store(false);
}
bool np1_revert_active_to_passive() {
    return np1_revert.exchange(false);
}
