#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QPaintDevice;
class QPainter;

namespace cad::db {
class Database;
}

// One paper of the print and export dialogs, in millimetres.
struct PaperEntry {
    double width_mm = 0;
    double height_mm = 0;
    QString name;
};

// What part of the drawing goes onto the page.
enum PrintAreaMode { AreaExtents = 1, AreaDisplay = 3, AreaWindow = 4 };

// "A4横向" 297 × 210, "A4纵向" 210 × 297, "A3横向" 420 × 297, "A3纵向" 297 × 420.
QList<PaperEntry> paperSizes();
// The first entry of that name; {0, 0, "unknow"} when there is none.
PaperEntry findPaperSize(const QList<PaperEntry>& papers, const QString& name);
// The paper in pixels of a device of that resolution (dots per inch), each side truncated.
QSize paperPixels(double widthMm, double heightMm, int dpiX, int dpiY);

// Draws the drawing's active layout onto a paint device (a printer's page, a PDF page, an
// image) through the QPainter back end: the view set up from the area (AreaWindow and
// AreaDisplay: the rectangle, in the view's eye coordinates; AreaExtents: what would be
// plotted, with one drawing unit of margin on every side), the paper in the device's
// pixels at its logical resolution, on white paper with colour index 7 and palette entry
// 0 black. False for a null database or device, a view without direction, or an error
// while drawing; the scale changes nothing.
bool plotToDevice(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY,
                  double maxX, double maxY, double scale, double paperWidthMm, double paperHeightMm);
// The same into an output of that size in device pixels.
bool plotToPixels(cad::db::Database* db, QPaintDevice* device, PrintAreaMode mode, double minX, double minY,
                  double maxX, double maxY, const QSize& size);
// The same through a painter that is active on its device (a printer's page), lineweights
// at dpi dots per inch.
bool plotToPainter(cad::db::Database* db, QPainter& painter, PrintAreaMode mode, double minX, double minY, double maxX,
                   double maxY, const QSize& size, int dpi);
// The area as a picture of width × height pixels written to a BMP file; false when it could
// not be drawn or written.
bool exportBmp(cad::db::Database* db, const QString& path, PrintAreaMode mode, double minX, double minY, double maxX,
               double maxY, int width, int height);
// The drawing's model space, whichever layout is active, as the active viewport looks at it,
// zoomed to its extents (AreaExtents) into a picture of that size drawn as printed. A null
// image when it could not be drawn.
QImage renderModelSpace(cad::db::Database* db, const QSize& size);
// The drawing's extents as one PDF page 420 mm wide, as high as the extents' shape asks;
// drawn from the vector model. False when it could not be drawn or written.
bool exportPdf(cad::db::Database* db, const QString& path);
