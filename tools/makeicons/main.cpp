// Draws the toolbar icons of the editor into PNG files: makeicons OUTDIR.
// Each picture comes in two colourings: "-1" (normal) and "-2" (highlighted).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// Paints a fixed table of small pictures and saves them as transparent PNG files. pictures() pairs
// a file name stem with a drawing function, and main runs each function once per Style on a fresh
// image, so a function need not know which colouring it is making. The helpers booth, magnifier
// and arrowHead leave their pen and brush set on the painter, so a function that goes on drawing
// after one sets its own pen again. Coordinates are pixels in this square, with y growing
// downwards.
const int kSize = 32;

// ink draws main outlines and lettering, fill the inside of shapes, and accent the marks that
// stand out from them.
struct Style {
    QColor ink;
    QColor fill;
    QColor accent;
};

using Painter = std::function<void(QPainter&, const Style&)>;

// Round caps reach half the width past each end point, so a 2.4 wide line needs 1.2 pixels of room
// beyond its ends. Dashed lines build their own QPen.
QPen pen(const QColor& c, double w = 2.0) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The angle is the direction in which the head points. As y grows downwards, 0 is right, 90 down
// and -90 up. No pen is left set, so lines drawn afterwards need a new one.
void arrowHead(QPainter& p, QPointF tip, double angleDeg, const QColor& c)
{
    QPainterPath head;
    double a = qDegreesToRadians(angleDeg);
    // The two rear corners lie 6 pixels from the tip, half a radian to either side of the axis.
    // For tip (16, 3) and angle -90 they fall near (18.9, 8.3) and (13.1, 8.3), below the tip.
    QPointF b1 = tip - QPointF(qCos(a - 0.5) * 6, qSin(a - 0.5) * 6);
    QPointF b2 = tip - QPointF(qCos(a + 0.5) * 6, qSin(a + 0.5) * 6);
    head.moveTo(tip);
    head.lineTo(b1);
    head.lineTo(b2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(head);
}

void booth(QPainter& p, const Style& s, QRectF r, const QString& label = QString())
{
    p.setPen(pen(s.ink, 1.6));
    p.setBrush(s.fill);
    p.drawRect(r);
    if (!label.isEmpty()) {
        QFont f = p.font();
        // The letter height follows the box: 18 pixels high gives 8, 12 gives 5. The font stays
        // set on the painter, which lasts for one picture.
        f.setPixelSize(int(r.height() * 0.45));
        f.setBold(true);
        p.setFont(f);
        p.setPen(s.ink);
        p.drawText(r, Qt::AlignCenter, label);
    }
}

void magnifier(QPainter& p, const Style& s, QPointF c, double r)
{
    p.setPen(pen(s.accent, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    // 0.7 r on both axes is about 0.99 r from the centre, so the handle starts on the rim. With
    // centre (20, 19) and radius 6 it ends at (29.6, 28.6), still inside the picture.
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.6, r * 1.6));
}

// The table is built on the first call and shared after that. The names become file names, so they
// must be unique or a later picture overwrites an earlier one.
const std::vector<std::pair<const char*, Painter>>& pictures()
{
    static const std::vector<std::pair<const char*, Painter>> list = {
        {"zhixian",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.4));
             p.drawLine(QPointF(5, 27), QPointF(27, 5));
             p.setPen(pen(s.accent, 1.5));
             p.setBrush(s.fill);
             // The squares are centred on the line's end points and drawn after it, so they cover
             // the ends.
             p.drawRect(QRectF(3, 25, 4, 4));
             p.drawRect(QRectF(25, 3, 4, 4));
         }},
        {"yuan",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(16, 16), 11, 11);
             p.setPen(pen(s.accent, 1.5));
             p.drawLine(QPointF(16, 16), QPointF(24, 8));
             p.setBrush(s.accent);
             p.drawEllipse(QPointF(16, 16), 1.8, 1.8);
         }},
        {"xuanzhuan",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.4));
             p.setBrush(Qt::NoBrush);
             // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
             // o'clock. The arc runs from 30 to 310 degrees, leaving a gap on the right, and the
             // arrow head sits at its start.
             p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 280 * 16);
             arrowHead(p, QPointF(25.5, 10), -60, s.accent);
         }},
        {"hebingzhanwei",
         [](QPainter& p, const Style& s) {
             booth(p, s, QRectF(3, 8, 12, 16));
             booth(p, s, QRectF(17, 8, 12, 16));
             p.setPen(pen(s.accent, 2.2));
             p.drawLine(QPointF(11, 16), QPointF(21, 16));
             // The heads point at each other, and each tip crosses the 2 pixel gap to the edge of
             // the other box.
             arrowHead(p, QPointF(17, 16), 0, s.accent);
             arrowHead(p, QPointF(15, 16), 180, s.accent);
         }},
        {"jingxiang",
         [](QPainter& p, const Style& s) {
             p.setPen(QPen(s.accent, 1.5, Qt::DashLine));
             p.drawLine(QPointF(16, 2), QPointF(16, 30));
             p.setPen(pen(s.ink, 1.6));
             p.setBrush(s.fill);
             p.drawPolygon(QPolygonF({QPointF(13, 8), QPointF(13, 26), QPointF(3, 26)}));
             p.setBrush(Qt::NoBrush);
             // Mirrors the filled triangle about x = 16: each x becomes 32 - x, so 13 gives 19 and
             // 3 gives 29.
             p.drawPolygon(QPolygonF({QPointF(19, 8), QPointF(19, 26), QPointF(29, 26)}));
         }},
        {"shanchuzhanwei",
         [](QPainter& p, const Style& s) {
             booth(p, s, QRectF(4, 6, 20, 18));
             // This red is fixed and does not change with the Style.
             p.setPen(pen(QColor(210, 40, 40), 2.6));
             p.drawLine(QPointF(18, 18), QPointF(28, 28));
             p.drawLine(QPointF(28, 18), QPointF(18, 28));
         }},
        {"sousuozhanwei",
         [](QPainter& p, const Style& s) {
             booth(p, s, QRectF(3, 4, 18, 16), QStringLiteral("A"));
             magnifier(p, s, QPointF(20, 19), 6);
         }},
        {"chexiao",
         [](QPainter& p, const Style& s) {
             QPainterPath path;
             path.moveTo(9, 13);
             path.cubicTo(16, 6, 28, 10, 26, 22);
             p.setPen(pen(s.ink, 2.6));
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
             // The head's base falls near (9.6, 13.4), where the curve starts, so the two join.
             arrowHead(p, QPointF(5, 16), 150, s.accent);
         }},
        {"juxing",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.4));
             p.setBrush(s.fill);
             p.drawRect(QRectF(5, 8, 22, 16));
             p.setPen(pen(s.accent, 1.5));
             p.drawRect(QRectF(3, 22, 4, 4));
             p.drawRect(QRectF(25, 6, 4, 4));
         }},
        {"chongpaizhanweihao",
         [](QPainter& p, const Style& s) {
             booth(p, s, QRectF(2, 3, 13, 12), QStringLiteral("1"));
             booth(p, s, QRectF(17, 3, 13, 12), QStringLiteral("2"));
             booth(p, s, QRectF(2, 17, 13, 12), QStringLiteral("3"));
             booth(p, s, QRectF(17, 17, 13, 12), QStringLiteral("4"));
         }},
        {"huifu",
         [](QPainter& p, const Style& s) {
             QPainterPath path;
             // Mirror image of "chexiao": each x is 32 minus its counterpart, and the arrow angle
             // 150 becomes 30. Change both together.
             path.moveTo(23, 13);
             path.cubicTo(16, 6, 4, 10, 6, 22);
             p.setPen(pen(s.ink, 2.6));
             p.setBrush(Qt::NoBrush);
             p.drawPath(path);
             arrowHead(p, QPointF(27, 16), 30, s.accent);
         }},
        {"duobianxing",
         [](QPainter& p, const Style& s) {
             QPolygonF hex;
             // The 30 degree offset puts corners at the bottom and top, (16, 28) and (16, 4),
             // leaving the left and right sides upright.
             for (int i = 0; i < 6; ++i)
                 hex << QPointF(16 + 12 * qCos(qDegreesToRadians(60.0 * i + 30)),
                                16 + 12 * qSin(qDegreesToRadians(60.0 * i + 30)));
             p.setPen(pen(s.ink, 2.2));
             p.setBrush(s.fill);
             p.drawPolygon(hex);
         }},
        {"yidong",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.2));
             p.drawLine(QPointF(16, 5), QPointF(16, 27));
             p.drawLine(QPointF(5, 16), QPointF(27, 16));
             arrowHead(p, QPointF(16, 3), -90, s.accent);
             arrowHead(p, QPointF(16, 29), 90, s.accent);
             arrowHead(p, QPointF(3, 16), 180, s.accent);
             arrowHead(p, QPointF(29, 16), 0, s.accent);
         }},
        {"xiugaifenqu",
         [](QPainter& p, const Style& s) {
             p.setPen(QPen(s.ink, 1.8, Qt::DashLine));
             p.setBrush(s.fill);
             p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(20, 4), QPointF(22, 20), QPointF(5, 24)}));
             p.setPen(pen(s.accent, 3.0));
             p.drawLine(QPointF(16, 28), QPointF(28, 16));
             p.setPen(pen(s.ink, 1.2));
             // Carries the thick stroke's diagonal on to a thin point.
             p.drawLine(QPointF(14, 30), QPointF(16, 28));
         }},
        {"huizhifenqu",
         [](QPainter& p, const Style& s) {
             p.setPen(QPen(s.ink, 1.8, Qt::DashLine));
             p.setBrush(s.fill);
             p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(27, 7), QPointF(25, 27), QPointF(6, 24)}));
             p.setPen(pen(s.accent, 2.0));
             p.drawLine(QPointF(12, 16), QPointF(20, 16));
             p.drawLine(QPointF(16, 12), QPointF(16, 20));
         }},
        {"wenzi",
         [](QPainter& p, const Style& s) {
             QFont f = p.font();
             f.setPixelSize(26);
             f.setBold(true);
             f.setFamily(QStringLiteral("Serif"));
             p.setFont(f);
             p.setPen(s.ink);
             p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("A"));
             p.setPen(pen(s.accent, 1.6));
             p.drawLine(QPointF(6, 29), QPointF(26, 29));
         }},
        {"dangehuizhi",
         [](QPainter& p, const Style& s) {
             booth(p, s, QRectF(4, 6, 20, 18), QStringLiteral("A1"));
             p.setPen(pen(s.accent, 2.2));
             // The three strokes all cross at (27, 27).
             p.drawLine(QPointF(24, 24), QPointF(30, 30));
             p.drawLine(QPointF(27, 21), QPointF(27, 29));
             p.drawLine(QPointF(23, 27), QPointF(31, 27));
         }},
        {"duoxianduan",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 2.4));
             p.setBrush(Qt::NoBrush);
             QPolygonF pl({QPointF(4, 26), QPointF(10, 8), QPointF(20, 22), QPointF(28, 6)});
             p.drawPolyline(pl);
             p.setPen(pen(s.accent, 1.3));
             p.setBrush(s.fill);
             // The squares are placed from the polyline's own points, so moving a point moves its
             // square.
             for (const QPointF& v : pl)
                 p.drawRect(QRectF(v.x() - 2, v.y() - 2, 4, 4));
         }},
        {"buzhuo",
         [](QPainter& p, const Style& s) {
             p.setPen(pen(s.ink, 1.6));
             p.drawLine(QPointF(2, 16), QPointF(30, 16));
             p.drawLine(QPointF(16, 2), QPointF(16, 30));
             p.setPen(pen(s.accent, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(10, 10, 12, 12));
         }},
    };
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which the text drawing needs for its fonts. A value
    // set by the caller is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: makeicons OUTDIR\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself with any missing parents, and succeeds if it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 2;
    // The order fixes the file suffix: the first entry is written as "-1", the second as "-2".
    const Style styles[2] = {
        {QColor(40, 62, 96), QColor(214, 228, 245), QColor(30, 120, 210)},
        {QColor(150, 70, 10), QColor(255, 230, 200), QColor(235, 120, 20)},
    };
    for (const auto& [name, draw] : pictures()) {
        for (int v = 0; v < 2; ++v) {
            QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it must be cleared before painting.
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            draw(p, styles[v]);
            // Painting has to be finished before the image is saved.
            p.end();
            QString file = out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(v + 1));
            // The first failed write ends the run with status 1, leaving the pictures already
            // written in place; 2 stands for bad usage or a folder that cannot be made.
            if (!img.save(file, "PNG"))
                return 1;
        }
    }
    return 0;
}
