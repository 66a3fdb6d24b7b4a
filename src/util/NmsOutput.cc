#include "util/NmsOutput.h"

namespace Quor {

NmsOutput::~NmsOutput() = default;

void NmsOutput::Print(const char*, ...) {}

}  // namespace Quor
