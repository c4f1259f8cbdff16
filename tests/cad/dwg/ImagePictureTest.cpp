// Raster images of a drawing show the picture of the file their definition names (here
// found beside the drawing), placed by their corner and pixel vectors and clipped to their
// boundary; without a picture that loads they keep their frame.

#include "DxfTestReader.h"

#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptImage.h"
#include "cad/gi/PictureCache.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/View.h"
#include "support/ImageDrawing.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <cmath>
#include <gtest/gtest.h>

using namespace cad;
using namespace imagetest;

namespace {

// An image as the DXF export gives it.
struct ImageShape {
    QString handle;
    ge::Point3d origin;
    ge::Vector3d u, v;
    int width = 0, height = 0;
    std::vector<ge::Point2d> boundary; // pixels, (-0.5, -0.5) the top left corner, y down
    // The centre of pixel (x, y).
    ge::Point3d world(int x, int y) const { return origin + u * (x + 0.5) + v * (height - 0.5 - y); }
};

std::vector<ImageShape> imagesOf(const QString& dxf)
{
    std::vector<ImageShape> out;
    for (const dxftest::Entity& e : dxftest::readDxf(dxf).entities) {
        if (e.type != QLatin1String("IMAGE"))
            continue;
        auto num = [&](int code) { return e.groups.count(code) ? e.groups.find(code)->second.toDouble() : 0.0; };
        ImageShape s;
        s.handle = e.handle;
        s.origin = ge::Point3d(num(10), num(20), num(30));
        s.u = ge::Vector3d(num(11), num(21), num(31));
        s.v = ge::Vector3d(num(12), num(22), num(32));
        s.width = int(num(13));
        s.height = int(num(23));
        auto xs = e.groups.equal_range(14);
        auto ys = e.groups.equal_range(24);
        for (auto x = xs.first, y = ys.first; x != xs.second && y != ys.second; ++x, ++y)
            s.boundary.emplace_back(x->second.toDouble(), y->second.toDouble());
        out.push_back(s);
    }
    return out;
}

// 1 inside the loop farther than margin from its edges, -1 outside so, 0 near an edge.
int sideOf(const std::vector<ge::Point2d>& loop, const ge::Point2d& p, double margin)
{
    bool inside = false;
    double nearest = 1e300;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const ge::Point2d& a = loop[i];
        const ge::Point2d& b = loop[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return nearest < margin ? 0 : (inside ? 1 : -1);
}

// The view: 900 x 750 pixels, 50 a drawing unit, around the five images.
constexpr int kW = 900, kH = 750;
constexpr double kScale = 50.0, kCx = 25.73, kCy = 7.87;

QPoint devicePixel(const ge::Point3d& p)
{
    return QPoint(int(std::floor((p.x - kCx) * kScale + kW / 2.0)), int(std::floor((kCy - p.y) * kScale + kH / 2.0)));
}

// Looking down on the drawing, or from the front and above (eye, up).
QImage render(db::Database* db, const ge::Vector3d& eye = ge::Vector3d::kZAxis(),
              const ge::Vector3d& up = ge::Vector3d::kYAxis())
{
    RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
    gi::ContextForDbDatabase context(db);
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(device.get(), &context);
    device->setBackgroundColor(0);
    device->onSize(gs::DCRect(0, kW, kH, 0));
    const ge::Point3d target(kCx, kCy, 0);
    helper->activeView()->setView(target + eye, target, up, kW / kScale, kH / kScale);
    device->update();
    return device->image().convertToFormat(QImage::Format_RGB32);
}

// What the picture shows at sample pixels of the five images, inside and outside their boundaries.
struct Seen {
    int inside = 0, insideShown = 0, outside = 0, outsideShown = 0;
    int wrong = 0; // pixels of another quarter's colour than the picture has there
};

Seen look(const QImage& img, const std::vector<ImageShape>& shapes)
{
    Seen s;
    for (const ImageShape& shape : shapes)
        for (int y = 3; y < shape.height - 3; y += 5)
            for (int x = 3; x < shape.width - 3; x += 5) {
                // Four pixels of the picture (more than five of the screen) from its quarters' edges.
                if (std::abs(2 * x + 1 - shape.width) < 8 || std::abs(2 * y + 1 - shape.height) < 8)
                    continue;
                const int side = sideOf(shape.boundary, ge::Point2d(x, y), 4.0);
                if (side == 0)
                    continue;
                const QRgb got = img.pixel(devicePixel(shape.world(x, y))) & 0xFFFFFF;
                const bool shown = got == (quarterOf(x, y, shape.width, shape.height) & 0xFFFFFF);
                if (!shown && isQuarterColor(got))
                    ++s.wrong;
                (side > 0 ? s.inside : s.outside) += 1;
                (side > 0 ? s.insideShown : s.outsideShown) += shown ? 1 : 0;
            }
    return s;
}

class ImagePictures : public testing::TestWithParam<const char*> {};

// Every sample inside a boundary shows the quarter of the picture it lies in (the picture's
// top left at the frame's top left), none outside; the five images share one decoding.
TEST_P(ImagePictures, ShowThePictureFoundBesideTheDrawing)
{
    const QString path = copyOfLeader(GetParam());
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    const std::vector<ImageShape> shapes = imagesOf(testpaths::moreSamplesDir() + QLatin1Char('/')
                                                    + QLatin1String(GetParam()) + QStringLiteral("/Leader.dxf"));
    ASSERT_EQ(shapes.size(), 5u);
    ASSERT_TRUE(putPicture(path, quarteredPicture()));
    const int decodes = gi::PictureCache::instance().decodes();
    RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
    const Seen seen = look(render(d.get()), shapes);
    EXPECT_GT(seen.inside, 1000);
    EXPECT_GT(seen.outside, 1000);
    EXPECT_EQ(seen.insideShown, seen.inside);
    EXPECT_EQ(seen.outsideShown, 0);
    EXPECT_EQ(seen.wrong, 0);
    EXPECT_EQ(gi::PictureCache::instance().decodes(), decodes + 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, ImagePictures, testing::Values("2004", "2010"));

// Where the display flags' show bit, the clipping state and the clip mode lie in an image's
// own data (a 2010 record: the flags 7 as a byte after their two-bit code).
struct FlagBits {
    uint64_t show = 0, showUnaligned = 0, clipping = 0, clipMode = 0;
};

FlagBits flagBitsOf(const db::ProxyData& pd)
{
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    r.setPos(pd.ownDataBit);
    r.BL();
    r.BD3();
    r.BD3v();
    r.BD3v();
    r.RD();
    r.RD();
    FlagBits f;
    const uint64_t at = r.pos();
    EXPECT_EQ(r.BS(), 7u);
    EXPECT_EQ(r.pos() - at, 10u);
    f.show = at + 9;
    f.showUnaligned = at + 8;
    f.clipping = r.pos();
    EXPECT_TRUE(r.B());
    r.RC();
    r.RC();
    r.RC();
    f.clipMode = r.pos();
    EXPECT_FALSE(r.B());
    return f;
}

void flip(QByteArray& bytes, uint64_t bit)
{
    bytes[qsizetype(bit >> 3)] = char(bytes[qsizetype(bit >> 3)] ^ (0x80 >> (bit & 7)));
}

// The display flags and the clip settings of each image decide where its picture shows.
TEST(ImagePictures, FollowTheirDisplayAndClipSettings)
{
    const QString path = copyOfLeader("2010");
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    const std::vector<ImageShape> shapes = imagesOf(testpaths::moreSamplesDir() + QStringLiteral("/2010/Leader.dxf"));
    ASSERT_TRUE(putPicture(path, quarteredPicture()));
    const struct {
        const char* name;
        bool show, clipping, clipMode; // bits flipped
        bool inside, outside;          // the picture shows
    } cases[] = {
        {"hidden", true, false, false, false, false},
        {"unclipped", false, true, false, true, true},
        {"clipped outside the boundary", false, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
        for (const ImageShape& shape : shapes) {
            auto image = d->getObjectId(db::Handle::fromAscii(shape.handle)).open<db::ProxyEntity>(db::kForWrite);
            db::ProxyData pd = image->proxyData();
            const FlagBits bits = flagBitsOf(pd);
            for (auto [on, bit] :
                 {std::pair{c.show, bits.show}, {c.clipping, bits.clipping}, {c.clipMode, bits.clipMode}})
                if (on)
                    flip(pd.record, bit);
            dwg::decodeKeptImage(pd, image->getHandle().value(), 0);
            image->setProxyData(pd);
        }
        const Seen seen = look(render(d.get()), shapes);
        EXPECT_EQ(seen.insideShown, c.inside ? seen.inside : 0);
        EXPECT_EQ(seen.outsideShown, c.outside ? seen.outside : 0);
        EXPECT_EQ(seen.wrong, 0);
    }
}

int quarterPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += isQuarterColor(img.pixel(x, y)) ? 1 : 0;
    return n;
}

// A view from above at an angle shows the pictures only while their flag for views that do
// not look straight at them is set (as saved); a plan view shows them either way.
TEST(ImagePictures, ShownInTiltedViewsByTheirFlag)
{
    const QString path = copyOfLeader("2010");
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    ASSERT_TRUE(putPicture(path, quarteredPicture()));
    const ge::Vector3d tilted(0.0, -1.0, 1.0), tiltedUp(0.0, 1.0, 1.0);
    RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
    EXPECT_GT(quarterPixels(render(d.get(), tilted, tiltedUp)), 5000);
    for (auto id : {QStringLiteral("81B"), QStringLiteral("82A"), QStringLiteral("82E"), QStringLiteral("830"),
                    QStringLiteral("836")}) {
        auto image = d->getObjectId(db::Handle::fromAscii(id)).open<db::ProxyEntity>(db::kForWrite);
        db::ProxyData pd = image->proxyData();
        flip(pd.record, flagBitsOf(pd).showUnaligned);
        dwg::decodeKeptImage(pd, image->getHandle().value(), 0);
        image->setProxyData(pd);
    }
    EXPECT_EQ(quarterPixels(render(d.get(), tilted, tiltedUp)), 0);
    EXPECT_GT(quarterPixels(render(d.get())), 50000);
}

// Without the file, or with one that does not load as a picture, the drawing is drawn as
// before: each image as the picture its drawing keeps of it.
TEST(ImagePictures, MissingOrBrokenFilesKeepTheFrame)
{
    const QString path = copyOfLeader("2010");
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    const QImage before = render(dwg::readDwgFile(path, nullptr).get());
    int drawn = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            drawn += (before.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_EQ(quarterPixels(before), 0);
    EXPECT_GT(drawn, 2000);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        quarteredPicture().save(&b, "PNG");
    }
    for (const QByteArray& bytes : {QByteArray(), QByteArray("no picture"), png.left(png.size() / 3)}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_TRUE(putPictureBytes(path, bytes));
        RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
        EXPECT_TRUE(render(d.get()) == before);
    }
}

// Printing and PDF go through the same drawing: the picture is in the page.
TEST(ImagePictures, PrintedIntoPdf)
{
    const QString path = copyOfLeader("2010");
    if (path.isEmpty())
        GTEST_SKIP() << "no further samples";
    auto pdfOf = [&]() {
        RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
        const QString out = QFileInfo(path).absolutePath() + QStringLiteral("/page.pdf");
        {
            QPdfWriter w(out);
            w.setResolution(150);
            RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
            gi::ContextForDbDatabase context(d.get());
            context.setPlotGeneration(true);
            RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(device.get(), &context);
            device->setBackgroundColor(0xFFFFFF);
            device->onSize(gs::DCRect(0, w.width(), w.height(), 0));
            helper->activeView()->zoomToExtents(1.0);
            device->setPaintDevice(&w);
            device->update();
        }
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray without = pdfOf();
    ASSERT_TRUE(without.startsWith("%PDF-"));
    EXPECT_FALSE(without.contains("/Subtype /Image"));
    ASSERT_TRUE(putPicture(path, quarteredPicture()));
    EXPECT_TRUE(pdfOf().contains("/Subtype /Image"));
}

} // namespace
