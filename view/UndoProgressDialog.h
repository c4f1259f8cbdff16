#pragma once

// Undo, redo and a cancelled command's roll-back that run long show a progress dialog
// without Cancel; meanwhile the drawing view keeps its picture, and the changed entities
// are vectorised in parts under the same progress before the view draws them once.
// Installed once for the process (the drawing view does it).
void installUndoProgressDialog();
