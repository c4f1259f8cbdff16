// Damaged copies of real drawings open with what can be read: a damaged objects page costs
// the objects in it, a lost table or space is made anew, a file cut short keeps what lies
// before the cut; each says what it lost, and each saves and reads back.

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgDamage.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace dwg_repair_test {

using namespace cad;

QByteArray readSample(const QString& relative)
{
    QFile f(testpaths::samplesDir() + QLatin1Char('/') + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Model-space entities by handle and kind.
std::map<uint64_t, QString> modelSpace(db::Database* d)
{
    std::map<uint64_t, QString> out;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds())
        out[id.getHandle().value()] = QLatin1String(id.open<db::Entity>()->isA().dxfName);
    return out;
}

bool anyLineHas(const QStringList& lines, const QString& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
}

// Whole files, damaged as a planner's copy might be.
struct FileCase {
    const char* name;
    const char* sample;
    std::function<void(QByteArray&)> damage;
    bool truncated;
    const char* warning; // a line the read damage holds
};

class DwgRepairedFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(DwgRepairedFiles, OpenWithWhatCanBeReadAndSaveAndReadBack)
{
    const FileCase& c = GetParam();
    const QByteArray bytes = readSample(QLatin1String(c.sample));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    RefPtr<db::Database> clean = dwg::readDwgData(bytes);
    const std::map<uint64_t, QString> all = modelSpace(clean.get());
    QByteArray damaged = bytes;
    c.damage(damaged);
    ASSERT_NE(damaged, bytes);

    RefPtr<db::Database> d = dwg::readDwgData(damaged);
    const db::Database::ReadDamage& damage = d->readDamage();
    EXPECT_TRUE(damage.repaired());
    EXPECT_EQ(damage.truncated, c.truncated);
    // (objects beyond a cut are not listed anywhere: they are not counted)
    EXPECT_TRUE(damage.skippedObjects > 0 || c.truncated);
    EXPECT_TRUE(anyLineHas(damage.warnings, QLatin1String(c.warning))) << damage.warnings.join('\n').toStdString();
    // What opens is part of what the drawing held, read as it was.
    const std::map<uint64_t, QString> kept = modelSpace(d.get());
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(d->numObjects(), clean->numObjects());
    for (const auto& [h, kind] : kept) {
        ASSERT_TRUE(all.count(h)) << std::hex << h;
        EXPECT_EQ(all.at(h), kind) << std::hex << h;
    }
    EXPECT_TRUE(d->getLayerZeroId().tryOpen<db::LayerTableRecord>());
    EXPECT_TRUE(d->getLinetypeContinuousId().tryOpen<db::LinetypeTableRecord>());

    // Saved, it reads back as it opened, but for what the save leaves out.
    dwg::DwgWriter writer(d.get());
    RefPtr<db::Database> back = dwg::readDwgData(dwg::writeContainer(writer.write()));
    EXPECT_FALSE(back->readDamage().repaired());
    std::map<uint64_t, QString> saved = kept;
    std::erase_if(saved, [&](const auto& e) { return writer.dropped(e.first); });
    EXPECT_EQ(modelSpace(back.get()), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, DwgRepairedFiles,
    ::testing::Values(
        // one byte in a compressed objects page: that page is left out
        FileCase{"FlippedByte", "examples/example_2018.dwg",
                 [](QByteArray& b) {
                     ASSERT_EQ(uint8_t(b[46867]), 0x07);
                     b[46867] = 0;
                 },
                 false, "of section AcDb:AcDbObjects (file offset 0xb5a0"},
        // a whole objects page of a 2007 file zeroed, beyond its error correction
        FileCase{"ZeroedPage", "examples/example_2007.dwg",
                 [](QByteArray& b) { std::fill_n(b.data() + b.size() * 3 / 4, 4000, '\0'); }, false,
                 "objects lay in pages left out"},
        // cut in the objects: the header and object map written after them are gone too
        FileCase{"LateTruncation", "examples/example_2018.dwg", [](QByteArray& b) { b.truncate(b.size() * 3 / 4); },
                 true, "found by walking the objects section"},
        // before 2004 the object map follows the objects
        FileCase{"LateTruncationR2000", "examples/example_2000.dwg",
                 [](QByteArray& b) { b.truncate(b.size() * 3 / 4); }, true, "found by walking the objects section"}),
    [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// Records of the structure lost in the objects section of a 2007 drawing.
struct LostRecord {
    const char* name;
    std::function<uint64_t(db::Database*)> handle; // of the record lost, in the clean read
    const char* repair;                            // the line in damage.repairs
};

class DwgLostRecords : public ::testing::TestWithParam<LostRecord> {};

TEST_P(DwgLostRecords, AreMadeAnewAndWhatTheyHeldIsKept)
{
    const QByteArray bytes = readSample(QStringLiteral("examples/example_2007.dwg"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    const dwg::DwgSections good = dwg::readContainer(bytes);
    RefPtr<db::Database> clean = dwg::DwgReader(good, nullptr).read();
    const std::map<uint64_t, QString> all = modelSpace(clean.get());
    std::vector<QString> layers;
    for (const db::ObjectId& id : clean->getLayerTableId().open<db::LayerTable>()->recordIds())
        layers.push_back(id.open<db::LayerTableRecord>()->getName());

    dwg::DwgSections s = good;
    const uint64_t lost = GetParam().handle(clean.get());
    dwgdamage::breakOwnHandle(s, dwgdamage::objectOffsets(good).at(lost));
    RefPtr<db::Database> d = dwg::DwgReader(s, nullptr).read();

    const db::Database::ReadDamage& damage = d->readDamage();
    EXPECT_EQ(damage.skippedObjects, 1);
    EXPECT_TRUE(anyLineHas(damage.repairs, QLatin1String(GetParam().repair)))
        << damage.repairs.join('\n').toStdString();
    EXPECT_TRUE(damage.repaired());
    EXPECT_EQ(modelSpace(d.get()), all);
    db::ObjectPtr<db::LayerTable> table = d->getLayerTableId().open<db::LayerTable>();
    for (const QString& name : layers)
        EXPECT_TRUE(table->has(name)) << name.toStdString();
    EXPECT_EQ(d->getCLAYER().open<db::LayerTableRecord>()->getName().isEmpty(), false);
    EXPECT_TRUE(d->getModelSpaceId().open<db::BlockTableRecord>()->ownerId() == d->getBlockTableId());

    RefPtr<db::Database> back = dwg::readDwgData(dwg::writeDwgData(d.get()));
    EXPECT_FALSE(back->readDamage().repaired());
    EXPECT_EQ(modelSpace(back.get()), all);
    EXPECT_TRUE(back->getLayerZeroId().tryOpen<db::LayerTableRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, DwgLostRecords,
    ::testing::Values(LostRecord{"ModelSpace", [](db::Database* d) { return d->getModelSpaceId().getHandle().value(); },
                                 "*Model_Space rebuilt with"},
                      LostRecord{"PaperSpace", [](db::Database* d) { return d->getPaperSpaceId().getHandle().value(); },
                                 "*Paper_Space rebuilt with"},
                      LostRecord{"BlockTable", [](db::Database* d) { return d->getBlockTableId().getHandle().value(); },
                                 "block table rebuilt with"},
                      LostRecord{"LayerTable", [](db::Database* d) { return d->getLayerTableId().getHandle().value(); },
                                 "layer table rebuilt with"},
                      LostRecord{"LayerZero", [](db::Database* d) { return d->getLayerZeroId().getHandle().value(); },
                                 "layer \"0\" made anew"},
                      LostRecord{"Continuous",
                                 [](db::Database* d) { return d->getLinetypeContinuousId().getHandle().value(); },
                                 "linetype \"Continuous\" made anew"}),
    [](const ::testing::TestParamInfo<LostRecord>& i) { return std::string(i.param.name); });

// A damaged page of the header section costs the drawing's settings, not its objects: the
// drawing opens with its settings at their defaults, saying which page was damaged and where.
TEST(DwgRepairs, ADamagedHeaderPageCostsOnlyTheSettings)
{
    const QByteArray bytes = readSample(QStringLiteral("examples/example_2018.dwg"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    QByteArray damaged = bytes;
    // the header section's one page: 0x23f40, its compressed data from 0x23f60
    for (qsizetype i = 0x23f60; i < 0x23f60 + 64; ++i)
        damaged[i] = char(0xFF);
    const RefPtr<db::Database> clean = dwg::readDwgData(bytes);
    const RefPtr<db::Database> d = dwg::readDwgData(damaged);
    EXPECT_EQ(modelSpace(d.get()), modelSpace(clean.get()));
    const db::Database::ReadDamage& damage = d->readDamage();
    EXPECT_TRUE(damage.repaired());
    EXPECT_TRUE(damage.skippedSections.contains(QStringLiteral("AcDb:Header")));
    const QString said = (damage.warnings + damage.repairs).join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("AcDb:Header"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("at file offset 0x23f40"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("defaults"))) << said.toStdString();
}

} // namespace dwg_repair_test
