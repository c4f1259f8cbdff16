#pragma once

#include "cad/gs/Canvas.h"

#include <QHash>
#include <QOpenGLFunctions>
#include <QRawFont>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;

namespace cad::gs::glcanvas {

struct Vertex {
    float x, y;
    uint32_t rgba; // bytes r, g, b, a in memory order
    float u, v;
};

// Glyph images at a few pixel sizes, packed into one single-channel texture.
class GlyphAtlas {
public:
    static constexpr int kSize = 2048;
    struct Entry {
        float u0, v0, u1, v1; // texture coordinates
        QRectF rect;          // glyph box at the atlas size, glyph origin at (0, 0), y down
        int pixels = 0;       // size the glyph was drawn at
        bool empty = true;
    };
    explicit GlyphAtlas(QOpenGLFunctions* gl);
    ~GlyphAtlas();
    GLuint texture() const { return m_texture; }
    // The entry of a glyph drawn at a pixel size; null when the atlas is full (reset() and ask again).
    const Entry* glyph(const QRawFont& font, quint32 index, int pixels);
    void reset();
    // Changes at every reset (coordinates handed out before are void).
    uint64_t generation() const { return m_generation; }
    // Texture coordinates of a white texel (solid geometry).
    float whiteU() const { return 1.0f / kSize; }
    float whiteV() const { return 1.0f / kSize; }
    void release();

private:
    struct Key {
        QString font;
        quint32 glyph;
        int pixels;
        bool operator==(const Key& o) const { return glyph == o.glyph && pixels == o.pixels && font == o.font; }
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHash(k.font, seed) ^ (size_t(k.glyph) * 31u + size_t(k.pixels));
    }

    QOpenGLFunctions* m_gl;
    GLuint m_texture = 0;
    QHash<Key, Entry> m_entries;
    QHash<const void*, QString> m_fontKeys;
    int m_x = 4, m_y = 0, m_rowHeight = 4;
    uint64_t m_generation = 1;
};

// Textures of the pictures drawings show, by picture; the least recently used go beyond
// a number of textures or of bytes.
class PictureTextures {
public:
    explicit PictureTextures(QOpenGLFunctions* gl);
    ~PictureTextures();
    // The texture of a picture (RGBA, not premultiplied), made on first use; 0 when it cannot be.
    GLuint texture(const QImage& picture);
    void release();

private:
    struct Entry {
        GLuint texture = 0;
        qint64 bytes = 0;
        uint64_t used = 0;
    };
    QOpenGLFunctions* m_gl;
    QHash<qint64, Entry> m_entries;
    qint64 m_bytes = 0;
    uint64_t m_clock = 0;
    int m_maxSide = 0;
};

class KeptVertices;
struct KeptStore;

// Draws into the current OpenGL context: every primitive becomes triangles with a colour
// and texture coordinates (glyphs from the atlas, the rest a white texel), batched and
// drawn in order.
class GLCanvas final : public Canvas {
public:
    // vertices: a buffer kept between frames (its capacity is reused); kept, when given,
    // keeps the vertices of entities between frames.
    GLCanvas(QOpenGLFunctions* gl, QOpenGLShaderProgram* program, GLuint vbo, GlyphAtlas* atlas, int width, int height,
             double pixelRatio, std::vector<Vertex>& vertices, KeptVertices* kept = nullptr);
    ~GLCanvas() override;

    void setColor(uint32_t argb) override;
    void setLineWidth(double pixels) override { m_lineWidth = float(std::max(1.0, pixels)); }
    void setHighlight(bool on) override { m_highlight = on; }
    void drawPolyline(const QPointF* points, int n, bool closed) override;
    void drawPoint(const QPointF& point) override;
    void fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>* triangles,
                   uint32_t indexBase) override;
    bool wantsTriangles() const override { return true; }
    void drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId = 0) override;
    void drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops, const int* loopSizes,
                     int nLoops, double opacity) override;
    // Where pictures get their textures; without it pictures are not drawn.
    void setPictureTextures(PictureTextures* textures) { m_pictures = textures; }
    void setClipRect(const QRect* rect) override;
    void clearRect(const QRect& rect, uint32_t rgb) override;
    bool keepsEntities() const override { return m_kept != nullptr; }
    void beginKeptScene(uint64_t key, double tx, double ty) override;
    void endKeptScene() override;
    bool drawKept(uint64_t entity) override;
    bool beginKeep(uint64_t entity) override;
    void endKeep() override;

    // Vertices drawn at once.
    static constexpr size_t kBatch = 1u << 17;
    // Draws a texture of the output's size over the output (the kept scene), moved by a
    // number of pixels, within clip when given.
    void drawTexture(GLuint texture, const QPoint& shift = QPoint(), const QRect* clip = nullptr);
    void flush();

private:
    // New vertices go to the entity being kept, or to the frame's batch (drawn after the
    // kept ranges before it).
    void beforeOutput();
    void push(const Vertex& v);
    void drawRange(uint32_t first, uint32_t count);
    void flushStream();
    void flushKept();
    void bindAttributes();
    void segment(const QPointF& a, const QPointF& b, uint32_t rgba);
    void quad(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d, uint32_t rgba, float u0 = -1,
              float v0 = -1, float u1 = -1, float v1 = -1);
    void applyScissor(const QRect* rect);

    QOpenGLFunctions* m_gl;
    QOpenGLShaderProgram* m_program;
    GLuint m_vbo;
    GlyphAtlas* m_atlas;
    int m_outW, m_outH;
    double m_ratio;
    std::vector<Vertex>& m_vertices;
    uint32_t m_rgba = 0xFFFFFFFF;
    float m_lineWidth = 1.0f;
    bool m_highlight = false;
    double m_dashPos = 0.0;
    bool m_hasClip = false;
    QRect m_clip;
    KeptVertices* m_kept;
    PictureTextures* m_pictures = nullptr;
    KeptStore* m_store = nullptr;
    float m_shiftX = 0.0f, m_shiftY = 0.0f;
    bool m_recording = false;
    bool m_recordSpoiled = false;
    uint64_t m_recordId = 0;
    size_t m_recordStart = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_ranges; // kept ranges waiting to be drawn
};

} // namespace cad::gs::glcanvas
