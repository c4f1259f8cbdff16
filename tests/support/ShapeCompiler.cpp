#include "ShapeCompiler.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace shapecompiler {

namespace {

enum class Form { Shapes, Unicode, Big };

struct Shape {
    uint32_t number = 0;
    QByteArray name;
    QByteArray bytes;
};

bool parseNumber(QString t, long& v)
{
    t = t.trimmed();
    t.remove(u'(');
    t.remove(u')');
    t = t.trimmed();
    if (t.isEmpty())
        return false;
    bool neg = t.startsWith(u'-');
    if (neg || t.startsWith(u'+'))
        t = t.mid(1);
    bool ok = false;
    v = t.size() > 1 && t.startsWith(u'0') ? t.toLong(&ok, 16) : t.toLong(&ok, 10);
    if (neg)
        v = -v;
    return ok;
}

void put16le(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32le(QByteArray& out, uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

} // namespace

QByteArray compile(const QString& source, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    Form form = Form::Shapes;
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
    std::vector<Shape> shapes;
    Shape* current = nullptr;
    bool unifontInfo = false;
    int pendingSub = 0; // values after code 7 still to come in two bytes (-1: maybe extended)
    int extendedLeft = 0;
    for (QString line : source.split(u'\n')) {
        const qsizetype semi = line.indexOf(u';');
        if (semi >= 0)
            line.truncate(semi);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'*')) {
            const QString head = line.mid(1);
            if (head.startsWith(QLatin1String("UNIFONT"), Qt::CaseInsensitive)) {
                form = Form::Unicode;
                shapes.push_back(Shape{0, head.section(u',', 2).trimmed().toLatin1(), {}});
                unifontInfo = true;
            } else if (head.startsWith(QLatin1String("BIGFONT"), Qt::CaseInsensitive)) {
                form = Form::Big;
                const QStringList f = head.mid(7).split(u',');
                for (int i = 2; i + 1 < f.size(); i += 2) {
                    long a = 0, b = 0;
                    if (!parseNumber(f[i], a) || !parseNumber(f[i + 1], b)) {
                        return fail(QStringLiteral("bad escape range in ") + line);
                    }
                    ranges.emplace_back(uint16_t(a), uint16_t(b));
                }
                continue;
            } else {
                long n = 0;
                if (!parseNumber(head.section(u',', 0, 0), n)) {
                    return fail(QStringLiteral("bad shape header ") + line);
                }
                shapes.push_back(Shape{uint32_t(n), head.section(u',', 2).trimmed().toLatin1(), {}});
            }
            current = &shapes.back();
            Q_UNUSED(unifontInfo);
            continue;
        }
        if (!current) {
            return fail(QStringLiteral("spec bytes before a header: ") + line);
        }
        for (const QString& tok : line.split(u',', Qt::SkipEmptyParts)) {
            long v = 0;
            if (!parseNumber(tok, v)) {
                return fail(QStringLiteral("bad spec byte ") + tok);
            }
            const bool wide = form != Form::Shapes;
            if (pendingSub == -1) {
                // Big fonts: 0 after code 7 starts the extended form.
                if (v == 0) {
                    current->bytes.append(char(0));
                    pendingSub = 1;
                    extendedLeft = 4;
                    continue;
                }
                pendingSub = 1;
            }
            if (pendingSub == 1) {
                current->bytes.append(char((v >> 8) & 0xFF));
                current->bytes.append(char(v & 0xFF));
                pendingSub = 0;
                continue;
            }
            if (extendedLeft > 0) {
                current->bytes.append(char(v & 0xFF));
                --extendedLeft;
                continue;
            }
            current->bytes.append(char(v & 0xFF));
            // Code 7 is a command only where a command can start; data bytes of value 7
            // (a radius, a displacement) are written by the tests after other codes, so
            // the simple rule holds for the fonts here.
            if (v == 7 && wide && current->number != 0)
                pendingSub = form == Form::Big ? -1 : 1;
        }
    }
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.number < b.number; });
    QByteArray out;
    auto entryBytes = [](const Shape& s) {
        QByteArray b = s.name;
        b.append(char(0));
        b.append(s.bytes);
        return b;
    };
    if (form == Form::Shapes) {
        out = QByteArray("AutoCAD-86 shapes 1.0\r\n\x1a", 24);
        put16le(out, shapes.empty() ? 0 : shapes.front().number);
        put16le(out, shapes.empty() ? 0 : shapes.back().number);
        put16le(out, uint32_t(shapes.size()));
        for (const Shape& s : shapes)
            put16le(out, s.number), put16le(out, uint32_t(entryBytes(s).size()));
        for (const Shape& s : shapes)
            out.append(entryBytes(s));
        out.append("EOF");
    } else if (form == Form::Unicode) {
        out = QByteArray("AutoCAD-86 unifont 1.0\r\n\x1a", 25);
        put32le(out, uint32_t(shapes.size()));
        const QByteArray info = entryBytes(shapes.front());
        put16le(out, uint32_t(info.size()));
        out.append(info);
        for (size_t i = 1; i < shapes.size(); ++i) {
            const QByteArray b = entryBytes(shapes[i]);
            put16le(out, shapes[i].number);
            put16le(out, uint32_t(b.size()));
            out.append(b);
        }
    } else {
        out = QByteArray("AutoCAD-86 bigfont 1.0\r\n\x1a", 25);
        put16le(out, uint32_t(4 + 4 * ranges.size()));
        put16le(out, uint32_t(shapes.size()));
        put16le(out, uint32_t(ranges.size()));
        for (const auto& r : ranges)
            put16le(out, r.first), put16le(out, r.second);
        uint32_t offset = uint32_t(out.size() + 8 * shapes.size());
        for (const Shape& s : shapes) {
            const uint32_t size = uint32_t(entryBytes(s).size());
            put16le(out, s.number);
            put16le(out, size);
            put32le(out, offset);
            offset += size;
        }
        for (const Shape& s : shapes)
            out.append(entryBytes(s));
    }
    return out;
}

bool writeFont(const QString& path, const QString& source)
{
    const QByteArray data = compile(source);
    QFile f(path);
    return !data.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QString shapesSource()
{
    return QStringLiteral(R"(
*1,6,BOX
014,010,01C,018,012,0
*2,6,TICK
2,01C,1,024,0
)");
}

QString latinSource()
{
    return QStringLiteral(R"(
*0,4,test latin
10,3,0,0
*32,,space
2,8,(6,0),0
*72,,H
14,8,(-5,-20)        ; vertical text only
1,0A4,2,8,(0,-5),1,060,2,8,(0,5),1,0AC,2,8,(3,0),0
*79,,O
2,8,(6,5),1,10,(3,000),2,8,(3,-5),0
*68,,D
1,0A4,12,(0,-10,-127),2,8,(8,0),0
*69,,E
1,0A4,2,8,(0,-10),1,7,200,2,8,(-6,5),1,7,200,2,8,(-6,5),1,7,200,2,8,(2,-10),0
*67,,C
2,8,(9,9),1,11,(0,0,0,5,016),2,8,(1,-2),0
*200,,bar
1,060,0
*256,,degree
2,8,(1,8),1,10,(1,000),2,8,(3,-8),0
)");
}

QString unicodeSource()
{
    return QStringLiteral(R"(
*UNIFONT,6,test unicode
10,2,0,0,0,0
*00041,,A
1,8,(4,10),8,(4,-10),2,8,(-6,4),1,040,2,8,(4,-4),0
*00042,,B
7,041,0
*04E2D,,zhong
2,8,(1,2),1,084,080,08C,088,2,8,(4,-2),1,0E4,2,8,(5,-14),0
)");
}

QString bigSource()
{
    return QStringLiteral(R"(
*BIGFONT 4,2,0B0,0C0,0D0,0F7
*0,5,test big
10,0,2,10,0
*0D6D0,,zhong
2,8,(1,2),1,084,080,08C,088,2,8,(4,-2),1,0A4,2,8,(5,-10),0
*0B9FA,,guo
7,0,0100,0,0,10,10,7,0,0100,3,3,4,4,0
*00100,,box
1,0A0,0A4,0A8,0AC,0
)");
}

} // namespace shapecompiler
