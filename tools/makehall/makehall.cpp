// makehall OUT.dwg N [COLS [PITCH]]: writes a hall of N booths of 3 x 3 m with the shipped
// style sheet, in rows of COLS (by default as many as the square root of N), PITCH mm
// apart (by default 4000: 1 m aisles; 3000 makes them touch), numbered A0, A1, ...

#include "bench/BoothHall.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Entity.h"
#include "cad/dwg/DwgIo.h"

#include <QGuiApplication>
#include <QStringList>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    // Label texts need fonts; no window is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = args.size() >= 2 && args.size() <= 4;
    const int n = ok ? args[1].toInt(&ok) : 0;
    int cols = ok ? std::max(1, int(std::ceil(std::sqrt(double(n))))) : 0;
    double pitch = 4000.0;
    if (ok && args.size() >= 3)
        cols = args[2].toInt(&ok);
    if (ok && args.size() >= 4)
        pitch = args[3].toDouble(&ok);
    if (!ok || n < 1 || cols < 1 || !(pitch > 0)) {
        std::fprintf(stderr, "usage: makehall OUT.dwg N [COLS [PITCH]]\n");
        return 2;
    }
    try {
        const cad::db::DatabasePtr db = makeBoothHall(n, cols, nullptr, pitch);
        // The hall's extents in the file, as the editor's saves write them.
        cad::ge::Extents3d extents;
        auto space = db->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
        for (const cad::db::ObjectId& id : space ? space->entityIds() : cad::db::ObjectIdArray()) {
            cad::ge::Extents3d box;
            auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
            if (entity && entity->getGeomExtents(box) && box.isValidExtents())
                extents.addExt(box);
        }
        db->recordExtents(extents);
        db->setSaved();
        cad::dwg::writeDwgFile(db.get(), args[0]);
        return 0;
    } catch (const cad::Error& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
}
