// Drawings with damaged objects or sections open with what can be read; only a damaged
// header, object map or class section refuses a file, with the reason.

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/db/Line.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/detail/DwgContainer.h"
#include "support/DwgDamage.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace dwg_damaged_objects_test {

using namespace cad;

QByteArray readSample(const QString& relative)
{
    QFile f(testpaths::samplesDir() + QLatin1Char('/') + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<uint64_t> lineHandles(db::Database* d)
{
    std::vector<uint64_t> out;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds())
        if (id.tryOpen<db::Line>())
            out.push_back(id.getHandle().value());
    return out;
}

std::map<uint64_t, QString> modelSpace(db::Database* d)
{
    std::map<uint64_t, QString> out;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds())
        out[id.getHandle().value()] = QLatin1String(id.open<db::Entity>()->isA().dxfName);
    return out;
}

RefPtr<db::Database> readSections(const dwg::DwgSections& s)
{
    dwg::DwgReader reader(s, nullptr);
    return reader.read();
}

class DwgDamagedObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes = readSample(QStringLiteral("examples/example_2007.dwg"));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        good = dwg::readContainer(bytes);
        clean = readSections(good);
        lines = lineHandles(clean.get());
        ASSERT_GE(lines.size(), 2u);
        offsets = dwgdamage::objectOffsets(good);
    }
    void retypeAsDimension(dwg::DwgSections& s, uint64_t handle)
    {
        dwgdamage::retypeAsDimension(s, offsets.at(handle));
    }
    void breakOwnHandle(dwg::DwgSections& s, uint64_t handle) { dwgdamage::breakOwnHandle(s, offsets.at(handle)); }

    QByteArray bytes;
    dwg::DwgSections good;
    RefPtr<db::Database> clean;
    std::vector<uint64_t> lines;
    std::map<uint64_t, int64_t> offsets;
};

TEST_F(DwgDamagedObjects, AnUnreadableObjectIsKeptAndTheRestReads)
{
    EXPECT_TRUE(clean->readDamage().isEmpty());
    dwg::DwgSections s = good;
    const uint64_t damaged = lines[0];
    retypeAsDimension(s, damaged);
    RefPtr<db::Database> d = readSections(s);
    EXPECT_EQ(d->readDamage().unreadableObjects, 1);
    EXPECT_EQ(d->readDamage().skippedObjects, 0);
    ASSERT_EQ(d->readDamage().warnings.size(), 1);
    EXPECT_TRUE(d->readDamage().warnings[0].contains(db::Handle(damaged).ascii()))
        << d->readDamage().warnings[0].toStdString();

    // Everything else is as in the clean read; the damaged record keeps its place, owner and layer.
    std::map<uint64_t, QString> expected = modelSpace(clean.get());
    expected[damaged] = QStringLiteral("ACAD_PROXY_ENTITY");
    EXPECT_EQ(modelSpace(d.get()), expected);
    auto kept = db::ObjectId(d->getObjectId(db::Handle(damaged))).open<db::ProxyEntity>();
    auto original = clean->getObjectId(db::Handle(damaged)).open<db::Entity>();
    EXPECT_EQ(kept->layerId().getHandle(), original->layerId().getHandle());
    EXPECT_EQ(kept->ownerId().getHandle(), original->ownerId().getHandle());

    // Saved, the record goes back as it was read and reads back as unreadable again.
    RefPtr<db::Database> again = dwg::readDwgData(dwg::writeDwgData(d.get()));
    EXPECT_EQ(again->readDamage().unreadableObjects, 1);
    EXPECT_EQ(modelSpace(again.get()), expected);
    auto back = again->getObjectId(db::Handle(damaged)).open<db::ProxyEntity>();
    EXPECT_EQ(back->proxyData().record, kept->proxyData().record);
}

TEST_F(DwgDamagedObjects, AnObjectThatCannotBeFramedIsLeftOut)
{
    dwg::DwgSections s = good;
    breakOwnHandle(s, lines[0]);
    retypeAsDimension(s, lines[1]);
    RefPtr<db::Database> d = readSections(s);
    EXPECT_EQ(d->readDamage().skippedObjects, 1);
    EXPECT_EQ(d->readDamage().unreadableObjects, 1);
    std::map<uint64_t, QString> expected = modelSpace(clean.get());
    expected.erase(lines[0]);
    expected[lines[1]] = QStringLiteral("ACAD_PROXY_ENTITY");
    EXPECT_EQ(modelSpace(d.get()), expected);
}

TEST_F(DwgDamagedObjects, EveryDamagedLineStillOpensTheDrawing)
{
    // Many damaged objects at once: the drawing opens with all the others.
    dwg::DwgSections s = good;
    for (uint64_t h : lines)
        retypeAsDimension(s, h);
    RefPtr<db::Database> d = readSections(s);
    EXPECT_EQ(d->readDamage().unreadableObjects, int(lines.size()));
    EXPECT_EQ(modelSpace(d.get()).size(), modelSpace(clean.get()).size());
}

// A damaged object map costs nothing that can still be found: the objects it no longer
// names (a part whose size reads as the end, a part that does not check, a map cut short)
// are found by walking the objects, and the open says the map was damaged.
TEST(DwgDamagedFiles, ObjectsADamagedObjectMapLosesAreFoundByWalking)
{
    for (const char* sample : {"examples/example_r14.dwg", "examples/example_2000.dwg", "examples/example_2007.dwg",
                               "examples/example_2018.dwg"}) {
        const QByteArray bytes = readSample(QLatin1String(sample));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        const dwg::DwgSections good = dwg::readContainer(bytes);
        const RefPtr<db::Database> clean = readSections(good);
        const QByteArray map = good.sections.at(QStringLiteral("AcDb:Handles"));
        const size_t firstPart = size_t(uint8_t(map[0])) << 8 | uint8_t(map[1]);
        ASSERT_GE(size_t(map.size()), firstPart + 4) << sample; // a part and the end
        struct Case {
            const char* what;
            QByteArray map;
        };
        QByteArray endsEarly = map; // the first part's size reads as the end of the map
        endsEarly[0] = 0;
        endsEarly[1] = 1;
        QByteArray noCheck = map; // a byte of the first part changed
        noCheck[qsizetype(firstPart / 2)] = char(noCheck[qsizetype(firstPart / 2)] ^ 0x5A);
        const Case cases[] = {{"ends early", endsEarly},
                              {"part does not check", noCheck},
                              {"cut short", map.left(qsizetype(firstPart / 2))}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sample) + ": " + c.what);
            dwg::DwgSections s = good;
            s.sections[QStringLiteral("AcDb:Handles")] = c.map;
            const RefPtr<db::Database> d = readSections(s);
            EXPECT_EQ(modelSpace(d.get()), modelSpace(clean.get()));
            EXPECT_TRUE(d->readDamage().repaired());
            EXPECT_TRUE(d->readDamage().warnings.join(QLatin1Char('\n')).contains(QLatin1String("AcDb:Handles")))
                << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Entities that neither the damaged map nor the walk finds are counted as lost, not left
// out in silence: their blocks still name them.
TEST(DwgDamagedFiles, EntitiesLostWithTheObjectMapAreCounted)
{
    for (const char* sample : {"examples/example_r14.dwg", "examples/example_2000.dwg", "examples/example_2018.dwg"}) {
        SCOPED_TRACE(sample);
        const QByteArray bytes = readSample(QLatin1String(sample));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        dwg::DwgSections s = dwg::readContainer(bytes);
        const RefPtr<db::Database> clean = readSections(s);
        const std::vector<uint64_t> lines = lineHandles(clean.get());
        ASSERT_GE(lines.size(), 3u);
        const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(s);
        // Two lines' records wiped, and the map ends at its first part.
        QByteArray& objects = s.sections[QStringLiteral("AcDb:AcDbObjects")];
        for (const uint64_t h : {lines[1], lines[2]}) {
            const qsizetype at = qsizetype(offsets.at(h) - s.objectsBase);
            for (qsizetype i = at; i < at + 6; ++i)
                objects[i] = 0;
        }
        QByteArray& map = s.sections[QStringLiteral("AcDb:Handles")];
        map[0] = 0;
        map[1] = 1;
        const RefPtr<db::Database> d = readSections(s);
        std::map<uint64_t, QString> expected = modelSpace(clean.get());
        expected.erase(lines[1]);
        expected.erase(lines[2]);
        EXPECT_EQ(modelSpace(d.get()), expected);
        EXPECT_GE(d->readDamage().skippedObjects, 2);
        EXPECT_TRUE(d->readDamage().warnings.join(QLatin1Char('\n')).contains(QLatin1String("missing")))
            << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(DwgDamagedFiles, ADamagedOptionalSectionIsSkippedWithAWarning)
{
    const QByteArray bytes = readSample(QStringLiteral("2018/Arc.dwg"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    RefPtr<db::Database> clean = dwg::readDwgData(bytes);
    // Flipped bits until one lands in an optional section that cannot be decoded any more.
    std::mt19937 rng(5);
    int skipped = 0;
    for (int i = 0; i < 2000 && skipped < 3; ++i) {
        QByteArray damaged = bytes;
        const qsizetype at = qsizetype(rng() % uint32_t(bytes.size()));
        damaged[at] = char(damaged[at] ^ (1 << (rng() % 8)));
        dwg::DwgSections s;
        try {
            s = dwg::readContainer(damaged);
        } catch (const Error&) {
            continue;
        }
        if (s.skippedSections.isEmpty())
            continue;
        ++skipped;
        SCOPED_TRACE(at);
        RefPtr<db::Database> d = dwg::readDwgData(damaged);
        for (const QString& name : s.skippedSections)
            EXPECT_TRUE(d->readDamage().skippedSections.contains(name)) << name.toStdString();
        EXPECT_FALSE(d->readDamage().warnings.isEmpty());
        EXPECT_EQ(modelSpace(d.get()), modelSpace(clean.get()));
    }
    EXPECT_EQ(skipped, 3);
}

TEST(DwgDamagedFiles, RefusedFilesNameTheReason)
{
    const QByteArray example = readSample(QStringLiteral("examples/example_2000.dwg"));
    if (example.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    struct Case {
        const char* what;
        QByteArray bytes;
        ErrorCode code;
        const char* reason;
    };
    QByteArray r12 = example;
    r12.replace(0, 6, "AC1009");
    QByteArray header = example;
    for (int i = 0x20; i < 0x40; ++i)
        header[i] = char(header[i] ^ 0x33);
    QByteArray noMap = example;
    const std::vector<Case> cases = {
        {"an R12 drawing", r12, ErrorCode::UnsupportedVersion, "AC1009"},
        {"a text file", QByteArray("hello, this is no drawing"), ErrorCode::NotADwgFile, "not a DWG file"},
        {"a damaged file header", header, ErrorCode::CorruptFile, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            dwg::readDwgData(c.bytes);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_TRUE(e.description().contains(QLatin1String(c.reason))) << e.what();
        }
    }
}

// A damaged header, class section or object map costs only what it holds: the drawing
// opens (settings at their defaults; objects of classes left out and counted; objects found
// by walking), and the open names the section.
TEST(DwgDamagedFiles, ADamagedHeaderClassesOrObjectMapCostOnlyThemselves)
{
    for (const char* sample : {"examples/example_2000.dwg", "examples/example_2007.dwg"}) {
        const QByteArray bytes = readSample(QLatin1String(sample));
        if (bytes.isEmpty())
            GTEST_SKIP() << "no DWG samples";
        const dwg::DwgSections good = dwg::readContainer(bytes);
        const RefPtr<db::Database> clean = readSections(good);
        const std::map<uint64_t, QString> all = modelSpace(clean.get());
        for (const char* name : {"AcDb:Handles", "AcDb:Classes", "AcDb:Header"}) {
            SCOPED_TRACE(std::string(sample) + " " + name);
            dwg::DwgSections s = good;
            QByteArray& data = s.sections[QLatin1String(name)];
            for (qsizetype i = 0; i < std::min<qsizetype>(data.size(), 24); ++i)
                data[i] = char(0xFF);
            const RefPtr<db::Database> d = readSections(s);
            const db::Database::ReadDamage& damage = d->readDamage();
            EXPECT_TRUE(damage.repaired());
            const QString said = (damage.warnings + damage.repairs).join(QLatin1Char('\n'));
            EXPECT_TRUE(said.contains(QLatin1String(name))) << said.toStdString();
            const std::map<uint64_t, QString> read = modelSpace(d.get());
            if (QLatin1String(name) != QLatin1String("AcDb:Classes")) {
                EXPECT_EQ(read, all);
                continue;
            }
            // What is read is as it was; what is missing is counted.
            for (const auto& [handle, kind] : read)
                EXPECT_EQ(all.at(handle), kind);
            EXPECT_GE(damage.skippedObjects, int(all.size() - read.size()));
        }
    }
}

// A preview of more than a page (1 MiB) is a valid preview.
TEST(DwgDamagedFiles, LargePreviewReads)
{
    const QByteArray bytes = readSample(QStringLiteral("2004/Line.dwg"));
    if (bytes.isEmpty())
        GTEST_SKIP() << "no DWG samples";
    dwg::DwgSections s = dwg::readContainer(bytes);
    QByteArray image(qsizetype(1) << 21, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + (i >> 9));
    QByteArray preview = s.sections[QStringLiteral("AcDb:Preview")].left(16); // start sentinel
    auto le32 = [](QByteArray& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(v >> (8 * i)));
    };
    le32(preview, uint32_t(9 + image.size()));
    preview.append(char(1));
    preview.append(char(6)); // PNG
    le32(preview, 0x1000);
    le32(preview, uint32_t(image.size()));
    preview += image;
    s.sections[QStringLiteral("AcDb:Preview")] = preview;
    dwg::detail::R2004WriteOptions options;
    options.onePageSections << QStringLiteral("AcDb:Preview");
    const QByteArray file = dwg::detail::writeContainerR2004(s, options);
    RefPtr<db::Database> d = dwg::readDwgData(file);
    EXPECT_TRUE(d->readDamage().isEmpty());
    ASSERT_EQ(d->previewImage().size(), image.size() + 1);
    EXPECT_EQ(d->previewImage().mid(1), image);
}

} // namespace dwg_damaged_objects_test
