#pragma once

// The bodies of the booth commands of the exhibition menu; their messages and zooms go to
// the context's view.

#include "booth/BoothDocument.h"
#include "view/PointInput.h"

#include <QString>

class ExhEntity;
namespace cad::ed {
class CommandContext;
}

// For the length of a booth command: the booth model works on the context's document
// (CommandBase::document: cad::ed::Cancel without a drawing) and the prompts run in the
// context's view (when it has one).
class BoothCommandScope {
public:
    explicit BoothCommandScope(cad::ed::CommandContext* context);

private:
    BoothDocumentScope m_document;
    PointInputScope m_prompts;
};

// Merges the selected booths into the first one ("merge fail!" when they do not join
// into one simple outline, naming a booth whose outline is damaged; nothing for fewer
// than two booths).
void runMergeExh(cad::ed::CommandContext* context);
// The row that names a booth whose outline the tests between booths refuse.
QString damagedOutlineText(const ExhEntity& booth);
// Lists the booths that overlap another one, then those whose outline is damaged, and
// zooms to the chosen one ("all right!" when there are none).
void runCheckExh(cad::ed::CommandContext* context);
// Shows every edge mark, then hides those that run into another booth.
void runExhAutoHideMark(cad::ed::CommandContext* context);
