#include "parts/parts.h"

namespace show {

// Not built yet: the part returns at once.
void runTextPlasma(Show&) {}

}  // namespace show
