#include "parts/parts.h"

namespace show {

// Not built yet: the part returns at once.
void runOpening(Show&) {}

}  // namespace show
