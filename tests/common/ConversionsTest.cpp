/*
 * Checks the small helpers that turn Qt values into drawing values and back, cut names out of
 * paths and tidy number text. Most tests walk a table of inputs and expected results, so a new
 * rule is usually one more row. The path tests at the end change the application and support
 * folders, which are shared by the whole process, and therefore run as one fixed sequence that
 * puts the application folder back.
 */
#include "common/Conversions.h"
#include "common/AppPaths.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using cad::cm::Color;
using cad::cm::ColorMethod;

// Black with any tested alpha and an invalid colour mean by-layer, opaque white means index 7, and
// other colours keep their RGB. White at alpha 128 is no longer index 7 but plain 255, 255, 255. A
// -1 in the table marks a value that is not compared.
TEST(Conversions, QColorToDrawingColour)
{
    struct Case {
        QColor in;
        ColorMethod method;
        int index;
        int r, g, b;
    } cases[] = {
        {QColor(0, 0, 0), ColorMethod::ByLayer, 256, -1, -1, -1},
        {QColor(0, 0, 0, 10), ColorMethod::ByLayer, 256, -1, -1, -1},
        {QColor(), ColorMethod::ByLayer, 256, -1, -1, -1},
        {QColor(255, 255, 255), ColorMethod::ByACI, 7, -1, -1, -1},
        {QColor(255, 255, 255, 128), ColorMethod::ByColor, -1, 255, 255, 255},
        {QColor(255, 0, 0, 40), ColorMethod::ByColor, -1, 255, 0, 0},
        {QColor(12, 34, 56), ColorMethod::ByColor, -1, 12, 34, 56},
    };
    for (const Case& c : cases) {
        const Color col = toOdCmColor(c.in);
        EXPECT_EQ(col.colorMethod(), c.method) << c.in.name().toStdString();
        if (c.index >= 0) {
            EXPECT_EQ(col.colorIndex(), c.index);
        }
        if (c.r >= 0) {
            EXPECT_EQ(col.red(), c.r);
            EXPECT_EQ(col.green(), c.g);
            EXPECT_EQ(col.blue(), c.b);
        }
    }
}

// What the property panel shows and writes back keeps the colour as it was.
TEST(Conversions, ColourRoundTripsThroughQColor)
{
    // Pure black and pure white as RGB are left out because they come back as by-layer and index
    // 7. 255, 255, 254 is one step from white and has to stay RGB.
    const Color colours[] = {Color::byLayer(), Color::fromIndex(7), Color::fromRgb(1, 2, 3),
                             Color::fromRgb(255, 255, 254)};
    for (const Color& c : colours)
        EXPECT_EQ(toOdCmColor(toQColor(c)), c) << c.toString().toStdString();
    EXPECT_EQ(toQColor(Color::fromIndex(7)), QColor(255, 255, 255, 255));
    EXPECT_EQ(toQColor(Color::byLayer()), QColor(0, 0, 0, 255));
    EXPECT_EQ(toQColor(Color::fromIndex(1)), QColor(255, 0, 0, 255));
}

// Going to 2D drops z and going back sets it to 0, so this pair does not round-trip a height.
TEST(Conversions, PointsAndRects)
{
    EXPECT_EQ(toPoint2d(cad::ge::Point3d(1, 2, 3)), cad::ge::Point2d(1, 2));
    EXPECT_EQ(toPoint3d(cad::ge::Point2d(1, 2)), cad::ge::Point3d(1, 2, 0));
    const auto arr = toPoint2dArray({cad::ge::Point3d(1, 2, 3), cad::ge::Point3d(4, 5, 6)});
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[1], cad::ge::Point2d(4, 5));
    // The rectangle starts at the minimum corner and takes the differences as its size: 11 - 1 =
    // 10 wide and 7 - 2 = 5 high, with z ignored.
    const QRectF r = extentsToRect(cad::ge::Extents3d(cad::ge::Point3d(1, 2, 0), cad::ge::Point3d(11, 7, 5)));
    EXPECT_EQ(r, QRectF(1, 2, 10, 5));
}

// Both slash kinds separate folders, and only the last extension is cut, so plan.v2.dwg gives
// plan.v2. A dot in a folder name is no extension. A bare file name without any separator gives an
// empty result.
TEST(Conversions, FileBaseName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/plan.dwg", "plan"}, {"C:\\halls\\plan.v2.dwg", "plan.v2"},
        {"/a/b/plan", "plan"},     {"/a.dir/plan", "plan"},
        {"plan.dwg", ""},          {"/a/展馆.dwg", "展馆"},
        {"a\\b/c.txt", "c"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fileBaseName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Gives the folder directly above the file, and an empty string when there is none or when it is
// the root.
TEST(Conversions, LastDirName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/x/y/z/plan.dwg", "z"},
        {"plan.dwg", ""},
        {"/plan.dwg", ""},
        {"maps/水/a.dwg", "水"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lastDirName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Trailing zeros go only after a decimal point, so 100 stays as it is, and a point left at the end
// goes too. Text with an exponent is returned unchanged.
TEST(Conversions, TrimNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12.500", "12.5"}, {"12.000", "12"},         {"12.", "12"},      {"100", "100"}, {"0.0", "0"},
        {"-3.10", "-3.1"},  {"1.50e+10", "1.50e+10"}, {"2.0E5", "2.0E5"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trimNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(AppPaths, Paths)
{
    // Every test process runs with an application folder of its own.
    const QString own = appFilePath(QString());
    const QString app = QCoreApplication::applicationDirPath();
    EXPECT_NE(own, app + QStringLiteral("/"));
    // An empty override returns to the folder of the executable. An empty file name yields the
    // folder itself with its closing slash.
    overrideAppDir(QString());
    EXPECT_EQ(supportFilePath(QStringLiteral("template.dwg")), app + QStringLiteral("/support/template.dwg"));
    EXPECT_EQ(appFilePath(QString()), app + QStringLiteral("/"));
    overrideSupportDir(QStringLiteral("/tmp/elsewhere/"));
    EXPECT_EQ(supportFilePath(QStringLiteral("a.xml")), QStringLiteral("/tmp/elsewhere/a.xml"));
    // Has to be reset before the next step, which shows that the support folder follows an
    // overridden application folder when it has no override of its own.
    overrideSupportDir(QString());
    EXPECT_EQ(supportFilePath(QString()), app + QStringLiteral("/support/"));
    overrideAppDir(QStringLiteral("/tmp/copy/"));
    EXPECT_EQ(appFilePath(QStringLiteral("tmp/copy.dwg")), QStringLiteral("/tmp/copy/tmp/copy.dwg"));
    EXPECT_EQ(supportFilePath(QStringLiteral("a.xml")), QStringLiteral("/tmp/copy/support/a.xml"));
    // Later tests in this process depend on the folder saved at the top. The checks above are all
    // EXPECT, so a failing one still reaches this line.
    overrideAppDir(own);
    EXPECT_EQ(appFilePath(QString()), own);
}

TEST(AppPaths, TextConversions)
{
    // The last two characters are surrogate pairs in UTF-16, so a conversion that handles single
    // units would damage them.
    const QString text = QStringLiteral("展位 A-01 😀𠀀");
    EXPECT_EQ(toQString(toOdString(text)), text);
    // The string holds five characters, but the conversion ends at the embedded NUL and keeps two.
    const QString withNul = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd");
    EXPECT_EQ(toOdString(withNul), QStringLiteral("ab"));
}
