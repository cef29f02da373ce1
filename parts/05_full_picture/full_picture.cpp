#include "parts/parts.h"

namespace show {

// Not built yet: the part returns at once.
void runFullPicture(Show&) {}

}  // namespace show
