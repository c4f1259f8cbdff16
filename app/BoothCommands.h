#pragma once

// The bodies of the booth commands of the exhibition menu.

// Merges the selected booths into the first one ("merge fail!" when they do not join
// into one simple outline; nothing for fewer than two booths).
void runMergeExh();
// Lists the booths that overlap another one and zooms to the chosen one ("all right!"
// when there are none).
void runCheckExh();
// Shows every edge mark, then hides those that run into another booth.
void runExhAutoHideMark();
