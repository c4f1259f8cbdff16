#include "app/DrawingTools.h"

#include "app/DrawTextDlg.h"
#include "cad/db/Dimension.h"
#include "cad/ed/Exceptions.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "view/PointInput.h"
#include "widgets/GetOptionDlg.h"

#include <QDialog>
#include <QObject>

using cad::ge::Point3d;

namespace drawingtools {

void drawLine(DbDocument& doc, const Prompts& prompts)
{
    Point3d previous;
    if (!prompts.plainPoint(QString(), &previous))
        return;
    Point3d next;
    while (prompts.nextPoint(QString(), &next, previous)) {
        doc.dbDraw()->addLine(QString(), previous, next);
        previous = next;
    }
}

void drawPolyline(DbDocument& doc, const Prompts& prompts)
{
    const cad::ge::Point3dArray points = prompts.polylinePoints(QString());
    if (points.size() >= 2)
        doc.dbDraw()->addPolyline(QString(), points);
}

void drawRect(DbDocument& doc, const Prompts& prompts)
{
    Point3d first, opposite;
    if (!prompts.plainPoint(QString(), &first))
        return;
    opposite = first;
    if (!prompts.rectangle(&opposite, first))
        return;
    doc.dbDraw()->addRect(QString(), first, opposite);
}

void drawCircle(DbDocument& doc, const Prompts& prompts)
{
    Point3d center, onCircle;
    if (!prompts.plainPoint(QString(), &center) || !prompts.circle(QString(), &onCircle, center))
        return;
    const double radius = center.distanceTo(onCircle);
    // A circle without size is no circle.
    if (radius > 1e-9)
        doc.dbDraw()->addCircle(QString(), center, radius);
}

void drawArc(DbDocument& doc, const Prompts& prompts)
{
    Point3d start, end, onArc;
    if (!prompts.plainPoint(QString(), &start) || !prompts.nextPoint(QString(), &end, start)
        || !prompts.arc(QString(), &onArc, start, end))
        return;
    doc.dbDraw()->addArc(QString(), start, onArc, end);
}

void drawPolygon(DbDocument& doc, const Prompts& prompts)
{
    const cad::ge::Point3dArray points = prompts.polygonPoints(QString());
    if (points.size() < 2)
        return;
    doc.dbDraw()->addPolyline(QString(), points)->setClosed(true);
}

void drawText(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    DrawTextDlg dialog(doc, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const cad::db::ObjectId id = doc.dbDraw()->appendToModelSpace(dialog.createMText());
    if (!prompts.drag({id}, Point3d(), 0, QString(), cad::ge::Extents3d()))
        // The command's record goes: the text was never there.
        throw cad::ed::Cancel();
}

void drawDimension(DbDocument& doc, const Prompts& prompts)
{
    const QStringList names = doc.dbDimStyle()->dimStyleNames();
    const int chosen = getListOption(QObject::tr("select dim style: "), names, true);
    if (chosen < 0)
        return;
    Point3d first, second, dimLine;
    if (!prompts.plainPoint(QObject::tr("select first point!"), &first)
        || !prompts.nextPoint(QObject::tr("select second point!"), &second, first))
        return;
    auto dimension = cad::db::AlignedDimension::createObject();
    dimension->setDatabaseDefaults(doc.database().get());
    const cad::db::ObjectId style = doc.dbDimStyle()->findDimStyle(names.at(chosen));
    if (!style.isNull())
        dimension->setDimensionStyle(style);
    dimension->setXLine1Point(first);
    dimension->setXLine2Point(second);
    dimension->useDefaultTextPosition();
    dimension->setJogSymbolHeight(15.0);
    if (!prompts.dimensionPoint(QString(), &dimLine, dimension))
        return;
    doc.dbDraw()->appendToModelSpace(dimension);
    dimension->recomputeDimBlock();
}

} // namespace drawingtools
