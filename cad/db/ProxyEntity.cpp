/*
 * Shows and measures entities kept only as stored records, and holds the data of kept
 * non-graphical objects. Extents and drawing draw on three sources: the strokes of a decoded
 * shape, the frame and picture of a decoded image, and the proxy graphics stream, which one small
 * reader walks record by record for both. An image finds its file name through a ProxyObject in
 * the same database, and a shape finds its font file through a text style, so both need the entity
 * to be in a database. Shape strokes are costly to build, so they are cached behind a mutex
 * together with the inputs they came from.
 */
#include "cad/db/ProxyEntity.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gi/PictureCache.h"
#include "cad/gi/WorldDraw.h"
#include "cad/text/FontManager.h"
#include "cad/text/ShapeFont.h"

#include <cmath>
#include <mutex>

#include <cstring>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(ProxyEntity, Entity, "AcDbProxyEntity", "ACAD_PROXY_ENTITY")
CAD_DB_DEFINE_MEMBERS(ProxyObject, Object, "AcDbProxyObject", "ACAD_PROXY_OBJECT")

namespace {

// Reader of proxy graphics: a size, a count of records, then records of
// (size, opcode, data) with little-endian numbers. Only the geometry kinds used for
// display are read: extents (1), circle (2), circular arc (4), polyline (6), polygon (7).
class ProxyGraphicsReader {
public:
    explicit ProxyGraphicsReader(const QByteArray& b) : m_b(b) {}

    // Calls fn(opcode, data offset, data length) for each record in turn. The callback must check
    // the length itself, because the walk checks only that the record fits in the buffer.
    template <class F>
    void forEach(F&& fn) const
    {
        if (m_b.size() < 8)
            return;
        // The count sits at byte 4 and the records begin at byte 8.
        int pos = 8;
        int count = readInt(4);
        for (int i = 0; i < count && pos + 8 <= m_b.size(); ++i) {
            int size = readInt(pos);
            int op = readInt(pos + 4);
            // A record's size includes its own 8-byte header, so a polyline of two points has size
            // 8 + 4 + 48 = 60 and passes 52 to the callback. A size below 8 would stall or reverse
            // the walk, so it ends there.
            if (size < 8 || pos + size > m_b.size())
                return;
            fn(op, pos + 8, size - 8);
            pos += size;
        }
    }
    int readInt(int at) const
    {
        // A read outside the buffer gives 0 instead of failing.
        if (at < 0 || at + 4 > m_b.size())
            return 0;
        int32_t v;
        // Records need not be aligned for the number type, so the bytes are copied out, not read
        // through a cast pointer.
        std::memcpy(&v, m_b.constData() + at, 4);
        return v;
    }
    double readDouble(int at) const
    {
        if (at < 0 || at + 8 > m_b.size())
            return 0.0;
        double v;
        std::memcpy(&v, m_b.constData() + at, 8);
        return v;
    }
    ge::Point3d readPoint(int at) const { return {readDouble(at), readDouble(at + 8), readDouble(at + 16)}; }
    ge::Vector3d readVector(int at) const { return readPoint(at).asVector(); }

private:
    // Held by reference: the byte array must outlive the reader.
    const QByteArray& m_b;
};

} // namespace


// The cached strokes need no reset here, because shapeStrokes() compares the shape they were made
// from with the current one.
void ProxyEntity::setProxyData(const ProxyData& d)
{
    assertWriteEnabled();
    m_data = d;
}

bool ProxyEntity::imageFrame(ge::Point3dArray& frame) const
{
    // An image without graphics: its frame, from the corner, the pixel vectors and the size
    // in pixels (a clip boundary is not applied).
    frame.clear();
    if (!m_data.graphics.isEmpty() || !m_data.image)
        return false;
    const KeptImage& image = *m_data.image;
    // From here w and h are whole edges, not pixels: a u of length 0.5 and a width of 200 give an
    // edge of 100. The first corner is repeated at the end to close the frame.
    const ge::Vector3d w = image.u * image.width, h = image.v * image.height;
    frame = {image.origin, image.origin + w, image.origin + w + h, image.origin + h, image.origin};
    return true;
}

bool ProxyEntity::drawImagePicture(gi::WorldDraw* wd) const
{
    Database* db = database();
    if (!db || !m_data.image || !(m_data.image->display & KeptImage::kShow) || m_data.image->definition == 0)
        return false;
    const KeptImage& image = *m_data.image;
    QString named;
    // A lookup that throws counts as no picture, so the caller can go on to draw the frame.
    try {
        auto def = db->getObjectId(Handle(image.definition)).tryOpen<ProxyObject>();
        if (!def || !def->proxyData().imageFile)
            return false;
        named = *def->proxyData().imageFile;
    } catch (const Error&) {
        return false;
    }
    gi::PictureLook look;
    look.brightness = image.brightness;
    look.contrast = image.contrast;
    look.fade = image.fade;
    look.transparency = (image.display & KeptImage::kTransparent) != 0;
    gi::RasterImage picture;
    // The stored name is resolved together with the drawing's own file name, and the look is part
    // of the request to the cache.
    picture.picture = gi::PictureCache::instance().picture(gi::findPictureFile(named, db->getFilename()), look);
    if (!picture.picture)
        return false;
    picture.origin = image.origin;
    // The raster image takes full edge vectors where the kept image has vectors of one pixel.
    picture.u = image.u * image.width;
    picture.v = image.v * image.height;
    picture.showUnaligned = (image.display & KeptImage::kShowUnaligned) != 0;
    // Fewer than three points enclose no area, so such a boundary is left out. The points are
    // turned from pixels into world coordinates: with a height of 100, (-0.5, -0.5) becomes origin
    // + v * 100, the top left corner.
    if (image.clipping && image.boundary.size() >= 3) {
        for (const ge::Point2d& p : image.boundary)
            picture.boundary.push_back(image.pixelToWorld(p));
        picture.clipOutside = image.clipInverted;
    }
    return wd->geometry().rasterImage(picture);
}

// The strokes with the inputs they were built from. A new input that affects the result must be
// added here and to the comparison in shapeStrokes(), or stale strokes will be returned.
struct ProxyEntity::ShapeStrokes {
    KeptShape shape;
    const Database* db = nullptr;
    QString styleFile;
    QString drawingFile;
    uint64_t fontGeneration = 0;
    std::vector<ge::Point3dArray> strokes;
};

namespace {
// Guards the kept strokes of every SHAPE: extents and drawing may run on several threads.
std::mutex g_shapeStrokesMutex;
} // namespace

// Gathers the current inputs into a new object, returns the cached one if its inputs are equal,
// and otherwise fills and stores the new one. Callers hold a shared pointer, so their strokes stay
// alive when another thread replaces the cache.
std::shared_ptr<const ProxyEntity::ShapeStrokes> ProxyEntity::shapeStrokes() const
{
    if (!m_data.shape)
        return nullptr;
    const KeptShape& s = *m_data.shape;
    Database* db = database();
    if (!db || !s.style)
        return nullptr;
    ObjectPtr<TextStyleTableRecord> style = db->getObjectId(Handle(s.style), false).tryOpen<TextStyleTableRecord>();
    if (!style)
        return nullptr;
    auto made = std::make_shared<ShapeStrokes>();
    made->shape = s;
    made->db = db;
    made->styleFile = style->fileName();
    made->drawingFile = db->getFilename();
    made->fontGeneration = text::FontManager::instance().generation();
    {
        std::lock_guard lock(g_shapeStrokesMutex);
        // Only a reference, but the return copies the pointer before the lock is released.
        const std::shared_ptr<const ShapeStrokes>& kept = m_shapeStrokes;
        if (kept && kept->shape == made->shape && kept->db == made->db && kept->styleFile == made->styleFile
            && kept->drawingFile == made->drawingFile && kept->fontGeneration == made->fontGeneration)
            return kept;
    }
    // Font loading and stroke building run outside the lock. Two threads may then do the same
    // work, and the later one's result stays in the cache.
    const std::shared_ptr<const text::ShapeFont> file = text::FontManager::instance().shapeFile(made->styleFile, db);
    // Without a glyph the strokes stay empty. That result is cached too, so the search is not
    // repeated until an input changes.
    const gi::StrokeGlyph* glyph = file && s.number > 0 ? file->glyph(uint32_t(s.number)) : nullptr;
    if (glyph) {
        // Shape units scaled by the size, stretched by the width factor, slanted by the
        // obliquing angle and turned by the rotation, in the plane of the normal.
        const double shear = std::tan(s.oblique), c = std::cos(s.rotation), sn = std::sin(s.rotation);
        const ge::Matrix3d toWorld = ge::Matrix3d::planeToWorld(s.normal);
        // The position goes into plane coordinates first, because the scaling, slant and turn
        // below are done in two dimensions.
        const ge::Point3d origin = toWorld.inverse() * s.position;
        size_t at = 0;
        // The glyph keeps its points in one flat list and a point count per polyline, so the index
        // runs on from one polyline to the next.
        for (uint32_t count : glyph->polylines) {
            ge::Point3dArray stroke;
            for (uint32_t i = 0; i < count && at < glyph->points.size(); ++i, ++at) {
                const ge::Point2d& p = glyph->points[at];
                // With size 2, width factor 1 and a slant whose tangent is 0.5, point (1, 1) gives
                // x = 2 * (1 + 0.5) = 3 and y = 2. A quarter turn then puts it at (-2, 3) from the
                // origin.
                const double x = s.size * (p.x * s.widthFactor + p.y * shear), y = s.size * p.y;
                stroke.push_back(toWorld * ge::Point3d(origin.x + x * c - y * sn, origin.y + x * sn + y * c, origin.z));
            }
            if (stroke.size() >= 2)
                made->strokes.push_back(std::move(stroke));
        }
    }
    std::lock_guard lock(g_shapeStrokesMutex);
    m_shapeStrokes = made;
    return made;
}

bool ProxyEntity::getGeomExtents(ge::Extents3d& extents) const
{
    if (m_data.shape) {
        ge::Extents3d e;
        if (const std::shared_ptr<const ShapeStrokes> kept = shapeStrokes())
            for (const ge::Point3dArray& stroke : kept->strokes)
                for (const ge::Point3d& p : stroke)
                    e.addPoint(p);
        // A shape without strokes has no extents; its graphics are not tried.
        if (!e.isValidExtents())
            return false;
        extents = e;
        return true;
    }
    ge::Point3dArray frame;
    if (imageFrame(frame)) {
        extents = ge::Extents3d();
        for (const ge::Point3d& p : frame)
            extents.addPoint(p);
        return true;
    }
    ProxyGraphicsReader r(m_data.graphics);
    // Extents records are gathered apart from the box computed from the geometry, since they win
    // over it when present.
    ge::Extents3d e, declared;
    r.forEach([&](int op, int at, int len) {
        if (op == 1 && len >= 48) {
            declared.addPoint(r.readPoint(at));
            declared.addPoint(r.readPoint(at + 24));
        } else if (op == 2 && len >= 32) {
            ge::Point3d c = r.readPoint(at);
            double rad = r.readDouble(at + 24);
            // The radius is added along all three axes, so the box holds the circle whatever its
            // normal, though it may be larger than needed.
            e.addPoint(c - ge::Vector3d(rad, rad, rad));
            e.addPoint(c + ge::Vector3d(rad, rad, rad));
        } else if ((op == 6 || op == 7) && len >= 4) {
            int n = r.readInt(at);
            // The stored count is capped by the data length: a count of 3 in 52 bytes yields two
            // points, as the third would need 76.
            for (int k = 0; k < n && 4 + 24 * (k + 1) <= len; ++k)
                e.addPoint(r.readPoint(at + 4 + 24 * k));
        }
    });
    if (declared.isValidExtents()) {
        extents = declared;
        return true;
    }
    if (!e.isValidExtents())
        return false;
    extents = e;
    return true;
}

bool ProxyEntity::worldDraw(gi::WorldDraw* wd) const
{
    // A raster image shows its picture under the frame or the picture its drawing keeps.
    if (m_data.dxfName == QLatin1String("IMAGE"))
        drawImagePicture(wd);
    ge::Point3dArray frame;
    // Reached whether or not a picture was drawn, so an image with a missing file still shows its
    // frame.
    if (imageFrame(frame)) {
        wd->geometry().polyline(int(frame.size()), frame.data());
        return true;
    }
    if (const std::shared_ptr<const ShapeStrokes> kept = shapeStrokes())
        for (const ge::Point3dArray& stroke : kept->strokes)
            wd->geometry().polyline(int(stroke.size()), stroke.data());
    ProxyGraphicsReader r(m_data.graphics);
    r.forEach([&](int op, int at, int len) {
        // A circle needs centre, radius and normal, 24 + 8 + 24 = 56 bytes; an arc adds a start
        // vector and an angle, 88 in all.
        if (op == 2 && len >= 56) {
            wd->geometry().circle(r.readPoint(at), r.readDouble(at + 24), r.readVector(at + 32));
        } else if (op == 4 && len >= 88) {
            wd->geometry().circularArc(r.readPoint(at), r.readDouble(at + 24), r.readVector(at + 32),
                                       r.readVector(at + 56), r.readDouble(at + 80));
        } else if ((op == 6 || op == 7) && len >= 4) {
            int n = r.readInt(at);
            ge::Point3dArray pts;
            for (int k = 0; k < n && 4 + 24 * (k + 1) <= len; ++k)
                pts.push_back(r.readPoint(at + 4 + 24 * k));
            if (pts.size() >= 2) {
                if (op == 6)
                    wd->geometry().polyline(int(pts.size()), pts.data());
                else
                    wd->geometry().polygon(int(pts.size()), pts.data());
            }
        }
    });
    return true;
}

// An image entity reads its file name from the data set here, through the handle of its
// definition.
void ProxyObject::setProxyData(const ProxyData& d)
{
    assertWriteEnabled();
    m_data = d;
}

} // namespace cad::db
