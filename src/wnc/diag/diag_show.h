// The show options of the command tool: the admin-status and rule files as tables.
#ifndef QUOR_WNC_DIAG_DIAG_SHOW_H
#define QUOR_WNC_DIAG_DIAG_SHOW_H

#include "diag_rules.h"

namespace Quor {

void Diag_showAutoReport();
void Diag_showController();
void Diag_showStation();
void Diag_showApIf();
void Diag_showRn20();
void Diag_showRn30();
void Diag_showAllAp();
// The value columns of one row, from the value text as the file holds it.
void Diag_showRuleValues(const DiagRuleKey& key, const char* value);

}  // namespace Quor

#endif
