/*
 * Keeps vertices per drawing key in up to three stores, each a list in memory mirrored by a buffer
 * object. store() finds, makes or recycles a store, and bind() uploads the vertices added to it
 * since the last upload. A store made with another atlas generation is emptied before it is handed
 * out, since its glyph coordinates no longer hold.
 */
#include "cad/gs/qt/GLKeptVertices.h"

#include <algorithm>

namespace cad::gs::glcanvas {

KeptVertices::~KeptVertices() = default;

// The buffer object and its capacity stay, so a reused store can upload again without a new
// allocation while the vertices fit.
void KeptVertices::clear(Store& s)
{
    s.vertices.clear();
    s.vertices.shrink_to_fit();
    s.ranges.clear();
    s.uploaded = 0;
}

KeptVertices::Store& KeptVertices::store(uint64_t key, double tx, double ty, uint64_t atlasGeneration)
{
    ++m_clock;
    Store* s = nullptr;
    for (auto& p : m_stores)
        if (p->key == key && p->vbo)
            s = p.get();
    if (!s) {
        if (m_stores.size() < kStores) {
            m_stores.push_back(std::make_unique<Store>());
            s = m_stores.back().get();
            m_gl->glGenBuffers(1, &s->vbo);
        } else {
            // With last uses 7, 9 and 8, the store of 7 is taken over, buffer included.
            s = std::min_element(m_stores.begin(), m_stores.end(), [](const auto& a, const auto& b) {
                    return a->lastUse < b->lastUse;
                })->get();
            clear(*s);
        }
        s->key = key;
        s->tx = tx;
        s->ty = ty;
        s->atlasGeneration = atlasGeneration;
    }
    // Full (changed entities leave their old vertices behind) or made with other glyphs.
    if (s->vertices.size() >= kMaxVertices || s->atlasGeneration != atlasGeneration) {
        clear(*s);
        s->tx = tx;
        s->ty = ty;
        s->atlasGeneration = atlasGeneration;
    }
    s->lastUse = m_clock;
    return *s;
}

void KeptVertices::clearAll(uint64_t atlasGeneration)
{
    for (auto& s : m_stores) {
        clear(*s);
        // Stamping the new generation keeps store() from emptying it again.
        s->atlasGeneration = atlasGeneration;
    }
}

void KeptVertices::bind(Store& s)
{
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    if (s.uploaded == s.vertices.size())
        return;
    if (s.vertices.size() > s.capacity) {
        // Reserves half as much again, at least 16384: 20000 vertices get room for 30000. Passing
        // null data discards the old contents, so uploading restarts at zero.
        s.capacity = std::max(s.vertices.size() + s.vertices.size() / 2, size_t(1) << 14);
        m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.capacity * sizeof(Vertex)), nullptr, GL_STATIC_DRAW);
        s.uploaded = 0;
    }
    m_gl->glBufferSubData(GL_ARRAY_BUFFER, GLintptr(s.uploaded * sizeof(Vertex)),
                          GLsizeiptr((s.vertices.size() - s.uploaded) * sizeof(Vertex)),
                          s.vertices.data() + s.uploaded);
    s.uploaded = s.vertices.size();
}

void KeptVertices::release()
{
    for (auto& s : m_stores)
        if (s->vbo)
            m_gl->glDeleteBuffers(1, &s->vbo);
    m_stores.clear();
}

size_t KeptVertices::numVertices() const
{
    size_t n = 0;
    for (const auto& s : m_stores)
        n += s->vertices.size();
    return n;
}

} // namespace cad::gs::glcanvas
