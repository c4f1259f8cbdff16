/*
 * Turns a dimension's definition points, style and overrides into a measured value, its text and
 * the entities that show it. A variable is looked up in the object's xdata, then in the style
 * record, then in the built-in defaults. Setters that change the picture end in touched(), and
 * closing the object rebuilds stale graphics into the dimension's block, which drawing and extents
 * then read. The base class handles points as one ordered list, and each kind maps that list to
 * its own members. Aligned and rotated dimensions build their graphics here, while the others
 * supply values and keep the block they have.
 */
#include "cad/db/Dimension.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/Setters.h"
#include "cad/db/detail/TextFrame.h"

#include <cmath>

namespace cad::db {

// Seven kinds share the name DIMENSION, so only the class name tells them apart; the arc kind has
// a name of its own. RotatedDimension derives from AlignedDimension and inherits its drawing code.
CAD_DB_DEFINE_ABSTRACT(Dimension, Entity, "AcDbDimension")
CAD_DB_DEFINE_MEMBERS(AlignedDimension, Dimension, "AcDbAlignedDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(RotatedDimension, AlignedDimension, "AcDbRotatedDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(Angular2LineDimension, Dimension, "AcDb2LineAngularDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(Angular3PointDimension, Dimension, "AcDb3PointAngularDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(RadialDimension, Dimension, "AcDbRadialDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(DiametricDimension, Dimension, "AcDbDiametricDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(OrdinateDimension, Dimension, "AcDbOrdinateDimension", "DIMENSION")
CAD_DB_DEFINE_MEMBERS(ArcDimension, Dimension, "AcDbArcDimension", "ARC_DIMENSION")

// Setters that mark the graphics stale.
#define CAD_DIM_SETTER(Class, Method, Type, member)                                                                    \
    void Class::Method(Type value)                                                                                     \
    {                                                                                                                  \
        assertWriteEnabled();                                                                                          \
        member = value;                                                                                                \
        touched();                                                                                                     \
    }

CAD_DIM_SETTER(Dimension, setDimensionText, const QString&, m_text)
CAD_DIM_SETTER(Dimension, setDimensionStyle, const ObjectId&, m_dimStyle)
CAD_DB_SETTER(Dimension, setDimBlockId, const ObjectId&, m_block)
CAD_DB_SETTER(Dimension, setDimBlockPosition, const ge::Point3d&, m_blockPosition)
CAD_DIM_SETTER(Dimension, setElevation, double, m_elevation)
CAD_DIM_SETTER(Dimension, setTextRotation, double, m_textRotation)
CAD_DIM_SETTER(Dimension, setHorizontalRotation, double, m_horizontalRotation)
CAD_DIM_SETTER(Dimension, setTextAttachment, int, m_textAttachment)
CAD_DIM_SETTER(Dimension, setTextLineSpacingStyle, int, m_lineSpacingStyle)
CAD_DIM_SETTER(Dimension, setTextLineSpacingFactor, double, m_lineSpacingFactor)
CAD_DB_SETTER(Dimension, setDimensionFlags, int, m_flags)
CAD_DB_SETTER(Dimension, setStoredMeasurement, double, m_storedMeasurement)

void Dimension::setTextPosition(const ge::Point3d& p)
{
    // Placing the text by hand pins it: recomputeDimBlock then leaves the position alone, and the
    // dimension line is drawn unbroken.
    assertWriteEnabled();
    m_textPosition = p;
    m_userTextPosition = true;
    touched();
}

void Dimension::useDefaultTextPosition() { setUsingDefaultTextPosition(true); }

void Dimension::setUsingDefaultTextPosition(bool on)
{
    // Going back to the default keeps the old m_textPosition until recomputeDimBlock stores the
    // computed one over it.
    assertWriteEnabled();
    m_userTextPosition = !on;
    touched();
}

void Dimension::setNormal(const ge::Vector3d& n)
{
    // Projections in the measuring and drawing code count on a unit normal, so a zero vector is
    // refused and any other length is scaled to 1.
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
    touched();
}

// Changes the flag alone, without a write check or touched().
void Dimension::setDimBlockStale(bool stale) { m_blockStale = stale; }

namespace dimension {

// Variables whose values are object references, with their group codes.
struct RefVar {
    const char* name;
    int code;
};
// These variables hold object ids, so their codes are listed here instead of being taken from a
// default value.
const RefVar kRefVars[] = {{"DIMTXSTY", 340}, {"DIMLDRBLK", 341}, {"DIMBLK", 342},   {"DIMBLK1", 343},
                           {"DIMBLK2", 344},  {"DIMLTYPE", 345},  {"DIMLTEX1", 346}, {"DIMLTEX2", 347}};
// Variables with plain values; varOfCode gets each code from the variable's default. A name left
// out could still be written through codeOfVar, but parseDstyle would not know its code and would
// skip the pair on reading.
const char* const kValueVars[] = {
    "DIMPOST",  "DIMAPOST",  "DIMSCALE", "DIMASZ",    "DIMEXO",  "DIMDLI",   "DIMEXE",   "DIMRND",   "DIMDLE",
    "DIMTP",    "DIMTM",     "DIMTXT",   "DIMCEN",    "DIMTSZ",  "DIMALTF",  "DIMLFAC",  "DIMTVP",   "DIMTFAC",
    "DIMGAP",   "DIMALTRND", "DIMFXL",   "DIMJOGANG", "DIMTOL",  "DIMLIM",   "DIMTIH",   "DIMTOH",   "DIMSE1",
    "DIMSE2",   "DIMTAD",    "DIMZIN",   "DIMAZIN",   "DIMALT",  "DIMALTD",  "DIMTOFL",  "DIMSAH",   "DIMTIX",
    "DIMSOXD",  "DIMCLRD",   "DIMCLRE",  "DIMCLRT",   "DIMADEC", "DIMUNIT",  "DIMDEC",   "DIMTDEC",  "DIMALTU",
    "DIMALTTD", "DIMAUNIT",  "DIMFRAC",  "DIMLUNIT",  "DIMDSEP", "DIMTMOVE", "DIMJUST",  "DIMSD1",   "DIMSD2",
    "DIMTOLJ",  "DIMTZIN",   "DIMALTZ",  "DIMALTTZ",  "DIMFIT",  "DIMUPT",   "DIMATFIT", "DIMFXLON", "DIMLWD",
    "DIMLWE",   "DIMARCSYM"};

// Expects an upper-case name, as the comparison is exact. The callers convert first and treat a
// result of 0 as no such variable.
int codeOfVar(const QString& upper)
{
    for (const RefVar& r : kRefVars)
        if (upper == QLatin1String(r.name))
            return r.code;
    return DimStyleTableRecord::defaultDimVar(upper).restype();
}

QString varOfCode(int code)
{
    // The reverse table is built once, on the first call. Reference variables go in last, so they
    // win if a code occurs in both lists.
    static const std::map<int, QString> names = [] {
        std::map<int, QString> m;
        for (const char* n : kValueVars)
            m[DimStyleTableRecord::defaultDimVar(QString::fromLatin1(n)).restype()] = QString::fromLatin1(n);
        for (const RefVar& r : kRefVars)
            m[r.code] = QString::fromLatin1(r.name);
        return m;
    }();
    auto it = names.find(code);
    return it == names.end() ? QString() : it->second;
}

const QString kAcad = QStringLiteral("ACAD");
const QString kDstyle = QStringLiteral("DSTYLE");

// Position of the DSTYLE list in the items of "ACAD": [begin, end) of the pairs.
bool findDstyle(const ResBufChain& items, size_t& head, size_t& begin, size_t& end)
{
    // The head is the string DSTYLE directly followed by an opening brace; a DSTYLE string without
    // the brace is passed over and the search goes on. Stopping at i + 1 keeps the look-ahead
    // inside the chain.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        if (items[i].restype() != 1000 || items[i].getString().compare(kDstyle, Qt::CaseInsensitive) != 0)
            continue;
        if (items[i + 1].restype() != 1002 || items[i + 1].getString() != QStringLiteral("{"))
            continue;
        head = i;
        begin = i + 2;
        // The end stops on the closing brace, or at the end of the chain if there is none. An
        // empty list gives begin == end.
        end = begin;
        while (end < items.size() && !(items[end].restype() == 1002 && items[end].getString() == QStringLiteral("}")))
            ++end;
        return true;
    }
    return false;
}

// Turns the stored pairs into values keyed by variable name. Each result carries the variable's
// own code in place of the xdata code: the pair 1070/340 and 1005/handle becomes DIMTXSTY with
// code 340 and an object id. If a code occurs twice, the later pair wins.
std::map<QString, ResBuf> parseDstyle(const ResBufChain& chain, Database* db)
{
    std::map<QString, ResBuf> out;
    ResBufChain items(chain.empty() ? chain.begin() : chain.begin() + 1, chain.end()); // drop the 1001 head
    size_t head = 0, begin = 0, end = 0;
    if (!findDstyle(items, head, begin, end))
        return out;
    // Items come in twos, a 1070 item with the variable's code and then its value. Anything else
    // in the code position means the pairing is lost, so reading stops there, while an unknown
    // code only skips its own pair.
    for (size_t i = begin; i + 1 < end; i += 2) {
        if (items[i].restype() != 1070)
            break;
        const int code = items[i].getInt32();
        const QString name = varOfCode(code);
        const ResBuf& v = items[i + 1];
        if (name.isEmpty())
            continue;
        if (v.restype() == 1005) {
            // A handle needs the database to become an id, and without one the id stays null. A
            // value that already holds an id is taken as it is.
            ObjectId id = db ? db->getObjectId(v.getHandle(), false) : ObjectId();
            if (std::holds_alternative<ObjectId>(v.value()))
                id = v.getObjectId();
            out[name] = ResBuf(code, id);
        } else if (v.restype() == 1040) {
            out[name] = ResBuf(code, v.getDouble());
        } else if (v.restype() == 1000) {
            out[name] = ResBuf(code, v.getString());
        } else {
            out[name] = ResBuf(code, v.getInt64());
        }
    }
    return out;
}

// Picks the xdata code from the type held in the value: 1005 for ids, 1040 for reals, 1000 for
// text and 1070 for integers and booleans. Ids are written as handles, which parseDstyle resolves
// again. A boolean comes back as the integer 0 or 1, which is why dimVarInt and dimVarDouble
// accept both types.
ResBuf xdataValue(const ResBuf& value)
{
    const auto& v = value.value();
    if (std::holds_alternative<ObjectId>(v))
        return ResBuf(1005, value.getObjectId().getHandle());
    if (std::holds_alternative<double>(v))
        return ResBuf(1040, value.getDouble());
    if (std::holds_alternative<QString>(v))
        return ResBuf(1000, value.getString());
    if (std::holds_alternative<bool>(v))
        return ResBuf(1070, int64_t(value.getBool() ? 1 : 0));
    return ResBuf(1070, value.getInt64());
}

} // namespace dimension

std::map<QString, ResBuf> Dimension::dimVarOverrides() const
{
    return dimension::parseDstyle(xData(dimension::kAcad), database());
}

void Dimension::setDimVarOverride(const QString& nameIn, const ResBuf& value)
{
    const QString name = nameIn.toUpper();
    // The name is checked before the xdata is touched, so an unknown variable throws with nothing
    // changed.
    const int code = dimension::codeOfVar(name);
    if (code == 0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("%1 is not a dimension variable").arg(nameIn));
    ResBufChain chain = xData(dimension::kAcad);
    if (chain.empty())
        chain.push_back(ResBuf(kDxfRegAppName, dimension::kAcad));
    // Positions from findDstyle count from after the application name, so that first item is taken
    // off here and put back before storing. Other ACAD data around the list is carried over in its
    // order.
    ResBufChain items(chain.begin() + 1, chain.end());
    size_t head = 0, begin = 0, end = 0;
    if (!dimension::findDstyle(items, head, begin, end)) {
        items.push_back(ResBuf(1000, dimension::kDstyle));
        items.push_back(ResBuf(1002, QStringLiteral("{")));
        // A new list starts empty, with begin and end both on the closing brace. In a chain
        // without other data the items are DSTYLE, { and }, so both are 2, and the insert below
        // puts the new pair between the braces.
        begin = end = items.size();
        items.push_back(ResBuf(1002, QStringLiteral("}")));
    }
    bool replaced = false;
    // Looks at the code positions only, so a value that happens to equal the code is not mistaken
    // for it. The loop runs on after a hit, so repeated pairs for one variable all get the new
    // value.
    for (size_t i = begin; i + 1 < end; i += 2)
        if (items[i].restype() == 1070 && items[i].getInt32() == code) {
            items[i + 1] = dimension::xdataValue(value);
            replaced = true;
        }
    if (!replaced) {
        items.insert(items.begin() + long(end), {ResBuf(1070, int64_t(code)), dimension::xdataValue(value)});
    }
    ResBufChain out{ResBuf(kDxfRegAppName, dimension::kAcad)};
    out.insert(out.end(), items.begin(), items.end());
    setXData(out);
    touched();
}

void Dimension::removeDimVarOverride(const QString& nameIn)
{
    const int code = dimension::codeOfVar(nameIn.toUpper());
    ResBufChain chain = xData(dimension::kAcad);
    // Removing an unknown variable, or one from a dimension without overrides, does nothing and
    // does not throw, unlike setting one.
    if (chain.empty() || code == 0)
        return;
    ResBufChain items(chain.begin() + 1, chain.end());
    size_t head = 0, begin = 0, end = 0;
    if (!dimension::findDstyle(items, head, begin, end))
        return;
    for (size_t i = begin; i + 1 < end;) {
        if (items[i].restype() == 1070 && items[i].getInt32() == code) {
            items.erase(items.begin() + long(i), items.begin() + long(i) + 2);
            // The erase moves the next pair to position i, so i stays put and the end of the list
            // moves back by two.
            end -= 2;
        } else {
            i += 2;
        }
    }
    if (end == begin) // an empty list goes with its head
        items.erase(items.begin() + long(head), items.begin() + long(end) + 1);
    ResBufChain out{ResBuf(kDxfRegAppName, dimension::kAcad)};
    out.insert(out.end(), items.begin(), items.end());
    setXData(out);
    touched();
}

ObjectPtr<DimStyleTableRecord> Dimension::styleRecord() const
{
    // The dimension's own style comes first, then the database's current style, then its standard
    // style. Callers must test the result, since it is empty when the chosen id does not open.
    ObjectId id = m_dimStyle;
    if (!id.isValid()) {
        if (const Database* db = database())
            id = db->getDIMSTYLE().isValid() ? db->getDIMSTYLE() : db->getDimStyleStandardId();
    }
    return id.tryOpen<DimStyleTableRecord>(kForRead);
}

ResBuf Dimension::dimVar(const QString& nameIn) const
{
    // The first source that answers wins. An override hides the style's value, and the built-in
    // defaults, metric or not according to the database, count only when no style record can be
    // opened.
    const QString name = nameIn.toUpper();
    if (hasXData(dimension::kAcad)) {
        std::map<QString, ResBuf> overrides = dimVarOverrides();
        auto it = overrides.find(name);
        if (it != overrides.end())
            return it->second;
    }
    if (ObjectPtr<DimStyleTableRecord> style = styleRecord())
        return style->dimVar(name);
    const Database* db = database();
    return DimStyleTableRecord::defaultDimVar(name, db && db->getMEASUREMENT() == kMetric);
}

double Dimension::dimVarDouble(const QString& name) const
{
    // Values may be stored as real, integer or boolean, so each is converted. Text and object ids
    // give 0, which callers cannot tell from a real zero.
    ResBuf rb = dimVar(name);
    const auto& v = rb.value();
    if (std::holds_alternative<double>(v))
        return std::get<double>(v);
    if (std::holds_alternative<int64_t>(v))
        return double(std::get<int64_t>(v));
    if (std::holds_alternative<bool>(v))
        return std::get<bool>(v) ? 1.0 : 0.0;
    return 0.0;
}

int Dimension::dimVarInt(const QString& name) const
{
    ResBuf rb = dimVar(name);
    const auto& v = rb.value();
    if (std::holds_alternative<int64_t>(v))
        return int(std::get<int64_t>(v));
    if (std::holds_alternative<bool>(v))
        return std::get<bool>(v) ? 1 : 0;
    // Rounds to the nearest integer with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (std::holds_alternative<double>(v))
        return int(std::lround(std::get<double>(v)));
    return 0;
}

QString Dimension::formatMeasurement(double value) const
{
    // A factor of 0 counts as 1, so it cannot turn every measurement into 0.
    double v = value * (dimVarDouble(QStringLiteral("DIMLFAC")) != 0.0 ? dimVarDouble(QStringLiteral("DIMLFAC")) : 1.0);
    const double rnd = dimVarDouble(QStringLiteral("DIMRND"));
    // Rounds to the nearest multiple of DIMRND: 7.3 with a step of 0.5 is 14.6 steps, which
    // becomes 15 steps or 7.5.
    if (rnd > 0.0)
        v = std::round(v / rnd) * rnd;
    // The precision is held to 0 to 8 decimals, whatever the variable contains.
    const int dec = std::clamp(dimVarInt(QStringLiteral("DIMDEC")), 0, 8);
    QString s = QString::number(v, 'f', dec);
    // A small negative value can round to -0.00; the sign is dropped so that it reads 0.00.
    if (s.startsWith(u'-') && s.toDouble() == 0.0)
        s.remove(0, 1);
    const int zin = dimVarInt(QStringLiteral("DIMZIN"));
    // Bit 8 strips trailing zeros: 12.50 becomes 12.5 and 3.00 becomes 3. The test for a decimal
    // point protects whole numbers, as 100 would otherwise shrink to 1.
    if ((zin & 8) && s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // Bit 4 drops the leading zero, so 0.5 becomes .5.
    if ((zin & 4) && s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    // The separator is swapped only now because the zero handling above looks for a point, and
    // before DIMPOST is applied so that points in that text stay.
    const int sep = dimVarInt(QStringLiteral("DIMDSEP"));
    if (sep > 0 && sep != '.')
        s.replace(u'.', QChar(sep));
    // DIMPOST either wraps the number or follows it: with 12.5, the text "~<>" gives ~12.5 and "
    // mm" gives 12.5 mm.
    const QString post = dimVar(QStringLiteral("DIMPOST")).getString();
    if (!post.isEmpty())
        s = post.contains(QStringLiteral("<>")) ? QString(post).replace(QStringLiteral("<>"), s) : s + post;
    return s;
}

QString Dimension::formattedText() const
{
    // A single space is the mark for showing no text at all, while an empty string means the plain
    // measurement.
    if (m_text == QStringLiteral(" "))
        return QString();
    const QString measured = formatMeasurement(measurement());
    if (m_text.isEmpty())
        return measured;
    // Each <> in the user's text is replaced by the measurement, so "<> TYP" with 12.5 reads 12.5
    // TYP. Text without <> is shown unchanged.
    return QString(m_text).replace(QStringLiteral("<>"), measured);
}

void Dimension::styleEntity(Entity& e, const char* colorVar, const char* lineweightVar) const
{
    // The general defaults go in first because the lines below replace some of them. Layer 0 and
    // the by-block linetype let pieces inside a block take on the properties of what displays the
    // block.
    if (Database* db = database()) {
        e.setDatabaseDefaults(db);
        e.setLayer(db->getLayerZeroId());
        e.setLinetype(db->getLinetypeByBlockId());
    }
    // 256 means by layer and 1 to 255 are colour indices; 0 and anything else fall back to by
    // block.
    const int c = dimVarInt(QString::fromLatin1(colorVar));
    if (c == 256)
        e.setColor(cm::Color::byLayer());
    else if (c >= 1 && c <= 255)
        e.setColor(cm::Color::fromIndex(c));
    else
        e.setColor(cm::Color::byBlock());
    // The text passes a null name here and keeps its default lineweight. For the others -1 means
    // by layer, zero and up is the weight itself, and other negative values mean by block.
    if (lineweightVar) {
        const int lw = dimVarInt(QString::fromLatin1(lineweightVar));
        e.setLineWeight(lw == -1 ? kLnWtByLayer : (lw >= 0 ? LineWeight(lw) : kLnWtByBlock));
    }
}

// False tells the callers that this kind cannot compute graphics, so they keep using the stored
// block. AlignedDimension overrides this and returns true.
bool Dimension::buildGraphics(EntityPtrArray&, ge::Point3d&) const { return false; }

EntityPtrArray Dimension::computeGraphics() const
{
    // Builds loose entities and drops the computed text position, so a const dimension can be
    // drawn or measured without being changed.
    EntityPtrArray out;
    ge::Point3d textPos;
    buildGraphics(out, textPos);
    return out;
}

// Rebuilds the block from the current points and variables. It returns false when the kind has no
// computed graphics or the dimension is not in a database, and in both cases nothing has been
// changed yet.
bool Dimension::recomputeDimBlock()
{
    Database* db = database();
    EntityPtrArray graphics;
    ge::Point3d textPos;
    if (!buildGraphics(graphics, textPos))
        return false;
    if (!isDatabaseResident() || !db) {
        return false;
    }
    assertWriteEnabled(false, false);
    // A position set by the user stays; otherwise the computed one is stored so that grips and
    // snaps match the drawn text.
    if (!m_userTextPosition)
        m_textPosition = textPos;
    m_storedMeasurement = measurement();
    // An existing block is reused, so its id and name stay the same across rebuilds. A new one is
    // made only if the id does not open.
    ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForWrite);
    if (!block) {
        auto table = db->getBlockTableId().open<BlockTable>(kForWrite);
        ObjectPtr<BlockTableRecord> rec = BlockTableRecord::createObject();
        QString name;
        // Takes the first free name: with *D1 and *D2 in the table, the new block becomes *D3.
        for (int n = 1;; ++n) {
            name = QStringLiteral("*D%1").arg(n);
            if (!table->has(name))
                break;
        }
        rec->setName(name);
        rec->setFlags(1);
        m_block = table->add(rec);
        block = rec;
    }
    // The old entities must go before the new ones are added, or both pictures would show. The new
    // graphics were built beforehand, so an error while building leaves the old ones standing.
    for (const ObjectId& id : block->entityIds())
        if (ObjectPtr<Entity> e = id.tryOpen<Entity>(kForWrite))
            e->erase();
    for (EntityPtr& e : graphics)
        block->appendEntity(e);
    m_blockStale = false;
    return true;
}

void Dimension::subClose()
{
    Entity::subClose();
    // Rebuilds only when the block is stale or absent, and only for a live, resident object open
    // for write. Closing after a mere read therefore changes nothing.
    if (!(m_blockStale || m_block.isNull()) || !isDatabaseResident() || !isWriteEnabled() || isErased())
        return;
    try {
        // A kind without computed graphics can never refresh its block, so the flag is cleared and
        // the stored block counts as current again.
        if (!recomputeDimBlock())
            m_blockStale = false;
    } catch (const Error&) {
        // The stored graphics stay; the dimension draws its computed ones.
    }
}

void Dimension::setDatabaseDefaults(Database* db)
{
    Entity::setDatabaseDefaults(db);
    // Without a database the present style is kept.
    if (db)
        m_dimStyle = db->getDIMSTYLE();
    touched();
}

bool Dimension::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d e;
    bool any = false;
    auto add = [&](const Entity& ent) {
        ge::Extents3d x;
        if (ent.getGeomExtents(x)) {
            e.addExt(x);
            any = true;
        }
    };
    // Computed graphics are used when the block is absent or stale. If they come out empty, a
    // block that opens is still measured, even though it is marked stale.
    ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForRead);
    EntityPtrArray computed;
    if (!block || m_blockStale)
        computed = computeGraphics();
    if (!computed.empty()) {
        for (const EntityPtr& ent : computed)
            add(*ent);
    } else if (block) {
        for (const ObjectId& id : block->entityIds())
            if (EntityPtr ent = id.tryOpen<Entity>(kForRead))
                add(*ent);
    }
    // With nothing drawn to measure, the definition points give the extents. If there are none
    // either, the result is false and the caller's extents stay untouched.
    if (!any)
        for (const ge::Point3d& p : definitionPoints()) {
            e.addPoint(p);
            any = true;
        }
    if (any)
        extents = e;
    return any;
}

void Dimension::transformBy(const ge::Matrix3d& x)
{
    // Uneven scaling or shear is refused before anything is changed, since one scale factor must
    // fit lengths such as the leader.
    if (!x.isUniScaledOrtho())
        throw Error(ErrorCode::NotApplicable, QStringLiteral("dimensions take only uniform scaling"));
    assertWriteEnabled();
    ge::Point3dArray pts = definitionPoints();
    for (ge::Point3d& p : pts)
        p = x * p;
    // The points go back in the order definitionPoints() gave them, which is what each
    // setDefinitionPoints relies on.
    setDefinitionPoints(pts);
    m_textPosition = x * m_textPosition;
    const ge::Vector3d before = m_normal;
    // The transformed normal also carries the scale, so it is divided by its length to stay a unit
    // vector. If the length is 0 the old normal is kept.
    ge::Vector3d n = x * m_normal;
    const double s = n.length();
    if (s > 0.0)
        m_normal = n / s;
    // A mirrored dimension keeps facing the side it faced; its graphics read forward.
    if (m_normal.dotProduct(before) < 0.0)
        m_normal = -m_normal;
    if (isDatabaseResident()) {
        // The stored graphics follow, for kinds whose graphics are not computed.
        if (ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForWrite))
            for (const ObjectId& id : block->entityIds())
                if (EntityPtr e = id.tryOpen<Entity>(kForWrite))
                    e->transformBy(x);
    } else if (!m_block.isNull() && !computeGraphics().empty()) {
        // A copy outside the drawing shares its original's block and leaves it alone: it
        // draws its computed graphics and makes a block of its own once appended.
        m_block = ObjectId();
        // With the block id cleared, subClose would build a fresh block once the copy is resident
        // and closed after writing.
        m_blockStale = true;
    }
    touched();
}

void Dimension::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                               ge::Point3dArray& pts) const
{
    // Node snaps offer the definition points and the text position; insertion snaps offer the text
    // position alone.
    if (mode == kOsModeNode) {
        for (const ge::Point3d& p : definitionPoints())
            pts.push_back(p);
        pts.push_back(m_textPosition);
    } else if (mode == kOsModeIns) {
        pts.push_back(m_textPosition);
    }
}

void Dimension::getGripPoints(ge::Point3dArray& g) const
{
    // The order is shared with moveGripPointsAt: definition points first, then the text as the
    // last grip.
    for (const ge::Point3d& p : definitionPoints())
        g.push_back(p);
    g.push_back(m_textPosition);
}

void Dimension::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    ge::Point3dArray pts = definitionPoints();
    const int n = int(pts.size());
    bool moved = false, text = false;
    // With n definition points, indices 0 to n - 1 move points and index n moves the text. A
    // dimension with three points has its text grip at 3; other indices are ignored.
    for (int i : indices) {
        if (i >= 0 && i < n) {
            pts[size_t(i)] += offset;
            moved = true;
        } else if (i == n) {
            text = true;
        }
    }
    assertWriteEnabled();
    if (moved)
        setDefinitionPoints(pts);
    if (text) {
        m_textPosition += offset;
        // Dragging the text pins it, as setTextPosition does, or the next rebuild would put it
        // back.
        m_userTextPosition = true;
    }
    touched();
}

void Dimension::explode(EntityPtrArray& entities) const
{
    ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForRead);
    // A current block is copied entity by entity, so the caller gets clones and the block keeps
    // its own.
    if (block && !m_blockStale) {
        for (const ObjectId& id : block->entityIds())
            if (EntityPtr e = id.tryOpen<Entity>(kForRead))
                entities.push_back(e->cloneEntity());
        return;
    }
    for (EntityPtr& e : computeGraphics())
        entities.push_back(e);
}

bool Dimension::worldDraw(gi::WorldDraw* wd) const
{
    ObjectPtr<BlockTableRecord> block = m_block.tryOpen<BlockTableRecord>(kForRead);
    // With a missing or stale block, computed graphics are preferred. If there are none, a stale
    // block is still drawn rather than nothing, but a missing one must return here because the
    // loop below reads the block.
    if (!block || m_blockStale) {
        EntityPtrArray computed = computeGraphics();
        if (!computed.empty() || !block) {
            for (const EntityPtr& e : computed)
                wd->geometry().draw(e.get());
            return true;
        }
    }
    for (const ObjectId& id : block->entityIds())
        if (EntityPtr e = id.tryOpen<Entity>(kForRead))
            wd->geometry().draw(e.get());
    return true;
}

void Dimension::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_dimStyle, ReferenceKind::HardPointer);
    v.visit(m_block, ReferenceKind::HardPointer);
}

// ---- aligned and rotated -------------------------------------------------------------

CAD_DIM_SETTER(AlignedDimension, setXLine1Point, const ge::Point3d&, m_xLine1)
CAD_DIM_SETTER(AlignedDimension, setXLine2Point, const ge::Point3d&, m_xLine2)
CAD_DIM_SETTER(AlignedDimension, setDimLinePoint, const ge::Point3d&, m_dimLine)
CAD_DIM_SETTER(AlignedDimension, setOblique, double, m_oblique)
CAD_DIM_SETTER(AlignedDimension, setJogSymbolHeight, double, m_jogHeight)
CAD_DIM_SETTER(AlignedDimension, setJogSymbolOn, bool, m_jogOn)
CAD_DIM_SETTER(AlignedDimension, setJogSymbolPosition, const ge::Point3d&, m_jogPosition)
CAD_DIM_SETTER(RotatedDimension, setRotation, double, m_rotation)

void AlignedDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // The list must hold at least three points in this order, and the size is not checked. The
    // base class has already checked write access and calls touched() afterwards.
    m_xLine1 = p[0];
    m_xLine2 = p[1];
    m_dimLine = p[2];
}

ge::Vector3d AlignedDimension::measureDirection() const
{
    // The part along the normal is removed, so the direction lies in the dimension's plane.
    // Coinciding points have no direction, and the plane's zero angle is used instead.
    ge::Vector3d d = m_xLine2 - m_xLine1;
    d -= normal() * d.dotProduct(normal());
    if (d.isZeroLength())
        return detail::directionOfAngle(normal(), 0.0);
    return d.normal();
}

double AlignedDimension::measurement() const
{
    // Measures within the plane: with a Z normal, an offset of (3, 4, 12) gives 5 because the 12
    // is dropped.
    ge::Vector3d d = m_xLine2 - m_xLine1;
    d -= normal() * d.dotProduct(normal());
    return d.length();
}

// Replaces the direction between the points with a fixed angle, and the inherited drawing code
// follows it.
ge::Vector3d RotatedDimension::measureDirection() const { return detail::directionOfAngle(normal(), m_rotation); }

// Only the part along the rotation counts: the offset (3, 4) at rotation 0 measures 3, where the
// aligned kind gives 5. The absolute value makes the order of the points irrelevant.
double RotatedDimension::measurement() const { return std::fabs((m_xLine2 - m_xLine1).dotProduct(measureDirection())); }

void RotatedDimension::transformBy(const ge::Matrix3d& x)
{
    // The direction must be taken before the base call, which replaces the normal it depends on.
    // Afterwards it is turned back into an angle against the new normal, so a quarter turn of the
    // drawing adds a quarter turn here.
    const ge::Vector3d dir = x * measureDirection();
    AlignedDimension::transformBy(x);
    m_rotation = detail::angleOfDirection(normal(), dir);
}

namespace dimension {

// A filled arrowhead: a wide polyline segment from the tip back along `back`.
EntityPtr arrowhead(const ge::Point3d& tip, const ge::Vector3d& back, double size, const ge::Vector3d& normal)
{
    auto pl = Polyline::createObject();
    // Polyline vertices are 2D, so tip and back are converted to plane coordinates and the tip's
    // height becomes the elevation. The width grows from 0 at the tip to a third of the size at
    // the back.
    const ge::Matrix3d toPlane = ge::Matrix3d::worldToPlane(normal);
    const ge::Point3d a = toPlane * tip;
    const ge::Point3d b = toPlane * (tip + back * size);
    pl->setNormal(normal);
    pl->setElevation(a.z);
    pl->addVertexAt(0, ge::Point2d(a.x, a.y), 0.0, 0.0, size / 3.0);
    pl->addVertexAt(1, ge::Point2d(b.x, b.y), 0.0, size / 3.0, size / 3.0);
    return pl;
}

EntityPtr line(const ge::Point3d& a, const ge::Point3d& b, const ge::Vector3d& normal)
{
    auto l = Line::createObject();
    l->setStartPoint(a);
    l->setEndPoint(b);
    l->setNormal(normal);
    return l;
}

// True for directions that run to the right in the plane, and for vertical ones that run up. The
// tolerance keeps tiny rounding in x from flipping vertical text.
bool readsForward(const ge::Vector3d& normal, const ge::Vector3d& dir)
{
    ge::Vector3d d = ge::Matrix3d::worldToPlane(normal) * dir;
    return d.x > 1e-9 || (std::fabs(d.x) <= 1e-9 && d.y > 0.0);
}

} // namespace dimension

bool AlignedDimension::buildGraphics(EntityPtrArray& out, ge::Point3d& textPosOut) const
{
    using namespace dimension;
    // u is the measuring direction; v, square to it in the plane, is needed only when an extension
    // line has no length of its own.
    const ge::Vector3d n = normal();
    const ge::Vector3d u = measureDirection();
    const ge::Vector3d v = n.crossProduct(u).normal();
    double scale = dimVarDouble(QStringLiteral("DIMSCALE"));
    // A scale of 0 or below counts as 1, so the sizes below do not vanish or turn negative.
    if (!(scale > 0.0))
        scale = 1.0;
    const double asz = dimVarDouble(QStringLiteral("DIMASZ")) * scale;
    const double exo = dimVarDouble(QStringLiteral("DIMEXO")) * scale;
    const double exe = dimVarDouble(QStringLiteral("DIMEXE")) * scale;
    const double txt = dimVarDouble(QStringLiteral("DIMTXT")) * scale;
    const double gap = std::fabs(dimVarDouble(QStringLiteral("DIMGAP"))) * scale;
    const double tsz = dimVarDouble(QStringLiteral("DIMTSZ")) * scale;
    const double dle = dimVarDouble(QStringLiteral("DIMDLE")) * scale;
    const int tad = dimVarInt(QStringLiteral("DIMTAD"));
    const bool horizontalText = dimVarInt(QStringLiteral("DIMTIH")) != 0;
    const QString blk = dimVar(QStringLiteral("DIMBLK")).getString().toUpper();
    // Either a tick size or one of two arrow block names selects ticks. The name _NONE suppresses
    // ticks and arrowheads alike.
    const bool ticks = tsz > 0.0 || blk == QStringLiteral("_OBLIQUE") || blk == QStringLiteral("_ARCHTICK");
    const bool noArrows = blk == QStringLiteral("_NONE");

    // Ends of the dimension line.
    const ge::Point3d p1 = m_xLine1, p2 = m_xLine2;
    // Drops each measured point square onto the dimension line. Points (0,0) and (10,0) with the
    // line through (4,3) give a = (0,3) and b = (10,3).
    const ge::Point3d a = m_dimLine + u * (p1 - m_dimLine).dotProduct(u);
    const ge::Point3d b = m_dimLine + u * (p2 - m_dimLine).dotProduct(u);
    const double len = a.distanceTo(b);
    // w runs from a to b and can be opposite to u when a rotated dimension's points lie in reverse
    // order. If a and b coincide, u stands in, which avoids dividing by zero.
    const ge::Vector3d w = len > 0.0 ? (b - a) / len : u;

    // Extension lines.
    auto extLine = [&](const ge::Point3d& origin, const ge::Point3d& end, const char* suppress) {
        if (dimVarInt(QString::fromLatin1(suppress)))
            return;
        // The line starts DIMEXO away from the measured point and runs DIMEXE past the dimension
        // line. With a distance of 10, an offset of 2 and an extension of 1, it goes from 2 to 11.
        ge::Vector3d e = end - origin;
        double l = e.length();
        ge::Vector3d dir = l > 1e-12 ? e / l : v;
        // When the offset reaches or passes the far end, the line would be empty or run backwards,
        // so it is left out.
        if (l + exe <= exo)
            return;
        EntityPtr ln = line(origin + dir * exo, end + dir * exe, n);
        styleEntity(*ln, "DIMCLRE", "DIMLWE");
        out.push_back(ln);
    };
    extLine(p1, a, "DIMSE1");
    extLine(p2, b, "DIMSE2");

    // Text.
    const QString content = formattedText();
    // Text follows the dimension line, turned round if it would read backwards, unless DIMTIH asks
    // for horizontal text.
    ge::Vector3d reading = w;
    if (horizontalText)
        reading = detail::directionOfAngle(n, 0.0);
    else if (!readsForward(n, reading))
        reading = -reading;
    const ge::Vector3d up = n.crossProduct(reading).normal();
    const ge::Point3d mid = ge::midPoint(a, b);
    ge::Point3d textPos = mid;
    bool breakLine = false;
    if (isUsingDefaultTextPosition()) {
        // The text is anchored at its middle, so raising it by the gap plus half its height leaves
        // just the gap above the line: height 2.5 and gap 0.5 give 1.75. Otherwise it sits on the
        // line, which is then broken for it.
        if (tad != 0 && !horizontalText)
            textPos = mid + up * (gap + txt * 0.5);
        else
            breakLine = !content.isEmpty();
    } else {
        textPos = textPosition();
    }
    // Handed out even if no text is drawn, because recomputeDimBlock stores it.
    textPosOut = textPos;
    double textWidth = 0.0;
    if (!content.isEmpty() && txt > 0.0) {
        auto mt = MText::createObject();
        styleEntity(*mt, "DIMCLRT", nullptr);
        mt->setNormal(n);
        mt->setDirection(reading);
        mt->setAttachment(MText::kMiddleCenter);
        mt->setLocation(textPos);
        mt->setTextHeight(txt);
        ObjectId style = dimVar(QStringLiteral("DIMTXSTY")).getObjectId();
        if (style.isValid())
            mt->setTextStyle(style);
        mt->setContents(content);
        // The width is known only after style, height and contents are set. It stays 0 without
        // text, and then the line is not broken.
        textWidth = mt->actualWidth();
        out.push_back(mt);
    }

    // Dimension line, broken around a text that sits on it.
    const bool inside = len >= 2.0 * asz || ticks;
    const double extra = ticks ? dle : 0.0;
    const ge::Point3d s = a - w * extra, e = b + w * extra;
    auto dimLine = [&](const ge::Point3d& from, const ge::Point3d& to) {
        if (from.distanceTo(to) <= 1e-12)
            return;
        EntityPtr ln = line(from, to, n);
        styleEntity(*ln, "DIMCLRD", "DIMLWD");
        out.push_back(ln);
    };
    if (breakLine && textWidth > 0.0) {
        // Half of the text box as seen along the line, plus the gap. Text along the line
        // contributes half its width, while horizontal text on a vertical line contributes half
        // its height.
        const double half =
            std::fabs(reading.dotProduct(w)) * textWidth * 0.5 + std::fabs(up.dotProduct(w)) * txt * 0.5 + gap;
        // Positions are counted from s. With a total of 10, the text at 5 and a half width of 3,
        // the pieces run from 0 to 2 and from 8 to 10. If the text covers the whole line, neither
        // piece is drawn.
        const double c = (textPos - s).dotProduct(w);
        const double total = s.distanceTo(e);
        if (c - half > 0.0)
            dimLine(s, s + w * std::min(total, c - half));
        if (c + half < total)
            dimLine(s + w * std::max(0.0, c + half), e);
    } else {
        dimLine(s, e);
    }
    // Arrowheads placed outside get a tail twice their size, so a line shows behind them.
    if (!inside && !noArrows) {
        dimLine(a, a - w * (2.0 * asz));
        dimLine(b, b + w * (2.0 * asz));
    }

    // Arrowheads or ticks.
    if (!noArrows) {
        if (ticks) {
            // The tick leans 45 degrees to the line and runs t to either side of the end point, so
            // its full length is DIMTSZ, or DIMASZ if only the block name asked for ticks.
            const double t = (tsz > 0.0 ? tsz : asz) * 0.5;
            const ge::Vector3d diag = (w + n.crossProduct(w)).normal();
            for (const ge::Point3d& p : {a, b}) {
                EntityPtr ln = line(p - diag * t, p + diag * t, n);
                styleEntity(*ln, "DIMCLRD", "DIMLWD");
                out.push_back(ln);
            }
        } else if (asz > 0.0) {
            // The tips touch a and b either way; only the bodies change sides, towards each other
            // inside and away from each other outside.
            EntityPtr h1 = arrowhead(a, inside ? w : -w, asz, n);
            EntityPtr h2 = arrowhead(b, inside ? -w : w, asz, n);
            styleEntity(*h1, "DIMCLRD", "DIMLWD");
            styleEntity(*h2, "DIMCLRD", "DIMLWD");
            out.push_back(h1);
            out.push_back(h2);
        }
    }
    return true;
}

// ---- kinds kept as data --------------------------------------------------------------

namespace dimension {

double angleBetween(const ge::Vector3d& a, const ge::Vector3d& b)
{
    // A leg without length has no direction, so the angle is reported as 0 rather than computed.
    if (a.isZeroLength() || b.isZeroLength())
        return 0.0;
    return a.angleTo(b);
}

} // namespace dimension

CAD_DIM_SETTER(Angular2LineDimension, setXLine1Start, const ge::Point3d&, m_p[0])
CAD_DIM_SETTER(Angular2LineDimension, setXLine1End, const ge::Point3d&, m_p[1])
CAD_DIM_SETTER(Angular2LineDimension, setXLine2Start, const ge::Point3d&, m_p[2])
CAD_DIM_SETTER(Angular2LineDimension, setXLine2End, const ge::Point3d&, m_p[3])
CAD_DIM_SETTER(Angular2LineDimension, setArcPoint, const ge::Point3d&, m_p[4])

void Angular2LineDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Exactly the first five entries are read, so a shorter list is not allowed. The slots match
    // the setters above: two line starts and ends, then the arc point.
    for (size_t i = 0; i < 5; ++i)
        m_p[i] = p[i];
}

// The lines count as directions from start to end, and they need not meet. Swapping the ends of
// one line turns 60 degrees into 120.
double Angular2LineDimension::measurement() const { return dimension::angleBetween(m_p[1] - m_p[0], m_p[3] - m_p[2]); }

CAD_DIM_SETTER(Angular3PointDimension, setCenterPoint, const ge::Point3d&, m_p[0])
CAD_DIM_SETTER(Angular3PointDimension, setXLine1Point, const ge::Point3d&, m_p[1])
CAD_DIM_SETTER(Angular3PointDimension, setXLine2Point, const ge::Point3d&, m_p[2])
CAD_DIM_SETTER(Angular3PointDimension, setArcPoint, const ge::Point3d&, m_p[3])

void Angular3PointDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Needs four entries, with the centre first, because the measurement takes both legs from slot
    // 0.
    for (size_t i = 0; i < 4; ++i)
        m_p[i] = p[i];
}

// Both legs start at the centre, so their lengths do not matter, only their directions.
double Angular3PointDimension::measurement() const { return dimension::angleBetween(m_p[1] - m_p[0], m_p[2] - m_p[0]); }

CAD_DIM_SETTER(RadialDimension, setCenter, const ge::Point3d&, m_center)
CAD_DIM_SETTER(RadialDimension, setChordPoint, const ge::Point3d&, m_chord)
CAD_DIM_SETTER(RadialDimension, setLeaderLength, double, m_leader)

void RadialDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Needs two entries, the centre and then the point on the curve.
    m_center = p[0];
    m_chord = p[1];
}

double RadialDimension::measurement() const { return m_center.distanceTo(m_chord); }

void RadialDimension::transformBy(const ge::Matrix3d& x)
{
    // The base class moves points only, so the leader length is scaled here. It runs first because
    // it throws on uneven scaling, and the length then stays unchanged.
    Dimension::transformBy(x);
    m_leader *= x.scale();
}

CAD_DIM_SETTER(DiametricDimension, setChordPoint, const ge::Point3d&, m_chord)
CAD_DIM_SETTER(DiametricDimension, setFarChordPoint, const ge::Point3d&, m_farChord)
CAD_DIM_SETTER(DiametricDimension, setLeaderLength, double, m_leader)

void DiametricDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Needs two entries, the opposite ends of the diameter, whose distance is the measurement.
    m_chord = p[0];
    m_farChord = p[1];
}

double DiametricDimension::measurement() const { return m_chord.distanceTo(m_farChord); }

void DiametricDimension::transformBy(const ge::Matrix3d& x)
{
    // As with the radial kind, the leader is a plain length and must follow the scale after the
    // base class has accepted the transform.
    Dimension::transformBy(x);
    m_leader *= x.scale();
}

CAD_DIM_SETTER(OrdinateDimension, setOrigin, const ge::Point3d&, m_origin)
CAD_DIM_SETTER(OrdinateDimension, setDefiningPoint, const ge::Point3d&, m_defining)
CAD_DIM_SETTER(OrdinateDimension, setLeaderEndPoint, const ge::Point3d&, m_leaderEnd)

void OrdinateDimension::useXAxis()
{
    // Switches the measured axis only; the points stay, so the next measurement reads the other
    // coordinate.
    assertWriteEnabled();
    m_useX = true;
    touched();
}

void OrdinateDimension::useYAxis()
{
    assertWriteEnabled();
    m_useX = false;
    touched();
}

void OrdinateDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Needs three entries; the last one, the leader end, does not affect the measurement.
    m_origin = p[0];
    m_defining = p[1];
    m_leaderEnd = p[2];
}

double OrdinateDimension::measurement() const
{
    // The offset from the origin is taken in plane coordinates and its sign dropped. With an
    // offset of (-4, 7) the X kind gives 4 and the Y kind 7.
    ge::Vector3d d = ge::Matrix3d::worldToPlane(normal()) * (m_defining - m_origin);
    return std::fabs(m_useX ? d.x : d.y);
}

CAD_DIM_SETTER(ArcDimension, setCenterPoint, const ge::Point3d&, m_p[0])
CAD_DIM_SETTER(ArcDimension, setXLine1Point, const ge::Point3d&, m_p[1])
CAD_DIM_SETTER(ArcDimension, setXLine2Point, const ge::Point3d&, m_p[2])
CAD_DIM_SETTER(ArcDimension, setArcPoint, const ge::Point3d&, m_p[3])
CAD_DIM_SETTER(ArcDimension, setLeader1Point, const ge::Point3d&, m_p[4])
CAD_DIM_SETTER(ArcDimension, setLeader2Point, const ge::Point3d&, m_p[5])
CAD_DIM_SETTER(ArcDimension, setIsPartial, bool, m_partial)
CAD_DIM_SETTER(ArcDimension, setArcStartParam, double, m_startParam)
CAD_DIM_SETTER(ArcDimension, setArcEndParam, double, m_endParam)
CAD_DIM_SETTER(ArcDimension, setHasLeader, bool, m_hasLeader)
CAD_DIM_SETTER(ArcDimension, setArcSymbolType, int, m_symbol)

void ArcDimension::setDefinitionPoints(const ge::Point3dArray& p)
{
    // Needs six entries: centre, two end points, arc point and two leader points. The measurement
    // uses the first four.
    for (size_t i = 0; i < 6; ++i)
        m_p[i] = p[i];
}

double ArcDimension::measurement() const
{
    // The radius comes from the first end point alone; the second supplies only a direction.
    const double r = m_p[0].distanceTo(m_p[1]);
    const ge::Vector3d a = m_p[1] - m_p[0], b = m_p[2] - m_p[0];
    // Angles are taken around the normal, so the sweep has a sense of rotation and may exceed a
    // half turn.
    double sweep = a.angleTo(b, normal());
    // The arc runs through the arc point.
    const ge::Vector3d c = m_p[3] - m_p[0];
    // If the arc point lies beyond the second end, the arc goes the other way round. With the
    // second end at a quarter turn and the arc point at a half turn, the sweep becomes three
    // quarters, and radius 2 gives about 9.42. An arc point on the centre tells nothing and is
    // ignored.
    if (!c.isZeroLength() && a.angleTo(c, normal()) > sweep)
        sweep = ge::k2Pi - sweep;
    return r * sweep;
}

} // namespace cad::db
