// maketemplate OUT: writes the drawing every new document starts from: layer "0", the
// standard styles and linetypes, model and paper space, millimetres, and dimension styles
// scaled for halls drawn in millimetres.

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgIo.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

using namespace cad;

// A hall is drawn in millimetres and read at about 1:100: dimension texts, arrows and gaps
// (2.5 mm and the like on paper) are that many times larger in the drawing.
constexpr double kHallDimScale = 100.0;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: maketemplate OUT.dwg\n");
        return 2;
    }
    try {
        db::DatabasePtr d = db::Database::create(true, db::kMetric);
        d->setMEASUREMENT(db::kMetric);
        d->setINSUNITS(4);
        const db::ResBuf scale(40, kHallDimScale);
        d->setSysVar(QStringLiteral("DIMSCALE"), scale);
        auto styles = d->getDimStyleTableId().open<db::DimStyleTable>(db::kForRead);
        for (const db::ObjectId& id : styles->recordIds())
            id.open<db::DimStyleTableRecord>(db::kForWrite)->setDimVar(QStringLiteral("DIMSCALE"), scale);
        d->setSaved();
        dwg::writeDwgFile(d.get(), args[0]);
        return 0;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    }
}
