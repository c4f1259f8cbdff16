/*
 * Checks that a drawing made from an empty metric template shows about 100000 by 70000 units, both
 * as created and after the zoom command.
 */
#include "ShellTestSupport.h"

#include "cad/gs/View.h"

#include <cmath>

using namespace shelltest;

class NewDrawingView : public ShellTest {};

// A new drawing from an empty template, and ZOOM on it, show a hall-sized window.
TEST_F(NewDrawingView, EmptyTemplateOpensInAHallSizedWindowAndZoomKeepsIt)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const cad::db::DatabasePtr empty = cad::db::Database::create(true, cad::db::kMetric);
    cad::dwg::writeDwgFile(empty.get(), support + QStringLiteral("/template.dwg"));
    ASSERT_TRUE(window()->newDb());
    cad::gs::View* view = window()->view()->activeView();
    ASSERT_TRUE(view);
    for (const char* step : {"new", "zoom"}) {
        SCOPED_TRACE(step);
        if (QLatin1String(step) == QLatin1String("zoom")) {
            window()->view()->executeCommand(QStringLiteral("zoom"));
            settle();
        }
        ASSERT_TRUE(std::isfinite(view->fieldWidth()) && std::isfinite(view->fieldHeight()));
        EXPECT_GE(view->fieldWidth(), 99000.0);
        EXPECT_GE(view->fieldHeight(), 69000.0);
        // Only the smaller ratio is bounded, because a view of another shape must show more on one
        // side: 140000 by 70000 gives min(1.4, 1.0) = 1.0 and passes.
        EXPECT_LT(std::min(view->fieldWidth() / 100000.0, view->fieldHeight() / 70000.0), 1.05);
    }
}
