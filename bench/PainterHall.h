#pragma once

// A synthetic hall (HallGenerator.h) drawn by the painter device in a 1600 x 1000 view
// zoomed to its extents, made once per number of booths and kept for the process.

#include "HallGenerator.h"

#include "cad/db/ContextForDbDatabase.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"

#include <QCoreApplication>
#include <cmath>
#include <map>
#include <memory>

namespace painterhall {

using namespace cad;

struct Drawing {
    db::DatabasePtr db;
    std::unique_ptr<gi::ContextForDbDatabase> context;
    RefPtr<gs::PainterDevice> device;
    RefPtr<gs::LayoutHelper> helper;
    hallgen::Hall hall;
    ge::Point3d position, target;
    double fieldWidth = 0, fieldHeight = 0;

    gs::View* view() const { return helper->activeView(); }
    void fullView() { view()->setView(position, target, ge::Vector3d::kYAxis(), fieldWidth, fieldHeight); }
    // A view of a part of the hall: fraction of its area, about its centre.
    void zoomedView(double areaFraction)
    {
        double s = std::sqrt(areaFraction);
        view()->setView(position, target, ge::Vector3d::kYAxis(), fieldWidth * s, fieldHeight * s);
    }
};

// A new hall drawn once; prepare runs on the drawing before its first frame.
template <class Prepare>
std::unique_ptr<Drawing> makeDrawing(int booths, Prepare prepare)
{
    auto d = std::make_unique<Drawing>();
    d->db = db::Database::create(true, db::kMetric);
    d->hall = hallgen::generateHall(d->db.get(), booths,
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
    prepare(d->db.get());
    d->context = std::make_unique<gi::ContextForDbDatabase>(d->db.get());
    d->device = gs::PainterDevice::create();
    d->helper = gs::setupActiveLayoutViews(d->device.get(), d->context.get());
    d->device->setBackgroundColor(0);
    d->device->onSize(gs::DCRect(0, 1600, 1000, 0));
    d->view()->zoomToExtents(1.02);
    d->position = d->view()->position();
    d->target = d->view()->target();
    d->fieldWidth = d->view()->fieldWidth();
    d->fieldHeight = d->view()->fieldHeight();
    d->device->update();
    return d;
}

inline Drawing& drawing(int booths)
{
    static std::map<int, std::unique_ptr<Drawing>> drawings;
    auto& d = drawings[booths];
    if (!d)
        d = makeDrawing(booths, [](db::Database*) {});
    return *d;
}

} // namespace painterhall
