#include "parts/parts.h"

namespace show {

// Not built yet: the part returns at once.
void runScroller(Show&) {}

}  // namespace show
