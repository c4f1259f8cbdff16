#pragma once

#include "cad/gs/qt/GLCanvas.h"

#include <QOpenGLFunctions>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cad::gs::glcanvas {

// One entity's vertices in a store.
struct KeptRange {
    uint32_t first = 0;
    uint32_t count = 0;
};
// The vertices kept for one drawing key.
struct KeptStore {
    uint64_t key = 0;
    double tx = 0.0, ty = 0.0; // translation the vertices were made at
    uint64_t atlasGeneration = 0;
    std::vector<Vertex> vertices; // as in the buffer
    size_t uploaded = 0;          // vertices already in the buffer
    size_t capacity = 0;          // the buffer's size, in vertices
    GLuint vbo = 0;
    std::unordered_map<uint64_t, KeptRange> ranges; // by entity
    uint64_t lastUse = 0;
};

// Vertices of entities as the OpenGL canvas made them at one scale, kept between frames in
// buffer objects: a frame at the same scale (a pan, a redraw) draws them again, shifted,
// instead of making them anew. One store per drawing key (the matrix's linear part, its
// sub-pixel offset, the style), the least recently used dropped.
class KeptVertices {
public:
    using Range = KeptRange;
    using Store = KeptStore;

    // Vertices a store holds at most; beyond, entities are drawn directly until the store
    // is started anew at the next scene.
    static constexpr size_t kMaxVertices = size_t(3) << 20;
    static constexpr size_t kStores = 3;

    explicit KeptVertices(QOpenGLFunctions* gl) : m_gl(gl) {}
    ~KeptVertices();
    KeptVertices(const KeptVertices&) = delete;
    KeptVertices& operator=(const KeptVertices&) = delete;

    // The store of a key: found, or made (taking over the least recently used).
    Store& store(uint64_t key, double tx, double ty, uint64_t atlasGeneration);
    // Drops what every store holds (glyph coordinates changed).
    void clearAll(uint64_t atlasGeneration);
    // Sends the vertices not yet in the store's buffer and binds it.
    void bind(Store& s);
    // Deletes the buffers (the context must be current).
    void release();
    size_t numVertices() const;

private:
    void clear(Store& s);

    QOpenGLFunctions* m_gl;
    std::vector<std::unique_ptr<Store>> m_stores;
    uint64_t m_clock = 0;
};

} // namespace cad::gs::glcanvas
