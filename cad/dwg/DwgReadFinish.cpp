// The last pass of the DWG reader: table records, block contents, XData application
// names, well-known objects and the handle seed.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/PolyFaceMesh.h"
#include "cad/db/PolygonMesh.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <algorithm>
#include <span>

namespace cad::dwg {

using db::ObjectPtr;

// The members of an owner in file order: its list of owned handles, or the chain from first
// to last; members neither names follow in handle order. mine is sorted.
std::vector<uint64_t> DwgReader::Impl::memberOrder(bool ownedList, const std::vector<uint64_t>& owned, uint64_t first,
                                                   uint64_t last, std::span<const uint64_t> mine) const
{
    // The result is a permutation of mine: place admits only handles found there, and the closing
    // loop adds those not yet placed, so a damaged list or chain can change the order but cannot
    // lose or repeat an entity. For mine {10, 11, 12, 15}, a chain from 10 to 12 without stored
    // links gives 10, 11, 12 and then 15.
    std::vector<uint64_t> order;
    order.reserve(mine.size());
    std::vector<uint8_t> placed(mine.size(), 0);
    // Places a member once; false for a handle that is no member or already placed.
    auto place = [&](uint64_t h) {
        // The binary search is why mine has to be sorted. The index it finds also addresses
        // placed, which runs parallel to mine.
        const auto it = std::lower_bound(mine.begin(), mine.end(), h);
        if (it == mine.end() || *it != h)
            return false;
        uint8_t& done = placed[size_t(it - mine.begin())];
        if (done)
            return false;
        done = 1;
        order.push_back(h);
        return true;
    };
    if (ownedList) {
        for (uint64_t h : owned)
            place(h);
    } else if (first) {
        uint64_t h = first;
        // The walk ends at last, or at a handle place refuses: one that is no member, or one met
        // before, which breaks a loop in the chain. The guard bounds it by the number of members
        // as well.
        for (size_t guard = 0; h && guard <= mine.size(); ++guard) {
            if (!place(h) || h == last)
                break;
            if (!info.contains(h))
                break;
            const auto* link = links.find(h);
            // A stored next handle of 0 means the same as no stored link: the next entity has the
            // following handle.
            h = link && link->second ? link->second : h + 1;
        }
    }
    for (size_t i = 0; i < mine.size(); ++i)
        if (!placed[i])
            order.push_back(mine[i]);
    return order;
}

void DwgReader::Impl::countMissingMembers(const std::function<std::span<const uint64_t>(uint64_t)>& entitiesOf)
{
    // The entities a block or a polyline names (its list, or its chain from first to last)
    // that the object map does not list and no walk found: lost with the map or a cut, and
    // counted as left out. Records listed that did not read are counted where they failed.
    std::vector<uint64_t> listed;
    // named searches this sorted copy of the handles; objectMap itself is left in its own order.
    listed.reserve(objectMap.size());
    for (const auto& [handle, offset] : objectMap)
        listed.push_back(handle);
    std::sort(listed.begin(), listed.end());
    std::vector<uint64_t> missing;
    // Handle 0 stands for no neighbour and is passed over, so the calls below can hand in 0 at
    // either end of a chain.
    auto named = [&](uint64_t h) {
        if (h && !std::binary_search(listed.begin(), listed.end(), h))
            missing.push_back(h);
    };
    auto members = [&](uint64_t owner, bool ownedList, const std::vector<uint64_t>& owned, uint64_t first,
                       uint64_t last) {
        if (ownedList) {
            for (uint64_t h : owned)
                named(h);
            return;
        }
        // The ends are tested even when none of the owner's entities was read, for then the loop
        // below has nothing to go by.
        named(first);
        named(last);
        // (links not stored are the next and the previous handle)
        for (uint64_t h : entitiesOf(owner))
            if (info.contains(h)) {
                // Each entity that was read names its two neighbours. Entity 40 with nothing
                // stored, in a chain from 38 to 42, names 41 and 39; entity 42, being the last,
                // names no next one.
                const auto* link = links.find(h);
                const uint64_t next = link ? link->second : 0, prev = link ? link->first : 0;
                named(next ? next : h != last ? h + 1 : 0);
                named(prev ? prev : h != first ? h - 1 : 0);
            }
    };
    for (const BlockFix& b : blocks)
        members(b.block, b.ownedList, b.owned, b.first, b.last);
    for (const SubFix& sub : subs)
        members(sub.parent, sub.ownedList, sub.owned, sub.first, sub.last);
    // A lost entity can be named from both sides, so duplicates are removed before counting. The
    // sort also makes missing.front() the lowest handle, which the message shows.
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing.empty())
        return;
    damage.skippedObjects += int(missing.size());
    noteDamage(QStringLiteral("%1 entities that blocks name are missing from the file (the first: %2)")
                   .arg(missing.size())
                   .arg(db::Handle(missing.front()).ascii()));
}

void DwgReader::Impl::finish()
{
    db::Database& d = *db;
    findSpacesByName();

    // XData application names.
    for (uint64_t h : xdataObjects) {
        db::ObjectPtr<db::Object> o = idOf(h).openObject(db::kForWrite, true);
        if (!o)
            continue;
        // A name that begins with character 1 is a placeholder whose rest is a handle in hex:
        // character 1 followed by 2F looks up 0x2F in appNames. A handle not found there becomes
        // ACAD, and other names stay as they are. The edits are made in a local list, so they take
        // effect only through setXDataApps.
        std::vector<db::XDataApp> apps = o->xDataApps();
        for (db::XDataApp& a : apps) {
            if (!a.app.startsWith(QChar(1)))
                continue;
            bool ok = false;
            const uint64_t appHandle = a.app.mid(1).toULongLong(&ok, 16);
            auto it = appNames.find(appHandle);
            a.app = it != appNames.end() ? it->second : QStringLiteral("ACAD");
        }
        o->setXDataApps(std::move(apps));
    }

    // Colour-book colours of entities.
    for (const auto& [entity, color] : bookColorUsers) {
        // An entity whose book colour was not found, or is not a colour by value, is left with the
        // colour it has.
        const auto it = bookColors.find(color);
        if (it == bookColors.end() || !it->second.isByColor())
            continue;
        // Entities kept unread take the RGB (names of theirs would be texts of their record)
        // and keep the book colour with their record.
        ObjectPtr<db::Entity> e = ObjectPtr<db::Entity>::cast(idOf(entity).openObject(db::kForWrite, true));
        if (auto* kept = e ? dynamic_cast<db::ProxyEntity*>(e.get()) : nullptr) {
            kept->setColor(cm::Color::fromRgb(it->second.red(), it->second.green(), it->second.blue()));
            db::ProxyData pd = kept->proxyData();
            pd.bookColor = it->second;
            kept->setProxyData(pd);
        } else if (e) {
            e->setColor(it->second);
        }
    }

    // Block names: the BLOCK entity holds the full name (anonymous blocks are numbered there).
    for (const BlockFix& b : blocks) {
        // This has to come before the table records are added below, since appendRawRecord is
        // given the name getName returns at that moment. A block without a named BLOCK entity
        // keeps the name of its record.
        const QString* name = blockEntityNames.find(b.begin);
        if (!name || name->isEmpty())
            continue;
        ObjectPtr<db::BlockTableRecord> btr =
            ObjectPtr<db::BlockTableRecord>::cast(idOf(b.block).openObject(db::kForWrite));
        if (btr && btr->getName() != *name)
            btr->setNameRaw(*name);
    }

    // One of the five progress steps of this method. The limit set in read() covers them through
    // kTailSteps, so a step added or removed here has to be matched there.
    meterStep();

    // Records of rebuilt tables: those that name the table as their owner, in handle order.
    for (TableFix& t : tables) {
        if (!t.rebuilt)
            continue;
        // The owner handle alone decides here, whatever kind of object it is; add below drops
        // those that do not open as a symbol table record.
        info.forEach([&](uint64_t h, const DwgObjectInfo& oi) {
            if (!oi.isEntity && oi.owner == t.table)
                t.records.push_back(h);
        });
        std::sort(t.records.begin(), t.records.end());
    }

    // Table records.
    for (const TableFix& t : tables) {
        ObjectPtr<db::SymbolTable> table = ObjectPtr<db::SymbolTable>::cast(idOf(t.table).openObject(db::kForWrite));
        if (!table)
            continue;
        db::detail::HandleSet seen;
        // seen keeps a handle from being added twice, whether it is repeated in one list or stands
        // in both. extra goes in first, so a handle in both takes its place from there.
        seen.reserve(t.records.size() + t.extra.size());
        auto add = [&](uint64_t h) {
            if (!h || !seen.insert(h))
                return;
            ObjectPtr<db::SymbolTableRecord> rec =
                ObjectPtr<db::SymbolTableRecord>::cast(idOf(h).openObject(db::kForRead, true));
            if (!rec)
                return;
            table->appendRawRecord(idOf(h), rec->getName());
        };
        for (uint64_t h : t.extra)
            add(h);
        for (uint64_t h : t.records)
            add(h);
    }

    resolveMlineStyleLinetypes();
    meterStep();

    // Entities of each block, in their stored order.
    // (owner, entity) pairs sorted, so that each owner's entities are one sorted run.
    std::vector<std::pair<uint64_t, uint64_t>> ownedPairs;
    ownedPairs.reserve(info.size());
    info.forEach([&](uint64_t h, const DwgObjectInfo& oi) {
        // Marker entities are left out, so memberOrder never gets them as members of a block.
        if (oi.isEntity && !oi.marker)
            ownedPairs.emplace_back(oi.owner, h);
    });
    std::sort(ownedPairs.begin(), ownedPairs.end());
    meterStep();
    // The handles are copied into an array of their own, index for index with ownedPairs, because
    // a span needs them side by side. The spans entitiesOf returns point into this array, so it
    // must not change while they are in use.
    std::vector<uint64_t> ownedHandles(ownedPairs.size());
    for (size_t i = 0; i < ownedPairs.size(); ++i)
        ownedHandles[i] = ownedPairs[i].second;
    auto entitiesOf = [&](uint64_t owner) -> std::span<const uint64_t> {
        // The pair (owner, 0) sorts before every entity of that owner, so lo is the start of its
        // run. An owner without entities gets an empty span.
        const auto lo = std::lower_bound(ownedPairs.begin(), ownedPairs.end(), std::pair<uint64_t, uint64_t>(owner, 0));
        auto hi = lo;
        while (hi != ownedPairs.end() && hi->first == owner)
            ++hi;
        return std::span<const uint64_t>(ownedHandles.data() + (lo - ownedPairs.begin()), size_t(hi - lo));
    };
    countMissingMembers(entitiesOf);
    for (const BlockFix& b : blocks) {
        ObjectPtr<db::BlockTableRecord> btr =
            ObjectPtr<db::BlockTableRecord>::cast(idOf(b.block).openObject(db::kForWrite));
        if (!btr)
            continue;
        if (const auto* m = plainMarkers.find(b.block))
            btr->setMarkerHandles(m->first, m->second);
        // The owner stored with an entity decides whether it belongs to the block; the block's
        // list or chain decides only the order. A listed entity of another owner is dropped, and
        // an owned one that is not listed goes to the end.
        const std::vector<uint64_t> order = memberOrder(b.ownedList, b.owned, b.first, b.last, entitiesOf(b.block));
        db::ObjectIdArray ids;
        ids.reserve(order.size());
        for (uint64_t h : order)
            ids.push_back(idOf(h));
        btr->setRawEntityIds(ids);
    }
    meterStep();

    // Vertices of polylines and attributes of block references.
    for (const SubFix& sub : subs) {
        ObjectPtr<db::Object> parent = idOf(sub.parent).openObject(db::kForWrite);
        if (!parent)
            continue;
        const std::vector<uint64_t> order =
            memberOrder(sub.ownedList, sub.owned, sub.first, sub.last, entitiesOf(sub.parent));
        db::ObjectIdArray ids;
        for (uint64_t h : order)
            ids.push_back(idOf(h));
        const db::ObjectId seqend = idOf(sub.seqend);
        // Polylines take only the members that open as their own kind of vertex, while block
        // references and meshes take the whole list. A parent of any other type is passed over.
        if (auto* p2 = dynamic_cast<db::Polyline2d*>(parent.get())) {
            db::ObjectIdArray verts;
            for (const db::ObjectId& id : ids)
                if (id.tryOpen<db::Vertex2d>())
                    verts.push_back(id);
            p2->setVertexIds(verts);
            p2->setSeqendId(seqend);
        } else if (auto* p3 = dynamic_cast<db::Polyline3d*>(parent.get())) {
            db::ObjectIdArray verts;
            for (const db::ObjectId& id : ids)
                if (id.tryOpen<db::Vertex3d>())
                    verts.push_back(id);
            p3->setVertexIds(verts);
            p3->setSeqendId(seqend);
        } else if (auto* br = dynamic_cast<db::BlockReference*>(parent.get())) {
            br->setAttributeIds(ids);
            br->setSeqendId(seqend);
        } else if (auto* pf = dynamic_cast<db::PolyFaceMesh*>(parent.get())) {
            pf->setSubEntityIds(ids);
            pf->setSeqendId(seqend);
        } else if (auto* pm = dynamic_cast<db::PolygonMesh*>(parent.get())) {
            pm->setSubEntityIds(ids);
            pm->setSeqendId(seqend);
        }
    }

    meterStep();

    // Well-known objects.
    using W = db::WellKnown;
    // A handle of 0, as after a lost header, leaves the entry unset. The fallback to the names of
    // the two spaces further down depends on that.
    auto wk = [&](W w, uint64_t h) {
        if (h && idOf(h).isValid())
            d.setWellKnownId(w, idOf(h));
    };
    wk(W::BlockTable, hBlockCtrl);
    wk(W::LayerTable, hLayerCtrl);
    wk(W::TextStyleTable, hStyleCtrl);
    wk(W::LinetypeTable, hLtypeCtrl);
    wk(W::ViewTable, hViewCtrl);
    wk(W::UcsTable, hUcsCtrl);
    wk(W::ViewportTable, hVportCtrl);
    wk(W::RegAppTable, hAppidCtrl);
    wk(W::DimStyleTable, hDimstyleCtrl);
    wk(W::NamedObjectsDictionary, hNod);
    wk(W::ModelSpace, hMs);
    wk(W::PaperSpace, hPs);
    wk(W::LinetypeByLayer, hLtByLayer);
    wk(W::LinetypeByBlock, hLtByBlock);
    wk(W::LinetypeContinuous, hLtContinuous);
    // The lookups need the table ids set just above and the records appended earlier, so they
    // cannot move up. A table that does not open yields a null id.
    auto byName = [&](const db::ObjectId& tableId, const QString& name) {
        ObjectPtr<db::SymbolTable> t = ObjectPtr<db::SymbolTable>::cast(tableId.openObject(db::kForRead));
        return t ? t->getAt(name) : db::ObjectId();
    };
    d.setWellKnownId(W::LayerZero, byName(d.getLayerTableId(), QStringLiteral("0")));
    d.setWellKnownId(W::LayerDefpoints, byName(d.getLayerTableId(), QStringLiteral("Defpoints")));
    d.setWellKnownId(W::TextStyleStandard, byName(d.getTextStyleTableId(), QStringLiteral("Standard")));
    d.setWellKnownId(W::DimStyleStandard, byName(d.getDimStyleTableId(), QStringLiteral("Standard")));
    resolveTableStyleTextStyles();
    applyTableStyles();
    // A space known by its handle has precedence; its name is tried only when no id was set.
    if (d.getModelSpaceId().isNull())
        d.setWellKnownId(W::ModelSpace, byName(d.getBlockTableId(), db::kModelSpaceName));
    if (d.getPaperSpaceId().isNull())
        d.setWellKnownId(W::PaperSpace, byName(d.getBlockTableId(), db::kPaperSpaceName));
    repairStructure();
    // The test follows repairStructure, so it judges the state after the repair. Paper space is
    // not required, but without a layer table, a block table or model space the whole read fails.
    if (!d.getLayerTableId().tryOpen<db::LayerTable>() || !d.getBlockTableId().tryOpen<db::BlockTable>()
        || !d.getModelSpaceId().tryOpen<db::BlockTableRecord>())
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: tables or model space missing"));

    d.setHandseed(db::Handle(handseed));
    d.setOriginalFileVersion(QString::fromLatin1(sections.versionText));
}

} // namespace cad::dwg
