#include "ShellTestSupport.h"

#include "app/OpenReport.h"

using namespace shelltest;

namespace plannertextstest {

// A text the planner reads holds no words of the drawing kit (English letters).
bool readsInChinese(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); });
}

class PlannerTexts : public ShellTest {};

} // namespace plannertextstest

using namespace plannertextstest;

// The reasons of the open and save boxes for failures they know no words of their own for.
TEST_F(PlannerTexts, UnknownFileFailuresReadInChinese)
{
    const QString detail = QStringLiteral("Internal: stream ended at 0x1F (object map)");
    for (const cad::ErrorCode code :
         {cad::ErrorCode::Internal, cad::ErrorCode::OutOfRange, cad::ErrorCode::NotApplicable}) {
        const QString opened = OpenReport::failureReason(code, detail);
        const QString saved = OpenReport::saveFailureReason(code, detail);
        EXPECT_TRUE(readsInChinese(opened)) << opened.toStdString();
        EXPECT_TRUE(readsInChinese(saved)) << saved.toStdString();
        EXPECT_FALSE(opened.isEmpty());
        EXPECT_FALSE(saved.isEmpty());
    }
    // The reasons it knows stay.
    EXPECT_EQ(OpenReport::failureReason(cad::ErrorCode::FileNotFound, detail), QStringLiteral("文件不存在"));
    // A drawing that would not open again is not saved, and the box says why.
    EXPECT_EQ(OpenReport::saveFailureReason(cad::ErrorCode::FileWrite,
                                            QStringLiteral("the drawing is too large for one DWG file")),
              QStringLiteral("图纸过大，无法保存为一个文件"));
}
