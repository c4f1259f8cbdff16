#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// One edge of a hatch loop, in the hatch's object coordinates.
struct HatchEdge {
    enum Type { kLine = 1, kCirArc = 2, kEllArc = 3, kSpline = 4 };
    Type type = kLine;
    ge::Point2d start, end;  // lines
    ge::Point2d center;      // arcs and elliptical arcs
    double radius = 0.0;     // arcs
    ge::Vector2d majorAxis;  // elliptical arcs: centre to the end of the major axis
    double minorRatio = 1.0; // elliptical arcs
    double startAngle = 0.0; // arcs: angles; elliptical arcs: parameters
    double endAngle = 0.0;
    bool ccw = true;
    int degree = 3; // splines
    bool rational = false;
    bool periodic = false;
    std::vector<double> knots;
    std::vector<ge::Point2d> controlPoints;
    std::vector<double> weights;
    std::vector<ge::Point2d> fitPoints;
    ge::Vector2d startTangent, endTangent;

    static HatchEdge line(const ge::Point2d& a, const ge::Point2d& b);
    static HatchEdge arc(const ge::Point2d& c, double r, double start, double end, bool ccw);
    // Points along the edge from its start to its end.
    std::vector<ge::Point2d> sample(double deviation) const;
};

// A boundary loop: a polyline (vertices with bulges) or a list of edges, and the
// objects it was made from (associative hatches).
struct HatchLoop {
    int type = 0;
    std::vector<ge::Point2d> vertices; // polyline loops
    std::vector<double> bulges;        // polyline loops, one per vertex (or empty)
    bool closed = true;                // polyline loops
    std::vector<HatchEdge> edges;      // other loops
    ObjectIdArray sourceIds;
    bool isPolyline() const;
    std::vector<ge::Point2d> sample(double deviation) const;
};

// One family of parallel pattern lines, in the hatch's object coordinates, scale and
// angle applied (as drawings store them).
struct HatchPatternLine {
    double angle = 0.0;
    ge::Point2d base;
    ge::Vector2d offset;        // from one line of the family to the next
    std::vector<double> dashes; // positive: dash, negative: gap, 0: dot; empty: solid line
};

// Pattern definitions read from a .pat file ("*NAME, description" then lines of
// "angle, x, y, dx, dy [, dash ...]").
class HatchPatternFile {
public:
    struct Pattern {
        QString name;
        QString description;
        std::vector<HatchPatternLine> lines; // as written: dx along the line, dy across it
    };
    // Parses the text of a .pat file; malformed lines are skipped.
    static std::vector<Pattern> parse(const QString& text);
    // Looks a predefined pattern up in the acad.pat the host services find (or the
    // support folder beside the executable); null when there is none.
    static const Pattern* findPredefined(const QString& name, Database* db);
};

// Hatch: boundary loops filled solid or with a pattern. Associative hatches follow
// the objects their loops were made from: the hatch is a persistent reactor of them
// and rebuilds the loops when they change.
class Hatch : public Entity {
    CAD_DB_DECLARE_MEMBERS(Hatch)
public:
    enum HatchPatternType { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };
    enum HatchStyle { kNormal = 0, kOuter = 1, kIgnore = 2 };
    enum HatchLoopType {
        kDefault = 0,
        kExternal = 1,
        kPolyline = 2,
        kDerived = 4,
        kTextbox = 8,
        kOutermost = 0x10,
        kNotClosed = 0x20,
        kSelfIntersecting = 0x40,
        kTextIsland = 0x80,
        kDuplicate = 0x100,
    };
    enum HatchObjectType { kHatchObject = 0, kGradientObject = 1 };

    struct GradientColor {
        double value = 0.0;
        cm::Color color;
        bool operator==(const GradientColor& o) const { return value == o.value && color == o.color; }
    };

    Hatch() = default;

    // Plane
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    double elevation() const { return m_elevation; }
    void setElevation(double e);

    // Pattern. setPattern with a predefined name looks the definition up in acad.pat
    // ("SOLID" needs none) and raises cad::Error(KeyNotFound) for an unknown one.
    void setPattern(HatchPatternType type, const QString& name);
    HatchPatternType patternType() const { return m_patternType; }
    QString patternName() const { return m_patternName; }
    bool isSolidFill() const { return m_solid; }
    double patternAngle() const { return m_patternAngle; }
    void setPatternAngle(double a);
    double patternScale() const { return m_patternScale; }
    void setPatternScale(double s);
    double patternSpace() const { return m_patternSpace; }
    void setPatternSpace(double s);
    bool patternDouble() const { return m_patternDouble; }
    void setPatternDouble(bool on);
    const std::vector<HatchPatternLine>& patternDefinition() const { return m_pattern; }
    // For readers: the definition as stored (the name and type are kept as they are).
    void setPatternDefinition(const std::vector<HatchPatternLine>& lines);
    // For readers: the pattern as stored, its lines included; nothing is looked up for a
    // pattern that has lines. One without lines takes those its name or (user-defined) its
    // angle give, when acad.pat has them; else it stays without lines.
    void setPatternAsRead(HatchPatternType type, const QString& name, bool solid, double angle, double scale,
                          bool isDouble, const std::vector<HatchPatternLine>& lines);
    HatchStyle hatchStyle() const { return m_style; }
    void setHatchStyle(HatchStyle s);
    double pixelSize() const { return m_pixelSize; }
    void setPixelSize(double s);

    // Loops
    int numLoops() const { return int(m_loops.size()); }
    const HatchLoop& getLoopAt(int index) const;
    int loopTypeAt(int index) const { return getLoopAt(index).type; }
    // A loop made from boundary objects (closed polylines, circles, ellipses, splines,
    // regions, or lines and arcs that close a loop together). Raises cad::Error for an
    // object that cannot be opened or makes no boundary.
    void appendLoop(int loopType, const ObjectIdArray& ids);
    void appendLoop(int loopType, const std::vector<ge::Point2d>& vertices, const std::vector<double>& bulges);
    void appendLoop(int loopType, const std::vector<HatchEdge>& edges);
    void appendLoop(const HatchLoop& loop);
    void insertLoopAt(int index, const HatchLoop& loop);
    void removeLoopAt(int index);
    ObjectIdArray getAssocObjIds() const;
    ObjectIdArray getAssocObjIdsAt(int loopIndex) const { return getLoopAt(loopIndex).sourceIds; }
    // Drops the association with every boundary object (the loops stay).
    void removeAssocObjIds();
    bool associative() const { return m_associative; }
    void setAssociative(bool on);

    // Computes the outline polygons and, for patterns, the pattern dashes.
    void evaluateHatch(bool underestimateNumLines = false);
    // Computed pattern dashes (object coordinates, pairs of end points).
    const std::vector<std::pair<ge::Point2d, ge::Point2d>>& patternSegments() const { return m_segments; }
    bool isEvaluated() const { return m_evaluated; }
    // Area of the loops (even-odd).
    double getArea() const;

    // Seed points (object coordinates) and gradient data, kept for round trip.
    const std::vector<ge::Point2d>& seedPoints() const { return m_seeds; }
    void setSeedPoints(const std::vector<ge::Point2d>& pts);
    HatchObjectType hatchObjectType() const { return m_objectType; }
    void setHatchObjectType(HatchObjectType t);
    QString gradientName() const { return m_gradientName; }
    double gradientAngle() const { return m_gradientAngle; }
    double gradientShift() const { return m_gradientShift; }
    bool gradientOneColorMode() const { return m_gradientOneColor; }
    double shadeTintValue() const { return m_shadeTint; }
    const std::vector<GradientColor>& gradientColors() const { return m_gradientColors; }
    void setGradient(const QString& name, double angle, double shift, bool oneColor, double tint,
                     const std::vector<GradientColor>& colors);

    // Entity
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grip: the centre of the extents (moves the hatch).
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;
    void modifiedNotify(const Object* obj) override;
    void erasedNotify(const Object* obj, bool erasing) override;

private:
    void rebuildPattern();
    void attachReactors();
    HatchLoop loopFromObjects(int type, const ObjectIdArray& ids) const;
    std::vector<std::vector<ge::Point2d>> polygons() const;
    std::vector<std::pair<ge::Point2d, ge::Point2d>> computeSegments(
        const std::vector<std::vector<ge::Point2d>>& polys) const;
    ge::Point3d toWorld(const ge::Point2d& p) const;
    // Gradient fills as bands of colour; false when there are no colours or no area.
    bool drawGradient(gi::WorldDraw* wd, const std::vector<std::vector<ge::Point2d>>& polygons) const;

    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    double m_elevation = 0.0;
    HatchPatternType m_patternType = kPreDefined;
    QString m_patternName = QStringLiteral("SOLID");
    bool m_solid = true;
    double m_patternAngle = 0.0;
    double m_patternScale = 1.0;
    double m_patternSpace = 1.0;
    bool m_patternDouble = false;
    std::vector<HatchPatternLine> m_pattern;
    HatchStyle m_style = kNormal;
    double m_pixelSize = 0.0;
    std::vector<HatchLoop> m_loops;
    bool m_associative = false;
    std::vector<ge::Point2d> m_seeds;
    HatchObjectType m_objectType = kHatchObject;
    QString m_gradientName;
    double m_gradientAngle = 0.0;
    double m_gradientShift = 0.0;
    bool m_gradientOneColor = false;
    double m_shadeTint = 0.0;
    std::vector<GradientColor> m_gradientColors;
    // Computed by evaluateHatch.
    bool m_evaluated = false;
    std::vector<std::vector<ge::Point2d>> m_polygons;
    std::vector<std::pair<ge::Point2d, ge::Point2d>> m_segments;
};

} // namespace cad::db
