/*
 * Draws 2D lines, fills, glyphs and pictures through OpenGL as triangles of one vertex format:
 * position, colour and texture coordinate. Solid geometry samples a white corner of the glyph
 * atlas, so it shares batches with text and needs no texture change. Vertices go either to a
 * stream that is drawn once or, between beginKeep() and endKeep(), to a store whose ranges can be
 * drawn again in later frames with a shift. Painting order is kept by emptying one path before the
 * other takes more, and by flushing before clip, texture or shader mode changes. When the atlas is
 * full it starts anew, which makes kept vertices void because their glyph coordinates no longer
 * hold.
 */
#include "cad/gs/qt/GLCanvas.h"

#include "cad/gs/detail/Triangulate.h"
#include "cad/gs/qt/GLKeptVertices.h"

#include <QImage>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace cad::gs::glcanvas {

namespace {

inline double glPlaneLength(double x, double y) { return std::sqrt(x * x + y * y); }

// Reorders 0xAARRGGBB so that red is the lowest byte: 0xFF102030 becomes 0xFF302010. In
// little-endian memory that reads R, G, B, A, the order in which bindAttributes() hands the four
// bytes to the shader.
uint32_t packRgba(uint32_t argb)
{
    uint8_t a = uint8_t(argb >> 24), r = uint8_t(argb >> 16), g = uint8_t(argb >> 8), b = uint8_t(argb);
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

// Highlighted fills and texts: the colour at half its opacity.
uint32_t halfOpacity(uint32_t rgba) { return (rgba & 0x00FFFFFF) | (uint32_t((rgba >> 24) / 2) << 24); }

} // namespace

// ---- atlas ---------------------------------------------------------------------------

GlyphAtlas::GlyphAtlas(QOpenGLFunctions* gl) : m_gl(gl)
{
    m_gl->glGenTextures(1, &m_texture);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    std::vector<uint8_t> zero(size_t(kSize) * kSize, 0);
    // A white corner for solid geometry.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            zero[size_t(y) * kSize + size_t(x)] = 255;
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, zero.data());
    // The texture has no mipmaps, and OpenGL's default minifying filter expects them; without this
    // line the texture would count as incomplete and could not be sampled.
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_rowHeight = 4;
    // Packing starts to the right of the 4 by 4 white corner, and the row height of 4 makes the
    // next row start below it, so no glyph overwrites it.
    m_x = 4;
    m_y = 0;
}

GlyphAtlas::~GlyphAtlas() = default;

// The destructor does not free the texture, as deleting it needs a current GL context. The owner
// calls this while there is one; a second call does nothing because the name is set to 0.
void GlyphAtlas::release()
{
    if (m_texture)
        m_gl->glDeleteTextures(1, &m_texture);
    m_texture = 0;
}

// Empties the atlas but keeps the texture name. The raised generation tells holders of old
// coordinates that these no longer match, and Entry pointers obtained earlier are dangling.
// Vertices not yet drawn must be flushed before, since their glyphs are wiped here.
void GlyphAtlas::reset()
{
    ++m_generation;
    m_entries.clear();
    m_x = 4;
    m_y = 0;
    m_rowHeight = 4;
    std::vector<uint8_t> zero(size_t(kSize) * kSize, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            zero[size_t(y) * kSize + size_t(x)] = 255;
    m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RED, GL_UNSIGNED_BYTE, zero.data());
}

// Finds a glyph or draws it into the next free place, filling rows from left to right. Null means
// there is no room: the caller resets the atlas and asks again. An entry marked empty means there
// is nothing to draw, either because the glyph has no outline or because it is larger than the
// whole texture; it is stored too, so the outline is not built again. Use the pointer before the
// next call, as an insertion may move the entries.
const GlyphAtlas::Entry* GlyphAtlas::glyph(const QRawFont& font, quint32 index, int pixels)
{
    // The font's own pixel size is left out of the key: the outline is made anew at the requested
    // size, so one face used at several sizes shares its glyphs.
    QString fontKey = font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|')
                      + QString::number(int(font.weight())) + QLatin1Char('|') + QString::number(int(font.style()));
    Key key{fontKey, index, pixels};
    auto it = m_entries.constFind(key);
    if (it != m_entries.constEnd())
        return &it.value();
    QRawFont sized = font;
    sized.setPixelSize(pixels);
    QPainterPath path = sized.pathForGlyph(index);
    Entry e;
    e.pixels = pixels;
    QRectF box = path.boundingRect();
    if (path.isEmpty() || box.isEmpty()) {
        e.empty = true;
        return &m_entries.insert(key, e).value();
    }
    // The border keeps linear filtering from reaching into a neighbour and takes up the fraction
    // that rounding leaves. An outline from 0.8 to 8.1 is 7.3 wide and gets 8 + 4 = 12 pixels;
    // moved by 2 it ends at 10.1, still inside.
    const int pad = 2;
    int w = int(std::ceil(box.width())) + 2 * pad;
    int h = int(std::ceil(box.height())) + 2 * pad;
    if (w > kSize || h > kSize) {
        e.empty = true;
        return &m_entries.insert(key, e).value();
    }
    // The row is full: the next one starts below the tallest glyph of this one.
    if (m_x + w > kSize) {
        m_x = 0;
        m_y += m_rowHeight;
        m_rowHeight = 0;
    }
    if (m_y + h > kSize)
        return nullptr;
    QImage img(w, h, QImage::Format_Alpha8);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(pad - std::floor(box.left()), pad - std::floor(box.top()));
        p.fillPath(path, Qt::black);
    }
    m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
    // Rows are uploaded without padding. With GL's default alignment of 4, a glyph 13 pixels wide
    // would be read as rows of 16 bytes and come out slanted.
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // QImage pads its scan lines to 4 bytes, so they are copied row by row into a tight buffer.
    std::vector<uint8_t> rows(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        memcpy(&rows[size_t(y) * size_t(w)], img.constScanLine(y), size_t(w));
    m_gl->glTexSubImage2D(GL_TEXTURE_2D, 0, m_x, m_y, w, h, GL_RED, GL_UNSIGNED_BYTE, rows.data());
    e.empty = false;
    e.u0 = float(m_x) / kSize;
    e.v0 = float(m_y) / kSize;
    e.u1 = float(m_x + w) / kSize;
    e.v1 = float(m_y + h) / kSize;
    // Position relative to the glyph's origin, in pixels of the atlas size; drawGlyphs() scales it
    // back to the size of the font.
    e.rect = QRectF(std::floor(box.left()) - pad, std::floor(box.top()) - pad, w, h);
    m_x += w;
    m_rowHeight = std::max(m_rowHeight, h);
    return &m_entries.insert(key, e).value();
}

// ---- picture textures ----------------------------------------------------------------

PictureTextures::PictureTextures(QOpenGLFunctions* gl) : m_gl(gl) {}

PictureTextures::~PictureTextures() = default;

void PictureTextures::release()
{
    for (const Entry& e : m_entries)
        m_gl->glDeleteTextures(1, &e.texture);
    m_entries.clear();
    m_bytes = 0;
}

// Returns the texture of a picture, uploading it at first use and dropping the least recently used
// ones when there are too many. A later call may delete a texture returned earlier, so the name
// must be used at once and not stored.
GLuint PictureTextures::texture(const QImage& picture)
{
    constexpr int kMaxTextures = 32;
    constexpr qint64 kMaxBytes = qint64(512) << 20;
    // Copies of a QImage that share their pixels have the same key, and changing the pixels gives
    // a new one, so an altered picture is uploaded afresh.
    const qint64 key = picture.cacheKey();
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        it->used = ++m_clock;
        return it->texture;
    }
    if (m_maxSide == 0) {
        GLint side = 0;
        m_gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        m_maxSide = std::max(64, int(side));
    }
    QImage rgba = picture;
    // Shrinking an oversized picture does not move it on screen, because drawPicture() computes
    // texture coordinates as fractions of the original size.
    if (std::max(rgba.width(), rgba.height()) > m_maxSide)
        rgba = rgba.scaled(m_maxSide, m_maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    rgba = rgba.convertToFormat(QImage::Format_RGBA8888);
    const qint64 bytes = rgba.sizeInBytes();
    // The test for an empty cache ends the loop when a single picture is over the budget: one of
    // 12000 by 12000 takes 576,000,000 bytes against a limit of 536,870,912, throws out all others
    // and is still uploaded.
    while (!m_entries.isEmpty() && (m_entries.size() >= kMaxTextures || m_bytes + bytes > kMaxBytes)) {
        auto oldest = m_entries.begin();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e)
            if (e->used < oldest->used)
                oldest = e;
        m_gl->glDeleteTextures(1, &oldest->texture);
        m_bytes -= oldest->bytes;
        m_entries.erase(oldest);
    }
    Entry e;
    m_gl->glGenTextures(1, &e.texture);
    // Takes the place of the atlas in the texture unit; drawPicture() binds the atlas again
    // afterwards.
    m_gl->glBindTexture(GL_TEXTURE_2D, e.texture);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       rgba.constBits());
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // An enlarged picture shows its pixels as sharp squares, a reduced one is smoothed.
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    e.bytes = bytes;
    e.used = ++m_clock;
    m_bytes += bytes;
    m_entries.insert(key, e);
    return e.texture;
}

// ---- canvas --------------------------------------------------------------------------

GLCanvas::GLCanvas(QOpenGLFunctions* gl, QOpenGLShaderProgram* program, GLuint vbo, GlyphAtlas* atlas, int width,
                   int height, double pixelRatio, std::vector<Vertex>& vertices, KeptVertices* kept)
    : m_gl(gl), m_program(program), m_vbo(vbo), m_atlas(atlas), m_outW(width), m_outH(height), m_ratio(pixelRatio),
      m_vertices(vertices), m_kept(kept)
{
    m_vertices.clear();
    // The batch size is checked before a primitive is added, not after, so a batch may end
    // somewhat above kBatch.
    m_vertices.reserve(kBatch + 64);
    m_program->bind();
    // Maps output pixels to clip space with y pointing down. At a width of 800 the scale is
    // 0.0025, so x = 0 goes to -1 and x = 800 to 1; y = 0 goes to 1, the top.
    m_program->setUniformValue("uScale", float(2.0 / std::max(1, width)), float(-2.0 / std::max(1, height)));
    m_program->setUniformValue("uOffset", -1.0f, 1.0f);
    m_program->setUniformValue("uShift", 0.0f, 0.0f);
    m_program->setUniformValue("uTex", 0);
    m_program->setUniformValue("uMode", 0);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_atlas->texture());
    m_gl->glEnable(GL_BLEND);
    m_gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_gl->glDisable(GL_DEPTH_TEST);
    m_gl->glDisable(GL_CULL_FACE);
    m_gl->glDisable(GL_SCISSOR_TEST);
}

// What is still pending reaches the screen only here, so the GL context must be current when the
// canvas goes out of scope.
GLCanvas::~GLCanvas()
{
    flush();
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_program->release();
}

// The pointers refer to the buffer bound at the time of the call, so it has to follow the binding
// of the stream buffer or of the store. Colour bytes are normalised, 255 becoming 1.0.
void GLCanvas::bindAttributes()
{
    int pos = m_program->attributeLocation("aPos");
    int col = m_program->attributeLocation("aColor");
    int uv = m_program->attributeLocation("aUv");
    m_gl->glEnableVertexAttribArray(GLuint(pos));
    m_gl->glEnableVertexAttribArray(GLuint(col));
    m_gl->glEnableVertexAttribArray(GLuint(uv));
    m_gl->glVertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                reinterpret_cast<void*>(offsetof(Vertex, x)));
    m_gl->glVertexAttribPointer(GLuint(col), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    m_gl->glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                reinterpret_cast<void*>(offsetof(Vertex, u)));
}

void GLCanvas::flushStream()
{
    if (m_vertices.empty())
        return;
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertices.size() * sizeof(Vertex)), m_vertices.data(),
                       GL_STREAM_DRAW);
    bindAttributes();
    m_gl->glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_vertices.size()));
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_vertices.clear();
}

// Draws the collected ranges of the current store. The shift goes back to zero afterwards because
// stream vertices are already in output coordinates.
void GLCanvas::flushKept()
{
    if (m_ranges.empty() || !m_store)
        return;
    m_kept->bind(*m_store);
    bindAttributes();
    m_program->setUniformValue("uShift", m_shiftX, m_shiftY);
    for (const auto& [first, count] : m_ranges)
        m_gl->glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
    m_program->setUniformValue("uShift", 0.0f, 0.0f);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_ranges.clear();
}

void GLCanvas::flush()
{
    // At most one of the two holds anything: each is drawn before the other takes more.
    flushKept();
    flushStream();
}

// Called before a primitive adds vertices. Ranges collected earlier are drawn first, or the new
// primitive would end up beneath them. While recording there is nothing to do, as the vertices go
// to the store and are drawn by endKeep().
void GLCanvas::beforeOutput()
{
    if (m_recording)
        return;
    if (!m_ranges.empty())
        flushKept();
    if (m_vertices.size() > kBatch)
        flushStream();
}

// Recorded vertices are stored without the current shift, which is added again when drawing. With
// a shift of 30, x = 130 is stored as 100; a later frame with a shift of 50 draws it at 150.
void GLCanvas::push(const Vertex& v)
{
    if (m_recording)
        m_store->vertices.push_back(Vertex{v.x - m_shiftX, v.y - m_shiftY, v.rgba, v.u, v.v});
    else
        m_vertices.push_back(v);
}

// Queues a part of the store. Adjoining parts are merged, so (0, 6) followed by (6, 12) becomes
// (0, 18) and needs a single draw call.
void GLCanvas::drawRange(uint32_t first, uint32_t count)
{
    if (count == 0)
        return;
    flushStream();
    if (!m_ranges.empty() && m_ranges.back().first + m_ranges.back().second == first)
        m_ranges.back().second += count;
    else
        m_ranges.emplace_back(first, count);
}

// Without kept storage m_store stays null, drawKept() and beginKeep() answer false, and everything
// goes through the stream.
void GLCanvas::beginKeptScene(uint64_t key, double tx, double ty)
{
    if (!m_kept)
        return;
    // Pending ranges index the former store, so they are drawn before m_store changes.
    flush();
    m_store = &m_kept->store(key, tx, ty, m_atlas->generation());
    // The difference is formed in double and only then narrowed: 1000030.25 - 1000000 gives 30.25
    // exactly, where floats of the full size would lose precision.
    m_shiftX = float(tx - m_store->tx);
    m_shiftY = float(ty - m_store->ty);
}

void GLCanvas::endKeptScene()
{
    // Must come before m_store is cleared, as flushKept() draws nothing without a store.
    flushKept();
    m_store = nullptr;
    m_recording = false;
}

// False means the caller has to draw the entity itself, between beginKeep() and endKeep() if it is
// to be kept. An entity recorded with no vertices answers true and costs nothing.
bool GLCanvas::drawKept(uint64_t entity)
{
    if (!m_store)
        return false;
    auto it = m_store->ranges.find(entity);
    if (it == m_store->ranges.end())
        return false;
    drawRange(it->second.first, it->second.count);
    return true;
}

// When this answers false, drawing still works but goes to the stream. The vertex limit is tested
// only here, so the last entity accepted may run past it.
bool GLCanvas::beginKeep(uint64_t entity)
{
    if (!m_store || m_recording || m_store->vertices.size() >= KeptVertices::kMaxVertices)
        return false;
    m_recording = true;
    m_recordSpoiled = false;
    m_recordId = entity;
    m_recordStart = m_store->vertices.size();
    return true;
}

// Recording only stored the vertices; they are queued for drawing here. A spoiled recording is
// drawn too but not registered, so the entity is drawn anew next time.
void GLCanvas::endKeep()
{
    if (!m_recording)
        return;
    m_recording = false;
    uint32_t first = uint32_t(m_recordStart);
    uint32_t count = uint32_t(m_store->vertices.size() - m_recordStart);
    if (!m_recordSpoiled)
        m_store->ranges[m_recordId] = KeptRange{first, count};
    drawRange(first, count);
}

void GLCanvas::setColor(uint32_t argb) { m_rgba = packRgba(argb); }

// Corners are given in order around the shape and split into the triangles abc and acd. A negative
// u0 selects the white texel, which leaves the plain colour.
void GLCanvas::quad(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d, uint32_t rgba, float u0,
                    float v0, float u1, float v1)
{
    beforeOutput();
    float wu = m_atlas->whiteU(), wv = m_atlas->whiteV();
    bool tex = u0 >= 0.0f;
    Vertex va{float(a.x()), float(a.y()), rgba, tex ? u0 : wu, tex ? v0 : wv};
    Vertex vb{float(b.x()), float(b.y()), rgba, tex ? u1 : wu, tex ? v0 : wv};
    Vertex vc{float(c.x()), float(c.y()), rgba, tex ? u1 : wu, tex ? v1 : wv};
    Vertex vd{float(d.x()), float(d.y()), rgba, tex ? u0 : wu, tex ? v1 : wv};
    push(va);
    push(vb);
    push(vc);
    push(va);
    push(vc);
    push(vd);
}

void GLCanvas::segment(const QPointF& a, const QPointF& b, uint32_t rgba)
{
    QPointF d = b - a;
    double len = glPlaneLength(d.x(), d.y());
    double hw = m_lineWidth * 0.5;
    if (len < 1e-9) {
        drawPoint(a);
        return;
    }
    // Half the line width at right angles to the segment. From (0, 0) to (10, 0) with width 1 this
    // is (0, 0.5), and the quad covers y from -0.5 to 0.5.
    QPointF n(-d.y() / len * hw, d.x() / len * hw);
    // Thin lines reach half a pixel beyond their ends, as the raster engine draws them.
    QPointF e = m_lineWidth <= 1.0f ? d / len * 0.5 : QPointF();
    quad(a - e + n, b + e + n, b + e - n, a - e - n, rgba);
}

void GLCanvas::drawPolyline(const QPointF* pts, int n, bool closed)
{
    if (n <= 0)
        return;
    if (n == 1) {
        drawPoint(pts[0]);
        return;
    }
    int segs = closed ? n : n - 1;
    for (int i = 0; i < segs; ++i) {
        const QPointF& a = pts[i];
        const QPointF& b = pts[(i + 1) % n];
        // Lines wider than 2 get a square of their own width where one segment follows another,
        // which covers the notch between the two quads at a bend.
        if (!m_highlight) {
            segment(a, b, m_rgba);
            if (m_lineWidth > 2.0f && i > 0)
                quad(a + QPointF(-m_lineWidth / 2, -m_lineWidth / 2), a + QPointF(m_lineWidth / 2, -m_lineWidth / 2),
                     a + QPointF(m_lineWidth / 2, m_lineWidth / 2), a + QPointF(-m_lineWidth / 2, m_lineWidth / 2),
                     m_rgba);
            continue;
        }
        // Dashes of 4 pixels with gaps of 3, continued from segment to segment.
        QPointF d = b - a;
        double len = glPlaneLength(d.x(), d.y());
        if (len <= 0.0)
            continue;
        QPointF u = d / len;
        double t = 0.0;
        while (t < len) {
            // m_dashPos runs on across segments. A segment of 10 pixels starting at 0 gives a dash
            // to 4, a gap to 7 and a dash to 10; the next one starts at phase 3 and finishes the
            // dash with one more pixel.
            double phase = std::fmod(m_dashPos, 7.0);
            double step = phase < 4.0 ? 4.0 - phase : 7.0 - phase;
            double end = std::min(len, t + step);
            if (phase < 4.0)
                segment(a + u * t, a + u * end, m_rgba);
            m_dashPos += end - t;
            t = end;
        }
    }
}

void GLCanvas::drawPoint(const QPointF& p)
{
    double h = m_lineWidth * 0.5;
    // Thin points snap to the pixel grid: (10.7, 3.2) is centred on (10.5, 3.5) and at width 1
    // covers exactly one pixel, instead of being spread faintly over four.
    QPointF c(std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5);
    if (m_lineWidth > 1.0f)
        c = p;
    quad(c + QPointF(-h, -h), c + QPointF(h, -h), c + QPointF(h, h), c + QPointF(-h, h), m_rgba);
}

void GLCanvas::fillLoops(const QPointF* pts, const int*, int, const std::vector<uint32_t>* triangles,
                         uint32_t indexBase)
{
    if (!triangles || triangles->size() < 3)
        return;
    uint32_t rgba = m_rgba;
    if (m_highlight)
        rgba = halfOpacity(rgba);
    float wu = m_atlas->whiteU(), wv = m_atlas->whiteV();
    beforeOutput();
    for (uint32_t idx : *triangles) {
        // The indices count from the start of a larger point array, while pts begins at indexBase:
        // with a base of 100, index 103 is pts[3].
        const QPointF& q = pts[idx - indexBase];
        push(Vertex{float(q.x()), float(q.y()), rgba, wu, wv});
    }
}

// Draws each glyph as a quad textured from the atlas. The glyph image comes in one of a few fixed
// sizes and is scaled by the quad, so zooming does not fill the atlas with a new size at each
// step.
void GLCanvas::drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& t, uint64_t)
{
    // Selected text is drawn at half its opacity, as fills are.
    const uint32_t rgba = m_highlight ? halfOpacity(m_rgba) : m_rgba;
    // Screen size of the font's em decides which atlas size the glyphs come from.
    double scale = std::sqrt(std::fabs(t.m11() * t.m22() - t.m12() * t.m21()));
    static const int kBuckets[] = {8, 12, 16, 24, 32, 48, 64, 96, 128};
    for (const QGlyphRun& run : runs) {
        QRawFont font = run.rawFont();
        // The smallest size not below the em on screen is taken: a 10 pixel font at scale 3 and
        // ratio 1 gives 30, hence 32. Above 128 the largest size is used and enlarged.
        double em = font.pixelSize() * scale * m_ratio;
        int bucket = kBuckets[8];
        for (int b : kBuckets)
            if (b >= em) {
                bucket = b;
                break;
            }
        // Converts atlas pixels back to font units, which the transform then takes to the output.
        // Here 10 / 32 = 0.3125, so a 16 pixel wide glyph image is 5 units wide and 15 pixels on
        // screen.
        double k = font.pixelSize() / double(bucket);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const GlyphAtlas::Entry* e = m_atlas->glyph(font, glyphs[i], bucket);
            if (!e) {
                // The atlas starts anew: what was drawn with the old glyphs is drawn now,
                // and kept vertices with their coordinates are void.
                if (m_recording) {
                    drawRange(uint32_t(m_recordStart), uint32_t(m_store->vertices.size() - m_recordStart));
                    m_recordSpoiled = true;
                }
                // Has to precede the reset, while the old glyph images are still in the texture.
                flush();
                m_atlas->reset();
                if (m_kept)
                    m_kept->clearAll(m_atlas->generation());
                if (m_store)
                    m_recordStart = m_store->vertices.size();
                // Second attempt, now with an empty atlas; if there is still no room, the glyph is
                // skipped.
                e = m_atlas->glyph(font, glyphs[i], bucket);
                if (!e)
                    continue;
            }
            if (e->empty)
                continue;
            QRectF r(positions[i] + e->rect.topLeft() * k, e->rect.size() * k);
            quad(t.map(r.topLeft()), t.map(r.topRight()), t.map(r.bottomRight()), t.map(r.bottomLeft()), rgba, e->u0,
                 e->v0, e->u1, e->v1);
        }
    }
}

void GLCanvas::drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops,
                           const int* loopSizes, int nLoops, double opacity)
{
    if (!m_pictures || picture.isNull() || nLoops <= 0 || !imageToDevice.isInvertible())
        return;
    // The loops lie one after another in a single array, so the number of points gathered so far
    // is also the index of the next one.
    std::vector<detail::Point2> flat;
    std::vector<int> sizes;
    for (int l = 0; l < nLoops; ++l) {
        sizes.push_back(std::max(0, loopSizes[l]));
        for (int i = 0; i < sizes.back(); ++i) {
            const QPointF& q = loops[flat.size()];
            flat.push_back({q.x(), q.y()});
        }
    }
    std::vector<uint32_t> triangles;
    detail::triangulateLoops(flat, sizes, triangles);
    if (triangles.size() < 3)
        return;
    // Kept vertices are drawn with the atlas: an entity with a picture is drawn anew each frame.
    if (m_recording) {
        // What the entity has drawn so far goes out first, so that the picture lies above it.
        // Moving the start keeps endKeep() from drawing that part twice.
        drawRange(uint32_t(m_recordStart), uint32_t(m_store->vertices.size() - m_recordStart));
        m_recordSpoiled = true;
        m_recordStart = m_store->vertices.size();
    }
    // Pending triangles need the atlas, and the texture lookup may bind another texture, so they
    // are drawn before it.
    flush();
    const GLuint texture = m_pictures->texture(picture);
    if (!texture) {
        m_gl->glBindTexture(GL_TEXTURE_2D, m_atlas->texture());
        return;
    }
    const QTransform toPicture = imageToDevice.inverted();
    const double w = picture.width(), h = picture.height();
    // White with the opacity as alpha: 0.5 gives 127.5, rounded to 128. Values outside 0 to 1 are
    // clamped.
    const uint32_t rgba = packRgba((uint32_t(std::clamp(std::lround(opacity * 255.0), 0L, 255L)) << 24) | 0xFFFFFF);
    const bool recording = m_recording;
    m_recording = false;
    for (uint32_t idx : triangles) {
        const QPointF d(flat[idx].x, flat[idx].y);
        // Texture coordinates come from mapping each corner back into the picture, so any clipped
        // outline shows the right part: pixel 50 of a picture 200 wide gives 0.25.
        const QPointF t = toPicture.map(d);
        m_vertices.push_back(Vertex{float(d.x()), float(d.y()), rgba, float(t.x() / w), float(t.y() / h)});
    }
    m_gl->glBindTexture(GL_TEXTURE_2D, texture);
    m_program->setUniformValue("uMode", 2);
    flushStream();
    m_program->setUniformValue("uMode", 0);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_atlas->texture());
    m_recording = recording;
}

// Takes a rectangle in output units to framebuffer pixels, rounding outwards so that partly
// covered pixels stay visible. At ratio 1.5, left 3 and width 5 span 4.5 to 12, which gives x = 4
// and a width of 8.
void GLCanvas::applyScissor(const QRect* rect)
{
    if (!rect) {
        m_gl->glDisable(GL_SCISSOR_TEST);
        return;
    }
    m_gl->glEnable(GL_SCISSOR_TEST);
    int x = int(std::floor(rect->left() * m_ratio));
    int w = int(std::ceil((rect->left() + rect->width()) * m_ratio)) - x;
    int yTop = int(std::floor(rect->top() * m_ratio));
    int h = int(std::ceil((rect->top() + rect->height()) * m_ratio)) - yTop;
    int fbHeight = int(std::lround(m_outH * m_ratio));
    // GL counts rows from the bottom. With a framebuffer 150 high, a rectangle from row 15 to 45
    // starts at 150 - 15 - 30 = 105.
    m_gl->glScissor(x, fbHeight - yTop - h, std::max(0, w), std::max(0, h));
}

void GLCanvas::setClipRect(const QRect* rect)
{
    // Primitives queued so far belong to the old clip and are drawn under it. The new one is
    // remembered so that clearRect() and drawTexture() can restore it.
    flush();
    m_hasClip = rect != nullptr;
    if (rect)
        m_clip = *rect;
    applyScissor(rect);
}

void GLCanvas::clearRect(const QRect& rect, uint32_t rgb)
{
    flush();
    // glClear ignores the geometry state but obeys the scissor, which is what limits it to the
    // rectangle.
    applyScissor(&rect);
    m_gl->glClearColor(float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                       float(rgb & 0xFF) / 255.0f, 1.0f);
    m_gl->glClear(GL_COLOR_BUFFER_BIT);
    applyScissor(m_hasClip ? &m_clip : nullptr);
}

void GLCanvas::drawTexture(GLuint texture, const QPoint& shift, const QRect* clip)
{
    flush();
    if (clip)
        applyScissor(clip);
    m_program->setUniformValue("uMode", 1);
    m_gl->glBindTexture(GL_TEXTURE_2D, texture);
    // The texels replace what is in the target, alpha included, instead of being mixed with it.
    m_gl->glDisable(GL_BLEND);
    // The texture's first row is the bottom of the output.
    QPointF o(shift);
    quad(o, o + QPointF(m_outW, 0), o + QPointF(m_outW, m_outH), o + QPointF(0, m_outH), 0xFFFFFFFF, 0.0f, 1.0f, 1.0f,
         0.0f);
    // The quad is only queued so far; it must be drawn while this texture, mode and clip are still
    // set.
    flush();
    m_gl->glEnable(GL_BLEND);
    m_gl->glBindTexture(GL_TEXTURE_2D, m_atlas->texture());
    m_program->setUniformValue("uMode", 0);
    if (clip)
        applyScissor(m_hasClip ? &m_clip : nullptr);
}

} // namespace cad::gs::glcanvas
