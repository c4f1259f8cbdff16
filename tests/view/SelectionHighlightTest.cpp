// Every kind of entity looks plainly different while it is selected, and as before once the
// selection is cleared, with QPainter and with OpenGL.

#include "ViewTestSupport.h"

#include "cad/db/Hatch.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Text.h"
#include "view/ViewFrame.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::ge::Point3d;

namespace selectionhighlighttest {

struct Kind {
    const char* name;
    std::function<cad::db::EntityPtr()> make;
};

cad::db::EntityPtr text()
{
    auto t = cad::db::Text::createObject();
    t->setTextString(QStringLiteral("Booth A01"));
    t->setHeight(20.0);
    t->setPosition(Point3d(-60, -10, 0));
    return t;
}

cad::db::EntityPtr chineseMText()
{
    auto m = cad::db::MText::createObject();
    m->setContents(QStringLiteral("上海会展"));
    m->setTextHeight(20.0);
    m->setWidth(200.0);
    m->setLocation(Point3d(-50, 10, 0));
    return m;
}

cad::db::EntityPtr solidHatch()
{
    auto h = cad::db::Hatch::createObject();
    h->setPattern(cad::db::Hatch::kPreDefined, QStringLiteral("SOLID"));
    h->appendLoop(cad::db::Hatch::kPolyline, {{-50, -30}, {50, -30}, {50, 30}, {-50, 30}}, {0, 0, 0, 0});
    return h;
}

cad::db::EntityPtr rectangle()
{
    auto p = cad::db::Polyline::createObject();
    p->addVertexAt(0, cad::ge::Point2d(-50, -30));
    p->addVertexAt(1, cad::ge::Point2d(50, -30));
    p->addVertexAt(2, cad::ge::Point2d(50, 30));
    p->addVertexAt(3, cad::ge::Point2d(-50, 30));
    p->setClosed(true);
    return p;
}

// The white light of the whole frame (the entities are white; the grips of a selection
// are coloured and count for nothing).
double ink(const QImage& img)
{
    double sum = 0.0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            sum += std::min({qRed(p), qGreen(p), qBlue(p)});
        }
    return sum;
}

int differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace selectionhighlighttest

using namespace selectionhighlighttest;

class SelectionHighlight : public ::testing::TestWithParam<ViewFrame::Renderer> {};

TEST_P(SelectionHighlight, EveryKindShowsItsSelection)
{
    ViewFrame::setRenderer(GetParam());
    const Kind kinds[] = {{"line", [] { return cad::db::EntityPtr(line(Point3d(-50, -30, 0), Point3d(50, 30, 0))); }},
                          {"polyline", rectangle},
                          {"text", text},
                          {"Chinese multi-line text", chineseMText},
                          {"solid hatch", solidHatch}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ViewWindow w(QSize(400, 400));
        auto db = cad::db::Database::create(true, cad::db::kMetric);
        appendTo(db->getModelSpaceId(), kind.make());
        w.attach(db);
        // The cursor in a corner, away from the entity.
        w.move(QPoint(2, 2));
        const QImage plain = w.view->grabFramebuffer();
        w.view->selectAll();
        ASSERT_EQ(w.view->selectedIds().size(), 1u);
        w.settle();
        const QImage selected = w.view->grabFramebuffer();
        // Dashed, patterned or half transparent: clearly less light than unselected.
        EXPECT_LT(ink(selected), 0.9 * ink(plain));
        w.view->unselect();
        w.settle();
        EXPECT_EQ(differing(plain, w.view->grabFramebuffer()), 0);
    }
    ViewFrame::setRenderer(ViewFrame::kAuto);
}

INSTANTIATE_TEST_SUITE_P(Renderers, SelectionHighlight, ::testing::Values(ViewFrame::kPainter, ViewFrame::kOpenGL),
                         [](const ::testing::TestParamInfo<ViewFrame::Renderer>& info) {
                             return std::string(info.param == ViewFrame::kOpenGL ? "OpenGL" : "QPainter");
                         });
