#include "cad/ed/CommandStackReactor.h"

namespace cad::ed {

void CommandStackReactor::commandWillStart(Command*, CommandContext*) {}
void CommandStackReactor::commandEnded(Command*, CommandContext*) {}
void CommandStackReactor::commandCancelled(Command*, CommandContext*) {}
void CommandStackReactor::commandFailed(Command*, CommandContext*) {}

CommandPtr CommandStackReactor::unknownCommand(const QString&, CommandContext*) { return CommandPtr(); }

} // namespace cad::ed
