/*
 * Counts symbols by type and name and draws the counts as legend tables. One entry point takes its
 * entries from the symbols found in the drawing, the other from the library's folders with the
 * drawing's counts looked up; both pass each type's list to one builder. The base point and the id
 * array go from type to type: the builder raises the point past the tables it made and appends
 * their ids, so the groups stack upwards.
 */
#include "booth/LegendSettings.h"

#include "booth/SdqMan.h"
#include "cad/Error.h"
#include "cad/cm/Color.h"
#include "cad/db/Table.h"
#include "cad/text/MTextParser.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"

#include <QDebug>
#include <QObject>
#include <QRectF>
#include <algorithm>
#include <map>

using namespace cad::db;

// Breaks the name at its first space and indents both lines by two spaces: the inserted text ends
// in one space and the name's own space follows it. "Gas valve" becomes "  Gas", then "  valve"; a
// name without a space gives one line.
QString LegendSettings::describe(const QString& name)
{
    QString label = name;
    const qsizetype space = label.indexOf(QLatin1Char(' '));
    if (space >= 0)
        label.insert(space, QStringLiteral("\n "));
    return QStringLiteral("  ") + label;
}

QString LegendSettings::blockName(const QString& type, const QString& name)
{
    return DbDraw::sanitizeName(type + QLatin1Char('/') + name);
}

void LegendSettings::buildLegendTables(cad::ge::Point3d& basePoint, const QString& type, const QList<LegendItem>& items,
                                       int columns, ObjectIdArray& tableIds)
{
    // Without a document, an entry or a column nothing is drawn and the base point stays put, so
    // an empty type leaves no gap.
    DbDocument* doc = document;
    const int n = int(items.size());
    if (!doc || n < 1 || columns < 1)
        return;
    // As many tables as the entries fill; none of empty rows only.
    int perTable = 1;
    // Ten entries in 4 columns give 3 per table and 4 tables. Rounding up can leave columns
    // unused: 5 entries in 4 columns give 2 per table, so 3 tables.
    if (columns >= n)
        columns = n;
    else
        perTable = (n + columns - 1) / columns;
    const int tables = (n + perTable - 1) / perTable;
    const int rows = perTable + 1;
    DbDraw* draw = doc->dbDraw();
    const ObjectId headerStyle = draw->ensureTextStyle(QObject::tr("songti"), headerTextHeight);
    const ObjectId bodyStyle = draw->ensureTextStyle(QStringLiteral("Romans"), bodyTextHeight);
    // The header cells fit their texts, with half a text height all round.
    const QString heads[3] = {cad::text::escapeMText(QObject::tr("LEGEND\nLEGEND")),
                              cad::text::escapeMText(QObject::tr("DESCRIPTION\nDESCRIPTION")),
                              cad::text::escapeMText(QObject::tr("QTY\nQTY"))};
    const double minWidths[3] = {6000.0, 9000.0, 4000.0};
    double headWidths[3];
    double headerHeight = rowHeight;
    for (int col = 0; col < 3; ++col) {
        const QRectF r = doc->dbModify()->textExtents(heads[col], headerStyle, headerTextHeight);
        headWidths[col] = std::max(minWidths[col], r.width() + headerTextHeight);
        headerHeight = std::max(headerHeight, r.height() + headerTextHeight);
    }
    // Raises the insertion point by the height of one table: with 3 entries each, 3 * rowHeight
    // plus the header. The tables of one type have the same number of rows, so one height serves
    // them all.
    basePoint.y += (rows - 1) * rowHeight + headerHeight;
    cad::ge::Point3d at = basePoint;
    const cad::cm::Color yellow = cad::cm::Color::fromRgb(255, 255, 0);
    const QString layer = QStringLiteral("lumo_") + type;
    int k = 0;
    try {
        for (int t = 0; t < tables; ++t) {
            ObjectPtr<Table> table = draw->addTable(layer, at, rows, 3, QString(), true);
            if (!table)
                break;
            doc->dbDict()->setXData(ObjectPtr<Object>(table), QStringLiteral("legendType"), type);
            doc->dbDict()->setXData(ObjectPtr<Object>(table), QStringLiteral("legend"), QStringLiteral("legend"));
            // Recorded before the cells are filled, so a table cut short by an error below is
            // still among the ids the caller gets.
            tableIds.push_back(table->objectId());
            table->setRowHeight(rowHeight);
            table->setRowHeight(0, headerHeight);
            for (int col = 0; col < 3; ++col)
                table->setTextString(0, col, heads[col]);
            double widest = 0.0;
            for (int row = 0; row < rows; ++row) {
                for (int col = 0; col < 3; ++col) {
                    const bool header = row == 0;
                    table->setAlignment(row, col, header || col != 1 ? Table::kMiddleCenter : Table::kMiddleLeft);
                    table->setTextStyle(row, col, header ? headerStyle : bodyStyle);
                    table->setTextHeight(row, col, header ? headerTextHeight : bodyTextHeight);
                    if (header)
                        table->setBackgroundColor(row, col, yellow);
                }
                // In the last table the entries can run out before the rows do; those rows keep
                // their format but get no text.
                if (row == 0 || k >= n)
                    continue;
                const LegendItem& item = items[k++];
                table->setCellType(row, 0, Table::kBlockCell);
                // Empty when the library has no such file; the picture cell then gets no block,
                // while description and count are still written.
                const QString safe = SdqMan::libraryFile(type, item.name);
                ObjectPtr<BlockTableRecord> block;
                if (!safe.isEmpty())
                    block = draw->insertDwgAsBlock(safe, blockName(type, item.name));
                if (block)
                    table->setBlockTableRecordId(row, 0, block->objectId(), false);
                const QString description = cad::text::escapeMText(describe(item.name));
                table->setTextString(row, 1, description);
                table->setTextString(row, 2, QString::number(item.count));
                widest = std::max(widest, doc->dbModify()->textExtents(description, bodyStyle, bodyTextHeight).width());
            }
            table->setColumnWidth(0, headWidths[0]);
            table->setColumnWidth(1, std::max(headWidths[1], widest + 1000.0));
            table->setColumnWidth(2, headWidths[2]);
            // Taken after the column widths are set, because each table's description column
            // follows its own widest text.
            at.x += table->width() + 110.0;
        }
    } catch (const cad::Error& e) {
        qDebug() << "building the legend of" << type << "failed:" << e.description();
    }
    basePoint.y += 1000.0;
}

ObjectIdArray LegendSettings::legendFromDrawing(int columns)
{
    SdqMan sdq(document);
    const DvQueryResult symbols = sdq.selectSymbols();
    if (symbols.empty())
        return {};
    std::map<QString, QList<LegendItem>> byType;
    for (const ObjectId& id : symbols) {
        QString type, name;
        sdq.symbolInfo(id, type, name);
        QList<LegendItem>& items = byType[type];
        auto it = std::find_if(items.begin(), items.end(), [&](const LegendItem& i) { return i.name == name; });
        if (it != items.end())
            ++it->count;
        else
            items.append(LegendItem{name, 1});
    }
    cad::ge::Point3d base;
    ObjectIdArray tables;
    for (const auto& [type, items] : byType)
        buildLegendTables(base, type, items, columns, tables);
    return tables;
}

// Only files of the library make rows: a symbol of the drawing whose type and name match none of
// them does not show up here.
ObjectIdArray LegendSettings::legendFromLibrary(int columns)
{
    SdqMan sdq(document);
    std::map<std::pair<QString, QString>, int> counts;
    for (const ObjectId& id : sdq.selectSymbols()) {
        QString type, name;
        sdq.symbolInfo(id, type, name);
        ++counts[{type, name}];
    }
    cad::ge::Point3d base;
    ObjectIdArray tables;
    for (const QString& type : SdqMan::symbolTypes()) {
        QList<LegendItem> items;
        for (const QString& file : SdqMan::symbolFiles(type)) {
            // Cuts at the last dot only, so "a.b.dwg" gives "a.b", and libraryFile adds the ending
            // again. The result has to equal the name stored with the symbol for its count to be
            // found.
            const QString name = file.left(file.lastIndexOf(QLatin1Char('.')));
            auto it = counts.find({type, name});
            items.append(LegendItem{name, it == counts.end() ? 0 : it->second});
        }
        buildLegendTables(base, type, items, columns, tables);
    }
    return tables;
}
