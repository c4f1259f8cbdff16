#include "cad/ed/Command.h"

namespace cad::ed {

QString Command::groupName() const { return defaultGroupName(); }

QString Command::defaultGroupName() { return QStringLiteral("default"); }

QString Command::localName() const { return globalName(); }

uint32_t Command::flags() const { return 0; }

} // namespace cad::ed
