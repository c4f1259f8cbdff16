/*
 * Writes a small built-in set of symbols as drawing files, one folder per type. Each definition
 * carries a function that draws through a pen into the model space of a new drawing; once the
 * shapes are there the drawing is rendered, the picture goes into it as its preview, and the file
 * is written. The folders have the layout SdqMan looks for, with the type as the folder and the
 * name as the file. The first failure reported ends the run, and files written before it remain.
 */
#include "booth/SymbolLibrary.h"

#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/Polyline.h"
#include "cad/dwg/DwgIo.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/View.h"

#include <QBuffer>
#include <QDir>
#include <cmath>
#include <functional>
#include <vector>

using namespace cad;

namespace symbollibrary {

namespace {

// Builds one symbol's entities (millimetres, centred on the origin) in a drawing.
class SymbolPen {
public:
    SymbolPen(db::Database* db, int color) : m_db(db), m_color(color) {}

    void line(double x0, double y0, double x1, double y1)
    {
        auto l = db::Line::createObject();
        l->setStartPoint(ge::Point3d(x0, y0, 0));
        l->setEndPoint(ge::Point3d(x1, y1, 0));
        add(l);
    }
    void circle(double x, double y, double r)
    {
        auto c = db::Circle::createObject();
        c->setCenter(ge::Point3d(x, y, 0));
        c->setRadius(r);
        add(c);
    }
    void arc(double x, double y, double r, double start, double end)
    {
        auto a = db::Arc::createObject();
        a->setCenter(ge::Point3d(x, y, 0));
        a->setRadius(r);
        a->setStartAngle(start);
        a->setEndAngle(end);
        add(a);
    }
    // A closed outline, filled solid when asked.
    void outline(const std::vector<ge::Point2d>& points, bool filled, const std::vector<double>& bulges = {})
    {
        // Fewer bulges than points is allowed: the missing ones become 0, a straight edge, so that
        // b[i] exists for every vertex.
        std::vector<double> b = bulges;
        b.resize(points.size(), 0.0);
        auto p = db::Polyline::createObject();
        for (size_t i = 0; i < points.size(); ++i)
            p->addVertexAt(unsigned(i), points[i], b[i]);
        p->setClosed(true);
        add(p);
        if (!filled)
            return;
        // The hatch gets its own copy of the boundary, curved edges included. The loop has to be
        // in place before evaluateHatch, which computes the fill from it.
        auto h = db::Hatch::createObject();
        h->setDatabaseDefaults(m_db);
        h->setNormal(ge::Vector3d(0, 0, 1));
        h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
        h->appendLoop(db::Hatch::kPolyline, points, b);
        h->evaluateHatch(false);
        add(h);
    }
    // A bulge is the tangent of a quarter of the edge's angle, so 1.0 (tan 45°) is a half circle.
    // Two points at the ends of the diameter, for r = 150 at x - 150 and x + 150, close into a
    // full circle.
    void disc(double x, double y, double r)
    {
        outline({ge::Point2d(x - r, y), ge::Point2d(x + r, y)}, true, {1.0, 1.0});
    }

private:
    template <class T>
    void add(const db::ObjectPtr<T>& e)
    {
        // The defaults come first, since they set a colour of their own that would replace the
        // symbol's.
        e->setDatabaseDefaults(m_db);
        e->setColorIndex(m_color);
        db::ObjectPtr<db::BlockTableRecord> ms = m_db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        ms->appendEntity(db::EntityPtr(e));
    }

    db::Database* m_db;
    int m_color;
};

// Type and name become folder and file name and so must be valid as such. The first space in a
// name is also where the legend breaks its description.
struct SymbolDef {
    const char* type;
    const char* name;
    int color;
    std::function<void(SymbolPen&)> draw;
};

const double kPi = 3.14159265358979323846;

// No shape reaches further than 450 from the origin along either axis, and the symbols of one type
// share a colour index.
std::vector<SymbolDef> shippedSymbols()
{
    return {
        {"水", "给水点 Water supply", 5,
         [](SymbolPen& p) {
             p.circle(0, 0, 400);
             p.disc(0, 0, 150);
         }},
        {"水", "排水点 Drain", 5,
         [](SymbolPen& p) {
             p.circle(0, 0, 400);
             // The diagonals end on the circle: 400 / √2 is about 283.
             p.line(-283, -283, 283, 283);
             p.line(-283, 283, 283, -283);
         }},
        {"水", "水龙头 Tap", 5,
         [](SymbolPen& p) {
             p.outline({ge::Point2d(-400, -100), ge::Point2d(200, -100), ge::Point2d(200, 100), ge::Point2d(-400, 100)},
                       false);
             p.line(-100, 100, -100, 350);
             p.line(-300, 350, 100, 350);
             p.outline({ge::Point2d(200, -100), ge::Point2d(400, -100), ge::Point2d(400, -400), ge::Point2d(200, -400)},
                       true);
         }},
        {"电", "单相插座 Socket", 1,
         [](SymbolPen& p) {
             // The angles are radians, so 0 to kPi is the upper half circle. Its centre at -150
             // and radius 400 put the top at 250, where the pin starts.
             p.arc(0, -150, 400, 0, kPi);
             p.line(-400, -150, 400, -150);
             p.line(0, 250, 0, 450);
         }},
        {"电", "三相插座 Three-phase socket", 1,
         [](SymbolPen& p) {
             p.arc(0, -200, 400, 0, kPi);
             p.line(-400, -200, 400, -200);
             // The outer pins start on the arc too: at x = 250 it is about 312 above its centre,
             // so near y = 112.
             p.line(-250, 110, -350, 400);
             p.line(0, 200, 0, 450);
             p.line(250, 110, 350, 400);
         }},
        {"电", "配电箱 Distribution box", 1,
         [](SymbolPen& p) {
             p.outline({ge::Point2d(-450, -250), ge::Point2d(450, -250), ge::Point2d(450, 250), ge::Point2d(-450, 250)},
                       false);
             p.outline({ge::Point2d(-450, -250), ge::Point2d(450, 250), ge::Point2d(-450, 250)}, true);
         }},
        {"气", "燃气阀 Gas valve", 30,
         [](SymbolPen& p) {
             p.outline({ge::Point2d(-450, -300), ge::Point2d(0, 0), ge::Point2d(-450, 300)}, true);
             p.outline({ge::Point2d(450, -300), ge::Point2d(0, 0), ge::Point2d(450, 300)}, true);
             p.line(0, 0, 0, 400);
             p.line(-200, 400, 200, 400);
         }},
        {"气", "压缩空气 Compressed air", 30,
         [](SymbolPen& p) {
             p.circle(0, 0, 400);
             p.circle(0, 0, 220);
             p.line(-400, 0, -220, 0);
             p.line(220, 0, 400, 0);
         }},
    };
}

} // namespace

QImage renderPreview(db::Database* db, const QSize& size)
{
    gi::ContextForDbDatabase context(db);
    RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> helper = gs::setupActiveLayoutViews(device.get(), &context);
    device->setBackgroundColor(0);
    device->onSize(gs::DCRect(0, size.width(), size.height(), 0));
    // The fit depends on the size set above, and update has to draw before image is read.
    helper->activeView()->zoomToExtents(1.15);
    device->update();
    return device->image().convertToFormat(QImage::Format_RGB888);
}

void setPreview(db::Database* db, const QImage& image)
{
    // The preview holds a device-independent bitmap: a BMP file without its file header.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    QByteArray stored(1, char(2));
    // The file header of a BMP is 14 bytes long; the rest of the file follows the one leading
    // byte.
    stored.append(bmp.mid(14));
    db->setPreviewImage(stored);
}

// The text in error is written only on failure, and the pointer must not be null.
bool writeLibrary(const QString& dir, QString* error)
{
    for (const SymbolDef& s : shippedSymbols()) {
        const QString type = QString::fromUtf8(s.type);
        const QString folder = dir + QLatin1Char('/') + type;
        // Also succeeds for a folder that is already there, as it is from the second symbol of a
        // type on.
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot make %1").arg(folder);
            return false;
        }
        try {
            db::DatabasePtr d = db::Database::create(true, db::kMetric);
            d->setINSUNITS(4);
            SymbolPen pen(d.get(), s.color);
            s.draw(pen);
            // The shapes must be drawn before the rendering, and the preview set before the file
            // is written, or the file would lack it.
            setPreview(d.get(), renderPreview(d.get()));
            d->setSaved();
            dwg::writeDwgFile(d.get(), folder + QLatin1Char('/') + QString::fromUtf8(s.name) + QStringLiteral(".dwg"));
        } catch (const Error& e) {
            *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(s.name), e.description());
            return false;
        }
    }
    return true;
}

} // namespace symbollibrary
