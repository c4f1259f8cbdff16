/*
 * Draws a drawing into a Qt paint device at a given pixel size and builds the BMP, PDF and
 * in-memory pictures on top of that. Each route ends in plotting_detail::plot, which sets up the
 * layout views, aims the active view at the wanted area and paints through a PainterDevice.
 * plotToDevice turns millimetres into pixels and hands over to plotToPixels, which adds the
 * device's resolution, while plotToPainter takes both from its caller. A cad::Error thrown inside
 * plot comes back to the callers as false.
 */
#include "app/Plotting.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/Palette.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace plotting_detail {

// Inches per millimetre as the page size is computed.
constexpr double kInchesPerMm = 0.0393701;
// PDF pages: their width, and the resolution the drawing is laid out at.
constexpr double kPdfPageWidthMm = 420.0;
// At this resolution the 420 mm width comes to 9921 pixels.
constexpr int kPdfResolution = 600;

// The page into a paint device of that size in pixels, lineweights at that resolution.
// Onto an active painter of the device when one is given; model space instead of the
// active layout when asked.
bool plot(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY, double maxX,
          double maxY, const QSize& size, int dpi, QPainter* active = nullptr, bool modelSpace = false);

} // namespace plotting_detail

QList<PaperEntry> paperSizes()
{
    // findPaperSize compares these names exactly, so a renamed entry needs the same text in the
    // paper boxes of both dialogs.
    return {{297, 210, QStringLiteral("A4横向")},
            {210, 297, QStringLiteral("A4纵向")},
            {420, 297, QStringLiteral("A3横向")},
            {297, 420, QStringLiteral("A3纵向")}};
}

PaperEntry findPaperSize(const QList<PaperEntry>& papers, const QString& name)
{
    for (const PaperEntry& p : papers)
        if (p.name == name)
            return p;
    // The zero sides are what makes an unknown name fail later: exportBmp refuses a 0 × 0 picture
    // and PrintSettingDlg::printPage refuses the paper with a message.
    return {0, 0, QStringLiteral("unknow")};
}

QSize paperPixels(double widthMm, double heightMm, int dpiX, int dpiY)
{
    // A4横向 at 600 dots per inch: 297 × 0.0393701 × 600 = 7015.75 and 210 × 0.0393701 × 600 =
    // 4960.63, so 7015 × 4960 pixels.
    return QSize(int(dpiX * (widthMm * plotting_detail::kInchesPerMm)),
                 int(dpiY * (heightMm * plotting_detail::kInchesPerMm)));
}

bool plotToDevice(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY,
                  double maxX, double maxY, double, double paperWidthMm, double paperHeightMm)
{
    if (!device)
        return false;
    // Width goes by the horizontal and height by the vertical resolution, so the paper keeps its
    // shape on a device whose dots are not square.
    return plotToPixels(db, device, mode, minX, minY, maxX, maxY,
                        paperPixels(paperWidthMm, paperHeightMm, device->logicalDpiX(), device->logicalDpiY()));
}

bool exportBmp(cad::db::Database* db, const QString& path, PrintAreaMode mode, double minX, double minY, double maxX,
               double maxY, int width, int height)
{
    if (!db || width <= 0 || height <= 0)
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. White also stays as the whole picture when plot
    // succeeds without an active view to draw.
    image.fill(Qt::white);
    // The file is written only after the drawing succeeded; a failed plot leaves the path
    // untouched.
    return plotToPixels(db, &image, mode, minX, minY, maxX, maxY, QSize(width, height)) && image.save(path, "BMP");
}

bool exportPdf(cad::db::Database* db, const QString& path)
{
    if (!db)
        return false;
    // The page's height follows the drawing's shape: width × (height / width) of the
    // extents as seen in the view, √2 : 1 without them.
    double ratio = 0.7071;
    {
        cad::gi::ContextForDbDatabase ctx(db);
        // This device only serves to measure the extents and nothing is painted on it. The block
        // ends before plotToDevice sets up its own context and views.
        cad::RefPtr<cad::gs::PainterDevice> probe = cad::gs::PainterDevice::create();
        cad::RefPtr<cad::gs::LayoutHelper> layout = cad::gs::setupActiveLayoutViews(probe.get(), &ctx);
        cad::ge::Extents3d eye;
        if (layout && layout->activeView() && layout->activeView()->plotExtents(eye)) {
            // The 2.0 is the same margin plot adds to its field, so page and field have one shape.
            // Extents of 98 × 48 give 100 × 50, a ratio of 0.5 and a page 210 mm high.
            const double w = eye.maxPoint().x - eye.minPoint().x + 2.0;
            const double h = eye.maxPoint().y - eye.minPoint().y + 2.0;
            if (w > 1e-10)
                ratio = h / w;
        }
    }
    const double widthMm = plotting_detail::kPdfPageWidthMm;
    // Limits the height for extreme shapes: a ratio above about 11.9 stops at 5000 mm, and a
    // nearly flat one still gets 1 mm.
    const double heightMm = std::clamp(widthMm * ratio, 1.0, 5000.0);
    QPdfWriter pdf(path);
    pdf.setCreator(QStringLiteral("morva"));
    // Has to be set before plotToDevice, which reads the writer's logical resolution to size the
    // page in pixels.
    pdf.setResolution(plotting_detail::kPdfResolution);
    if (!pdf.setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter))
        || !pdf.setPageMargins(QMarginsF(0, 0, 0, 0)))
        return false;
    const bool drawn = plotToDevice(db, &pdf, AreaExtents, 0, 0, 0, 0, 1.0, widthMm, heightMm);
    // plot does not report whether the writer could create its file, so a missing or empty file
    // counts as a failure here.
    return drawn && QFileInfo(path).size() > 0;
}

bool plotToPixels(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY,
                  double maxX, double maxY, const QSize& size)
{
    if (!device)
        return false;
    // Lineweights take one resolution for both directions, the lower of the two.
    return plotting_detail::plot(db, device, mode, minX, minY, maxX, maxY, size,
                                 std::min(device->logicalDpiX(), device->logicalDpiY()));
}

bool plotToPainter(cad::db::Database* db, QPainter& painter, PrintAreaMode mode, double minX, double minY, double maxX,
                   double maxY, const QSize& size, int dpi)
{
    // plot paints on the active painter itself; the device passed along only has to get through
    // its null check.
    return painter.isActive()
           && plotting_detail::plot(db, painter.device(), mode, minX, minY, maxX, maxY, size, dpi, &painter);
}

QImage renderModelSpace(cad::db::Database* db, const QSize& size)
{
    if (!db || size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!plotting_detail::plot(db, &image, AreaExtents, 0, 0, 0, 0, size,
                               std::min(image.logicalDpiX(), image.logicalDpiY()), nullptr, true))
        return QImage();
    return image;
}

bool plotting_detail::plot(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY,
                           double maxX, double maxY, const QSize& size, int dpi, QPainter* active, bool modelSpace)
{
    if (!db || !device)
        return false;
    try {
        cad::gi::ContextForDbDatabase ctx(db);
        ctx.setPlotGeneration(true);
        cad::RefPtr<cad::gs::PainterDevice> painter = cad::gs::PainterDevice::create();
        cad::RefPtr<cad::gs::LayoutHelper> layout;
        if (modelSpace) {
            // The layout is reached through the model space block record, so it does not matter
            // which layout is active.
            cad::db::ObjectId modelLayout;
            if (auto ms = db->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead))
                modelLayout = ms->getLayoutId();
            layout = cad::gs::setupLayoutViews(modelLayout, painter.get(), &ctx);
        } else {
            layout = cad::gs::setupActiveLayoutViews(painter.get(), &ctx);
        }
        // Nothing to show counts as success: the output stays as the caller prepared it.
        if (!layout || !layout->activeView())
            return true;
        cad::gs::View* view = layout->activeView();
        const Point3d target = view->target();
        // Points from the target to the eye. With almost no length it gives no line of sight, and
        // normal() below would have nothing to normalise.
        const Vector3d direction = view->position() - target;
        if (direction.length() < 1e-6)
            return false;
        // Taken before setView changes the view, because the extents and the caller's rectangle
        // are both measured in the eye axes as they are now.
        const cad::ge::Matrix3d eyeToWorld = view->eyeToWorldMatrix();
        const Vector3d eyeX = eyeToWorld * Vector3d(1, 0, 0), eyeY = eyeToWorld * Vector3d(0, 1, 0);

        Point3d t;
        double w = 0, h = 0;
        if (mode == AreaExtents) {
            cad::ge::Extents3d eye;
            if (view->plotExtents(eye)) {
                const Point3d& mn = eye.minPoint();
                const Point3d& mx = eye.maxPoint();
                t = eyeToWorld * Point3d((mn.x + mx.x) / 2, (mn.y + mx.y) / 2, (mn.z + mx.z) / 2);
                // The margin also keeps the field 2 units wide when the extents have no width, as
                // with a single vertical line.
                w = std::abs(mx.x - mn.x) + 2.0;
                h = std::abs(mx.y - mn.y) + 2.0;
            } else {
                // Without extents the field keeps the view's present size and t stays at its
                // default.
                w = view->fieldWidth();
                h = view->fieldHeight();
            }
        } else {
            // The rectangle (10, 20) to (30, 60) gives a field of 20 × 40 whose centre lies 20
            // along eyeX and 40 along eyeY.
            w = maxX - minX;
            h = maxY - minY;
            t = Point3d() + eyeX * ((minX + maxX) / 2) + eyeY * ((minY + maxY) / 2);
        }
        if (mode != AreaDisplay) {
            const Vector3d n = direction.normal();
            // Removes the part of t along the line of sight, which puts the target in the plane
            // through the world origin. Seen from above, with n = (0, 0, 1), a centre of (5, 7, 3)
            // becomes (5, 7, 0).
            t = t - n * (t - Point3d()).dotProduct(n);
        }
        // Adding the full direction keeps the eye's distance from its target, and the unchanged up
        // vector keeps the view's rotation.
        view->setView(t + direction, t, view->upVector(), w, h,
                      view->isPerspective() ? cad::gs::View::kPerspective : cad::gs::View::kParallel);

        if (layout->hasProperty(QStringLiteral("DPI")))
            layout->setProperty(QStringLiteral("DPI"), dpi);
        layout->setBackgroundColor(0xFFFFFF);
        cad::gs::Palette palette = cad::gs::lightBackgroundPalette();
        palette[0] = 0x000000;
        layout->setLogicalPalette(palette.data(), int(palette.size()));
        // The vertical pair runs from height to 0 because pixel rows count downwards while the
        // view's y axis points up.
        layout->onSize(cad::gs::DCRect(0, size.width(), size.height(), 0));
        if (active) {
            // The caller's painter is neither begun nor ended here, so printPage can end it itself
            // and learn whether printing worked.
            painter->paint(*active);
        } else {
            painter->setPaintDevice(device);
            painter->update();
        }
        return true;
    } catch (const cad::Error& e) {
        qDebug() << "plotting failed:" << e.description();
        return false;
    }
}
