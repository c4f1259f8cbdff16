#include "ViewTestSupport.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace viewtest;

namespace commandlinetest {

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { w.attach(cad::db::Database::create(true, cad::db::kMetric)); }
    ViewWindow w;
};

} // namespace commandlinetest

using namespace commandlinetest;

TEST_F(CommandLine, PromptFieldShowsItsWholeText)
{
    QLineEdit* field = w.view->promptField();
    for (const QString& prompt :
         {QStringLiteral("Specify opposite corner:"), QStringLiteral("指定对角点或者输入选项："),
          QStringLiteral("Specify the first point of the booth outline or [Undo/Close]:"), QStringLiteral("x:")}) {
        SCOPED_TRACE(prompt.toStdString());
        w.view->setPrompt(prompt);
        ViewWindow::settle();
        EXPECT_EQ(field->text(), prompt);
        const int textWidth = QFontMetrics(field->font()).horizontalAdvance(prompt);
        EXPECT_GE(field->width(), textWidth);
        // Nothing scrolled out at either end.
        EXPECT_EQ(field->cursorPositionAt(QPoint(1, field->height() / 2)), 0);
        EXPECT_EQ(field->cursorPositionAt(QPoint(field->width() - 1, field->height() / 2)), int(prompt.size()));
        // The input field takes the rest of the row.
        EXPECT_GE(w.view->inputField()->geometry().left(), field->geometry().right());
    }
}

TEST_F(CommandLine, HistoryIsPlainTextWithABoundedNumberOfLines)
{
    w.view->historyBox()->clear();
    const QStringList lines{QStringLiteral("<u>x</u>"), QStringLiteral("<b>layer &amp; 0</b>"),
                            QStringLiteral("a < b > c")};
    for (const QString& line : lines)
        w.view->putString(line);
    EXPECT_EQ(w.view->historyLines(), lines);
    // Nothing was turned into formatting.
    EXPECT_FALSE(w.view->historyBox()->toHtml().contains(QStringLiteral("text-decoration")));
    EXPECT_FALSE(w.view->historyBox()->toHtml().contains(QStringLiteral("font-weight:700")));

    const int cap = MvDwgViewCtrl::kHistoryLines;
    for (int i = 0; i < cap + 50; ++i)
        w.view->putString(QStringLiteral("line %1").arg(i));
    const QStringList kept = w.view->historyLines();
    ASSERT_EQ(kept.size(), cap);
    // The oldest dropped off, the newest is last.
    EXPECT_EQ(kept.front(), QStringLiteral("line 50"));
    EXPECT_EQ(kept.back(), QStringLiteral("line %1").arg(cap + 49));
}
