#pragma once

// Fonts of texts: a text style's or format code's font resolved to a Qt font, with
// cached glyph metrics. SHX fonts found through the font lookup are drawn with their
// own strokes (the big font's for double-byte characters); characters they lack, and
// fonts not found, are drawn by a Qt font that covers Latin and Chinese ("Noto Sans CJK
// SC" when installed).
//
// Threads: FontManager and FontFace may be used from any thread at once (the writer lays
// out texts on worker threads while the GUI thread draws). Known glyphs of the basic
// plane and the last face a thread looked up are answered without a lock.

#include "cad/gi/WorldDraw.h"
#include "cad/text/FontLookup.h"

#include <QFont>
#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

class QStringEncoder;

namespace cad::text {

struct CharFormat;
struct ShxWidthTable;
class ShapeFont;

// A font at the design size with metrics as fractions of its em (pixel size).
class FontFace {
public:
    static constexpr int kDesignPixelSize = 100;

    struct Glyph {
        float advance = 0.0f;   // em fractions
        float inkTop = 0.0f;    // above the baseline, em fractions
        float inkBottom = 0.0f; // negative below the baseline
        bool hasInk = false;
        // The character's strokes in a shape font; null: drawn with font().
        const gi::StrokeGlyph* strokes = nullptr;
    };

    explicit FontFace(const QFont& font);
    // A face of shape fonts (either may be null): their characters come from their
    // strokes, the others from the font.
    // bigFontEncoding: the code page whose double-byte codes number the big fonts' shapes.
    FontFace(const QFont& font, std::shared_ptr<const ShapeFont> shapes, std::shared_ptr<const ShapeFont> bigFont,
             const char* bigFontEncoding = "GB18030");
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // The font to draw with: pixel size kDesignPixelSize, kerning and hinting off.
    const QFont& font() const { return m_font; }
    QString family() const { return m_font.family(); }
    // Cap height per em; the text height is the cap height.
    double capRatio() const { return m_capRatio; }
    double emPerHeight() const { return 1.0 / m_capRatio; }
    double ascentRatio() const { return m_ascent; }
    // A face standing in for an SHX font: the original's advance of a character (not of
    // the big font's ideographs) in em fractions, from the font's width table or the
    // face's advance widened like the font's measured texts; the face's own otherwise.
    float shxAdvance(char32_t cp) const;
    bool hasShxWidths() const { return m_shx != nullptr; }
    void setShxWidths(const ShxWidthTable* table);
    double descentRatio() const { return m_descent; }
    // Metrics of one character (a code point), measured once with Qt's font fallback.
    Glyph glyph(char32_t cp) const
    {
        if (cp < 0x10000) {
            const GlyphPage* page = m_pages[cp >> 8].load(std::memory_order_acquire);
            if (page && page->known[cp & 0xFF].load(std::memory_order_acquire))
                return page->glyphs[cp & 0xFF];
        }
        return measureOnce(cp);
    }

private:
    QFont m_font;
    std::shared_ptr<const ShapeFont> m_shapes;
    std::shared_ptr<const ShapeFont> m_bigFont;
    std::unique_ptr<QStringEncoder> m_doubleByte; // used under the measuring lock
    double m_capRatio = 0.7;
    double m_ascent = 0.9;
    double m_descent = 0.25;
    const ShxWidthTable* m_shx = nullptr;
    double m_shxOtherScale = 1.0;
    bool m_haveGui = false;
    Glyph measure(char32_t cp) const;
    const gi::StrokeGlyph* shapeGlyph(char32_t cp) const;
    Glyph measureOnce(char32_t cp) const;

    // The basic plane in pages of 256 characters, made on first use and published with
    // release stores; a glyph is written before its known flag.
    struct GlyphPage {
        std::array<Glyph, 256> glyphs{};
        std::array<std::atomic<bool>, 256> known{};
    };
    mutable std::array<std::atomic<GlyphPage*>, 256> m_pages{};
    // Characters beyond the basic plane (under the measuring lock).
    mutable QHash<char32_t, Glyph> m_glyphs;
};

// Process-wide resolver and cache of font faces. A face stays valid for the life of the
// process (clear() retires faces instead of deleting them, so a layout running on
// another thread keeps working with the faces it has).
class FontManager {
public:
    static FontManager& instance();

    // The face of a character format (its family, or its font file and big font), its
    // font files found through the lookup (may be null).
    const FontFace* face(const CharFormat& format, const FontLookup* fonts);
    const FontFace* face(const QString& family, const QString& fontFile, const QString& bigFontFile, bool bold,
                         bool italic, const FontLookup* fonts);

    // The family a font resolves to (for tests and property displays).
    QString resolveFamily(const QString& family, const QString& fontFile, const QString& bigFontFile,
                          const FontLookup* fonts);

    // A compiled shape file (a shape file or a shape font) found through the lookup, for
    // the shapes of SHAPE entities and linetypes; null when not found or damaged, with the
    // reason in *problem.
    std::shared_ptr<const ShapeFont> shapeFile(const QString& fileName, const FontLookup* fonts,
                                               QString* problem = nullptr);

    // Why a shape font (".shx") is drawn by a substitute face: "" when its file is read,
    // else the reason (not found, or what is damaged).
    QString shapeFontProblem(const QString& fontFile, const FontLookup* fonts);

    // The CJK-capable family used when a font is not available.
    QString fallbackFamily();
    // Overrides the fallback family (empty: the automatic choice).
    void setFallbackFamily(const QString& family);

    // Forgets the resolved faces (after fonts were installed or search paths changed).
    void clear();

    // Changes whenever clear() or setFallbackFamily() may have changed what a font
    // resolves to: layouts kept from before another generation must be redone.
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    FontManager() = default;
    // The *Locked functions run with m_mutex held exclusively.
    bool familyInstalledLocked(const QString& family, QString* exactName);
    QString familyFromFileLocked(const QString& fileName, const FontLookup* fonts);
    QString fallbackFamilyLocked();
    QString resolveFamilyLocked(const QString& family, const QString& fontFile, const QString& bigFontFile,
                                const FontLookup* fonts);
    void retireFacesLocked();
    // The shape font of a file name (null when not found or damaged, with the reason).
    std::shared_ptr<const ShapeFont> shapeFontLocked(const QString& fontFile, const FontLookup* fonts,
                                                     QString* problem);
    // The same for any compiled shape file, fonts or not.
    std::shared_ptr<const ShapeFont> shapeFileLocked(const QString& fontFile, const FontLookup* fonts,
                                                     QString* problem);

    mutable std::shared_mutex m_mutex;
    std::atomic<uint64_t> m_generation{1};
    QHash<QString, std::shared_ptr<FontFace>> m_faces;
    std::vector<std::shared_ptr<FontFace>> m_retired;
    QHash<QString, QString> m_fileFamilies; // font file path -> family
    struct LoadedShapes {
        std::shared_ptr<const ShapeFont> font;
        QString problem;
    };
    QHash<QString, LoadedShapes> m_shapeFonts; // shape font path -> font
    QHash<QString, QString> m_lowerFamilies;   // lower-case family -> installed name
    bool m_familiesLoaded = false;
    QString m_fallback;
    QString m_fallbackOverride;
};

// Equal strings, answered at once when both share their characters (copies of one
// style's font names do).
inline bool sameFontString(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace cad::text
