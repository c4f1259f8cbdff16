// Deep clone, wblock clone and insert of a database as a block.

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/Stubs.h"

#include <algorithm>
#include <atomic>
#include <deque>

namespace cad::db {

using detail::ObjectAccess;

namespace {

// Table of the destination that takes a record of the same class as rec.
ObjectId destTableFor(const SymbolTableRecord* rec, Database* dest)
{
    if (dynamic_cast<const LayerTableRecord*>(rec))
        return dest->getLayerTableId();
    if (dynamic_cast<const LinetypeTableRecord*>(rec))
        return dest->getLinetypeTableId();
    if (dynamic_cast<const TextStyleTableRecord*>(rec))
        return dest->getTextStyleTableId();
    if (dynamic_cast<const DimStyleTableRecord*>(rec))
        return dest->getDimStyleTableId();
    if (dynamic_cast<const RegAppTableRecord*>(rec))
        return dest->getRegAppTableId();
    if (dynamic_cast<const BlockTableRecord*>(rec))
        return dest->getBlockTableId();
    if (dynamic_cast<const ViewportTableRecord*>(rec))
        return dest->getViewportTableId();
    if (dynamic_cast<const ViewTableRecord*>(rec))
        return dest->getViewTableId();
    if (dynamic_cast<const UCSTableRecord*>(rec))
        return dest->getUCSTableId();
    return ObjectId();
}

class CloneEngine {
public:
    CloneEngine(IdMapping& map, bool wblock) : m_map(map), m_wblock(wblock), m_dest(map.destDb()) {}

    // Clones a primary object into the container ownerId.
    void clonePrimary(const ObjectId& src, const ObjectId& ownerId)
    {
        if (m_map.contains(src))
            return;
        ObjectPtr<Object> s = src.safeOpenObject(kForRead);
        if (m_wblock)
            if (auto rec = ObjectPtr<SymbolTableRecord>::cast(s)) {
                mapRecord(src, rec.get());
                return;
            }
        ObjectId newId = cloneOne(s.get(), src, ownerId, true);
        ObjectPtr<Object> owner = ownerId.safeOpenObject(kForWrite);
        if (auto btr = ObjectPtr<BlockTableRecord>::cast(owner)) {
            btr->appendEntityId(newId);
        } else if (auto dict = ObjectPtr<Dictionary>::cast(owner)) {
            QString key;
            if (auto srcDict = s->ownerId().tryOpen<Dictionary>(kForRead))
                key = srcDict->nameAt(src);
            if (key.isEmpty())
                key = QStringLiteral("*A%1").arg(newId.getHandle().ascii());
            QString unique = key;
            for (int n = 1; dict->has(unique); ++n)
                unique = QStringLiteral("%1_%2").arg(key).arg(n);
            dict->assertWriteEnabled();
            dict->appendRawEntry(unique, newId);
        } else if (auto table = ObjectPtr<SymbolTable>::cast(owner)) {
            if (auto rec = newId.tryOpen<SymbolTableRecord>(kForRead)) {
                table->assertWriteEnabled();
                table->appendRawRecord(newId, rec->getName());
            }
        }
    }

    // Rewrites the references of every clone through the mapping, cloning what the
    // clones depend on as needed.
    void translate(ProgressParts* meter = nullptr, int part = 0)
    {
        size_t translated = 0;
        while (!m_pending.empty()) {
            if (meter)
                meter->to(part, translated, translated + m_pending.size());
            ++translated;
            ObjectId id = m_pending.front();
            m_pending.pop_front();
            ObjectPtr<Object> clone = id.openObject(kForWrite);
            if (!clone)
                continue;
            Translator t(*this);
            clone->visitReferences(t);
            ObjectAccess::removeNullReactors(clone.get());
            if (m_wblock)
                bringRegApps(clone.get());
        }
        // Every clone is made by now: references held in XData text can be mapped.
        if (Database::XDataReferenceTest test = Database::xDataReferenceTest())
            for (const ObjectPtr<Object>& clone : m_keep)
                translateXDataReferences(clone.get(), test);
        // Clones stay open until their references are right, so that their append
        // notifications show them complete.
        m_keep.clear();
    }

private:
    struct Translator : ReferenceVisitor {
        CloneEngine& e;
        explicit Translator(CloneEngine& eng) : e(eng) {}
        void visit(ObjectId& id, ReferenceKind kind) override
        {
            if (id.isNull())
                return;
            IdPair p;
            p.key = id;
            if (e.m_map.compute(p)) {
                id = p.value;
                return;
            }
            switch (kind) {
            case ReferenceKind::HardOwner:
            case ReferenceKind::SoftOwner:
                // Owned objects were cloned with their owner; anything left belongs elsewhere.
                if (e.m_wblock)
                    id = ObjectId();
                break;
            case ReferenceKind::HardPointer:
                if (e.m_wblock)
                    id = e.mapDependency(id);
                break;
            case ReferenceKind::SoftPointer:
                if (e.m_wblock)
                    id = ObjectId();
                break;
            case ReferenceKind::Reactor: id = ObjectId(); break;
            }
        }
    };

    // Rewrites the handle texts of the clone's reference applications through the mapping.
    void translateXDataReferences(Object* clone, Database::XDataReferenceTest test)
    {
        const XData& packed = clone->packedXData();
        if (std::none_of(packed.begin(), packed.end(), [&](XDataAppView a) { return test(a.name()); }))
            return;
        const std::vector<XDataApp> apps = packed.apps();
        Database* orig = m_map.origDb();
        std::vector<XDataApp> out;
        out.reserve(apps.size());
        bool changed = false;
        for (const XDataApp& app : apps) {
            auto text = std::find_if(app.items.begin(), app.items.end(),
                                     [](const ResBuf& r) { return r.restype() == kDxfXdAsciiString; });
            if (!test(app.app) || text == app.items.end() || text->getString().isEmpty()) {
                out.push_back(app);
                continue;
            }
            bool ok = false;
            const Handle h = Handle::fromAscii(text->getString(), &ok);
            IdPair pair;
            pair.key = ok && orig ? orig->getObjectId(h, false) : ObjectId();
            if (!pair.key.isNull() && m_map.compute(pair) && !pair.value.isNull()) {
                XDataApp mapped = app;
                mapped.items[size_t(text - app.items.begin())].setString(pair.value.getHandle().ascii());
                changed = changed || !(mapped == app);
                out.push_back(std::move(mapped));
            } else if (orig == m_dest) {
                // Within one drawing an object that was not copied is still the one meant.
                out.push_back(app);
            } else {
                changed = true;
            }
        }
        if (changed)
            if (ObjectPtr<Object> w = clone->objectId().openObject(kForWrite))
                w->setXDataApps(std::move(out));
    }

    // Clones one object (and what it owns); returns the clone's id.
    ObjectId cloneOne(Object* s, const ObjectId& src, const ObjectId& newOwner, bool primary)
    {
        ObjectPtr<Object> copy(ObjectAccess::cloneData(s));
        ObjectAccess::setErasedRaw(copy.get(), false);
        // A cloned block gets markers of its own when it is written.
        if (auto* block = dynamic_cast<BlockTableRecord*>(copy.get()))
            block->setMarkerHandles(Handle(), Handle());
        ObjectId newId = m_dest->addObject(copy, newOwner, Handle(), true);
        IdPair pair;
        pair.key = src;
        pair.value = newId;
        pair.isCloned = true;
        pair.isPrimary = primary;
        pair.isOwnerXlated = true;
        m_map.assign(pair);
        m_pending.push_back(newId);
        m_keep.push_back(copy);
        // Owned sub-objects come along.
        struct Owned : ReferenceVisitor {
            ObjectIdArray ids;
            void visit(ObjectId& id, ReferenceKind kind) override
            {
                if ((kind == ReferenceKind::HardOwner || kind == ReferenceKind::SoftOwner) && id.isValid())
                    ids.push_back(id);
            }
        } owned;
        s->visitReferences(owned);
        for (const ObjectId& o : owned.ids) {
            if (m_map.contains(o))
                continue;
            ObjectPtr<Object> so = o.openObject(kForRead, true);
            if (!so || so->isErased())
                continue;
            cloneOne(so.get(), o, newId, false);
        }
        return newId;
    }

    // A record of the source: the destination's record of that name when there is one
    // (duplicates ignored), otherwise a clone added to the destination's table. Anonymous
    // blocks (dimension and hatch pictures, "*U" blocks) are always cloned, under a free name.
    ObjectId mapRecord(const ObjectId& src, const SymbolTableRecord* rec)
    {
        Database* orig = src.database();
        ObjectId mapped;
        if (orig && src == orig->getModelSpaceId())
            mapped = m_dest->getModelSpaceId();
        else if (orig && src == orig->getPaperSpaceId())
            mapped = m_dest->getPaperSpaceId();
        ObjectId tableId = destTableFor(rec, m_dest);
        ObjectPtr<SymbolTable> table = tableId.tryOpen<SymbolTable>(kForWrite);
        const auto* block = dynamic_cast<const BlockTableRecord*>(rec);
        const bool anonymous = block && mapped.isNull() && block->isAnonymous();
        if (mapped.isNull() && table && !anonymous)
            mapped = table->getAt(rec->getName());
        if (!mapped.isNull()) {
            IdPair pair;
            pair.key = src;
            pair.value = mapped;
            m_map.assign(pair);
            return mapped;
        }
        if (!table)
            return ObjectId();
        QString name = rec->getName();
        if (anonymous && table->has(name))
            name = freeAnonymousName(table.get(), name);
        ObjectId newId = cloneOne(const_cast<SymbolTableRecord*>(rec), src, tableId, false);
        if (name != rec->getName())
            if (auto c = newId.tryOpen<SymbolTableRecord>(kForWrite))
                c->setNameRaw(name);
        table->assertWriteEnabled();
        table->appendRawRecord(newId, name);
        return newId;
    }

    // "*U7" -> "*U<n>" with the first number the table does not have.
    static QString freeAnonymousName(const SymbolTable* table, const QString& name)
    {
        QString prefix = name.left(2).toUpper();
        if (prefix.size() < 2 || !prefix.at(1).isLetter())
            prefix = QStringLiteral("*U");
        for (int n = 1;; ++n) {
            QString candidate = prefix + QString::number(n);
            if (table->getAt(candidate, true).isNull())
                return candidate;
        }
    }

    // The registered applications named by a clone's XData come along into the destination.
    void bringRegApps(const Object* clone)
    {
        const XData& apps = clone->packedXData();
        if (apps.empty())
            return;
        ObjectPtr<RegAppTable> destApps = m_dest->getRegAppTableId().tryOpen<RegAppTable>(kForRead);
        Database* orig = m_map.origDb();
        ObjectPtr<RegAppTable> srcApps = orig ? orig->getRegAppTableId().tryOpen<RegAppTable>(kForRead) : nullptr;
        if (!destApps)
            return;
        for (XDataAppView view : apps) {
            const QString name = view.name();
            if (destApps->has(name))
                continue;
            ObjectId srcId = srcApps ? srcApps->getAt(name) : ObjectId();
            if (auto rec = srcId.tryOpen<SymbolTableRecord>(kForRead)) {
                mapRecord(srcId, rec.get());
            } else if (isValidSymbolName(name)) {
                auto r = RegAppTableRecord::createObject();
                r->setName(name);
                destApps->upgradeOpen();
                destApps->add(ObjectPtr<SymbolTableRecord>(r));
            }
        }
    }

    // A hard pointer to an object outside the clone set (wblock only).
    ObjectId mapDependency(const ObjectId& src)
    {
        ObjectPtr<Object> s = src.openObject(kForRead, true);
        if (!s)
            return ObjectId();
        if (auto rec = ObjectPtr<SymbolTableRecord>::cast(s))
            return mapRecord(src, rec.get());
        // Objects kept in a dictionary of the named-objects dictionary (styles, materials):
        // the destination's entry of the same key, or a clone put there.
        Database* orig = src.database();
        ObjectPtr<Dictionary> owner = s->ownerId().tryOpen<Dictionary>(kForRead);
        if (!owner || !orig)
            return ObjectId();
        ObjectPtr<Dictionary> nod = orig->getNamedObjectsDictionaryId().tryOpen<Dictionary>(kForRead);
        QString dictName = nod ? nod->nameAt(owner->objectId()) : QString();
        QString key = owner->nameAt(src);
        if (dictName.isEmpty() || key.isEmpty())
            return ObjectId();
        ObjectId destDictId = m_dest->namedDictionaryEntry(dictName, true);
        ObjectPtr<Dictionary> destDict = destDictId.tryOpen<Dictionary>(kForWrite);
        if (!destDict)
            return ObjectId();
        ObjectId existing = destDict->getAt(key);
        if (!existing.isNull()) {
            IdPair pair;
            pair.key = src;
            pair.value = existing;
            m_map.assign(pair);
            return existing;
        }
        ObjectId newId = cloneOne(s.get(), src, destDictId, false);
        destDict->assertWriteEnabled();
        destDict->appendRawEntry(key, newId);
        return newId;
    }

    IdMapping& m_map;
    bool m_wblock;
    Database* m_dest;
    std::deque<ObjectId> m_pending;
    std::vector<ObjectPtr<Object>> m_keep;
};

std::atomic<Database::XDataReferenceTest> g_xDataReferenceTest{nullptr};

} // namespace

void Database::setXDataReferenceTest(XDataReferenceTest test) { g_xDataReferenceTest.store(test); }

Database::XDataReferenceTest Database::xDataReferenceTest() { return g_xDataReferenceTest.load(); }

void Database::deepCloneObjects(const ObjectIdArray& ids, const ObjectId& ownerId, IdMapping& mapping, bool)
{
    if (ownerId.database() != this)
        throw Error(ErrorCode::InvalidOwner, QStringLiteral("deep clone owner must be in the same database"));
    mapping.setOrigDb(this);
    mapping.setDestDb(this);
    mapping.setDeepCloneContext(DeepCloneType::Copy);
    CloneEngine engine(mapping, false);
    for (const ObjectId& id : ids)
        engine.clonePrimary(id, ownerId);
    engine.translate();
}

void Database::wblockCloneObjects(const ObjectIdArray& ids, const ObjectId& ownerId, IdMapping& mapping,
                                  DuplicateRecordCloning drc, bool)
{
    Database* dest = mapping.destDb() ? mapping.destDb() : ownerId.database();
    if (!dest || ownerId.database() != dest)
        throw Error(ErrorCode::InvalidOwner, QStringLiteral("wblock clone owner must be in the destination"));
    mapping.setOrigDb(this);
    mapping.setDestDb(dest);
    mapping.setDuplicateRecordCloning(drc);
    mapping.setDeepCloneContext(DeepCloneType::Wblock);
    CloneEngine engine(mapping, dest != this);
    // The host's meter: the objects cloned, then their references made right.
    ProgressParts meter(appServices(), QStringLiteral("cloning objects"), 2);
    for (size_t i = 0; i < ids.size(); ++i) {
        meter.to(0, i, ids.size());
        if (ids[i].database() != this)
            throw Error(ErrorCode::InvalidInput, QStringLiteral("object of another database"));
        engine.clonePrimary(ids[i], ownerId);
    }
    engine.translate(&meter, 1);
    meter.to(1, 1, 1);
}

ObjectId Database::insert(const QString& blockName, Database* source, bool)
{
    if (!source)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("no source database"));
    ObjectPtr<BlockTable> blocks = getBlockTableId().open<BlockTable>(kForWrite);
    auto btr = BlockTableRecord::createObject();
    btr->setName(blockName);
    btr->setOrigin(source->getINSBASE());
    ObjectId btrId = blocks->add(ObjectPtr<SymbolTableRecord>(btr));
    btr.reset();
    blocks.reset();

    ObjectIdArray ids;
    if (auto ms = source->getModelSpaceId().tryOpen<BlockTableRecord>(kForRead))
        ids = ms->entityIds(true);
    IdMapping map;
    map.setDestDb(this);
    source->wblockCloneObjects(ids, btrId, map, kDrcIgnore);
    return btrId;
}

} // namespace cad::db
