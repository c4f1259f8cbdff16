// The measurement setting is kept in the template section of a file, not in its header.

#include "DxfTestReader.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace dwgmeasurementtest {

struct Case {
    const char* file;
    cad::db::MeasurementValue expected;
};

} // namespace dwgmeasurementtest

TEST(DwgMeasurement, ReadFromTheTemplateSection)
{
    using namespace dwgmeasurementtest;
    const QString dir = testpaths::samplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    // The examples are metric drawings (their DXF exports say so); the small samples are not.
    const Case cases[] = {
        {"examples/example_r14", cad::db::kMetric},  {"examples/example_2000", cad::db::kMetric},
        {"examples/example_2004", cad::db::kMetric}, {"examples/example_2007", cad::db::kMetric},
        {"examples/example_2010", cad::db::kMetric}, {"examples/example_2013", cad::db::kMetric},
        {"examples/example_2018", cad::db::kMetric}, {"2000/Arc", cad::db::kEnglish},
        {"2004/Polyline", cad::db::kEnglish},        {"2007/Line", cad::db::kEnglish},
    };
    for (const Case& c : cases) {
        const QString base = dir + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(QFile::exists(base + QStringLiteral(".dwg"))) << c.file;
        const auto db = cad::dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
        EXPECT_EQ(db->getMEASUREMENT(), c.expected) << c.file;
        const dxftest::File dxf = dxftest::readDxf(base + QStringLiteral(".dxf"));
        const auto it = dxf.header.find(QStringLiteral("MEASUREMENT"));
        if (it != dxf.header.end() && !it->second.empty()) {
            EXPECT_EQ(it->second[0].second.trimmed().toInt(), int(c.expected)) << c.file;
        }
        // Reading it does not count as a change.
        EXPECT_FALSE(db->isModified()) << c.file;
    }
}
