#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// Style of multilines: its parallel elements (offset, colour, linetype), fill, caps and
// miters. Kept in the ACAD_MLINESTYLE dictionary of the named objects.
class MlineStyle : public Object {
    CAD_DB_DECLARE_MEMBERS(MlineStyle)
public:
    enum Flags {
        kFillOn = 0x1,
        kShowMiters = 0x2,
        kStartSquareCap = 0x10,
        kStartInnerArcs = 0x20,
        kStartRoundCap = 0x40,
        kEndSquareCap = 0x100,
        kEndInnerArcs = 0x200,
        kEndRoundCap = 0x400,
    };
    struct Element {
        double offset = 0.0;
        cm::Color color = cm::Color::byLayer();
        ObjectId linetype; // null: ByLayer
        bool operator==(const Element& o) const
        {
            return offset == o.offset && color == o.color && linetype == o.linetype;
        }
    };

    MlineStyle() = default;

    QString name() const { return m_name; }
    void setName(const QString& name);
    QString description() const { return m_description; }
    void setDescription(const QString& text);
    int flags() const { return m_flags; }
    void setFlags(int flags);
    cm::Color fillColor() const { return m_fillColor; }
    void setFillColor(const cm::Color& c);
    // Angles of the end caps (radians; a quarter turn is square to the line).
    double startAngle() const { return m_startAngle; }
    void setStartAngle(double a);
    double endAngle() const { return m_endAngle; }
    void setEndAngle(double a);

    const std::vector<Element>& elements() const { return m_elements; }
    void setElements(const std::vector<Element>& elements);
    int numElements() const { return int(m_elements.size()); }
    // Adds an element, kept sorted by offset (largest first); returns its index.
    int addElement(double offset, const cm::Color& color, const ObjectId& linetype = ObjectId());
    // The standard two-line style: offsets +0.5 and -0.5.
    void setStandard();

    void visitReferences(ReferenceVisitor& v) override;

private:
    QString m_name;
    QString m_description;
    int m_flags = 0;
    cm::Color m_fillColor = cm::Color::byLayer();
    double m_startAngle = 1.5707963267948966;
    double m_endAngle = 1.5707963267948966;
    std::vector<Element> m_elements;
};

// Multiline: a path of vertices along which the elements of its style run in parallel.
// Each vertex keeps the direction of its segment, the miter direction and, per element,
// the parameters of the element's path (distance along the miter, then dash lengths)
// and of the area fill.
class Mline : public Entity {
    CAD_DB_DECLARE_MEMBERS(Mline)
public:
    enum Justification { kTop = 0, kZero = 1, kBottom = 2 };
    enum Flags { kHasVertices = 0x1, kClosed = 0x2, kNoStartCaps = 0x4, kNoEndCaps = 0x8 };
    struct ElementParams {
        std::vector<double> segParams;
        std::vector<double> fillParams;
        bool operator==(const ElementParams& o) const { return segParams == o.segParams && fillParams == o.fillParams; }
    };
    struct Vertex {
        ge::Point3d point;
        ge::Vector3d direction{1.0, 0.0, 0.0};
        ge::Vector3d miter{0.0, 1.0, 0.0};
        std::vector<ElementParams> elements;
    };

    Mline() = default;

    ObjectId style() const { return m_style; }
    // Sets the style and lays the elements out again from its offsets.
    void setStyle(const ObjectId& style);
    Justification justification() const { return m_justification; }
    void setJustification(Justification j);
    double scale() const { return m_scale; }
    void setScale(double s);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    int flags() const { return m_flags; }
    // Flags as stored; kHasVertices follows the vertices.
    void setFlags(int flags);
    bool isClosed() const { return m_flags & kClosed; }
    void setClosed(bool closed);
    bool suppressStartCaps() const { return m_flags & kNoStartCaps; }
    void setSuppressStartCaps(bool on);
    bool suppressEndCaps() const { return m_flags & kNoEndCaps; }
    void setSuppressEndCaps(bool on);
    // Number of elements the vertices carry (the style's when laid out).
    int numElements() const { return m_numElements; }

    int numVertices() const { return int(m_vertices.size()); }
    ge::Point3d vertexAt(int index) const;
    const std::vector<Vertex>& vertexData() const { return m_vertices; }
    // Vertices as stored, with their parameters (numElements = parameter sets per vertex).
    void setVertexData(const std::vector<Vertex>& vertices, int numElements);
    // Everything as stored, without laying the elements out again.
    void setStoredData(const ObjectId& style, Justification j, double scale, const ge::Vector3d& normal, int flags,
                       const std::vector<Vertex>& vertices, int numElements);
    // Appends a vertex and lays the elements out again.
    void appendSeg(const ge::Point3d& p);
    void removeLastSeg();
    void moveVertexAt(int index, const ge::Point3d& p);

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: the vertices.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    void explode(EntityPtrArray& entities) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

    // The pieces of element i between vertex v and the next (world coordinates).
    std::vector<std::pair<ge::Point3d, ge::Point3d>> elementPieces(int element, int vertex) const;
    // Where element i crosses the miter of vertex v.
    ge::Point3d elementPoint(int element, int vertex) const;

private:
    void layout();
    std::vector<MlineStyle::Element> styleElements() const;

    ObjectId m_style;
    Justification m_justification = kTop;
    double m_scale = 1.0;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    int m_flags = 0;
    int m_numElements = 0;
    std::vector<Vertex> m_vertices;
};

} // namespace cad::db
