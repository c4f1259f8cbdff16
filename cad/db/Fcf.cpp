#include "cad/db/Fcf.h"

#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <QStringList>

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Fcf, Entity, "AcDbFcf", "TOLERANCE")

CAD_DB_SETTER(Fcf, setText, const QString&, m_text)
CAD_DB_SETTER(Fcf, setLocation, const ge::Point3d&, m_location)
CAD_DB_SETTER(Fcf, setDimensionStyle, const ObjectId&, m_dimStyle)

void Fcf::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

void Fcf::setDirection(const ge::Vector3d& d)
{
    if (d.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero direction"));
    assertWriteEnabled();
    m_direction = d.normal();
}

namespace {

ObjectPtr<DimStyleTableRecord> fcfStyle(const Fcf* f)
{
    ObjectId id = f->dimensionStyle();
    if (id.isNull())
        if (const Database* db = f->database())
            id = db->getDIMSTYLE();
    return id.isNull() ? ObjectPtr<DimStyleTableRecord>() : id.tryOpen<DimStyleTableRecord>(kForRead);
}

double fcfStyleValue(const Fcf* f, const char* name, double metricDefault)
{
    ObjectPtr<DimStyleTableRecord> s = fcfStyle(f);
    const ResBuf v = s ? s->dimVar(QLatin1String(name)) : ResBuf();
    double value = v.value().index() != 0 ? v.getDouble() : metricDefault;
    const ResBuf sc = s ? s->dimVar(QStringLiteral("DIMSCALE")) : ResBuf();
    const double scale = sc.value().index() != 0 ? sc.getDouble() : 1.0;
    return value * (scale > 0.0 ? scale : 1.0);
}

// Symbols of the tolerance font by their letter.
QChar fcfSymbol(QChar c)
{
    switch (c.toLower().unicode()) {
    case 'a': return QChar(0x2220); // angularity
    case 'b': return QChar(0x27C2); // perpendicularity
    case 'c': return QChar(0x23E5); // flatness
    case 'd': return QChar(0x2313); // profile of a surface
    case 'e': return QChar(0x25CB); // circularity
    case 'f': return QChar(0x2225); // parallelism
    case 'g': return QChar(0x232D); // cylindricity
    case 'h': return QChar(0x2197); // circular runout
    case 'i': return QChar(0x232F); // symmetry
    case 'j': return QChar(0x2316); // position
    case 'k': return QChar(0x2312); // profile of a line
    case 'l': return QChar(0x24C1); // least material
    case 'm': return QChar(0x24C2); // maximum material
    case 'n': return QChar(0x2300); // diameter
    case 'p': return QChar(0x24C5); // projected tolerance zone
    case 'r': return QChar(0x25CE); // concentricity
    case 's': return QChar(0x24C8); // regardless of feature size
    case 't': return QChar(0x2330); // total runout
    case 'u': return QChar(0x23E4); // straightness
    default: return c;
    }
}

} // namespace

double Fcf::textHeight() const { return fcfStyleValue(this, "DIMTXT", 2.5); }
double Fcf::gap() const { return fcfStyleValue(this, "DIMGAP", 0.625); }

QString Fcf::fieldText(const QString& raw)
{
    QString out;
    bool symbols = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'{' || c == u'}') {
            if (c == u'}')
                symbols = false;
            continue;
        }
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar code = raw[i + 1];
            if (code == u'F' || code == u'f') {
                const qsizetype end = raw.indexOf(u';', i);
                const QString font = raw.mid(i + 2, end < 0 ? -1 : end - i - 2);
                symbols = font.compare(QLatin1String("gdt"), Qt::CaseInsensitive) == 0;
                i = end < 0 ? raw.size() : end;
                continue;
            }
            if (code == u'\\' || code == u'{' || code == u'}') {
                out += code;
                ++i;
                continue;
            }
            // Other codes with a value up to ';' are dropped.
            const qsizetype end = raw.indexOf(u';', i);
            i = end < 0 ? i + 1 : end;
            continue;
        }
        if (c == u'%' && raw.mid(i, 3).compare(QLatin1String("%%c"), Qt::CaseInsensitive) == 0) {
            out += QChar(0x2300);
            i += 2;
            continue;
        }
        out += symbols ? fcfSymbol(c) : c;
    }
    return out;
}

std::vector<Fcf::Field> Fcf::fields() const
{
    std::vector<Field> out;
    if (m_text.isEmpty())
        return out;
    const double h = textHeight();
    const double g = gap();
    const double rowHeight = h + 2.0 * g;
    const ge::Vector3d x = m_direction;
    ge::Vector3d y = m_normal.crossProduct(x);
    y = y.isZeroLength() ? m_direction.perpVector() : y.normal();
    const QStringList rows =
        QString(m_text).replace(QStringLiteral("^J"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (int r = 0; r < rows.size(); ++r) {
        // The location is the middle of the first row's left edge.
        const double top = rowHeight * 0.5 - rowHeight * r;
        double left = 0.0;
        QStringList cells = rows[r].split(QStringLiteral("%%v"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
        while (!cells.isEmpty() && fieldText(cells.back()).trimmed().isEmpty())
            cells.removeLast();
        for (const QString& cell : cells) {
            const QString text = fieldText(cell);
            if (text.trimmed().isEmpty())
                continue;
            double width = h * 0.8 * text.size();
            auto t = Text::createObject();
            t->setTextString(text);
            t->setHeight(h);
            ge::Extents3d ext;
            if (t->getGeomExtents(ext))
                width = std::max(ext.maxPoint().x - std::min(ext.minPoint().x, 0.0), h * 0.5);
            const double w = std::max(width + 2.0 * g, rowHeight);
            Field f;
            const ge::Point3d o = m_location + x * left + y * top;
            f.corners[0] = o;
            f.corners[1] = o + x * w;
            f.corners[2] = o + x * w - y * rowHeight;
            f.corners[3] = o - y * rowHeight;
            f.text = text;
            f.textOrigin = o + x * ((w - width) * 0.5) - y * (g + h);
            out.push_back(f);
            left += w;
        }
    }
    return out;
}

bool Fcf::getGeomExtents(ge::Extents3d& ext) const
{
    const std::vector<Field> fs = fields();
    ext = ge::Extents3d();
    ext.addPoint(m_location);
    for (const Field& f : fs)
        for (const ge::Point3d& p : f.corners)
            ext.addPoint(p);
    return true;
}

void Fcf::transformBy(const ge::Matrix3d& x)
{
    const ge::Vector3d n = detail::transformNormal(x, m_normal);
    const ge::Vector3d d = x * m_direction;
    assertWriteEnabled();
    m_location = x * m_location;
    m_normal = n;
    if (!d.isZeroLength())
        m_direction = d.normal();
}

void Fcf::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                         ge::Point3dArray& pts) const
{
    if (mode == kOsModeIns) {
        pts.push_back(m_location);
    } else if (mode == kOsModeEnd) {
        for (const Field& f : fields())
            pts.insert(pts.end(), std::begin(f.corners), std::end(f.corners));
    }
}

void Fcf::getGripPoints(ge::Point3dArray& grips) const { grips.push_back(m_location); }

void Fcf::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (std::find(indices.begin(), indices.end(), 0) == indices.end())
        return;
    assertWriteEnabled();
    m_location += offset;
}

bool Fcf::worldDraw(gi::WorldDraw* wd) const
{
    const double h = textHeight();
    ge::Vector3d y = m_normal.crossProduct(m_direction);
    y = y.isZeroLength() ? m_direction.perpVector() : y.normal();
    for (const Field& f : fields()) {
        const ge::Point3d box[5] = {f.corners[0], f.corners[1], f.corners[2], f.corners[3], f.corners[0]};
        wd->geometry().polyline(5, box);
        auto t = Text::createObject();
        t->setPropertiesFrom(this);
        t->setTextString(f.text);
        t->setHeight(h);
        // Text in the frame's plane: baseline along the direction.
        t->transformBy(ge::Matrix3d::coordSystem(f.textOrigin, m_direction, y, m_normal));
        wd->geometry().draw(t.get());
    }
    return true;
}

void Fcf::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_dimStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
