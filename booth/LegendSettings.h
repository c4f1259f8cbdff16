#pragma once

#include "cad/db/ObjectId.h"
#include "cad/ge/Point3d.h"

#include <QList>
#include <QString>

// One entry of a type's legend.
struct LegendItem {
    QString name;
    int count = 0;
};

// Legend tables of utility symbols: per symbol type, tables of rows (picture, description,
// count) laid out in columns, placed together by the user. Written into the document its
// caller gives.
class DbDocument;

class LegendSettings {
public:
    explicit LegendSettings(DbDocument* doc) : document(doc) {}

    DbDocument* document;
    double rowHeight = 2500.0;
    double headerTextHeight = 800.0;
    double bodyTextHeight = 500.0;

    // The tables of the drawing's symbols, counted by type and name (for the caller to place).
    cad::db::ObjectIdArray legendFromDrawing(int columns);
    // The tables of every symbol of the library, with its count in the drawing (0 included).
    cad::db::ObjectIdArray legendFromLibrary(int columns);
    // The tables of one type from the base point; moves the base point up above them.
    void buildLegendTables(cad::ge::Point3d& basePoint, const QString& type, const QList<LegendItem>& items,
                           int columns, cad::db::ObjectIdArray& tableIds);

    // The name of a symbol's picture block: readable, valid, and one of its own for each
    // type and name.
    static QString blockName(const QString& type, const QString& name);
    // The description cell's text of a symbol name.
    static QString describe(const QString& name);
};
