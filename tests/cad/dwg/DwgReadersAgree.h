#pragma once

#include "cad/db/Database.h"

#include <QString>

namespace dwg_independent_readers_test {
// Both independent readers read `file` with the same layers, blocks, model-space kinds,
// texts and XData as our reader; `written`: the file is one of ours (AC1021). With
// `original`, the drawing `file` is a save of: where the readers see the original otherwise
// than we do, they may see the save so too.
void expectReadersAgree(const QString& file, bool written, const QString& original = QString());
} // namespace dwg_independent_readers_test

namespace dwg_writer_test {
// The writer test's drawing of the program (every kind it makes, long Xrecord texts).
cad::db::DatabasePtr makeDrawing();
} // namespace dwg_writer_test
