/*
 * Runs the drag loop on the active view with a tracker.
 */
#include "view/DollyCmd.h"

#include "view/RTDollyTracker.h"

void DollyCmd::execute(cad::ed::CommandContext* context)
{
    RTDollyTracker tracker;
    runDragLoop(context, activeView(), tracker);
}
