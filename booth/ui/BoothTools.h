#pragma once

// The booth tools that are no dialog of their own: each works on the booths of doc, asks
// through prompts, and shows its messages and lists over parent.

#include <QString>

class DbDocument;
class ExhEntity;
class Prompts;
class QWidget;

// Merges the selected booths into the first one ("merge fail!" when they do not join
// into one simple outline, naming a booth whose outline is damaged; nothing for fewer
// than two booths).
void runMergeExh(DbDocument& doc, const Prompts& prompts, QWidget* parent);
// The row that names a booth whose outline the tests between booths refuse.
QString damagedOutlineText(const ExhEntity& booth);
// Lists the booths that overlap another one, then those whose outline is damaged, and
// zooms to the chosen one ("all right!" when there are none).
void runCheckExh(DbDocument& doc, const Prompts& prompts, QWidget* parent);
// Shows every edge mark, then hides those that run into another booth.
void runExhAutoHideMark(DbDocument& doc);
// Lists the utility symbols that lie outside every booth and zooms to the chosen one
// ("not found sdq!" without symbols, "all sdq right!" when none is outside).
void runCheckSdq(DbDocument& doc, const Prompts& prompts, QWidget* parent);
