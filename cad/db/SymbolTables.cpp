/*
 * Gives the concrete symbol tables their record checks and the records their setters, reference
 * walks and default values. Each table only decides which record class it takes; storing, naming
 * and lookup stay in the base table. Records that hold ids pass them to a visitor, after the base
 * class has done so, with a kind that tells owning strength from mere pointing. Dimension styles
 * store only the variables that were set and work out the others from built-in imperial or metric
 * values. A last function turns a text style into the form the text layout uses.
 */
#include "cad/db/SymbolTables.h"

#include "cad/db/Database.h"
#include "cad/db/detail/Setters.h"
#include "cad/text/TextLayout.h"

namespace cad::db {

// The last string is the drawing's type name: a record has the plain one, such as LTYPE, and its
// table the same with _CONTROL added.
CAD_DB_DEFINE_MEMBERS(LayerTable, SymbolTable, "AcDbLayerTable", "LAYER_CONTROL")
CAD_DB_DEFINE_MEMBERS(LayerTableRecord, SymbolTableRecord, "AcDbLayerTableRecord", "LAYER")
CAD_DB_DEFINE_MEMBERS(LinetypeTable, SymbolTable, "AcDbLinetypeTable", "LTYPE_CONTROL")
CAD_DB_DEFINE_MEMBERS(LinetypeTableRecord, SymbolTableRecord, "AcDbLinetypeTableRecord", "LTYPE")
CAD_DB_DEFINE_MEMBERS(TextStyleTable, SymbolTable, "AcDbTextStyleTable", "STYLE_CONTROL")
CAD_DB_DEFINE_MEMBERS(TextStyleTableRecord, SymbolTableRecord, "AcDbTextStyleTableRecord", "STYLE")
CAD_DB_DEFINE_MEMBERS(DimStyleTable, SymbolTable, "AcDbDimStyleTable", "DIMSTYLE_CONTROL")
CAD_DB_DEFINE_MEMBERS(DimStyleTableRecord, SymbolTableRecord, "AcDbDimStyleTableRecord", "DIMSTYLE")
CAD_DB_DEFINE_MEMBERS(RegAppTable, SymbolTable, "AcDbRegAppTable", "APPID_CONTROL")
CAD_DB_DEFINE_MEMBERS(RegAppTableRecord, SymbolTableRecord, "AcDbRegAppTableRecord", "APPID")
CAD_DB_DEFINE_MEMBERS(ViewportTable, SymbolTable, "AcDbViewportTable", "VPORT_CONTROL")
CAD_DB_DEFINE_MEMBERS(ViewportTableRecord, SymbolTableRecord, "AcDbViewportTableRecord", "VPORT")
CAD_DB_DEFINE_MEMBERS(ViewTable, SymbolTable, "AcDbViewTable", "VIEW_CONTROL")
CAD_DB_DEFINE_MEMBERS(ViewTableRecord, SymbolTableRecord, "AcDbViewTableRecord", "VIEW")
CAD_DB_DEFINE_MEMBERS(UCSTable, SymbolTable, "AcDbUCSTable", "UCS_CONTROL")
CAD_DB_DEFINE_MEMBERS(UCSTableRecord, SymbolTableRecord, "AcDbUCSTableRecord", "UCS")

bool LayerTable::acceptsRecord(const SymbolTableRecord* r) const { return dynamic_cast<const LayerTableRecord*>(r); }
// The cast gives null for a record of another class, which converts to false, and SymbolTable::add
// then raises NotThatKindOfClass. A class derived from the record class is accepted as well.
bool LinetypeTable::acceptsRecord(const SymbolTableRecord* r) const
{
    return dynamic_cast<const LinetypeTableRecord*>(r);
}
bool TextStyleTable::acceptsRecord(const SymbolTableRecord* r) const
{
    return dynamic_cast<const TextStyleTableRecord*>(r);
}
bool DimStyleTable::acceptsRecord(const SymbolTableRecord* r) const
{
    return dynamic_cast<const DimStyleTableRecord*>(r);
}
bool RegAppTable::acceptsRecord(const SymbolTableRecord* r) const { return dynamic_cast<const RegAppTableRecord*>(r); }
bool ViewportTable::acceptsRecord(const SymbolTableRecord* r) const
{
    return dynamic_cast<const ViewportTableRecord*>(r);
}
bool ViewTable::acceptsRecord(const SymbolTableRecord* r) const { return dynamic_cast<const ViewTableRecord*>(r); }
// A new table needs a check of this kind, since the base declares acceptsRecord pure virtual.
bool UCSTable::acceptsRecord(const SymbolTableRecord* r) const { return dynamic_cast<const UCSTableRecord*>(r); }

// ---- layer ---------------------------------------------------------------------------

CAD_DB_SETTER(LayerTableRecord, setIsOff, bool, m_off)
CAD_DB_SETTER(LayerTableRecord, setIsFrozen, bool, m_frozen)
CAD_DB_SETTER(LayerTableRecord, setIsLocked, bool, m_locked)
CAD_DB_SETTER(LayerTableRecord, setIsPlottable, bool, m_plottable)
CAD_DB_SETTER(LayerTableRecord, setIsHidden, bool, m_hidden)
CAD_DB_SETTER(LayerTableRecord, setVPDFLT, bool, m_vpdflt)
CAD_DB_SETTER(LayerTableRecord, setColor, const cm::Color&, m_color)
CAD_DB_SETTER(LayerTableRecord, setLinetypeObjectId, const ObjectId&, m_linetype)
CAD_DB_SETTER(LayerTableRecord, setLineWeight, LineWeight, m_lineWeight)
CAD_DB_SETTER(LayerTableRecord, setPlotStyleName, const ObjectId&, m_plotStyle)
CAD_DB_SETTER(LayerTableRecord, setMaterialId, const ObjectId&, m_material)
CAD_DB_SETTER(LayerTableRecord, setDescription, const QString&, m_description)
CAD_DB_SETTER(LayerTableRecord, setTransparency, uint32_t, m_transparency)

void LayerTableRecord::visitReferences(ReferenceVisitor& v)
{
    // The base goes first so that its own references are seen too. An ObjectId member added to the
    // layer must also be visited here, or the visitor will not learn of it.
    SymbolTableRecord::visitReferences(v);
    v.visit(m_linetype, ReferenceKind::HardPointer);
    v.visit(m_plotStyle, ReferenceKind::HardPointer);
    v.visit(m_material, ReferenceKind::HardPointer);
}

// ---- linetype ------------------------------------------------------------------------

bool LinetypeDash::operator==(const LinetypeDash& o) const
{
    // Numbers are compared exactly, without a tolerance, so 0.1 + 0.2 and 0.3 count as different
    // lengths. The comparison is written out by hand, so a new field must be added to it.
    return length == o.length && shapeNumber == o.shapeNumber && shapeStyle == o.shapeStyle && text == o.text
           && scale == o.scale && rotation == o.rotation && offset == o.offset
           && rotationIsAbsolute == o.rotationIsAbsolute;
}

CAD_DB_SETTER(LinetypeTableRecord, setComments, const QString&, m_comments)
CAD_DB_SETTER(LinetypeTableRecord, setPatternLength, double, m_patternLength)
CAD_DB_SETTER(LinetypeTableRecord, setIsScaledToFit, bool, m_scaledToFit)
CAD_DB_SETTER(LinetypeTableRecord, setDashes, const std::vector<LinetypeDash>&, m_dashes)
CAD_DB_SETTER(LinetypeTableRecord, setStrings, const QByteArray&, m_strings)

void LinetypeTableRecord::visitReferences(ReferenceVisitor& v)
{
    SymbolTableRecord::visitReferences(v);
    // Taken by reference, so that an id the visitor replaces is changed in the stored dash and not
    // in a copy. Plain dashes are visited too, with whatever id they hold.
    for (LinetypeDash& d : m_dashes)
        v.visit(d.shapeStyle, ReferenceKind::HardPointer);
}

// ---- text style ----------------------------------------------------------------------

CAD_DB_SETTER(TextStyleTableRecord, setFileName, const QString&, m_fileName)
CAD_DB_SETTER(TextStyleTableRecord, setBigFontFileName, const QString&, m_bigFont)
CAD_DB_SETTER(TextStyleTableRecord, setTextSize, double, m_textSize)
CAD_DB_SETTER(TextStyleTableRecord, setPriorSize, double, m_priorSize)
CAD_DB_SETTER(TextStyleTableRecord, setXScale, double, m_xScale)
CAD_DB_SETTER(TextStyleTableRecord, setObliquingAngle, double, m_oblique)
CAD_DB_SETTER(TextStyleTableRecord, setIsShapeFile, bool, m_shapeFile)
CAD_DB_SETTER(TextStyleTableRecord, setIsVertical, bool, m_vertical)
CAD_DB_SETTER(TextStyleTableRecord, setGenerationFlags, int, m_generation)

void TextStyleTableRecord::setFont(const QString& typeface, bool bold, bool italic, int charset, int pitchAndFamily)
{
    // Asserted once before the five assignments, so a refusal leaves the old font description
    // whole.
    assertWriteEnabled();
    m_typeface = typeface;
    m_bold = bold;
    m_italic = italic;
    m_charset = charset;
    m_pitchAndFamily = pitchAndFamily;
}

// Overwrites the five arguments whatever they held before; the counterpart of setFont, in the same
// order.
void TextStyleTableRecord::font(QString& typeface, bool& bold, bool& italic, int& charset, int& pitchAndFamily) const
{
    typeface = m_typeface;
    bold = m_bold;
    italic = m_italic;
    charset = m_charset;
    pitchAndFamily = m_pitchAndFamily;
}

// ---- dimension style -----------------------------------------------------------------

ResBuf DimStyleTableRecord::dimVar(const QString& name) const
{
    // A lookup with find adds no entry, so reading a variable never makes it count as set in
    // dimVars().
    auto it = m_vars.find(name.toUpper());
    if (it != m_vars.end())
        return it->second;
    Database* db = database();
    // The database's measurement picks the set of defaults, and a style outside a database gets
    // the imperial ones. An unset DIMTXT thus reads 2.5 in a metric drawing and 0.18 otherwise.
    return defaultDimVar(name, db && db->getMEASUREMENT() == kMetric);
}

void DimStyleTableRecord::setDimVar(const QString& name, const ResBuf& value)
{
    assertWriteEnabled();
    // The upper-case key makes "dimtxt" and "DIMTXT" one entry; a second call replaces the first
    // value.
    m_vars[name.toUpper()] = value;
}

// The names are taken as given, without conversion to upper case, so a lower-case name would be
// stored where dimVar cannot find it. The strings and values are moved out of the vector, which
// the caller should not read afterwards.
void DimStyleTableRecord::setDimVarsRead(std::vector<std::pair<QString, ResBuf>>&& vars)
{
    assertWriteEnabled();
    // Into an empty record the names go in order, each at the end.
    const bool fresh = m_vars.empty();
    // With sorted names the hint at the end is right each time, which spares a search per entry. A
    // repeated name would keep its first value on this path but its last one on the other, hence
    // the rule that each comes once.
    for (auto& [name, value] : vars) {
        if (fresh)
            m_vars.emplace_hint(m_vars.end(), std::move(name), std::move(value));
        else
            m_vars.insert_or_assign(std::move(name), std::move(value));
    }
}

// Searches the real-valued table, then the whole-number one, then the two text variables. The
// split decides the type of the result, so a variable belongs in the table that matches how its
// callers read it.
ResBuf DimStyleTableRecord::defaultDimVar(const QString& nameIn, bool metric)
{
    const QString name = nameIn.toUpper();
    struct Def {
        const char* name;
        double imperial;
        double metric;
        int code;
    };
    // Each row gives name, imperial value, metric value and the code handed to the ResBuf. For
    // instance DIMASZ yields 2.5 with code 41 when metric, and 0.18 with the same code when not.
    static const Def defs[] = {
        {"DIMSCALE", 1.0, 1.0, 40},      {"DIMASZ", 0.18, 2.5, 41},
        {"DIMEXO", 0.0625, 0.625, 42},   {"DIMDLI", 0.38, 3.75, 43},
        {"DIMEXE", 0.18, 1.25, 44},      {"DIMRND", 0.0, 0.0, 45},
        {"DIMDLE", 0.0, 0.0, 46},        {"DIMTP", 0.0, 0.0, 47},
        {"DIMTM", 0.0, 0.0, 48},         {"DIMTXT", 0.18, 2.5, 140},
        {"DIMCEN", 0.09, 2.5, 141},      {"DIMTSZ", 0.0, 0.0, 142},
        {"DIMALTF", 25.4, 0.03937, 143}, {"DIMLFAC", 1.0, 1.0, 144},
        {"DIMTVP", 0.0, 0.0, 145},       {"DIMTFAC", 1.0, 1.0, 146},
        {"DIMGAP", 0.09, 0.625, 147},    {"DIMALTRND", 0.0, 0.0, 148},
        {"DIMFXL", 1.0, 1.0, 49},        {"DIMJOGANG", 0.7853981633974483, 0.7853981633974483, 50},
    };
    for (const Def& d : defs)
        if (name == QLatin1String(d.name))
            return ResBuf(d.code, metric ? d.metric : d.imperial);
    struct IntDef {
        const char* name;
        int imperial;
        int metric;
        int code;
    };
    // DIMDSEP holds a character as its number: '.' is 46 for imperial and ',' is 44 for metric.
    static const IntDef ints[] = {
        {"DIMTOL", 0, 0, 71},    {"DIMLIM", 0, 0, 72},    {"DIMTIH", 1, 0, 73},    {"DIMTOH", 1, 0, 74},
        {"DIMSE1", 0, 0, 75},    {"DIMSE2", 0, 0, 76},    {"DIMTAD", 0, 1, 77},    {"DIMZIN", 0, 8, 78},
        {"DIMAZIN", 0, 0, 79},   {"DIMALT", 0, 0, 170},   {"DIMALTD", 2, 3, 171},  {"DIMTOFL", 0, 1, 172},
        {"DIMSAH", 0, 0, 173},   {"DIMTIX", 0, 0, 174},   {"DIMSOXD", 0, 0, 175},  {"DIMCLRD", 0, 0, 176},
        {"DIMCLRE", 0, 0, 177},  {"DIMCLRT", 0, 0, 178},  {"DIMADEC", 0, 0, 179},  {"DIMUNIT", 2, 2, 270},
        {"DIMDEC", 4, 2, 271},   {"DIMTDEC", 4, 2, 272},  {"DIMALTU", 2, 2, 273},  {"DIMALTTD", 2, 3, 274},
        {"DIMAUNIT", 0, 0, 275}, {"DIMFRAC", 0, 0, 276},  {"DIMLUNIT", 2, 2, 277}, {"DIMDSEP", '.', ',', 278},
        {"DIMTMOVE", 0, 0, 279}, {"DIMJUST", 0, 0, 280},  {"DIMSD1", 0, 0, 281},   {"DIMSD2", 0, 0, 282},
        {"DIMTOLJ", 1, 0, 283},  {"DIMTZIN", 0, 8, 284},  {"DIMALTZ", 0, 0, 285},  {"DIMALTTZ", 0, 0, 286},
        {"DIMFIT", 3, 3, 287},   {"DIMUPT", 0, 0, 288},   {"DIMATFIT", 3, 3, 289}, {"DIMFXLON", 0, 0, 290},
        {"DIMLWD", -2, -2, 371}, {"DIMLWE", -2, -2, 372}, {"DIMARCSYM", 0, 0, 90},
    };
    // The value is widened to int64_t so that the ResBuf gets a whole number of that width rather
    // than a double.
    for (const IntDef& d : ints)
        if (name == QLatin1String(d.name))
            return ResBuf(d.code, int64_t(metric ? d.metric : d.imperial));
    // The text variables default to an empty string in both systems, DIMPOST under code 3 and
    // DIMAPOST under code 4.
    if (name == QLatin1String("DIMPOST") || name == QLatin1String("DIMAPOST"))
        return ResBuf(name == QLatin1String("DIMPOST") ? 3 : 4, QString());
    // A name in none of the tables ends here with an empty ResBuf and raises nothing; DIMTXSTY is
    // one such name.
    return ResBuf();
}

void DimStyleTableRecord::visitReferences(ReferenceVisitor& v)
{
    SymbolTableRecord::visitReferences(v);
    for (auto& [name, rb] : m_vars) {
        // Variables of other types hold no reference and are passed over.
        if (std::holds_alternative<ObjectId>(rb.value())) {
            ObjectId id = rb.getObjectId();
            v.visit(id, ReferenceKind::HardPointer);
            // The visitor worked on a local copy, so the id is written back in case it was
            // replaced.
            rb.setObjectId(id);
        }
    }
}

// ---- viewport, view, ucs -------------------------------------------------------------

CAD_DB_SETTER(ViewportTableRecord, setView, const ViewData&, m_view)

void ViewportTableRecord::setCorners(const ge::Point2d& ll, const ge::Point2d& ur)
{
    // The corners are stored as given, without sorting, so the caller must pass the lower left one
    // first.
    assertWriteEnabled();
    m_lowerLeft = ll;
    m_upperRight = ur;
}

// Shared by viewport and view records, so both report the same ids with the same kinds. The UCS
// and visual style ids go as hard pointers, the background and live section ids as soft ones. A
// new id in ViewData needs a line here.
static void visitViewData(ViewData& d, ReferenceVisitor& v)
{
    v.visit(d.ucsId, ReferenceKind::HardPointer);
    v.visit(d.baseUcsId, ReferenceKind::HardPointer);
    v.visit(d.visualStyleId, ReferenceKind::HardPointer);
    v.visit(d.backgroundId, ReferenceKind::SoftPointer);
    v.visit(d.liveSectionId, ReferenceKind::SoftPointer);
}

void ViewportTableRecord::visitReferences(ReferenceVisitor& v)
{
    SymbolTableRecord::visitReferences(v);
    visitViewData(m_view, v);
}

CAD_DB_SETTER(ViewTableRecord, setView, const ViewData&, m_view)
CAD_DB_SETTER(ViewTableRecord, setIsPaperspaceView, bool, m_paperspace)

void ViewTableRecord::visitReferences(ReferenceVisitor& v)
{
    // Same order as for viewports: the references of the base record, then those of the view data.
    SymbolTableRecord::visitReferences(v);
    visitViewData(m_view, v);
}

CAD_DB_SETTER(UCSTableRecord, setOrigin, const ge::Point3d&, m_origin)
CAD_DB_SETTER(UCSTableRecord, setXAxis, const ge::Vector3d&, m_x)
CAD_DB_SETTER(UCSTableRecord, setYAxis, const ge::Vector3d&, m_y)
CAD_DB_SETTER(UCSTableRecord, setElevation, double, m_elevation)
CAD_DB_SETTER(UCSTableRecord, setOrthographicType, int, m_ortho)

text::TextStyleData textStyleDataOf(const TextStyleTableRecord* style)
{
    // Starts from the layout's own defaults, which are the whole answer when there is no style.
    text::TextStyleData data;
    if (!style)
        return data;
    // font() fills five values, but the layout data takes only three of them; these two are read
    // and dropped.
    int charset = 0, pitch = 0;
    style->font(data.fontFamily, data.bold, data.italic, charset, pitch);
    data.fontFile = style->fileName();
    data.bigFontFile = style->bigFontFileName();
    // A width factor of zero or less would collapse or mirror the text, so the default stays in
    // place for it.
    if (style->xScale() > 0.0)
        data.widthFactor = style->xScale();
    data.oblique = style->obliquingAngle();
    return data;
}

} // namespace cad::db
