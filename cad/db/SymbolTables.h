/*
 * Declares the concrete tables and the records they hold, from layers to coordinate systems. A
 * table class adds nothing to the base but the check of its record class, while the records carry
 * the data. Getters are inline and most read a member directly; setters are defined in the source
 * file. Records that refer to other objects by id override visitReferences, and each such id has
 * to be reported there. Default member values make a new record complete before any setter runs.
 */
#pragma once

// The symbol tables other than the block table, with their records.

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"
#include "cad/db/SymbolTable.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"

#include <map>

namespace cad::text {
// A forward declaration is enough to declare textStyleDataOf, but a caller of that function must
// include the full type, as it is returned by value.
struct TextStyleData;
} // namespace cad::text

namespace cad::db {

// ---- layers --------------------------------------------------------------------------

class LayerTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(LayerTable)
protected:
    // Asked by SymbolTable::add before the record reaches the database. Ids appended raw by file
    // readers do not pass this check.
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// A layer: its visibility and lock states, and the colour, linetype, line weight, plot style and
// material it holds. The states are separate members, so a layer can be off and frozen at once,
// and thawing it leaves it off.
class LayerTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(LayerTableRecord)
public:
    bool isOff() const { return m_off; }
    void setIsOff(bool off);
    bool isFrozen() const { return m_frozen; }
    void setIsFrozen(bool frozen);
    bool isLocked() const { return m_locked; }
    void setIsLocked(bool locked);
    bool isPlottable() const { return m_plottable; }
    void setIsPlottable(bool on);
    bool isHidden() const { return m_hidden; }
    void setIsHidden(bool hidden);
    // Frozen in new viewports.
    bool VPDFLT() const { return m_vpdflt; }
    void setVPDFLT(bool on);
    const cm::Color& color() const { return m_color; }
    void setColor(const cm::Color& c);
    // Null on a new layer until it is set or the layer is added to a table.
    ObjectId linetypeObjectId() const { return m_linetype; }
    void setLinetypeObjectId(const ObjectId& id);
    LineWeight lineWeight() const { return m_lineWeight; }
    void setLineWeight(LineWeight lw);
    ObjectId plotStyleNameId() const { return m_plotStyle; }
    void setPlotStyleName(const ObjectId& id);
    ObjectId materialId() const { return m_material; }
    void setMaterialId(const ObjectId& id);
    const QString& description() const { return m_description; }
    void setDescription(const QString& d);
    // Transparency as stored (0 = ByLayer/opaque; see the DWG format).
    uint32_t transparency() const { return m_transparency; }
    void setTransparency(uint32_t t);

    // Reports the linetype, plot style and material, in that order, after the base record's
    // references.
    void visitReferences(ReferenceVisitor& v) override;

private:
    bool m_off = false;
    bool m_frozen = false;
    bool m_locked = false;
    // The one state that starts true: a new layer is on, thawed, unlocked and plots.
    bool m_plottable = true;
    bool m_hidden = false;
    bool m_vpdflt = false;
    cm::Color m_color = cm::Color::fromIndex(7);
    // SymbolTable::add fills this with the database's Continuous linetype when it is still null,
    // so only a layer that came in another way can be without one.
    ObjectId m_linetype;
    LineWeight m_lineWeight = kLnWtByLwDefault;
    ObjectId m_plotStyle;
    ObjectId m_material;
    QString m_description;
    uint32_t m_transparency = 0;
};

// ---- linetypes -----------------------------------------------------------------------

class LinetypeTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(LinetypeTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// One element of a linetype pattern: a dash (positive), a gap (negative) or a dot (0),
// optionally with a shape or a text drawn at it.
struct LinetypeDash {
    // The sign carries the meaning: lengths 0.5, -0.25, 0 and -0.25 give a dash, a gap, a dot and
    // a gap, a pattern 1.0 long in all.
    double length = 0.0;
    int shapeNumber = 0; // shape number; 0 for text or plain dashes
    // Reported as a hard pointer by the linetype's visitReferences.
    ObjectId shapeStyle; // text style of the shape file or of the text
    QString text;        // text drawn at the dash
    // The initial scale of 1 with no rotation and no offset leaves the shape or text unaltered.
    double scale = 1.0;
    double rotation = 0.0; // radians
    ge::Vector2d offset;
    bool rotationIsAbsolute = false; // rotation relative to the UCS instead of the line
    bool operator==(const LinetypeDash& o) const;
};

// A linetype as an ordered run of dashes. Order matters, since the pattern is drawn from the first
// element to the last and then repeats.
class LinetypeTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(LinetypeTableRecord)
public:
    const QString& comments() const { return m_comments; }
    void setComments(const QString& c);
    double patternLength() const { return m_patternLength; }
    void setPatternLength(double l);
    bool isScaledToFit() const { return m_scaledToFit; }
    void setIsScaledToFit(bool on);
    const std::vector<LinetypeDash>& dashes() const { return m_dashes; }
    void setDashes(const std::vector<LinetypeDash>& d);
    int numDashes() const { return int(m_dashes.size()); }
    // Raw pattern text area as stored (DWG keeps a 256/512 byte text buffer).
    const QByteArray& strings() const { return m_strings; }
    void setStrings(const QByteArray& s);

    void visitReferences(ReferenceVisitor& v) override;

protected:
    // Gives the same answer as the base class, so a linetype name with a leading '*' is refused by
    // setName and by add.
    bool allowsLeadingAsterisk() const override { return false; }

private:
    QString m_comments;
    // Stored by itself and not summed from m_dashes, so code that changes the dashes must set the
    // length to match.
    double m_patternLength = 0.0;
    bool m_scaledToFit = false;
    std::vector<LinetypeDash> m_dashes;
    QByteArray m_strings;
};

// ---- text styles ---------------------------------------------------------------------

class TextStyleTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(TextStyleTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// A text style with two ways to name its font: font files, or a typeface with its attributes. The
// two sets are separate members, and setting one does not clear the other.
class TextStyleTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(TextStyleTableRecord)
public:
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& f);
    const QString& bigFontFileName() const { return m_bigFont; }
    void setBigFontFileName(const QString& f);
    double textSize() const { return m_textSize; }
    void setTextSize(double s);
    double priorSize() const { return m_priorSize; }
    void setPriorSize(double s);
    // Width factor.
    double xScale() const { return m_xScale; }
    void setXScale(double s);
    double obliquingAngle() const { return m_oblique; }
    void setObliquingAngle(double a);
    bool isShapeFile() const { return m_shapeFile; }
    void setIsShapeFile(bool on);
    bool isVertical() const { return m_vertical; }
    void setIsVertical(bool on);
    // Mirroring is kept as bits of the generation flags: 2 is backwards, 4 is upside down, and 6
    // is both. Setting the flags therefore changes both answers at once.
    bool isBackwards() const { return m_generation & 2; }
    bool isUpsideDown() const { return m_generation & 4; }
    int generationFlags() const { return m_generation; }
    void setGenerationFlags(int f);
    // TrueType face (from the style's font description), empty for SHX fonts.
    void setFont(const QString& typeface, bool bold, bool italic, int charset, int pitchAndFamily);
    void font(QString& typeface, bool& bold, bool& italic, int& charset, int& pitchAndFamily) const;
    const QString& typeface() const { return m_typeface; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }

private:
    QString m_fileName = QStringLiteral("txt");
    QString m_bigFont;
    // Zero is the usual mark of a style without a fixed height, where each text brings its own.
    double m_textSize = 0.0;
    double m_priorSize = 2.5;
    // textStyleDataOf passes this on only when it is above zero.
    double m_xScale = 1.0;
    double m_oblique = 0.0;
    bool m_shapeFile = false;
    bool m_vertical = false;
    int m_generation = 0;
    QString m_typeface;
    bool m_bold = false;
    bool m_italic = false;
    // Kept with the typeface so that font() can return what setFont was given; textStyleDataOf
    // does not hand it on.
    int m_charset = 0;
    int m_pitchAndFamily = 0;
};

// What a text style gives the text layout: its fonts, width factor and oblique angle
// (those of no style for null).
text::TextStyleData textStyleDataOf(const TextStyleTableRecord* style);

// ---- dimension styles ----------------------------------------------------------------

class DimStyleTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(DimStyleTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// Dimension style: the DIMxxx variables by name, with defaults for the unset ones.
class DimStyleTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(DimStyleTableRecord)
public:
    // Value of a dimension variable ("DIMTXT"); the default when not set.
    ResBuf dimVar(const QString& name) const;
    // Any name is taken, known or not, and stored in upper case.
    void setDimVar(const QString& name, const ResBuf& value);
    // Sets the variables a file gives, as setDimVar would: names upper case, sorted and
    // each once.
    void setDimVarsRead(std::vector<std::pair<QString, ResBuf>>&& vars);
    // Only the variables that were set, so a style that relies wholly on defaults gives an empty
    // map. Use dimVar for the value in force.
    const std::map<QString, ResBuf>& dimVars() const { return m_vars; }
    // Default value of a variable (metric defaults when metric is true).
    static ResBuf defaultDimVar(const QString& name, bool metric = false);

    // These shortcuts go through dimVar on each call, so they follow the defaults of the
    // database's measurement while the variable is unset.
    double dimtxt() const { return dimVar(QStringLiteral("DIMTXT")).getDouble(); }
    double dimasz() const { return dimVar(QStringLiteral("DIMASZ")).getDouble(); }
    double dimexe() const { return dimVar(QStringLiteral("DIMEXE")).getDouble(); }
    double dimexo() const { return dimVar(QStringLiteral("DIMEXO")).getDouble(); }
    double dimgap() const { return dimVar(QStringLiteral("DIMGAP")).getDouble(); }
    double dimscale() const { return dimVar(QStringLiteral("DIMSCALE")).getDouble(); }
    int dimdec() const { return dimVar(QStringLiteral("DIMDEC")).getInt32(); }
    // DIMTXSTY has no built-in default, so without a set value this reads the id from an empty
    // ResBuf.
    ObjectId dimtxsty() const { return dimVar(QStringLiteral("DIMTXSTY")).getObjectId(); }

    void visitReferences(ReferenceVisitor& v) override;

private:
    // Keys are upper case, and the map's sorted order is what lets setDimVarsRead append each
    // entry at the end.
    std::map<QString, ResBuf> m_vars;
};

// ---- registered applications ---------------------------------------------------------

class RegAppTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(RegAppTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// Adds no data of its own: the name from the base record is what identifies the application.
class RegAppTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(RegAppTableRecord)
};

// ---- views, viewports, coordinate systems --------------------------------------------

// Data shared by views and viewport records.
struct ViewData {
    ge::Point2d center;
    double height = 1.0;
    double width = 1.0;
    ge::Point3d target;
    // Along +Z, which is a plan view of the XY plane.
    ge::Vector3d viewDirection{0.0, 0.0, 1.0};
    double viewTwist = 0.0;
    double lensLength = 50.0;
    double frontClip = 0.0;
    double backClip = 0.0;
    int viewMode = 0;
    int renderMode = 0;
    bool ucsFollow = false;
    bool ucsSaved = false;
    ge::Point3d ucsOrigin;
    // With the Y axis below, the starting system has the world's directions, and its origin is a
    // separate field.
    ge::Vector3d ucsXAxis{1.0, 0.0, 0.0};
    ge::Vector3d ucsYAxis{0.0, 1.0, 0.0};
    double elevation = 0.0;
    int orthographicView = 0;
    // The ids from here on are reported by the visitReferences of both records that hold a
    // ViewData.
    ObjectId ucsId;
    ObjectId baseUcsId;
    ObjectId visualStyleId;
    ObjectId backgroundId;
    ObjectId liveSectionId;
    // Compares each member exactly. Being defaulted, it takes in new fields by itself, unlike the
    // hand-written one of LinetypeDash.
    bool operator==(const ViewData& o) const = default;
};

class ViewportTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(ViewportTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

class ViewportTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(ViewportTableRecord)
public:
    // Hands out the member itself and makes no write check, so a caller that changes it must have
    // the record open for write.
    ViewData& view() { return m_view; }
    const ViewData& view() const { return m_view; }
    void setView(const ViewData& v);
    ge::Point2d lowerLeftCorner() const { return m_lowerLeft; }
    ge::Point2d upperRightCorner() const { return m_upperRight; }
    void setCorners(const ge::Point2d& ll, const ge::Point2d& ur);
    // Grid, snap and other settings as stored.
    struct Settings {
        ge::Point2d snapBase;
        // The snap and grid spacings are separate pairs, each with its own X and Y step.
        ge::Vector2d snapIncrements{10.0, 10.0};
        ge::Vector2d gridIncrements{10.0, 10.0};
        double snapAngle = 0.0;
        int circleSides = 1000;
        bool gridOn = false;
        bool snapOn = false;
        bool snapIsometric = false;
        int snapIsoPair = 0;
        bool ucsIconVisible = true;
        bool ucsIconAtOrigin = false;
        bool fastZoom = true;
        int gridFlags = 0;
        int gridMajor = 5;
        double brightness = 0.0;
        double contrast = 0.0;
        uint32_t ambientColor = 0;
        bool defaultLighting = true;
        int defaultLightingType = 1;
        bool operator==(const Settings&) const = default;
    };
    // The settings have no setter, so changes go through this reference, and the caller has to see
    // to write access.
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }

    void visitReferences(ReferenceVisitor& v) override;

protected:
    // Needed for names such as "*Active", which setName and add would otherwise refuse.
    bool allowsLeadingAsterisk() const override { return true; }

private:
    ViewData m_view;
    // The default corners span the unit square, from 0,0 to 1,1.
    ge::Point2d m_lowerLeft{0.0, 0.0};
    ge::Point2d m_upperRight{1.0, 1.0};
    Settings m_settings;
};

class ViewTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(ViewTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// A named view: the same view data as a viewport, with a paper space mark but no corners or
// settings. It keeps the base rule on names, so a leading '*' is refused.
class ViewTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(ViewTableRecord)
public:
    ViewData& view() { return m_view; }
    const ViewData& view() const { return m_view; }
    void setView(const ViewData& v);
    bool isPaperspaceView() const { return m_paperspace; }
    void setIsPaperspaceView(bool on);
    void visitReferences(ReferenceVisitor& v) override;

private:
    ViewData m_view;
    bool m_paperspace = false;
};

class UCSTable : public SymbolTable {
    CAD_DB_DECLARE_MEMBERS(UCSTable)
protected:
    bool acceptsRecord(const SymbolTableRecord* r) const override;
};

// A named coordinate system, given by its origin and two axes. The third axis is not stored and
// follows from the other two as X cross Y, which is 0,0,1 for the defaults.
class UCSTableRecord : public SymbolTableRecord {
    CAD_DB_DECLARE_MEMBERS(UCSTableRecord)
public:
    ge::Point3d origin() const { return m_origin; }
    ge::Vector3d xAxis() const { return m_x; }
    ge::Vector3d yAxis() const { return m_y; }
    void setOrigin(const ge::Point3d& p);
    // The axes are set one at a time, so between the two calls they need not be at right angles to
    // each other.
    void setXAxis(const ge::Vector3d& v);
    void setYAxis(const ge::Vector3d& v);
    double elevation() const { return m_elevation; }
    void setElevation(double e);
    int orthographicType() const { return m_ortho; }
    void setOrthographicType(int t);

private:
    ge::Point3d m_origin;
    ge::Vector3d m_x{1.0, 0.0, 0.0};
    ge::Vector3d m_y{0.0, 1.0, 0.0};
    double m_elevation = 0.0;
    int m_ortho = 0;
};

} // namespace cad::db
