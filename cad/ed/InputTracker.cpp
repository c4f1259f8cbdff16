#include "cad/ed/InputTracker.h"

namespace cad::ed {

int InputTracker::addDrawables(gs::View*) { return 0; }

void InputTracker::removeDrawables(gs::View*) {}

} // namespace cad::ed
