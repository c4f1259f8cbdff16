// Header variables through a save: each variable a saved file holds reads back as it was.

#include "cad/dwg/DwgHeaderVars.h"
#include "cad/cm/Color.h"
#include "cad/db/Database.h"
#include "cad/db/ResBuf.h"
#include "cad/dwg/DwgIo.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace dwg_header_vars_test {

// A value of the variable's type that no neighbour shares (booleans alternate).
ResBuf distinctValue(dwg::HeaderType type, int i)
{
    using T = dwg::HeaderType;
    switch (type) {
    case T::B: return ResBuf(70, i % 2);
    case T::BS: return ResBuf(70, 100 + i);
    case T::BSs: return ResBuf(70, -100 - i);
    case T::BL: return ResBuf(90, int64_t(-100000 - i));
    case T::BD: return ResBuf(40, 1000.5 + i);
    case T::RC: return ResBuf(280, 1 + i % 200);
    case T::T: return ResBuf(1, QStringLiteral("文字 %1").arg(i));
    case T::P3: return ResBuf(10, ge::Point3d(i, i + 0.25, i + 0.5));
    case T::P2: return ResBuf(10, ge::Point3d(i, i + 0.5, 0.0));
    case T::CMC: return ResBuf(62, int64_t(cm::Color::fromIndex(1 + i % 250).packed()));
    case T::TIME: return ResBuf(40, 2461000.25 + i);
    default: return ResBuf();
    }
}

TEST(DwgHeaderVars, EveryVariableOfASavedFileReadsBackAsSet)
{
    for (const bool metric : {false, true}) {
        SCOPED_TRACE(metric ? "metric" : "imperial");
        DatabasePtr db = Database::create(true, metric ? kMetric : kEnglish);
        std::vector<std::pair<QString, ResBuf>> set;
        int i = 0;
        for (const dwg::DwgHeaderVar& row : dwg::headerVars()) {
            ++i;
            if (!row.name || !row.in(dwg::FileVersion::R2007))
                continue;
            const ResBuf v = distinctValue(row.type, i);
            if (v.value().index() == 0)
                continue;
            db->setSysVar(QLatin1String(row.name), v);
            set.emplace_back(QLatin1String(row.name), v);
        }
        ASSERT_FALSE(set.empty());
        DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
        for (const auto& [name, v] : set) {
            const ResBuf got = back->getSysVar(name);
            const std::string where = name.toStdString();
            if (std::holds_alternative<double>(v.value()))
                EXPECT_DOUBLE_EQ(got.getDouble(), v.getDouble()) << where;
            else if (std::holds_alternative<ge::Point3d>(v.value()))
                EXPECT_TRUE(got.getPoint3d() == v.getPoint3d()) << where;
            else if (std::holds_alternative<QString>(v.value()))
                EXPECT_EQ(got.getString(), v.getString()) << where;
            else
                EXPECT_EQ(got.getInt64(), v.getInt64()) << where;
        }
    }
}

// A drawing without values of its own gets the metric or imperial ones of a new drawing.
TEST(DwgHeaderVars, UnsetVariablesTakeTheDrawingsUnits)
{
    struct Case {
        const char* name;
        double imperial, metric;
    };
    const Case cases[] = {
        {"TEXTSIZE", 0.2, 2.5}, {"CMLSCALE", 1.0, 20.0}, {"INSUNITS", 1, 4}, {"PSOLHEIGHT", 4.0, 80.0}};
    for (const bool metric : {false, true}) {
        DatabasePtr db = Database::create(true, metric ? kMetric : kEnglish);
        for (const Case& c : cases)
            db->setSysVar(QLatin1String(c.name), ResBuf());
        DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(back->getSysVar(QLatin1String(c.name)).getDouble(), metric ? c.metric : c.imperial)
                << c.name << (metric ? " metric" : " imperial");
    }
}

// The reader keeps the variables under the table's names as they are, so each must be the
// key a lookup of the variable (in any case) uses.
TEST(DwgHeaderVars, NamesAreTheKeysLookupsUse)
{
    for (const dwg::DwgHeaderVar& row : dwg::headerVars()) {
        if (!row.name)
            continue;
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(name, name.toUpper()) << row.name;
        for (const QChar c : name)
            EXPECT_LT(c.unicode(), 0x80) << row.name;
    }
}

} // namespace dwg_header_vars_test
