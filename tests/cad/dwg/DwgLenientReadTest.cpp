// Values other programs write outside their documented range, or in a form other readers
// pass over, leave a warning and the object read, never the whole object unread.

#include "DwgOracle.h"

#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/MText.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "support/DwgDamage.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace dwg_lenient_read_test {

using namespace cad;

// Two dimension texts of these drawings have a background scale factor of 0 and fill data
// that does not follow the documented layout.
TEST(DwgLenientRead, DimensionTextsWithOddBackgroundDataAreRead)
{
    const QString third = QFileInfo(testpaths::samplesDir()).dir().filePath(QStringLiteral("dwg-third"));
    if (!QFileInfo(third).isDir())
        GTEST_SKIP() << "no dwg-third";
    const struct {
        uint64_t value;
        const char* handle;
        const char* contents;
    } texts[] = {{0x9DA, "9DA", "\\A1;7.0711"}, {0xCDC, "CDC", "\\A1;34.9453"}};
    for (const char* version : {"AC1018", "AC1021", "AC1024", "AC1027"}) {
        const QString file = third + QStringLiteral("/sample_%1.dwg").arg(QLatin1String(version));
        SCOPED_TRACE(file.toStdString());
        const db::DatabasePtr d = dwg::readDwgFile(file, nullptr);
        EXPECT_EQ(d->readDamage().unreadableObjects, 0);
        EXPECT_EQ(d->readDamage().skippedObjects, 0);
        const QJsonObject theirs = dwgoracle::read(file, QStringLiteral("libredwg"));
        for (const auto& t : texts) {
            const db::ObjectId id = d->getObjectId(db::Handle(t.value), false);
            db::ObjectPtr<db::MText> m = id.tryOpen<db::MText>(db::kForRead);
            ASSERT_TRUE(m) << t.handle;
            EXPECT_EQ(m->contents(), QString::fromLatin1(t.contents));
            EXPECT_FALSE(m->backgroundFlags() & 1) << "a fill whose data could not be read";
            EXPECT_EQ(d->readDamage().warnings.filter(QStringLiteral("object %1 (MTEXT)").arg(QLatin1String(t.handle))).size(), 2)
                << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
            // The independent reader reads the same text.
            if (theirs.isEmpty())
                continue;
            bool found = false;
            for (const QJsonValue& v : theirs.value(QStringLiteral("texts")).toArray())
                if (v.toObject().value(QStringLiteral("handle")).toString() == QLatin1String(t.handle)) {
                    found = true;
                    EXPECT_EQ(v.toObject().value(QStringLiteral("contents")).toString(), m->contents());
                }
            EXPECT_TRUE(found) << t.handle;
        }
    }
}

// Layer and linetype records that end early (their last handles missing) are read as far as
// they go, the rest defaulted, as the independent readers read them.
TEST(DwgLenientRead, TableRecordsThatEndEarlyAreReadAsFarAsTheyGo)
{
    QFile f(QFileInfo(testpaths::samplesDir()).dir().filePath(QStringLiteral("dwg-third/sample_AC1021.dwg")));
    if (!f.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no samples";
    const QByteArray original = f.readAll();
    const db::DatabasePtr clean = dwg::readDwgData(original);
    const db::ObjectId continuous = clean->getLinetypeContinuousId();
    db::ObjectId layer0, dashed;
    for (const db::ObjectId& id : clean->getLayerTableId().open<db::LayerTable>()->recordIds())
        if (id.open<db::LayerTableRecord>()->getName() == QLatin1String("0"))
            layer0 = id;
    for (const db::ObjectId& id : clean->getLinetypeTableId().open<db::LinetypeTable>()->recordIds())
        if (!id.open<db::LinetypeTableRecord>()->dashes().empty())
            dashed = id;
    ASSERT_FALSE(layer0.isNull());
    ASSERT_FALSE(dashed.isNull());
    const int layerColor = layer0.open<db::LayerTableRecord>()->color().colorIndex();

    dwg::DwgSections s = dwg::readContainer(original);
    const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(s);
    // The layer loses its linetype handle, the linetype the end of its handles.
    dwgdamage::shortenRecord(s, offsets.at(layer0.getHandle().value()), 2);
    dwgdamage::shortenRecord(s, offsets.at(dashed.getHandle().value()), 2);
    const QString path = testpaths::tempDir() + QStringLiteral("/short.dwg");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(dwg::writeContainer(s));
    out.close();

    const db::DatabasePtr d = dwg::readDwgFile(path, nullptr);
    EXPECT_EQ(d->readDamage().unreadableObjects, 0) << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(d->readDamage().skippedObjects, 0);
    db::ObjectPtr<db::LayerTableRecord> l = d->getObjectId(layer0.getHandle(), false).tryOpen<db::LayerTableRecord>();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getName(), QStringLiteral("0"));
    EXPECT_EQ(l->color().colorIndex(), layerColor);
    EXPECT_EQ(l->linetypeObjectId().getHandle(), continuous.getHandle());
    EXPECT_EQ(d->readDamage().warnings.filter(QStringLiteral("ends early")).size(), 2)
        << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
    db::ObjectPtr<db::LinetypeTableRecord> lt = d->getObjectId(dashed.getHandle(), false).tryOpen<db::LinetypeTableRecord>();
    ASSERT_TRUE(lt);
    EXPECT_EQ(lt->getName(), dashed.open<db::LinetypeTableRecord>()->getName());
    // The dashes before the cut are kept, those whose shape-style handles were cut off are not.
    EXPECT_GT(lt->dashes().size(), 0u);
    EXPECT_LT(lt->dashes().size(), dashed.open<db::LinetypeTableRecord>()->dashes().size());

    // Both independent readers read the layer.
    for (const QString& reader : {QStringLiteral("libredwg"), QStringLiteral("libdxfrw")}) {
        const QJsonObject theirs = dwgoracle::read(path, reader);
        if (theirs.isEmpty())
            continue;
        bool found = false;
        for (const QJsonValue& v : theirs.value(QStringLiteral("layers")).toArray())
            found = found || v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("0");
        EXPECT_TRUE(found) << reader.toStdString();
    }
}

} // namespace dwg_lenient_read_test
