/* Filling the master's advertisements (the file checks behind them). */
#ifndef QUOR_WNC_NP1_NP1_ADVERT_H
#define QUOR_WNC_NP1_NP1_ADVERT_H

#include <stdint.h>

#include "np1_types.h"

extern uint32_t np1_seq;
extern uint32_t np1_num_adverts;

void np1_setup_adv(NP1MSG_t* msg, bool force, struct in_addr own);
void np1_source_startup_config();
void np1_advert_reset();

#endif
