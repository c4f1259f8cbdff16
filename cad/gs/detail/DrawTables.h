#pragma once

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Vector2d.h"
#include "cad/gi/WorldDraw.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cad::text {
class ShapeFont;
} // namespace cad::text

namespace cad::db {
class Database;
class LayerTableRecord;
} // namespace cad::db

namespace cad::gs::detail {

// What the drawing of a layer needs, copied from its record.
struct LayerInfo {
    db::ObjectId id;
    cm::Color color = cm::Color::fromIndex(7);
    db::ObjectId linetype;
    db::LineWeight lineWeight = db::kLnWtByLwDefault;
    bool off = false;
    bool frozen = false;
    bool plottable = true;
    bool loaded = false;
};

struct LinetypeInfo {
    db::ObjectId id;
    // Dash lengths: positive dash, negative gap, zero dot. Empty for continuous lines.
    std::vector<double> dashes;
    double patternLength = 0.0;
    // The shape drawn at the end of a dash (glyph null: none), in pattern units; empty when
    // no dash has one.
    struct DashShape {
        const gi::StrokeGlyph* glyph = nullptr;
        double scale = 1.0;
        double rotation = 0.0;
        ge::Vector2d offset;
        bool absolute = false;
    };
    std::vector<DashShape> shapes;
    std::vector<std::shared_ptr<const text::ShapeFont>> files; // hold the glyphs
};

// A font of text runs: glyphs are laid out and measured at its own pixel size.
struct FontInfo {
    QFont font;
    double pixels = 100.0; // the font's pixel size
    double ascent = 0.0;
    double descent = 0.0;
    std::unique_ptr<QFontMetricsF> metrics;
};

// Layers, linetypes, fonts and header values of one database as the vectoriser sees them.
// Layer index 0 stands for "no layer" (transient drawables): always on.
class DrawTables {
public:
    explicit DrawTables(db::Database* db);
    db::Database* database() const { return m_db; }

    uint16_t layerIndex(const db::ObjectId& layer);
    const LayerInfo& layer(uint16_t index) const { return m_layers[index]; }
    size_t numLayers() const { return m_layers.size(); }
    // Reads a layer's record again; answers what changed: bit 1 visibility (on/off), bit 2
    // everything else that changes the geometry (colour, linetype, lineweight, freeze, plot).
    int refreshLayer(const db::ObjectId& layer);
    bool hasLayer(const db::ObjectId& layer) const;

    const LinetypeInfo* linetype(const db::ObjectId& id);
    void forgetLinetype(const db::ObjectId& id);

    uint16_t fontIndex(const QFont& font);
    const FontInfo& font(uint16_t index) const { return *m_fonts[index]; }

    // Header values (read again by refreshHeader).
    void refreshHeader();
    double ltscale() const { return m_ltscale; }
    int lwdefault() const { return m_lwdefault; }
    bool fillMode() const { return m_fillMode; }
    bool lwdisplay() const { return m_lwdisplay; }
    const db::ObjectId& layerZero() const { return m_layerZero; }
    const db::ObjectId& linetypeByLayer() const { return m_ltByLayer; }
    const db::ObjectId& linetypeByBlock() const { return m_ltByBlock; }

private:
    void load(LayerInfo& info);

    db::Database* m_db;
    std::vector<LayerInfo> m_layers;
    std::unordered_map<const void*, uint16_t> m_layerIndex;
    std::unordered_map<const void*, LinetypeInfo> m_linetypes;
    std::vector<std::unique_ptr<FontInfo>> m_fonts;
    QHash<QString, uint16_t> m_fontIndex;
    double m_ltscale = 1.0;
    int m_lwdefault = 25;
    bool m_fillMode = true;
    bool m_lwdisplay = false;
    db::ObjectId m_layerZero;
    db::ObjectId m_ltByLayer;
    db::ObjectId m_ltByBlock;
};

} // namespace cad::gs::detail
