#include "cad/ed/BaseIO.h"

namespace cad::ed {

Qt::KeyboardModifiers BaseIO::getKeyState() const { return Qt::NoModifier; }

void BaseIO::putError(const QString& text) { putString(text); }

} // namespace cad::ed
