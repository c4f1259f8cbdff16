/*
 * Runs the drag loop on the active view with an orbit tracker that lives for one command.
 */
#include "view/Orbit3dCmd.h"

#include "view/RTOrbitTracker.h"

void Orbit3dCmd::execute(cad::ed::CommandContext* context)
{
    RTOrbitTracker tracker;
    runDragLoop(context, activeView(), tracker);
}
