#include "cad/gs/detail/DrawTables.h"

#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/text/FontManager.h"
#include "cad/text/ShapeFont.h"

#include <variant>

namespace cad::gs::detail {

DrawTables::DrawTables(db::Database* db) : m_db(db)
{
    m_layers.emplace_back(); // "no layer"
    m_layers[0].loaded = true;
    refreshHeader();
}

void DrawTables::refreshHeader()
{
    if (!m_db)
        return;
    m_ltscale = m_db->getLTSCALE();
    if (!(m_ltscale > 0.0))
        m_ltscale = 1.0;
    auto intVar = [&](const char* name, int def) {
        db::ResBuf rb = m_db->getSysVar(QString::fromLatin1(name));
        return std::holds_alternative<std::monostate>(rb.value()) ? def : rb.getInt32();
    };
    m_lwdefault = intVar("LWDEFAULT", 25);
    if (m_lwdefault < 0)
        m_lwdefault = 25;
    m_fillMode = intVar("FILLMODE", 1) != 0;
    m_lwdisplay = intVar("LWDISPLAY", 0) != 0;
    m_layerZero = m_db->getLayerZeroId();
    m_ltByLayer = m_db->getLinetypeByLayerId();
    m_ltByBlock = m_db->getLinetypeByBlockId();
}

void DrawTables::load(LayerInfo& info)
{
    info.loaded = true;
    db::ObjectPtr<db::LayerTableRecord> rec = info.id.tryOpen<db::LayerTableRecord>(db::kForRead, true);
    if (!rec)
        return;
    info.color = rec->color();
    info.linetype = rec->linetypeObjectId();
    info.lineWeight = rec->lineWeight();
    info.off = rec->isOff();
    info.frozen = rec->isFrozen();
    // Defpoints holds the definition points of dimensions: shown, never plotted.
    info.plottable = rec->isPlottable() && rec->getName().compare(QLatin1String("Defpoints"), Qt::CaseInsensitive) != 0;
}

uint16_t DrawTables::layerIndex(const db::ObjectId& layer)
{
    if (layer.isNull())
        return 0;
    auto it = m_layerIndex.find(layer.stub());
    if (it != m_layerIndex.end())
        return it->second;
    if (m_layers.size() >= 0xFFFF)
        return 0;
    uint16_t index = uint16_t(m_layers.size());
    m_layers.emplace_back();
    m_layers.back().id = layer;
    load(m_layers.back());
    m_layerIndex.emplace(layer.stub(), index);
    return index;
}

bool DrawTables::hasLayer(const db::ObjectId& layer) const { return m_layerIndex.count(layer.stub()) != 0; }

int DrawTables::refreshLayer(const db::ObjectId& layer)
{
    auto it = m_layerIndex.find(layer.stub());
    if (it == m_layerIndex.end())
        return 0;
    LayerInfo& info = m_layers[it->second];
    LayerInfo old = info;
    load(info);
    int changes = 0;
    if (old.off != info.off)
        changes |= 1;
    if (old.color != info.color || old.linetype != info.linetype || old.lineWeight != info.lineWeight
        || old.frozen != info.frozen || old.plottable != info.plottable)
        changes |= 2;
    return changes;
}

const LinetypeInfo* DrawTables::linetype(const db::ObjectId& id)
{
    if (id.isNull())
        return nullptr;
    auto it = m_linetypes.find(id.stub());
    if (it != m_linetypes.end())
        return &it->second;
    LinetypeInfo info;
    info.id = id;
    if (db::ObjectPtr<db::LinetypeTableRecord> rec = id.tryOpen<db::LinetypeTableRecord>(db::kForRead, true)) {
        double total = 0.0;
        bool any = false;
        bool shapes = false;
        for (const db::LinetypeDash& d : rec->dashes()) {
            info.dashes.push_back(d.length);
            total += std::abs(d.length);
            if (d.length != 0.0)
                any = true;
            LinetypeInfo::DashShape shape;
            if (d.shapeNumber > 0) {
                if (db::ObjectPtr<db::TextStyleTableRecord> style = d.shapeStyle.tryOpen<db::TextStyleTableRecord>()) {
                    std::shared_ptr<const text::ShapeFont> file =
                        text::FontManager::instance().shapeFile(style->fileName(), m_db);
                    if (file && (shape.glyph = file->glyph(uint32_t(d.shapeNumber)))) {
                        shape.scale = d.scale;
                        shape.rotation = d.rotation;
                        shape.offset = d.offset;
                        shape.absolute = d.rotationIsAbsolute;
                        info.files.push_back(std::move(file));
                        shapes = true;
                    }
                }
            }
            info.shapes.push_back(shape);
        }
        if (!shapes)
            info.shapes.clear();
        info.patternLength = rec->patternLength() > 0.0 ? rec->patternLength() : total;
        // A pattern without length, or made only of dashes, draws as a continuous line.
        bool allDashes = true;
        for (double d : info.dashes)
            if (d <= 0.0)
                allDashes = false;
        if (!any || info.patternLength <= 0.0 || (allDashes && info.shapes.empty())) {
            info.dashes.clear();
            info.shapes.clear();
        }
    }
    return &m_linetypes.emplace(id.stub(), std::move(info)).first->second;
}

void DrawTables::forgetLinetype(const db::ObjectId& id) { m_linetypes.erase(id.stub()); }

uint16_t DrawTables::fontIndex(const QFont& font)
{
    for (const auto& [recent, index] : m_recentFonts)
        if (recent == font)
            return index;
    QString key = font.key();
    auto it = m_fontIndex.constFind(key);
    if (it != m_fontIndex.constEnd()) {
        rememberFont(font, it.value());
        return it.value();
    }
    auto info = std::make_unique<FontInfo>();
    info->font = font;
    if (font.pixelSize() > 0) {
        info->pixels = font.pixelSize();
    } else {
        info->pixels = 100.0;
        info->font.setPixelSize(100);
    }
    info->font.setHintingPreference(QFont::PreferNoHinting);
    info->metrics = std::make_unique<QFontMetricsF>(info->font);
    info->ascent = info->metrics->ascent();
    info->descent = info->metrics->descent();
    uint16_t index = uint16_t(m_fonts.size());
    m_fonts.push_back(std::move(info));
    m_fontIndex.insert(key, index);
    rememberFont(font, index);
    return index;
}

void DrawTables::rememberFont(const QFont& font, uint16_t index)
{
    constexpr size_t kRecent = 8;
    if (m_recentFonts.size() >= kRecent)
        m_recentFonts.erase(m_recentFonts.begin());
    m_recentFonts.emplace_back(font, index);
}

} // namespace cad::gs::detail
