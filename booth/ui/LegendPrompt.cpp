/*
 * Builds a legend with the asked number of columns and has the user drag it into place, erasing
 * its tables if the drag is cancelled.
 */
#include "booth/ui/LegendPrompt.h"

#include "booth/LegendSettings.h"
#include "cad/ed/Exceptions.h"
#include "db/DbModify.h"
#include "view/PointInput.h"

#include <QObject>

void promptLegend(DbDocument& doc, const Prompts& prompts, bool fromDrawing)
{
    const QString answer = prompts.text(QObject::tr("please input columns: "), QString());
    bool ok = false;
    const int columns = answer.trimmed().toInt(&ok, 10);
    // An empty answer, "abc", "0" or "-2" ends here, before anything is built.
    if (!ok || columns <= 0)
        return;
    LegendSettings settings(&doc);
    const cad::db::ObjectIdArray tables =
        fromDrawing ? settings.legendFromDrawing(columns) : settings.legendFromLibrary(columns);
    if (tables.empty())
        return;
    // The tables are dragged by the origin as base point.
    if (!prompts.drag(tables, cad::ge::Point3d(), kDragHide | kDragFrame, QString(), cad::ge::Extents3d())) {
        DbModify::eraseIds(tables);
        // The command's record goes too: the tables were never there.
        throw cad::ed::Cancel();
    }
}
