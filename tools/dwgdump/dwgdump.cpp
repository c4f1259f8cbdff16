// dwgdump FILE: prints one JSON object of what the DWG reader read from FILE.
// dwgdump --write OUT FILE: also writes FILE as AC1021 to OUT; the kinds the save left
// out go to stderr ("dropped KIND COUNT").
// What the read kept unread, left out or repaired goes to stderr first ("read kept-unread
// COUNT", "read left-out COUNT", "read skipped-section NAME", "read warning LINE").
// A file that cannot be read gives a one-line reason on stderr and exit status 2.

#include "cad/Error.h"
#include "cad/FileWrite.h"
#include "cad/HugePageHeap.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Entity.h"
#include "cad/db/MText.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Table.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <map>

using namespace cad;

namespace {

QString hex(const db::Handle& h) { return h.ascii(); }
// A null id prints as "0" without being asked for a handle, so a reference that is not set still
// has a value in the JSON.
QString hex(const db::ObjectId& id) { return id.isNull() ? QStringLiteral("0") : id.getHandle().ascii(); }

// An object held as a proxy reports the type name it had in the file, not that of the proxy class.
// Counts and listings therefore show the original kind even where the reader has no class for it.
QString typeName(const db::Object* o)
{
    if (auto* p = dynamic_cast<const db::ProxyEntity*>(o))
        return p->originalDxfName();
    if (auto* p = dynamic_cast<const db::ProxyObject*>(o))
        return p->originalDxfName();
    return QString::fromLatin1(o->isA().dxfName);
}

// Maps each kind of value to plain JSON: a point becomes [x, y, z], bytes become upper-case hex,
// handles and ids become their hex text, and a bool becomes 1 or 0. A kind not listed gives JSON
// null, so its group code still shows up in the chain.
QJsonValue valueJson(const db::ResBuf& rb)
{
    const auto& v = rb.value();
    if (std::holds_alternative<QString>(v))
        return std::get<QString>(v);
    if (std::holds_alternative<double>(v))
        return std::get<double>(v);
    // The number passes through a double, which holds whole numbers exactly up to 2^53.
    if (std::holds_alternative<int64_t>(v))
        return double(std::get<int64_t>(v));
    if (std::holds_alternative<bool>(v))
        return std::get<bool>(v) ? 1 : 0;
    if (std::holds_alternative<ge::Point3d>(v)) {
        const ge::Point3d& p = std::get<ge::Point3d>(v);
        return QJsonArray{p.x, p.y, p.z};
    }
    if (std::holds_alternative<QByteArray>(v))
        return QString::fromLatin1(std::get<QByteArray>(v).toHex().toUpper());
    if (std::holds_alternative<db::Handle>(v))
        return hex(std::get<db::Handle>(v));
    if (std::holds_alternative<db::ObjectId>(v))
        return hex(std::get<db::ObjectId>(v));
    return QJsonValue();
}

// Pairs of [code, value] in an array and not an object, because the same code may occur several
// times and the order carries meaning.
QJsonArray chainJson(const db::ResBufChain& chain)
{
    QJsonArray a;
    for (const db::ResBuf& rb : chain)
        a.append(QJsonArray{rb.restype(), valueJson(rb)});
    return a;
}

// Gives the empty string when the id does not open as a symbol table record, so a dangling layer
// or linetype shows as an empty name and does not stop the dump.
QString recordName(const db::ObjectId& id)
{
    db::ObjectPtr<db::SymbolTableRecord> r = id.tryOpen<db::SymbolTableRecord>(db::kForRead, true);
    return r ? r->getName() : QString();
}

// Walks the tree of dictionaries, calling itself for each entry. An id that does not open yields
// an empty object, so the entry's name still appears. Objects that are neither a dictionary nor an
// Xrecord show only handle and type.
QJsonObject dictJson(const db::ObjectId& id, int depth)
{
    QJsonObject node;
    db::ObjectPtr<db::Object> o = id.openObject(db::kForRead, true);
    if (!o)
        return node;
    node[QStringLiteral("handle")] = hex(id);
    node[QStringLiteral("type")] = typeName(o.get());
    if (auto* d = dynamic_cast<db::Dictionary*>(o.get())) {
        QJsonObject entries;
        // The root has depth 0, so dictionaries at depths 0 to 5 are expanded and one at depth 6
        // prints empty entries. The bound also ends the walk if a dictionary leads back to itself.
        if (depth < 6)
            for (const auto& e : d->rawEntries())
                entries[e.name] = dictJson(e.id, depth + 1);
        node[QStringLiteral("entries")] = entries;
    } else if (auto* x = dynamic_cast<db::Xrecord*>(o.get())) {
        node[QStringLiteral("data")] = chainJson(x->rbChain());
    }
    return node;
}

// Collects everything into one object and only reads the database. QJsonObject keeps its keys
// sorted, so the order of the steps below does not show in the output; arrays keep the order in
// which they are filled.
QJsonObject dump(db::Database* d)
{
    QJsonObject out;
    out[QStringLiteral("version")] = d->originalFileVersion();

    // Model space.
    {
        QJsonObject ms;
        std::map<QString, int> counts;
        int n = 0;
        if (auto btr = d->getModelSpaceId().tryOpen<db::BlockTableRecord>(db::kForRead)) {
            for (const db::ObjectId& id : btr->rawEntityIds()) {
                db::ObjectPtr<db::Object> o = id.openObject(db::kForRead, true);
                // Ids that do not open and erased entities are left out of both the total and the
                // counts by type, so the counts add up to entityCount.
                if (!o || o->isErased())
                    continue;
                ++counts[typeName(o.get())];
                ++n;
            }
        }
        QJsonObject c;
        for (const auto& [k, v] : counts)
            c[k] = v;
        ms[QStringLiteral("entityCount")] = n;
        ms[QStringLiteral("countsByType")] = c;
        out[QStringLiteral("modelSpace")] = ms;
    }

    // Layers.
    {
        QJsonArray layers;
        if (auto t = d->getLayerTableId().tryOpen<db::LayerTable>(db::kForRead)) {
            for (const db::ObjectId& id : t->recordIds()) {
                auto l = id.tryOpen<db::LayerTableRecord>(db::kForRead);
                if (!l)
                    continue;
                QJsonObject o;
                o[QStringLiteral("name")] = l->getName();
                o[QStringLiteral("handle")] = hex(id);
                o[QStringLiteral("color")] = l->color().isByColor() ? l->color().colorIndex() : l->color().colorIndex();
                // Written only for layers with a true colour, as six hex digits padded with zeros:
                // the value 255 gives "#0000ff".
                if (l->color().isByColor())
                    o[QStringLiteral("trueColor")] =
                        QStringLiteral("#%1").arg(l->color().rgb(), 6, 16, QLatin1Char('0'));
                o[QStringLiteral("on")] = !l->isOff();
                o[QStringLiteral("frozen")] = l->isFrozen();
                o[QStringLiteral("locked")] = l->isLocked();
                o[QStringLiteral("linetype")] = recordName(l->linetypeObjectId());
                layers.append(o);
            }
        }
        out[QStringLiteral("layers")] = layers;
    }

    // Blocks and their entities.
    QJsonArray blocks, entities, texts, tables;
    // Called for every entity of every block; anything that is not a table returns at once.
    auto addTable = [&](const db::Entity* e) {
        auto* tb = dynamic_cast<const db::Table*>(e);
        if (!tb)
            return;
        QJsonObject t;
        t[QStringLiteral("handle")] = hex(e->getHandle());
        t[QStringLiteral("rows")] = tb->numRows();
        t[QStringLiteral("columns")] = tb->numColumns();
        t[QStringLiteral("style")] = hex(tb->tableStyle());
        t[QStringLiteral("block")] = hex(tb->blockTableRecord());
        QJsonArray cells;
        // Empty cells are skipped, so each entry carries its own position: a 2 by 2 table with
        // text only in its second row, first column gives [[1, 0, text]]. The rows and columns
        // fields tell the full size.
        for (int r = 0; r < tb->numRows(); ++r)
            for (int c = 0; c < tb->numColumns(); ++c)
                if (!tb->textString(r, c).isEmpty())
                    cells.append(QJsonArray{r, c, tb->textString(r, c)});
        t[QStringLiteral("cells")] = cells;
        tables.append(t);
    };
    // Accepts single-line and multi-line text. For any other entity the function returns before
    // the append, and the half-filled object is thrown away.
    auto addText = [&](const db::Entity* e) {
        QJsonObject t;
        t[QStringLiteral("handle")] = hex(e->getHandle());
        t[QStringLiteral("type")] = typeName(e);
        ge::Point3d p;
        if (auto* tx = dynamic_cast<const db::Text*>(e)) {
            t[QStringLiteral("contents")] = tx->textString();
            t[QStringLiteral("height")] = tx->height();
            p = tx->position();
        } else if (auto* mt = dynamic_cast<const db::MText*>(e)) {
            t[QStringLiteral("contents")] = mt->contents();
            // For multi-line text this is the height of the letters, so the field means the same
            // as for single-line text.
            t[QStringLiteral("height")] = mt->textHeight();
            p = mt->location();
        } else {
            return;
        }
        t[QStringLiteral("position")] = QJsonArray{p.x, p.y, p.z};
        texts.append(t);
    };
    // Block markers: those kept as entities, by their block.
    std::map<QString, QJsonObject> keptMarkers;
    // Runs before the block loop, which looks the markers up by the block's handle. The key is the
    // owner's handle in the same hex form that the loop uses for its own id.
    d->forEachObject([&](db::Object* o) {
        auto* p = dynamic_cast<const db::ProxyEntity*>(o);
        // An object that is not a proxy gets an empty type and leaves at the check below. This is
        // why p can be used afterwards without a test for null.
        const QString type = p ? p->originalDxfName() : QString();
        if (type != QLatin1String("BLOCK") && type != QLatin1String("ENDBLK"))
            return;
        keptMarkers[hex(o->ownerId())][type] = QJsonObject{{QStringLiteral("handle"), hex(o->getHandle())},
                                                           {QStringLiteral("layer"), recordName(p->layerId())}};
    });
    if (auto t = d->getBlockTableId().tryOpen<db::BlockTable>(db::kForRead)) {
        for (const db::ObjectId& id : t->recordIds()) {
            auto b = id.tryOpen<db::BlockTableRecord>(db::kForRead);
            if (!b)
                continue;
            QJsonObject o;
            o[QStringLiteral("name")] = b->getName();
            o[QStringLiteral("handle")] = hex(id);
            int n = 0;
            // Entities from all blocks go into one flat list; the owner field tells which block
            // each belongs to. Texts and tables are picked out in the same pass.
            for (const db::ObjectId& eid : b->rawEntityIds()) {
                auto e = eid.tryOpen<db::Entity>(db::kForRead, true);
                if (!e || e->isErased())
                    continue;
                ++n;
                QJsonObject eo;
                eo[QStringLiteral("handle")] = hex(eid);
                eo[QStringLiteral("type")] = typeName(e.get());
                eo[QStringLiteral("layer")] = recordName(e->layerId());
                eo[QStringLiteral("owner")] = hex(e->ownerId());
                entities.append(eo);
                addText(e.get());
                addTable(e.get());
            }
            // Counts only the entities that were listed, not the raw ids of the block.
            o[QStringLiteral("entityCount")] = n;
            // A block without kept markers gets an empty object here. The map entry this creates
            // does no harm, as the map is not walked afterwards.
            QJsonObject markers = keptMarkers[hex(id)];
            // A marker handle held by the block record replaces a kept entry of the same name. The
            // reader of the JSON thus meets two forms: a plain handle text from the record, or an
            // object with handle and layer for a marker kept as an entity.
            if (!b->beginMarkerHandle().isNull())
                markers[QStringLiteral("BLOCK")] = hex(b->beginMarkerHandle());
            if (!b->endMarkerHandle().isNull())
                markers[QStringLiteral("ENDBLK")] = hex(b->endMarkerHandle());
            o[QStringLiteral("markers")] = markers;
            blocks.append(o);
        }
    }
    out[QStringLiteral("blocks")] = blocks;
    out[QStringLiteral("entities")] = entities;
    out[QStringLiteral("texts")] = texts;
    out[QStringLiteral("tables")] = tables;

    // XData of every object.
    {
        QJsonArray xd;
        // Goes through all objects of the database, not just entities, and unpacks the data only
        // for those that have some and are not erased.
        d->forEachObject([&](db::Object* o) {
            if (o->packedXData().empty() || o->isErased())
                return;
            QJsonObject x;
            x[QStringLiteral("handle")] = hex(o->getHandle());
            x[QStringLiteral("type")] = typeName(o);
            QJsonArray apps;
            for (const db::XDataApp& a : o->xDataApps())
                apps.append(
                    QJsonObject{{QStringLiteral("app"), a.app}, {QStringLiteral("values"), chainJson(a.items)}});
            x[QStringLiteral("apps")] = apps;
            xd.append(x);
        });
        out[QStringLiteral("xdata")] = xd;
    }
    // Data of every Xrecord.
    {
        QJsonArray xr;
        // Lists Xrecords wherever they hang, including those that the dictionary tree does not
        // reach, for example below its depth bound.
        d->forEachObject([&](db::Object* o) {
            auto* x = dynamic_cast<db::Xrecord*>(o);
            if (!x || o->isErased())
                return;
            xr.append(QJsonObject{{QStringLiteral("handle"), hex(o->getHandle())},
                                  {QStringLiteral("data"), chainJson(x->rbChain())}});
        });
        out[QStringLiteral("xrecords")] = xr;
    }
    out[QStringLiteral("namedObjects")] = dictJson(d->getNamedObjectsDictionaryId(), 0);
    return out;
}

// Prints nothing when the read reported no damage. Counts appear only above zero, and each skipped
// section or warning gets a line of its own with a fixed beginning that a script can match.
void printReadDamage(const db::Database::ReadDamage& damage)
{
    if (damage.unreadableObjects > 0)
        std::fprintf(stderr, "read kept-unread %d\n", damage.unreadableObjects);
    if (damage.skippedObjects > 0)
        std::fprintf(stderr, "read left-out %d\n", damage.skippedObjects);
    for (const QString& s : damage.skippedSections)
        std::fprintf(stderr, "read skipped-section %s\n", s.toUtf8().constData());
    for (const QString& w : damage.warnings)
        std::fprintf(stderr, "read warning %s\n", w.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    cad::restartWithHugePageHeap(argv);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString writeTo;
    bool pretty = false;
    QString file;
    // With "--pretty --write out.dwg in.dwg" the loop sets pretty, takes out.dwg together with its
    // option by advancing i, and keeps in.dwg as the file. The bounds check keeps that advance
    // inside the list. Of several plain arguments the last one counts.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--write") && i + 1 < args.size())
            writeTo = args[++i];
        else if (args[i] == QLatin1String("--pretty"))
            pretty = true;
        else
            file = args[i];
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: dwgdump [--pretty] [--write OUT] FILE\n");
        return 2;
    }
    try {
        RefPtr<db::Database> d = dwg::readDwgFile(file, nullptr);
        // Reported straight after the read, so these lines are out even if the save or the dump
        // fails later.
        printReadDamage(d->readDamage());
        // The save comes before the dump. If it throws, there is no JSON at all and the exit
        // status is 2.
        if (!writeTo.isEmpty()) {
            dwg::DwgWriter writer(d.get());
            cad::writeFileAtomically(writeTo, dwg::writeContainer(writer.write()));
            // What the save left out goes to stderr, one kind a line.
            for (const auto& [kind, count] : writer.droppedKinds())
                std::fprintf(stderr, "dropped %s %d\n", kind.toUtf8().constData(), count);
        }
        // The text is complete before its first byte is printed, so a failure while collecting
        // leaves stdout empty. Everything else goes to stderr, and stdout can be piped straight
        // into a JSON parser.
        const QByteArray json =
            QJsonDocument(dump(d.get())).toJson(pretty ? QJsonDocument::Indented : QJsonDocument::Compact);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const Error& e) {
        // Handlers are tried in order, so the library's own error type is caught first and prints
        // its description.
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 2;
    } catch (const std::exception& e) {
        // Other standard exceptions, such as std::bad_alloc on a huge file, end with the same
        // status and one line of reason instead of an abort.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
