#pragma once

namespace cad::ed {
class CommandContext;
}

// Lists the utility symbols that lie outside every booth and zooms to the chosen one
// ("not found sdq!" without symbols, "all sdq right!" when none is outside).
void runCheckSdq(cad::ed::CommandContext* context);
