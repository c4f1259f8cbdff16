// Draws the state pictures of the layer manager into PNG files: makelayericons OUTDIR.
// on/off (a light bulb lit or dark), unfrozen/frozen (a sun or a snowflake),
// unlock/lock (an open or a closed padlock).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

const int kSize = 16;

void bulb(QPainter& p, bool lit)
{
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(lit ? QColor(255, 214, 0) : QColor(120, 140, 170));
    p.drawEllipse(QRectF(3, 1, 10, 10));
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(5.5, 11, 5, 3));
}

void sun(QPainter& p)
{
    p.setPen(QPen(QColor(230, 140, 0), 1.4));
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(45.0 * i);
        p.drawLine(QPointF(8 + 4.5 * qCos(a), 8 + 4.5 * qSin(a)), QPointF(8 + 7 * qCos(a), 8 + 7 * qSin(a)));
    }
    p.setBrush(QColor(255, 190, 0));
    p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
}

void snowflake(QPainter& p)
{
    p.setPen(QPen(QColor(40, 110, 220), 1.4));
    for (int i = 0; i < 3; ++i) {
        const double a = qDegreesToRadians(60.0 * i + 90);
        p.drawLine(QPointF(8 - 7 * qCos(a), 8 - 7 * qSin(a)), QPointF(8 + 7 * qCos(a), 8 + 7 * qSin(a)));
    }
}

void padlock(QPainter& p, bool closed)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    const double right = closed ? 11 : 14;
    shackle.moveTo(closed ? 5 : 8, 8);
    shackle.lineTo(closed ? 5 : 8, 5);
    shackle.arcTo(QRectF(closed ? 5 : 8, 1.5, 6, 7), 180, -180);
    shackle.lineTo(right, closed ? 8 : 6);
    p.drawPath(shackle);
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(closed ? QColor(230, 180, 40) : QColor(200, 200, 200));
    p.drawRect(QRectF(3, 8, 10, 7));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: makelayericons OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const std::pair<const char*, std::function<void(QPainter&)>> pictures[] = {
        {"on", [](QPainter& p) { bulb(p, true); }},         {"off", [](QPainter& p) { bulb(p, false); }},
        {"unfrozen", [](QPainter& p) { sun(p); }},          {"frozen", [](QPainter& p) { snowflake(p); }},
        {"unlock", [](QPainter& p) { padlock(p, false); }}, {"lock", [](QPainter& p) { padlock(p, true); }},
    };
    for (const auto& [name, draw] : pictures) {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
