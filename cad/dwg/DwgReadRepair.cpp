// What a damaged file lost of the structure every drawing has is made anew at the end of the
// read: the table controls, model and paper space, layer "0", the standard linetypes and the
// header's references to them.

#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <algorithm>

namespace cad::dwg {

using db::ObjectPtr;
using W = db::WellKnown;

namespace {

// The handle to give a rebuilt object: its old one when nothing holds it, else the next free one.
db::Handle freeHandle(db::Database& d, uint64_t h)
{
    if (!h)
        return db::Handle();
    const db::ObjectId id = d.getObjectId(db::Handle(h));
    return id.isNull() || !id.openObject(db::kForRead, true) ? db::Handle(h) : db::Handle();
}

} // namespace

void DwgReader::Impl::noteRepair(const QString& what)
{
    damage.repairs << what;
    noteDamage(what);
}

template <class Table, class Record>
void DwgReader::Impl::rebuildTable(W role, uint64_t handle, const char* what)
{
    db::Database& d = *db;
    if (d.wellKnownId(role).tryOpen<Table>())
        return;
    // The header that named it may be what was lost: a control of its kind is taken as it is.
    db::ObjectId found;
    d.forEachObject([&](db::Object* o) {
        if (found.isNull() && dynamic_cast<Table*>(o) && !o->isErased())
            found = o->objectId();
    });
    if (!found.isNull()) {
        d.setWellKnownId(role, found);
        return;
    }
    // Its records: those of its kind that no table of that kind holds.
    std::vector<db::ObjectId> records;
    d.forEachObject([&](db::Object* o) {
        if (dynamic_cast<Record*>(o) && !o->isErased() && !o->ownerId().tryOpen<Table>())
            records.push_back(o->objectId());
    });
    ObjectPtr<Table> table = Table::createObject();
    const db::ObjectId id = d.addObject(ObjectPtr<db::Object>(table), db::ObjectId(), freeHandle(d, handle), false);
    d.setWellKnownId(role, id);
    for (const db::ObjectId& r : records) {
        ObjectPtr<db::SymbolTableRecord> rec = ObjectPtr<db::SymbolTableRecord>::cast(r.openObject(db::kForWrite));
        rec->setOwnerId(id);
        table->appendRawRecord(r, rec->getName());
    }
    noteRepair(QStringLiteral("%1 rebuilt with %2 records").arg(QLatin1String(what)).arg(records.size()));
}

void DwgReader::Impl::rebuildSpace(W role, uint64_t handle, int entMode, const QString& name)
{
    db::Database& d = *db;
    ObjectPtr<db::BlockTable> blocks = d.getBlockTableId().open<db::BlockTable>(db::kForWrite);
    if (d.wellKnownId(role).tryOpen<db::BlockTableRecord>())
        return;
    if (const db::ObjectId byName = blocks->getAt(name); byName.tryOpen<db::BlockTableRecord>()) {
        d.setWellKnownId(role, byName);
        return;
    }
    ObjectPtr<db::BlockTableRecord> space = db::BlockTableRecord::createObject();
    space->setNameRaw(name);
    const db::ObjectId id =
        d.addObject(ObjectPtr<db::Object>(space), d.getBlockTableId(), freeHandle(d, handle), false);
    blocks->appendRawRecord(id, name);
    d.setWellKnownId(role, id);
    // Its entities: those that name the lost record as their owner, or this space by their
    // mode, and have no block of their own.
    std::vector<uint64_t> members;
    info.forEach([&](uint64_t h, const DwgObjectInfo& oi) {
        if (oi.isEntity && !oi.marker && ((handle && oi.owner == handle) || oi.entMode == entMode)
            && (oi.owner == handle || !idOf(oi.owner).tryOpen<db::BlockTableRecord>()))
            members.push_back(h);
    });
    std::sort(members.begin(), members.end());
    db::ObjectIdArray ids;
    for (uint64_t h : members) {
        ObjectPtr<db::Object> e = idOf(h).openObject(db::kForWrite);
        if (!e)
            continue;
        e->setOwnerId(id);
        ids.push_back(idOf(h));
    }
    space->setRawEntityIds(ids);
    noteRepair(QStringLiteral("%1 rebuilt with %2 entities").arg(name).arg(ids.size()));
}

void DwgReader::Impl::findSpacesByName()
{
    if (hMs && hPs)
        return;
    // Without the header's handles the spaces are the blocks of their names, and the
    // entities of a space by their mode are theirs.
    for (const BlockFix& b : blocks) {
        ObjectPtr<db::BlockTableRecord> btr = idOf(b.block).tryOpen<db::BlockTableRecord>();
        if (!btr)
            continue;
        if (!hMs && btr->getName().compare(db::kModelSpaceName, Qt::CaseInsensitive) == 0)
            hMs = b.block;
        else if (!hPs && btr->getName().compare(db::kPaperSpaceName, Qt::CaseInsensitive) == 0)
            hPs = b.block;
    }
    info.forEach([&](uint64_t h, DwgObjectInfo& oi) {
        if (!oi.isEntity || oi.owner || (oi.entMode != 1 && oi.entMode != 2))
            return;
        oi.owner = oi.entMode == 1 ? hPs : hMs;
        if (ObjectPtr<db::Object> e = idOf(h).openObject(db::kForWrite))
            e->setOwnerId(idOf(oi.owner));
    });
}

void DwgReader::Impl::repairStructure()
{
    db::Database& d = *db;
    rebuildTable<db::BlockTable, db::BlockTableRecord>(W::BlockTable, hBlockCtrl, "block table");
    rebuildTable<db::LayerTable, db::LayerTableRecord>(W::LayerTable, hLayerCtrl, "layer table");
    rebuildTable<db::TextStyleTable, db::TextStyleTableRecord>(W::TextStyleTable, hStyleCtrl, "text style table");
    rebuildTable<db::LinetypeTable, db::LinetypeTableRecord>(W::LinetypeTable, hLtypeCtrl, "linetype table");
    rebuildTable<db::ViewTable, db::ViewTableRecord>(W::ViewTable, hViewCtrl, "view table");
    rebuildTable<db::UCSTable, db::UCSTableRecord>(W::UcsTable, hUcsCtrl, "UCS table");
    rebuildTable<db::ViewportTable, db::ViewportTableRecord>(W::ViewportTable, hVportCtrl, "viewport table");
    rebuildTable<db::RegAppTable, db::RegAppTableRecord>(W::RegAppTable, hAppidCtrl, "application table");
    rebuildTable<db::DimStyleTable, db::DimStyleTableRecord>(W::DimStyleTable, hDimstyleCtrl, "dimension style table");
    if (!d.getNamedObjectsDictionaryId().tryOpen<db::Dictionary>()) {
        // the dictionary that no one owns
        d.forEachObject([&](db::Object* o) {
            if (d.getNamedObjectsDictionaryId().isNull() && dynamic_cast<db::Dictionary*>(o) && o->ownerId().isNull())
                d.setWellKnownId(W::NamedObjectsDictionary, o->objectId());
        });
    }
    if (!d.getNamedObjectsDictionaryId().tryOpen<db::Dictionary>()) {
        const db::ObjectId id = d.addObject(ObjectPtr<db::Object>(db::Dictionary::createObject()), db::ObjectId(),
                                            freeHandle(d, hNod), false);
        d.setWellKnownId(W::NamedObjectsDictionary, id);
        noteRepair(QStringLiteral("named objects dictionary rebuilt"));
    }
    // Records the lost header named are found by their names.
    auto byName = [&](W role, const db::ObjectId& tableId, const QString& name) {
        if (!d.wellKnownId(role).isNull())
            return;
        if (ObjectPtr<db::SymbolTable> t = ObjectPtr<db::SymbolTable>::cast(tableId.openObject(db::kForRead)))
            d.setWellKnownId(role, t->getAt(name));
    };
    byName(W::LayerZero, d.getLayerTableId(), QStringLiteral("0"));
    byName(W::LayerDefpoints, d.getLayerTableId(), QStringLiteral("Defpoints"));
    byName(W::TextStyleStandard, d.getTextStyleTableId(), QStringLiteral("Standard"));
    byName(W::DimStyleStandard, d.getDimStyleTableId(), QStringLiteral("Standard"));
    rebuildSpace(W::ModelSpace, hMs, 2, db::kModelSpaceName);
    rebuildSpace(W::PaperSpace, hPs, 1, db::kPaperSpaceName);

    // The standard linetypes and layer "0".
    ObjectPtr<db::LinetypeTable> lts = d.getLinetypeTableId().open<db::LinetypeTable>(db::kForWrite);
    auto linetype = [&](W role, const QString& name, const QString& comment) {
        if (d.wellKnownId(role).tryOpen<db::LinetypeTableRecord>())
            return;
        if (const db::ObjectId byName = lts->getAt(name); byName.tryOpen<db::LinetypeTableRecord>()) {
            d.setWellKnownId(role, byName);
            return;
        }
        auto lt = db::LinetypeTableRecord::createObject();
        lt->setNameRaw(name);
        lt->setComments(comment);
        d.setWellKnownId(role, lts->add(ObjectPtr<db::SymbolTableRecord>(lt)));
        noteRepair(QStringLiteral("linetype \"%1\" made anew").arg(name));
    };
    linetype(W::LinetypeByBlock, QStringLiteral("ByBlock"), QString());
    linetype(W::LinetypeByLayer, QStringLiteral("ByLayer"), QString());
    linetype(W::LinetypeContinuous, QStringLiteral("Continuous"), QStringLiteral("Solid line"));
    lts.reset();
    if (!d.getLayerZeroId().tryOpen<db::LayerTableRecord>()) {
        ObjectPtr<db::LayerTable> layers = d.getLayerTableId().open<db::LayerTable>(db::kForWrite);
        auto l0 = db::LayerTableRecord::createObject();
        l0->setNameRaw(QStringLiteral("0"));
        l0->setColor(cm::Color::fromIndex(7));
        l0->setLinetypeObjectId(d.getLinetypeContinuousId());
        d.setWellKnownId(W::LayerZero, layers->add(ObjectPtr<db::SymbolTableRecord>(l0)));
        noteRepair(QStringLiteral("layer \"0\" made anew"));
    }

    // The header's current layer and linetype name what the drawing holds.
    if (!d.getCLAYER().tryOpen<db::LayerTableRecord>()) {
        d.setCLAYER(d.getLayerZeroId());
        noteRepair(QStringLiteral("current layer set to \"0\""));
    }
    if (!d.getCELTYPE().tryOpen<db::LinetypeTableRecord>()) {
        d.setCELTYPE(d.getLinetypeByLayerId());
        noteRepair(QStringLiteral("current linetype set to \"ByLayer\""));
    }
}

} // namespace cad::dwg
