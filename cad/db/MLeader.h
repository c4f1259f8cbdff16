#pragma once

#include "cad/db/Entity.h"
#include "cad/ge/Scale3d.h"

#include <utility>

namespace cad::db {

class MText;

// Multileader: leader lines grouped by roots, each root ending in a landing (dogleg)
// towards one content, a multi-line text or a block. The style holds the defaults; the
// entity keeps its own copy of every property (override flags say which ones differ).
class MLeader : public Entity {
    CAD_DB_DECLARE_MEMBERS(MLeader)
public:
    enum ContentType { kNoneContent = 0, kBlockContent = 1, kMTextContent = 2, kToleranceContent = 3 };
    enum LeaderType { kInvisibleLeader = 0, kStraightLeader = 1, kSplineLeader = 2 };

    using PointPair = std::pair<ge::Point3d, ge::Point3d>;

    // A gap in a leader line: the segment it lies on and its start and end points.
    struct LineBreak {
        uint32_t segment = 0;
        std::vector<PointPair> pairs;
        bool operator==(const LineBreak&) const = default;
    };

    // One leader line: from the arrowhead (first vertex) to the root's connection point.
    struct Line {
        ge::Point3dArray vertices;
        std::vector<LineBreak> breaks;
        int index = 0;
        // Per-line values (files of 2010 on), used where overrideFlags say so.
        int leaderType = kStraightLeader;
        cm::Color color = cm::Color::byBlock();
        ObjectId linetype;
        int32_t lineWeight = kLnWtByBlock;
        double arrowSize = 0.0;
        ObjectId arrowhead;
        uint32_t overrideFlags = 0;
        bool operator==(const Line&) const = default;
    };

    // A group of leader lines meeting at one connection point, with its landing.
    struct Root {
        bool contentValid = true;
        bool unknownFlag = true;
        ge::Point3d connectionPoint;
        ge::Vector3d direction{1.0, 0.0, 0.0};
        std::vector<PointPair> breaks;
        int index = 0;
        double landingDistance = 0.0;
        std::vector<Line> lines;
        int attachmentDirection = 0; // 0 horizontal, 1 vertical
        bool operator==(const Root&) const = default;
    };

    struct TextContent {
        QString contents;
        ge::Vector3d normal{0.0, 0.0, 1.0};
        ObjectId style;
        ge::Point3d location;
        ge::Vector3d direction{1.0, 0.0, 0.0};
        double rotation = 0.0;
        double width = 0.0;
        double height = 0.0;
        double lineSpacingFactor = 1.0;
        int lineSpacingStyle = 1;
        cm::Color color = cm::Color::byBlock();
        int attachment = 1; // MText attachment point
        int flowDirection = 1;
        cm::Color backgroundColor = cm::Color::byBlock();
        double backgroundScale = 1.5;
        uint32_t backgroundTransparency = 0;
        bool backgroundOn = false;
        bool backgroundMask = false;
        int columnType = 0;
        bool autoHeight = false;
        double columnWidth = 0.0;
        double columnGutter = 0.0;
        bool columnFlowReversed = false;
        std::vector<double> columnSizes;
        bool wordBreak = false;
        bool unknownFlag = false;
        bool operator==(const TextContent&) const = default;
    };

    struct BlockContent {
        ObjectId block;
        ge::Vector3d normal{0.0, 0.0, 1.0};
        ge::Point3d location;
        ge::Scale3d scale;
        double rotation = 0.0;
        cm::Color color = cm::Color::byBlock();
        ge::Matrix3d transform; // block to world
        bool operator==(const BlockContent&) const = default;
    };

    // The geometry of the entity at its (one) annotation scale.
    struct Context {
        std::vector<Root> roots;
        double scale = 1.0;
        ge::Point3d contentBasePoint;
        double textHeight = 4.0;
        double arrowSize = 4.0;
        double landingGap = 2.0;
        int textLeftAttachment = 1;
        int textRightAttachment = 1;
        int textAlignment = 0;
        int blockConnection = 0;
        bool hasText = false;
        TextContent text;
        bool hasBlock = false;
        BlockContent block;
        ge::Point3d basePoint;
        ge::Vector3d baseDirection{1.0, 0.0, 0.0};
        ge::Vector3d baseVertical{0.0, 1.0, 0.0};
        bool normalReversed = false;
        int textTopAttachment = 9;
        int textBottomAttachment = 9;
        bool operator==(const Context&) const = default;
    };

    struct ArrowheadOverride {
        bool isDefault = true;
        ObjectId arrowhead;
        bool operator==(const ArrowheadOverride&) const = default;
    };

    // Text of an attribute definition of the content block.
    struct BlockLabel {
        ObjectId attributeDefinition;
        QString text;
        int uiIndex = 0;
        double width = 0.0;
        bool operator==(const BlockLabel&) const = default;
    };

    // The entity's own values of what the style defines.
    struct Properties {
        uint32_t overrideFlags = 0;
        int leaderType = kStraightLeader;
        cm::Color lineColor = cm::Color::byBlock();
        ObjectId lineType;
        int32_t lineWeight = kLnWtByBlock;
        bool landingEnabled = true;
        bool doglegEnabled = true;
        double doglegLength = 8.0;
        ObjectId arrowhead; // none: closed filled
        double arrowSize = 4.0;
        int contentType = kMTextContent;
        ObjectId textStyle;
        int textLeftAttachment = 1;
        int textRightAttachment = 1;
        int textAngleType = 1;
        int textAlignment = 0;
        cm::Color textColor = cm::Color::byBlock();
        bool textFrame = false;
        ObjectId blockContent;
        cm::Color blockColor = cm::Color::byBlock();
        ge::Scale3d blockScale;
        double blockRotation = 0.0;
        int blockConnection = 0;
        bool annotationScaleEnabled = false;
        std::vector<ArrowheadOverride> arrowheads;
        std::vector<BlockLabel> blockLabels;
        bool textDirectionNegative = false;
        int ipeAlign = 0;
        int justification = 0;
        double scaleFactor = 1.0;
        int attachmentDirection = 0;
        int textTopAttachment = 9;
        int textBottomAttachment = 9;
        bool extendToText = false;
        bool operator==(const Properties&) const = default;
    };

    MLeader() = default;

    ObjectId style() const { return m_style; }
    void setStyle(const ObjectId& style);
    const Context& context() const { return m_context; }
    void setContext(const Context& c);
    const Properties& properties() const { return m_props; }
    void setProperties(const Properties& p);

    int contentType() const { return m_props.contentType; }
    // The text content (empty without one).
    QString contents() const { return m_context.hasText ? m_context.text.contents : QString(); }
    // Sets the text content and makes the entity a text multileader.
    void setContents(const QString& text);
    int numLeaderLines() const;

    // Text content as a multi-line text entity (not in a database); null without text.
    ObjectPtr<MText> textAsMText() const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: the vertices of every line, then the connection points.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

private:
    // Points of the drawn line of l (to the root's connection point), and its arrowhead.
    ge::Point3dArray linePoints(const Root& root, const Line& l, double deviation) const;
    ge::Point3dArray arrowHead(const Line& l, const ge::Point3dArray& pts) const;
    bool hasDogleg(const Root& root) const;

    ObjectId m_style;
    Context m_context;
    Properties m_props;
};

// Multileader style: the defaults of new multileaders, kept in the ACAD_MLEADERSTYLE
// dictionary.
class MLeaderStyle : public Object {
    CAD_DB_DECLARE_MEMBERS(MLeaderStyle)
public:
    struct Data {
        int contentType = MLeader::kMTextContent;
        int drawMLeaderOrder = 1;
        int drawLeaderOrder = 0;
        int maxLeaderPoints = 2;
        double firstSegmentAngle = 0.0;
        double secondSegmentAngle = 0.0;
        int leaderType = MLeader::kStraightLeader;
        cm::Color lineColor = cm::Color::byBlock();
        ObjectId lineType;
        int32_t lineWeight = kLnWtByBlock;
        bool landingEnabled = true;
        double landingGap = 2.0;
        bool doglegEnabled = true;
        double doglegLength = 8.0;
        QString description;
        ObjectId arrowhead;
        double arrowSize = 4.0;
        QString defaultText;
        ObjectId textStyle;
        int textLeftAttachment = 1;
        int textRightAttachment = 1;
        int textAngleType = 1;
        int textAlignment = 0;
        cm::Color textColor = cm::Color::byBlock();
        double textHeight = 4.0;
        bool textFrame = false;
        bool alwaysAlignTextLeft = false;
        double alignSpace = 4.0;
        ObjectId block;
        cm::Color blockColor = cm::Color::byBlock();
        ge::Scale3d blockScale;
        bool blockScaleEnabled = false;
        double blockRotation = 0.0;
        bool blockRotationEnabled = false;
        int blockConnection = 0;
        double scale = 1.0;
        bool propertyChanged = false;
        bool annotative = false;
        double breakSize = 0.125;
        int attachmentDirection = 0;
        int textTopAttachment = 9;
        int textBottomAttachment = 9;
        bool extendToText = false;
        bool operator==(const Data&) const = default;
    };

    MLeaderStyle() = default;

    const Data& data() const { return m_data; }
    void setData(const Data& d);
    QString description() const { return m_data.description; }
    void setDescription(const QString& text);
    double textHeight() const { return m_data.textHeight; }
    void setTextHeight(double h);
    double arrowSize() const { return m_data.arrowSize; }
    void setArrowSize(double s);

    void visitReferences(ReferenceVisitor& v) override;

private:
    Data m_data;
};

} // namespace cad::db
