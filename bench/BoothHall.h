#pragma once
// A hall of booths for the panel and batch-link benchmarks, in a drawing made the current
// document's, with the shipped style sheet.

#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"

// n booths of 3 x 3 m in rows of cols, pitch mm apart (4 m: 1 m aisles; 3 m: touching),
// numbered A0, A1, ... with Chinese names; their ids go to booths when given. Undo
// recording is off while they are made.
inline cad::db::DatabasePtr makeBoothHall(int n, int cols, cad::db::ObjectIdArray* booths = nullptr,
                                          double pitch = 4000.0)
{
    cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
    DbDocument* doc = AppContext::instance()->currentDocument();
    doc->setDatabase(db);
    ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    ExhStyleMan::exhMan().setDocument(doc);
    db->disableUndoRecording(true);
    const QString style = ExhStyleMan::styleSheet()->styleNames().value(0);
    for (int i = 0; i < n; ++i) {
        ExhEntity b(doc);
        b.setStyle(style);
        b.setSize(3000, 3000);
        b.numLabel().text = QStringLiteral("A%1").arg(i);
        b.cnLabel().text = QStringLiteral("展商%1").arg(i);
        b.createEntity(cad::ge::Point3d((i % cols) * pitch, (i / cols) * pitch, 0), true);
        if (booths)
            booths->push_back(b.id());
    }
    db->disableUndoRecording(false);
    return db;
}
