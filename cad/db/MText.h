#pragma once

#include "cad/db/Entity.h"
#include "cad/text/TextLayout.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace cad::db {

class HostAppServices;
class TextStyleTableRecord;

// Multi-line text: contents with format codes, laid out at the location by its
// attachment point, wrapped at the reference width (0: no wrapping).
class MText : public Entity {
    CAD_DB_DECLARE_MEMBERS(MText)
public:
    enum AttachmentPoint {
        kTopLeft = 1,
        kTopCenter = 2,
        kTopRight = 3,
        kMiddleLeft = 4,
        kMiddleCenter = 5,
        kMiddleRight = 6,
        kBottomLeft = 7,
        kBottomCenter = 8,
        kBottomRight = 9,
    };
    enum FlowDirection { kLtoR = 1, kRtoL = 2, kTtoB = 3, kBtoT = 4, kByStyle = 5 };
    // Background fill flags as stored.
    enum BackgroundFlags { kBackgroundFill = 1, kBackgroundUseDrawingColor = 2, kBackgroundTextFrame = 16 };

    // Column data, kept for files that have it (the layout uses one column).
    struct Columns {
        int type = 0; // 0 none, 1 static, 2 dynamic
        int count = 0;
        double width = 0.0;
        double gutter = 0.0;
        bool autoHeight = true;
        bool flowReversed = false;
        std::vector<double> heights;
        bool operator==(const Columns&) const = default;
    };

    MText() = default;

    ge::Point3d location() const { return m_location; }
    void setLocation(const ge::Point3d& p);
    const QString& contents() const { return m_contents; }
    void setContents(const QString& contents);
    // The contents without format codes.
    QString text() const;
    double textHeight() const { return m_height; }
    // Raises cad::Error for a height that is not above 0.
    void setTextHeight(double h);
    // Reference (wrapping) width; 0 for none.
    double width() const { return m_width; }
    void setWidth(double w);
    // The height a user set for the box (kept for files; the layout decides the height).
    double rectHeight() const { return m_rectHeight; }
    void setRectHeight(double h);
    AttachmentPoint attachment() const { return m_attachment; }
    void setAttachment(AttachmentPoint a);
    // Changes the attachment and moves the location so that the text stays in place.
    void setAttachmentMovingLocation(AttachmentPoint a);
    FlowDirection flowDirection() const { return m_flow; }
    void setFlowDirection(FlowDirection f);
    // X axis in world coordinates (unit length, in the plane of the normal).
    ge::Vector3d direction() const { return m_direction; }
    void setDirection(const ge::Vector3d& d);
    // Angle of the direction in the plane of the normal.
    double rotation() const;
    void setRotation(double angle);
    ge::Vector3d normal() const { return m_rare.get().normal; }
    void setNormal(const ge::Vector3d& n);
    int lineSpacingStyle() const { return m_lineSpacingStyle; }
    void setLineSpacingStyle(int style);
    double lineSpacingFactor() const { return m_lineSpacingFactor; }
    void setLineSpacingFactor(double f);
    ObjectId textStyle() const { return m_textStyle; }
    void setTextStyle(const ObjectId& style);

    // Background fill
    int backgroundFlags() const { return m_rare.get().bgFlags; }
    void setBackgroundFlags(int flags);
    bool backgroundFillOn() const { return backgroundFlags() & kBackgroundFill; }
    void setBackgroundFill(bool on);
    const cm::Color& backgroundFillColor() const { return m_rare.get().bgColor; }
    void setBackgroundFillColor(const cm::Color& c);
    double backgroundScaleFactor() const { return m_rare.get().bgScale; }
    void setBackgroundScaleFactor(double s);
    uint32_t backgroundTransparency() const { return m_rare.get().bgTransparency; }
    void setBackgroundTransparency(uint32_t t);

    const Columns& columns() const;
    void setColumns(const Columns& c);

    // What a layout measures, in the text's own plane (attachment point at the origin).
    struct LayoutMetrics {
        double actualWidth = 0.0;
        double actualHeight = 0.0;
        int lineCount = 0;
        ge::Extents2d frame;
        ge::Extents2d extents;
    };
    // The metrics of localLayout(), kept in the text: laid out again only after the text,
    // its style or the font settings changed. Safe to call from several threads at once
    // while nothing changes the database.
    LayoutMetrics layoutMetrics() const;

    // Layout in the text's own plane (attachment point at the origin) and the matrix
    // from there to world. Safe on worker threads like layoutMetrics().
    text::TextLayout localLayout() const;
    ge::Matrix3d planeToWorld() const;
    // The laid-out text in world coordinates.
    text::TextLayout layout() const;
    double actualWidth() const;
    double actualHeight() const;
    // The four corners of the frame (the box the attachment refers to) in world
    // coordinates: bottom left, bottom right, top right, top left.
    ge::Point3dArray boundingPoints() const;

    void setDatabaseDefaults(Database* db) override;
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    // A text that joined a database without a style takes the current one.
    void subClose() override;

private:
    // What few texts have: a background, columns, a plane other than XY. Kept aside, made when one of them is
    // set to other than its default, so that a plain text holds a pointer only.
    struct Rare {
        int bgFlags = 0;
        uint32_t bgTransparency = 0;
        cm::Color bgColor;
        double bgScale = 1.5;
        Columns columns;
        ge::Vector3d normal{0.0, 0.0, 1.0};
        bool operator==(const Rare&) const = default;
    };
    class RarePart {
    public:
        RarePart() = default;
        RarePart(const RarePart& other) : m_part(other.m_part ? std::make_unique<Rare>(*other.m_part) : nullptr) {}
        RarePart& operator=(const RarePart& other)
        {
            if (this != &other)
                m_part = other.m_part ? std::make_unique<Rare>(*other.m_part) : nullptr;
            return *this;
        }
        const Rare& get() const { return m_part ? *m_part : kNone; }
        // Sets a member; the part is made for a value other than the default and dropped
        // when it is back to the defaults.
        template <class T>
        void set(T Rare::*member, const T& value)
        {
            if (!m_part && value == kNone.*member)
                return;
            if (!m_part)
                m_part = std::make_unique<Rare>();
            (*m_part).*member = value;
            if (*m_part == kNone)
                m_part.reset();
        }

    private:
        static const Rare kNone;
        std::unique_ptr<Rare> m_part;
    };

    // What a layout depends on, looked at in place (no copies, no opening).
    struct LayoutSource {
        const Database* db = nullptr;
        const TextStyleTableRecord* style = nullptr;
        uint64_t fontGeneration = 0;
    };
    // The inputs a kept layout was made from.
    struct LayoutKey {
        QString contents;
        double height = 0.0;
        double width = 0.0;
        double lineSpacingFactor = 0.0;
        int attachment = 0;
        int lineSpacingStyle = 0;
        bool hasStyle = false;
        bool bold = false;
        bool italic = false;
        QString fontFile;
        QString bigFontFile;
        QString typeface;
        double xScale = 0.0;
        double oblique = 0.0;
        const Database* db = nullptr;
        const HostAppServices* services = nullptr;
        QString dbFile;
        uint64_t fontGeneration = 0;
    };
    // Kept metrics with their key, behind a small lock so that threads may read and fill
    // it at once. Copies (clones, undo snapshots) take the entry along: it stays right
    // for the copied data, since the key is checked on every use. The entry lives aside,
    // made at the first layout: a text just read holds a pointer only.
    class LayoutCache {
    public:
        LayoutCache() = default;
        LayoutCache(const LayoutCache& other);
        LayoutCache& operator=(const LayoutCache& other);
        bool find(const MText& t, const LayoutSource& src, LayoutMetrics& out) const;
        void store(const MText& t, const LayoutSource& src, const LayoutMetrics& m) const;

    private:
        void lock() const;
        void unlock() const { m_busy.store(false, std::memory_order_release); }
        struct Entry {
            LayoutKey key;
            LayoutMetrics metrics;
        };
        mutable std::atomic<bool> m_busy{false};
        mutable std::unique_ptr<Entry> m_entry; // null until a layout is kept
    };
    friend class LayoutCache;

    LayoutSource layoutSource() const;
    text::MTextParams layoutParams(const LayoutSource& src) const;

    ge::Point3d m_location;
    QString m_contents;
    double m_height = 1.0;
    double m_width = 0.0;
    double m_rectHeight = 0.0;
    AttachmentPoint m_attachment = kTopLeft;
    FlowDirection m_flow = kLtoR;
    ge::Vector3d m_direction{1.0, 0.0, 0.0};
    int m_lineSpacingStyle = text::kAtLeast;
    double m_lineSpacingFactor = 1.0;
    ObjectId m_textStyle;
    RarePart m_rare;
    LayoutCache m_layoutCache;
};

} // namespace cad::db
