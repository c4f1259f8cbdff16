/*
 * Builds a drawing in memory, draws it through a painter device and reads the resulting pixels
 * back. A test creates a Scene, fills its database with the helper methods, calls frame() to draw,
 * and then looks up single pixels through pixelOf or searches and counts colours with the free
 * functions. The scene's database, context, device and layout helper depend on one another and
 * live as long as the Scene. Colour comparisons use the red, green and blue channels only.
 */
#pragma once

// A small drawing shown in a QPainter image device: world (0,0)-(100,100) fills a
// 200 x 200 image, so world (x, y) is pixel (2x, 200 - 2y).

#include "cad/db/BlockTable.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/View.h"

#include <QImage>
#include <cmath>

namespace gstest {

using namespace cad;

// Holds for the default 200 x 200 scene only. World y = 50.25 gives 99.5 and so row 99, well
// inside the row, while y = 50 falls on the border between two rows. World y = 0 gives row 200,
// one below the last row of the image.
inline QPoint pixelOf(double x, double y) { return QPoint(int(std::floor(2.0 * x)), int(std::floor(200.0 - 2.0 * y))); }

struct Scene {
    // The order of these members matters: the context is built from db.get(), and members are
    // destroyed in reverse, so the database goes last.
    db::DatabasePtr db = db::Database::create();
    gi::ContextForDbDatabase context{db.get()};
    RefPtr<gs::PainterDevice> device = gs::PainterDevice::create();
    RefPtr<gs::LayoutHelper> helper;

    explicit Scene(gs::ColorRef background = 0, int w = 200, int h = 200)
    {
        helper = gs::setupActiveLayoutViews(device.get(), &context);
        device->setBackgroundColor(background);
        device->onSize(gs::DCRect(0, w, h, 0));
        // Looks straight down at (50, 50) with a field of 100 x 100, which at the default size
        // makes two pixels per world unit. With another w or h the mapping of pixelOf no longer
        // applies.
        view()->setView(ge::Point3d(50, 50, 1), ge::Point3d(50, 50, 0), ge::Vector3d::kYAxis(), 100.0, 100.0);
    }
    gs::View* view() const { return helper->activeView(); }
    gs::Model* model() const { return helper->gsModel(); }

    // A new entity with the database's defaults.
    template <class T>
    db::ObjectPtr<T> make()
    {
        // The entity is not in the drawing until it is passed to add().
        db::ObjectPtr<T> e = T::createObject();
        e->setDatabaseDefaults(db.get());
        return e;
    }
    db::ObjectId add(const db::EntityPtr& e, db::ObjectId space = db::ObjectId())
    {
        // A null space means model space; pass an id from block() to fill a block instead.
        if (space.isNull())
            space = db->getModelSpaceId();
        db::ObjectPtr<db::BlockTableRecord> ms = space.open<db::BlockTableRecord>(db::kForWrite);
        return ms->appendEntity(e);
    }
    db::ObjectId line(double x0, double y0, double x1, double y1, int color = 7, db::ObjectId space = db::ObjectId())
    {
        auto l = make<db::Line>();
        l->setStartPoint(ge::Point3d(x0, y0, 0));
        l->setEndPoint(ge::Point3d(x1, y1, 0));
        db::ObjectId id = add(db::EntityPtr(l), space);
        // 256 leaves the colour that setDatabaseDefaults gave. Any other index is set on the
        // entity once it is in the database.
        if (color != 256) {
            db::ObjectPtr<db::Entity> e = id.open<db::Entity>(db::kForWrite);
            e->setColorIndex(color);
        }
        return id;
    }
    db::ObjectId text(const QString& str, double height, const ge::Point3d& at, int color,
                      db::ObjectId space = db::ObjectId())
    {
        auto t = make<db::Text>();
        t->setTextString(str);
        t->setHeight(height);
        t->setPosition(at);
        t->setColorIndex(color);
        return add(db::EntityPtr(t), space);
    }
    db::ObjectId layer(const QString& name, int color = 7)
    {
        db::ObjectPtr<db::LayerTable> t = db->getLayerTableId().open<db::LayerTable>(db::kForWrite);
        auto l = db::LayerTableRecord::createObject();
        l->setName(name);
        l->setColor(cm::Color::fromIndex(color));
        return t->add(db::ObjectPtr<db::SymbolTableRecord>(l));
    }
    // The new block is empty; its id serves as the space argument of add(), line() and text().
    db::ObjectId block(const QString& name)
    {
        db::ObjectPtr<db::BlockTable> t = db->getBlockTableId().open<db::BlockTable>(db::kForWrite);
        auto b = db::BlockTableRecord::createObject();
        b->setName(name);
        return t->add(db::ObjectPtr<db::SymbolTableRecord>(b));
    }
    // Draws what is due and hands out a reference, not a copy. Read what you need from it before
    // asking for another frame.
    const QImage& frame()
    {
        device->update();
        return device->image();
    }
};

inline QRgb rgbOf(int r, int g, int b) { return qRgb(r, g, b); }

// True when some pixel within radius of p has the colour.
inline bool hasColorNear(const QImage& img, QPoint p, QRgb color, int radius = 1)
{
    // Searches a square of 2 * radius + 1 pixels a side: 9 pixels for radius 1, only p itself for
    // radius 0. Positions outside the image are passed over.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            QPoint q = p + QPoint(dx, dy);
            if (img.rect().contains(q) && (img.pixel(q) & 0xFFFFFF) == (color & 0xFFFFFF))
                return true;
        }
    return false;
}

// Number of pixels of a colour in a rectangle.
inline int countColor(const QImage& img, const QRect& r, QRgb color)
{
    int n = 0;
    // Clipping keeps pixel() within the image. QRect's bottom() and right() are the last row and
    // column inside, hence <= in the loops; with no overlap the loops do not run and the count is
    // 0.
    QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF))
                ++n;
    return n;
}

// Number of pixels mostly of a colour (anti-aliased text): each channel within 100 of it.
inline int countNear(const QImage& img, const QRect& r, QRgb color)
{
    int n = 0;
    QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x) {
            QRgb p = img.pixel(x, y);
            // All three channels must be close, and a difference of exactly 100 is already too
            // far: for 255, a channel of 156 counts and 155 does not.
            if (std::abs(qRed(p) - qRed(color)) < 100 && std::abs(qGreen(p) - qGreen(color)) < 100
                && std::abs(qBlue(p) - qBlue(color)) < 100)
                ++n;
        }
    return n;
}

// Number of pixels that differ from the background.
inline int countNot(const QImage& img, const QRect& r, QRgb background)
{
    // The mask drops alpha, so a background written as 0x203040 equals a pixel read as 0xFF203040.
    int n = 0;
    QRect c = r.intersected(img.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++n;
    return n;
}

} // namespace gstest
