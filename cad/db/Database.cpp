#include "cad/db/Database.h"

#include "cad/db/BlockTable.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/Dictionary.h"
#include "cad/db/FileFormat.h"
#include "cad/db/Layout.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/Stubs.h"
#include "cad/db/detail/UndoManager.h"

#include <QDebug>
#include <algorithm>

namespace cad::db {

using detail::IdStub;
using detail::ObjectAccess;

namespace {
const QString kCLAYER = QStringLiteral("CLAYER");

ResBuf idVar(const ObjectId& id) { return ResBuf(340, id); }
ResBuf realVar(double d) { return ResBuf(40, d); }
ResBuf intVar(int v) { return ResBuf(70, v); }
ResBuf pointVar(const ge::Point3d& p) { return ResBuf(10, p); }
ResBuf vectorVar(const ge::Vector3d& v) { return ResBuf(10, ge::Point3d(v.x, v.y, v.z)); }
ResBuf textVar(const QString& s) { return ResBuf(1, s); }
} // namespace

Database::Database(HostAppServices* services)
    : m_services(services ? services : HostAppServices::defaultServices()), m_anchor(new detail::DatabaseAnchor),
      m_undo(std::make_unique<detail::UndoManager>(this))
{
    m_anchor->db = this;
}

Database::~Database()
{
    forEachReactor([this](DatabaseReactor* r) { r->goodbye(this); });
    forEachObserver([this](DatabaseObserver* o) { o->databaseGoodbye(this); });
    m_undo->clear();
    m_anchor->db = nullptr;
    std::vector<Object*> toDelete;
    toDelete.reserve(m_stubs.size());
    m_stubs.forEach([&](uint64_t, IdStub* s) {
        Object* o = s->object;
        s->db = nullptr;
        s->object = nullptr;
        if (o) {
            ObjectAccess::setStub(o, nullptr);
            if (ObjectAccess::ptrRefs(o) == 0)
                toDelete.push_back(o);
        }
    });
    for (Object* o : toDelete)
        delete o;
    m_stubs.forEach([](uint64_t, IdStub* s) { detail::stubRelease(s); });
    m_stubs.clear();
}

DatabasePtr Database::create(bool buildDefaults, MeasurementValue measurement, HostAppServices* services)
{
    DatabasePtr db(new Database(services));
    if (buildDefaults)
        db->buildDefaults(measurement);
    return db;
}

// ---- objects -------------------------------------------------------------------------

ObjectId Database::getObjectId(const Handle& handle, bool createIfNotFound)
{
    if (handle.isNull())
        return ObjectId();
    if (IdStub* found = m_stubs.find(handle.value()))
        return ObjectId(found);
    if (!createIfNotFound)
        return ObjectId();
    IdStub* s = m_stubs.make();
    s->refs.store(1, std::memory_order_relaxed);
    s->handle = handle;
    s->db = this;
    m_stubs.insert(handle.value(), s);
    return ObjectId(s);
}

ObjectId Database::addObject(const ObjectPtr<Object>& obj, const ObjectId& owner, Handle handle, bool notify)
{
    if (!obj)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null object"));
    if (IdStub* existing = ObjectAccess::stub(obj.get())) {
        if (existing->db == this)
            return ObjectId(existing);
        throw Error(ErrorCode::InvalidInput, QStringLiteral("object is in another database"));
    }
    Handle h = handle;
    if (h.isNull()) {
        h = m_handseed;
        for (IdStub* used = m_stubs.find(h.value()); used && used->object; used = m_stubs.find(h.value()))
            ++h;
    }
    IdStub* s = m_stubs.find(h.value());
    if (s) {
        if (s->object)
            throw Error(ErrorCode::DuplicateKey, QStringLiteral("handle %1 is in use").arg(h.ascii()));
    } else {
        s = m_stubs.make();
        s->refs.store(1, std::memory_order_relaxed);
        s->handle = h;
        m_stubs.insert(h.value(), s);
    }
    s->db = this;
    s->object = obj.get();
    ObjectAccess::setStub(obj.get(), s);
    ObjectAccess::setAnchor(obj.get(), m_anchor);
    ObjectAccess::setOpenMode(obj.get(), kForWrite);
    if (!owner.isNull())
        ObjectAccess::setOwnerRaw(obj.get(), owner);
    if (h >= m_handseed)
        m_handseed = h.next();
    if (notify) {
        ObjectAccess::setPendingAppend(obj.get(), true);
        m_undo->recordCreate(obj.get());
    }
    return ObjectId(s);
}

void Database::setHandseed(const Handle& h)
{
    // The seed is always above every handle in use, so raising it needs no search.
    if (h >= m_handseed) {
        m_handseed = h;
        return;
    }
    Handle minSeed{1};
    m_stubs.forEach([&](uint64_t v, const IdStub* s) {
        if (s->object && v >= minSeed.value())
            minSeed = Handle(v + 1);
    });
    m_handseed = std::max(h, minSeed);
}

size_t Database::numObjects() const
{
    size_t n = 0;
    m_stubs.forEach([&](uint64_t, const IdStub* s) {
        if (s->object)
            ++n;
    });
    return n;
}

void Database::forEachObject(const std::function<void(Object*)>& fn) const
{
    std::vector<std::pair<uint64_t, Object*>> objs;
    objs.reserve(m_stubs.size());
    m_stubs.forEach([&](uint64_t v, const IdStub* s) {
        if (s->object)
            objs.emplace_back(v, s->object);
    });
    std::sort(objs.begin(), objs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [v, o] : objs)
        fn(o);
}

bool Database::destroyErased(const ObjectId& id)
{
    if (!canDestroy(id))
        return false;
    m_undo->clear(); // may free the object already (an undone creation)
    if (canDestroy(id))
        destroy(id);
    return true;
}

bool Database::canDestroy(const ObjectId& id) const
{
    if (id.database() != this || !id.isValid())
        return false;
    const Object* o = id.objectPointer();
    return o->isErased() && ObjectAccess::ptrRefs(o) == 0;
}

void Database::destroy(const ObjectId& id)
{
    Object* o = id.objectPointer();
    IdStub* s = id.stub();
    s->object = nullptr;
    ObjectAccess::setStub(o, nullptr);
    delete o;
}

bool Database::isEraseProtected(const ObjectId& id) const
{
    if (id.isNull() || id.database() != this)
        return false;
    for (size_t i = 0; i < size_t(WellKnown::Count); ++i)
        if (WellKnown(i) != WellKnown::LayerDefpoints && m_wellKnown[i] == id)
            return true;
    for (const char* var : {"CLAYER", "CELTYPE", "TEXTSTYLE", "DIMSTYLE"})
        if (getSysVar(QLatin1String(var)).getObjectId() == id)
            return true;
    return false;
}

bool Database::isRenameProtected(const ObjectId& id) const
{
    if (id.isNull() || id.database() != this)
        return false;
    for (WellKnown w : {WellKnown::LayerZero, WellKnown::LinetypeByLayer, WellKnown::LinetypeByBlock,
                        WellKnown::LinetypeContinuous, WellKnown::ModelSpace, WellKnown::PaperSpace})
        if (wellKnownId(w) == id)
            return true;
    return false;
}

// ---- defaults ------------------------------------------------------------------------

void Database::buildDefaults(MeasurementValue measurement)
{
    m_undo->disable(true);
    auto addTable = [this](ObjectPtr<Object> t, WellKnown role, uint64_t handle) {
        setWellKnownId(role, addObject(t, ObjectId(), Handle(handle), false));
    };
    addTable(ObjectPtr<Object>(BlockTable::createObject()), WellKnown::BlockTable, 1);
    addTable(ObjectPtr<Object>(LayerTable::createObject()), WellKnown::LayerTable, 2);
    addTable(ObjectPtr<Object>(TextStyleTable::createObject()), WellKnown::TextStyleTable, 3);
    addTable(ObjectPtr<Object>(LinetypeTable::createObject()), WellKnown::LinetypeTable, 5);
    addTable(ObjectPtr<Object>(ViewTable::createObject()), WellKnown::ViewTable, 6);
    addTable(ObjectPtr<Object>(UCSTable::createObject()), WellKnown::UcsTable, 7);
    addTable(ObjectPtr<Object>(ViewportTable::createObject()), WellKnown::ViewportTable, 8);
    addTable(ObjectPtr<Object>(RegAppTable::createObject()), WellKnown::RegAppTable, 9);
    addTable(ObjectPtr<Object>(DimStyleTable::createObject()), WellKnown::DimStyleTable, 0xA);
    addTable(ObjectPtr<Object>(Dictionary::createObject()), WellKnown::NamedObjectsDictionary, 0xC);
    m_handseed = Handle(0x10);

    const bool metric = measurement == kMetric;

    ObjectPtr<LinetypeTable> lts = getLinetypeTableId().open<LinetypeTable>(kForWrite);
    auto addLt = [&](const QString& name, const QString& comment, WellKnown role) {
        auto lt = LinetypeTableRecord::createObject();
        lt->setNameRaw(name);
        lt->setComments(comment);
        setWellKnownId(role, lts->add(ObjectPtr<SymbolTableRecord>(lt)));
    };
    addLt(QStringLiteral("ByBlock"), QString(), WellKnown::LinetypeByBlock);
    addLt(QStringLiteral("ByLayer"), QString(), WellKnown::LinetypeByLayer);
    addLt(QStringLiteral("Continuous"), QStringLiteral("Solid line"), WellKnown::LinetypeContinuous);
    lts.reset();

    {
        ObjectPtr<LayerTable> layers = getLayerTableId().open<LayerTable>(kForWrite);
        auto l0 = LayerTableRecord::createObject();
        l0->setNameRaw(QStringLiteral("0"));
        l0->setColor(cm::Color::fromIndex(7));
        l0->setLinetypeObjectId(getLinetypeContinuousId());
        setWellKnownId(WellKnown::LayerZero, layers->add(ObjectPtr<SymbolTableRecord>(l0)));
    }
    {
        ObjectPtr<TextStyleTable> styles = getTextStyleTableId().open<TextStyleTable>(kForWrite);
        auto st = TextStyleTableRecord::createObject();
        st->setNameRaw(QStringLiteral("Standard"));
        st->setFileName(QStringLiteral("txt"));
        st->setPriorSize(metric ? 2.5 : 0.2);
        setWellKnownId(WellKnown::TextStyleStandard, styles->add(ObjectPtr<SymbolTableRecord>(st)));
    }
    {
        ObjectPtr<DimStyleTable> dims = getDimStyleTableId().open<DimStyleTable>(kForWrite);
        auto ds = DimStyleTableRecord::createObject();
        ds->setNameRaw(QStringLiteral("Standard"));
        ObjectId dsId = dims->add(ObjectPtr<SymbolTableRecord>(ds));
        setWellKnownId(WellKnown::DimStyleStandard, dsId);
        ds->setDimVar(QStringLiteral("DIMTXSTY"), ResBuf(340, getTextStyleStandardId()));
        if (metric) {
            static const char* const names[] = {"DIMASZ",  "DIMEXO", "DIMDLI", "DIMEXE",  "DIMTXT",  "DIMCEN",
                                                "DIMGAP",  "DIMTAD", "DIMZIN", "DIMDEC",  "DIMTDEC", "DIMTOFL",
                                                "DIMALTD", "DIMTIH", "DIMTOH", "DIMDSEP", "DIMTZIN", "DIMTOLJ"};
            for (const char* n : names)
                ds->setDimVar(QLatin1String(n), DimStyleTableRecord::defaultDimVar(QLatin1String(n), true));
        }
    }
    {
        ObjectPtr<RegAppTable> apps = getRegAppTableId().open<RegAppTable>(kForWrite);
        auto acad = RegAppTableRecord::createObject();
        acad->setNameRaw(QStringLiteral("ACAD"));
        apps->add(ObjectPtr<SymbolTableRecord>(acad));
    }
    {
        ObjectPtr<ViewportTable> vps = getViewportTableId().open<ViewportTable>(kForWrite);
        auto vp = ViewportTableRecord::createObject();
        vp->setNameRaw(QStringLiteral("*Active"));
        vps->add(ObjectPtr<SymbolTableRecord>(vp));
    }
    {
        ObjectPtr<Dictionary> nod = getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
        nod->setAt(QStringLiteral("ACAD_GROUP"), ObjectPtr<Object>(Dictionary::createObject()));
        ObjectPtr<Dictionary> layouts = Dictionary::createObject();
        ObjectId layoutDictId = nod->setAt(QStringLiteral("ACAD_LAYOUT"), ObjectPtr<Object>(layouts));

        ObjectPtr<BlockTable> blocks = getBlockTableId().open<BlockTable>(kForWrite);
        auto makeSpace = [&](const QString& name, const QString& layoutName, int tab, WellKnown role) {
            auto btr = BlockTableRecord::createObject();
            btr->setNameRaw(name);
            ObjectId btrId = blocks->add(ObjectPtr<SymbolTableRecord>(btr));
            setWellKnownId(role, btrId);
            auto layout = Layout::createObject();
            layout->setLayoutName(layoutName);
            layout->setTabOrder(tab);
            layout->setBlockTableRecordId(btrId);
            ObjectId layoutId = layouts->setAt(layoutName, ObjectPtr<Object>(layout));
            btr->setLayoutId(layoutId);
        };
        makeSpace(kModelSpaceName, QStringLiteral("Model"), 0, WellKnown::ModelSpace);
        makeSpace(kPaperSpaceName, QStringLiteral("Layout1"), 1, WellKnown::PaperSpace);
        (void)layoutDictId;
    }

    m_header[kCLAYER] = idVar(getLayerZeroId());
    m_header[QStringLiteral("CELTYPE")] = idVar(getLinetypeByLayerId());
    m_header[QStringLiteral("CECOLOR")] = ResBuf(62, int64_t(cm::Color::byLayer().packed()));
    m_header[QStringLiteral("CELWEIGHT")] = intVar(kLnWtByLayer);
    m_header[QStringLiteral("CELTSCALE")] = realVar(1.0);
    m_header[QStringLiteral("LTSCALE")] = realVar(1.0);
    m_header[QStringLiteral("TEXTSTYLE")] = idVar(getTextStyleStandardId());
    m_header[QStringLiteral("DIMSTYLE")] = idVar(getDimStyleStandardId());
    m_header[QStringLiteral("TEXTSIZE")] = realVar(metric ? 2.5 : 0.2);
    m_header[QStringLiteral("TILEMODE")] = intVar(1);
    m_header[QStringLiteral("MEASUREMENT")] = intVar(metric ? 1 : 0);
    m_header[QStringLiteral("INSUNITS")] = intVar(metric ? 4 : 1);
    m_header[QStringLiteral("PDMODE")] = intVar(0);
    m_header[QStringLiteral("PDSIZE")] = realVar(0.0);
    m_header[QStringLiteral("MIRRTEXT")] = intVar(0);
    m_header[QStringLiteral("INSBASE")] = pointVar(ge::Point3d());
    m_header[QStringLiteral("EXTMIN")] = pointVar(ge::Point3d(1e20, 1e20, 1e20));
    m_header[QStringLiteral("EXTMAX")] = pointVar(ge::Point3d(-1e20, -1e20, -1e20));
    m_header[QStringLiteral("UCSORG")] = pointVar(ge::Point3d());
    m_header[QStringLiteral("UCSXDIR")] = vectorVar(ge::Vector3d::kXAxis());
    m_header[QStringLiteral("UCSYDIR")] = vectorVar(ge::Vector3d::kYAxis());
    m_header[QStringLiteral("PUCSORG")] = pointVar(ge::Point3d());
    m_header[QStringLiteral("PUCSXDIR")] = vectorVar(ge::Vector3d::kXAxis());
    m_header[QStringLiteral("PUCSYDIR")] = vectorVar(ge::Vector3d::kYAxis());
    m_header[QStringLiteral("DWGCODEPAGE")] = textVar(QStringLiteral("ANSI_936"));

    m_undo->disable(false);
    m_undo->clear();
    m_undo->setSaved();
}

ObjectId Database::getLayerDefpointsId(bool createIfNotFound)
{
    ObjectPtr<LayerTable> t = getLayerTableId().tryOpen<LayerTable>(kForRead);
    if (!t)
        return ObjectId();
    ObjectId id = t->getAt(QStringLiteral("Defpoints"));
    if (id.isNull() && createIfNotFound) {
        t->upgradeOpen();
        auto l = LayerTableRecord::createObject();
        l->setName(QStringLiteral("Defpoints"));
        l->setIsPlottable(false);
        l->setLinetypeObjectId(getLinetypeContinuousId());
        id = t->add(ObjectPtr<SymbolTableRecord>(l));
    }
    return id;
}

ObjectId Database::namedDictionaryEntry(const QString& name, bool createIfNotFound)
{
    ObjectPtr<Dictionary> nod = getNamedObjectsDictionaryId().tryOpen<Dictionary>(kForRead);
    if (!nod)
        return ObjectId();
    ObjectId id = nod->getAt(name);
    if (id.isNull() && createIfNotFound) {
        nod->upgradeOpen();
        id = nod->setAt(name, ObjectPtr<Object>(Dictionary::createObject()));
    }
    return id;
}

ObjectId Database::getGroupDictionaryId(bool createIfNotFound)
{
    return namedDictionaryEntry(QStringLiteral("ACAD_GROUP"), createIfNotFound);
}

ObjectId Database::getLayoutDictionaryId(bool createIfNotFound)
{
    return namedDictionaryEntry(QStringLiteral("ACAD_LAYOUT"), createIfNotFound);
}

// ---- header --------------------------------------------------------------------------

ResBuf Database::getSysVar(const QString& name) const
{
    auto it = m_header.find(name.toUpper());
    return it == m_header.end() ? ResBuf() : it->second;
}

bool Database::hasSysVar(const QString& name) const { return m_header.count(name.toUpper()) != 0; }

void Database::setSysVar(const QString& nameIn, const ResBuf& value)
{
    const QString name = nameIn.toUpper();
    auto it = m_header.find(name);
    bool unset = std::holds_alternative<std::monostate>(value.value());
    if (it != m_header.end() ? it->second == value : unset)
        return;
    bool undoing = isUndoing();
    if (!undoing) {
        headerWillChange(name);
        m_undo->recordHeader(m_header);
    }
    if (unset)
        m_header.erase(name);
    else
        m_header[name] = value;
    if (!undoing)
        headerChanged(name);
    forEachObserver([&](DatabaseObserver* o) { o->headerChanged(this, name); });
}

void Database::setSysVarsRead(std::vector<std::pair<QString, ResBuf>>&& vars)
{
    // Into an empty header the names go in order, each at the end.
    const bool fresh = m_header.empty();
    for (auto& [name, value] : vars) {
        if (std::holds_alternative<std::monostate>(value.value()))
            m_header.erase(name);
        else if (fresh)
            m_header.emplace_hint(m_header.end(), std::move(name), std::move(value));
        else
            m_header.insert_or_assign(std::move(name), std::move(value));
    }
}

void Database::headerWillChange(const QString& name)
{
    forEachReactor([&](DatabaseReactor* r) { r->headerSysVarWillChange(this, name); });
}

void Database::headerChanged(const QString& name)
{
    forEachReactor([&](DatabaseReactor* r) { r->headerSysVarChanged(this, name); });
}

ObjectId Database::getCLAYER() const { return getSysVar(kCLAYER).getObjectId(); }
void Database::setCLAYER(const ObjectId& id) { setSysVar(kCLAYER, idVar(id)); }
ObjectId Database::getCELTYPE() const { return getSysVar(QStringLiteral("CELTYPE")).getObjectId(); }
void Database::setCELTYPE(const ObjectId& id) { setSysVar(QStringLiteral("CELTYPE"), idVar(id)); }

cm::Color Database::getCECOLOR() const
{
    ResBuf rb = getSysVar(QStringLiteral("CECOLOR"));
    if (std::holds_alternative<std::monostate>(rb.value()))
        return cm::Color::byLayer();
    return cm::Color::fromPacked(uint32_t(rb.getInt64()));
}

void Database::setCECOLOR(const cm::Color& c) { setSysVar(QStringLiteral("CECOLOR"), ResBuf(62, int64_t(c.packed()))); }

int Database::getCELWEIGHT() const
{
    ResBuf rb = getSysVar(QStringLiteral("CELWEIGHT"));
    return std::holds_alternative<std::monostate>(rb.value()) ? int(kLnWtByLayer) : rb.getInt32();
}

double Database::getCELTSCALE() const
{
    ResBuf rb = getSysVar(QStringLiteral("CELTSCALE"));
    return std::holds_alternative<std::monostate>(rb.value()) ? 1.0 : rb.getDouble();
}

ObjectId Database::getTEXTSTYLE() const { return getSysVar(QStringLiteral("TEXTSTYLE")).getObjectId(); }
void Database::setTEXTSTYLE(const ObjectId& id) { setSysVar(QStringLiteral("TEXTSTYLE"), idVar(id)); }
ObjectId Database::getDIMSTYLE() const { return getSysVar(QStringLiteral("DIMSTYLE")).getObjectId(); }
void Database::setDIMSTYLE(const ObjectId& id) { setSysVar(QStringLiteral("DIMSTYLE"), idVar(id)); }
double Database::getTEXTSIZE() const { return getSysVar(QStringLiteral("TEXTSIZE")).getDouble(); }

double Database::getLTSCALE() const
{
    ResBuf rb = getSysVar(QStringLiteral("LTSCALE"));
    return std::holds_alternative<std::monostate>(rb.value()) ? 1.0 : rb.getDouble();
}

bool Database::getTILEMODE() const
{
    ResBuf rb = getSysVar(QStringLiteral("TILEMODE"));
    return std::holds_alternative<std::monostate>(rb.value()) ? true : rb.getBool();
}

void Database::setTILEMODE(bool on) { setSysVar(QStringLiteral("TILEMODE"), intVar(on ? 1 : 0)); }

MeasurementValue Database::getMEASUREMENT() const
{
    return getSysVar(QStringLiteral("MEASUREMENT")).getInt32() == 1 ? kMetric : kEnglish;
}

void Database::setMEASUREMENT(MeasurementValue m) { setSysVar(QStringLiteral("MEASUREMENT"), intVar(int(m))); }
int Database::getINSUNITS() const { return getSysVar(QStringLiteral("INSUNITS")).getInt32(); }
void Database::setINSUNITS(int units) { setSysVar(QStringLiteral("INSUNITS"), intVar(units)); }
int Database::getPDMODE() const { return getSysVar(QStringLiteral("PDMODE")).getInt32(); }
double Database::getPDSIZE() const { return getSysVar(QStringLiteral("PDSIZE")).getDouble(); }
bool Database::getMIRRTEXT() const { return getSysVar(QStringLiteral("MIRRTEXT")).getBool(); }
ge::Point3d Database::getINSBASE() const { return getSysVar(QStringLiteral("INSBASE")).getPoint3d(); }
void Database::setINSBASE(const ge::Point3d& p) { setSysVar(QStringLiteral("INSBASE"), pointVar(p)); }

ge::Point3d Database::getEXTMIN() const
{
    ResBuf rb = getSysVar(QStringLiteral("EXTMIN"));
    return std::holds_alternative<std::monostate>(rb.value()) ? ge::Point3d(1e20, 1e20, 1e20) : rb.getPoint3d();
}

ge::Point3d Database::getEXTMAX() const
{
    ResBuf rb = getSysVar(QStringLiteral("EXTMAX"));
    return std::holds_alternative<std::monostate>(rb.value()) ? ge::Point3d(-1e20, -1e20, -1e20) : rb.getPoint3d();
}

void Database::setEXTMIN(const ge::Point3d& p) { setSysVar(QStringLiteral("EXTMIN"), pointVar(p)); }
void Database::setEXTMAX(const ge::Point3d& p) { setSysVar(QStringLiteral("EXTMAX"), pointVar(p)); }
void Database::recordExtents(const ge::Extents3d& e)
{
    const bool valid = e.isValidExtents();
    m_header[QStringLiteral("EXTMIN")] = pointVar(valid ? e.minPoint() : ge::Point3d(1e20, 1e20, 1e20));
    m_header[QStringLiteral("EXTMAX")] = pointVar(valid ? e.maxPoint() : ge::Point3d(-1e20, -1e20, -1e20));
}

namespace {
ge::Vector3d asVector(const ResBuf& rb, const ge::Vector3d& dflt)
{
    if (std::holds_alternative<std::monostate>(rb.value()))
        return dflt;
    ge::Point3d p = rb.getPoint3d();
    return {p.x, p.y, p.z};
}
} // namespace

ge::Point3d Database::getUCSORG() const { return getSysVar(QStringLiteral("UCSORG")).getPoint3d(); }
ge::Vector3d Database::getUCSXDIR() const
{
    return asVector(getSysVar(QStringLiteral("UCSXDIR")), ge::Vector3d::kXAxis());
}
ge::Vector3d Database::getUCSYDIR() const
{
    return asVector(getSysVar(QStringLiteral("UCSYDIR")), ge::Vector3d::kYAxis());
}
ge::Point3d Database::getPUCSORG() const { return getSysVar(QStringLiteral("PUCSORG")).getPoint3d(); }
ge::Vector3d Database::getPUCSXDIR() const
{
    return asVector(getSysVar(QStringLiteral("PUCSXDIR")), ge::Vector3d::kXAxis());
}
ge::Vector3d Database::getPUCSYDIR() const
{
    return asVector(getSysVar(QStringLiteral("PUCSYDIR")), ge::Vector3d::kYAxis());
}
QString Database::getDWGCODEPAGE() const { return getSysVar(QStringLiteral("DWGCODEPAGE")).getString(); }
void Database::setDWGCODEPAGE(const QString& cp) { setSysVar(QStringLiteral("DWGCODEPAGE"), textVar(cp)); }

// ---- file ----------------------------------------------------------------------------

QString Database::findFontFile(const QString& fileName) const
{
    HostAppServices* services = m_services ? m_services : HostAppServices::defaultServices();
    return services->findFile(fileName, const_cast<Database*>(this), FindFileHint::FontFile);
}

void Database::writeFile(const QString& path)
{
    fileFormat().write(this, path);
    m_filename = path;
    setSaved();
}

// ---- reactors ------------------------------------------------------------------------

template <class F>
void Database::forEachReactor(F&& fn)
{
    ++m_notifyDepth;
    try {
        for (size_t i = 0; i < m_reactors.size(); ++i)
            if (DatabaseReactor* r = m_reactors[i])
                fn(r);
    } catch (...) {
        --m_notifyDepth;
        throw;
    }
    if (--m_notifyDepth == 0)
        m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), nullptr), m_reactors.end());
}

void Database::addReactor(DatabaseReactor* reactor)
{
    if (reactor && !hasReactor(reactor))
        m_reactors.push_back(reactor);
}

void Database::removeReactor(DatabaseReactor* reactor)
{
    auto it = std::find(m_reactors.begin(), m_reactors.end(), reactor);
    if (it == m_reactors.end())
        return;
    if (m_notifyDepth > 0)
        *it = nullptr;
    else
        m_reactors.erase(it);
}

bool Database::hasReactor(DatabaseReactor* reactor) const
{
    return reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
}

void Database::addObserver(DatabaseObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Database::removeObserver(DatabaseObserver* observer)
{
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return;
    if (m_observerDepth > 0)
        *it = nullptr; // removed inside a callback: dropped once the notice is through
    else
        m_observers.erase(it);
}

template <class F>
void Database::forEachObserver(F&& fn)
{
    if (m_observers.empty())
        return;
    ++m_observerDepth;
    try {
        for (size_t i = 0; i < m_observers.size(); ++i)
            if (DatabaseObserver* o = m_observers[i])
                fn(o);
    } catch (...) {
        --m_observerDepth;
        throw;
    }
    if (--m_observerDepth == 0)
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), nullptr), m_observers.end());
}

void Database::notifyOpenedForModify(Object* obj)
{
    if (isUndoing())
        return;
    forEachReactor([&](DatabaseReactor* r) { r->objectOpenedForModify(this, obj); });
}

void Database::notifyAppendedOrModified(Object* obj, bool appended)
{
    if (!isUndoing()) {
        if (appended)
            forEachReactor([&](DatabaseReactor* r) { r->objectAppended(this, obj); });
        else
            forEachReactor([&](DatabaseReactor* r) { r->objectModified(this, obj); });
    }
    notifyObservers(obj, appended ? ChangeKind::Appended : ChangeKind::Modified);
}

void Database::notifyErased(Object* obj, bool erased)
{
    if (!isUndoing())
        forEachReactor([&](DatabaseReactor* r) { r->objectErased(this, obj, erased); });
    notifyObservers(obj, erased ? ChangeKind::Erased : ChangeKind::Unerased);
}

void Database::notifyObservers(const Object* obj, ChangeKind kind)
{
    forEachObserver([&](DatabaseObserver* o) { o->objectChanged(this, obj, kind); });
}

void Database::notifyUndoRedoDone()
{
    forEachObserver([this](DatabaseObserver* o) { o->undoRedoDone(this); });
}

void Database::recordModification(Object* obj) { m_undo->recordModify(obj); }

// ---- undo ----------------------------------------------------------------------------

void Database::startUndoRecord() { m_undo->startRecord(); }
namespace {
UndoProgress*& undoProgressSink()
{
    static UndoProgress* sink = nullptr;
    return sink;
}
} // namespace

void Database::setUndoProgress(UndoProgress* progress) { undoProgressSink() = progress; }
UndoProgress* Database::undoProgress() { return undoProgressSink(); }

void Database::undo() { m_undo->undo(); }
void Database::redo() { m_undo->redo(); }
bool Database::hasUndo() const { return m_undo->hasUndo(); }
bool Database::hasRedo() const { return m_undo->hasRedo(); }
void Database::closeUndoRecord() { m_undo->closeRecord(); }
void Database::disableUndoRecording(bool disable) { m_undo->disable(disable); }
bool Database::isUndoRecordingDisabled() const { return m_undo->isDisabled(); }
bool Database::isUndoing() const { return m_undo->isUndoing(); }
void Database::clearUndo() { m_undo->clear(); }
bool Database::freeDroppedRedo(size_t most) { return m_undo->freeDropped(most); }
bool Database::hasDroppedRedo() const { return m_undo->hasDropped(); }
bool Database::isModified() const { return m_undo->isModified(); }
void Database::setSaved() { m_undo->setSaved(); }

} // namespace cad::db
