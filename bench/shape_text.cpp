// The first frame of a hall of booths whose labels use a shape font (a compiled
// font with a big font for the Chinese names, made here), against the same hall with a
// TrueType face: fonts forgotten, the whole drawing vectorised and drawn by the QPainter
// device into a 1600 x 1000 image. Arg 0: TrueType face; 1: shape fonts; 2: shape fonts
// whose files are missing (the substitute face, as every shape font was drawn before).
// Arg 2: booths.

#include "GuiBenchMain.h"
#include "PainterHall.h"

#include "cad/db/SymbolTables.h"
#include "cad/gs/Model.h"
#include "cad/text/FontManager.h"
#include "support/ShapeCompiler.h"

#include <QDir>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

using namespace cad;

// A glyph of some strokes, a subshape and a circle for every printable ASCII character.
QString latinSource()
{
    QString s = QStringLiteral("*0,4,bench latin\n10,3,0,0\n*250,,serif\n2,8,(-1,0),1,020,2,8,(-1,0),0\n");
    for (int c = 33; c < 127; ++c)
        s += QStringLiteral("*%1,,c%1\n1,0A4,8,(%2,-5),8,(-%2,-5),2,8,(3,0),7,250,2,8,(3,3),1,10,(2,0%30),"
                            "2,8,(%4,-3),0\n")
                 .arg(c)
                 .arg(4 + c % 4)
                 .arg(c % 8)
                 .arg(4 + c % 5);
    s += QStringLiteral("*32,,space\n2,8,(8,0),0\n");
    return s;
}

// A cell of a grid of strokes for each character the hall's labels use outside ASCII.
QString bigSource(const QString& chars)
{
    QString s = QStringLiteral("*BIGFONT 1,1,081,0FE\n*0,5,bench big\n20,0,2,20,0\n");
    QStringEncoder gbk("GB18030");
    QSet<uint> done;
    for (char32_t cp : chars.toUcs4()) {
        if (cp < 0x80)
            continue;
        const QByteArray b = gbk.encode(QString::fromUcs4(&cp, 1));
        if (b.size() != 2)
            continue;
        const uint code = uint(uint8_t(b[0])) << 8 | uint8_t(b[1]);
        if (done.contains(code))
            continue;
        done.insert(code);
        const int k = int(cp % 5);
        s += QStringLiteral("*0%1,,u%1\n2,8,(2,2),1,0F0,010,0F4,0F8,018,0FC,2,8,(4,3),1,0C4,2,8,(%2,-12),1,0C4,"
                            "2,8,(-%3,-6),1,080,080,2,8,(-12,%4),1,070,070,2,8,(12,-%5),0\n")
                 .arg(code, 4, 16, QLatin1Char('0'))
                 .arg(4 + k)
                 .arg(8 + k)
                 .arg(2 + k)
                 .arg(4 + k);
    }
    return s;
}

struct Fonts {
    QTemporaryDir dir;
    QString latin, big;
    Fonts()
    {
        const QString chars = QStringLiteral("上海会展服务有限公司北京国际贸易集团深圳智能科技股份广州家居用品厂㎡");
        latin = dir.path() + QStringLiteral("/benchlat.shx");
        big = dir.path() + QStringLiteral("/benchbig.shx");
        if (!shapecompiler::writeFont(latin, latinSource()) || !shapecompiler::writeFont(big, bigSource(chars)))
            qFatal("bench fonts not made");
    }
};

Fonts& fonts()
{
    static Fonts f;
    return f;
}

void BM_FirstFrameOfAHall(benchmark::State& state)
{
    const int kind = int(state.range(0));
    auto d = painterhall::makeDrawing(int(state.range(1)), [&](db::Database* db) {
        db::ObjectPtr<db::TextStyleTableRecord> st =
            db->getTextStyleStandardId().open<db::TextStyleTableRecord>(db::kForWrite);
        if (kind == 1) {
            st->setFileName(fonts().latin);
            st->setBigFontFileName(fonts().big);
        } else if (kind == 2) {
            st->setFileName(QStringLiteral("benchnone.shx"));
            st->setBigFontFileName(QStringLiteral("benchnonebig.shx"));
        } else {
            st->setFont(QStringLiteral("Noto Sans CJK SC"), false, false, 0, 0);
            st->setFileName(QString());
        }
    });
    for (auto _ : state) {
        text::FontManager::instance().clear();
        d->helper->gsModel()->invalidate(gs::kInvalidateAll);
        d->device->invalidate();
        d->device->update();
    }
    state.counters["drawn"] = double(d->helper->gsModel()->drawnCount());
}
BENCHMARK(BM_FirstFrameOfAHall)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Args({2, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

MORVA_GUI_BENCHMARK_MAIN()
