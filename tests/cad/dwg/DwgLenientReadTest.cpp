// Values other programs write outside their documented range, or in a form other readers
// pass over, leave a warning and the object read, never the whole object unread.

#include "DwgOracle.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/MText.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "cad/dwg/detail/DwgContainer.h"
#include "support/DwgDamage.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace dwg_lenient_read_test {

using namespace cad;

// Two dimension texts of these drawings have a background fill: its scale is a double, then
// come its colour and transparency (the author's DXF: scale 1.25, RGB 0x367542).
TEST(DwgLenientRead, DimensionTextsWithBackgroundFillsAreRead)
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
            EXPECT_TRUE(m->backgroundFlags() & 1);
            EXPECT_DOUBLE_EQ(m->backgroundScaleFactor(), 1.25);
            EXPECT_TRUE(m->backgroundFillColor().isByColor());
            EXPECT_EQ(m->backgroundFillColor().rgb(), 0x367542u);
            EXPECT_EQ(d->readDamage()
                          .warnings.filter(QStringLiteral("object %1 (MTEXT)").arg(QLatin1String(t.handle)))
                          .size(),
                      0)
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
    db::ObjectPtr<db::LinetypeTableRecord> lt =
        d->getObjectId(dashed.getHandle(), false).tryOpen<db::LinetypeTableRecord>();
    ASSERT_TRUE(lt);
    EXPECT_EQ(lt->getName(), dashed.open<db::LinetypeTableRecord>()->getName());
    // The dashes are kept (their data is whole), those whose styles were cut off without one.
    auto whole = dashed.open<db::LinetypeTableRecord>();
    ASSERT_EQ(lt->dashes().size(), whole->dashes().size());
    EXPECT_EQ(lt->patternLength(), whole->patternLength());
    for (size_t i = 0; i < lt->dashes().size(); ++i) {
        EXPECT_EQ(lt->dashes()[i].length, whole->dashes()[i].length);
        EXPECT_EQ(lt->dashes()[i].text, whole->dashes()[i].text);
    }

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

// A drawing of 2013 damaged as one of a design office was: every layer and the dashed
// linetypes end early (their last handles missing), so do two block records, two dimension
// texts have a background scale out of range, and an Xrecord cannot be read at all.
struct Damaged2013 {
    QString path;
    db::DatabasePtr clean;
    std::vector<db::ObjectId> layers, linetypes, blocks;
    uint64_t xrecord = 0;
};

Damaged2013 damaged2013()
{
    Damaged2013 out;
    QFile f(QFileInfo(testpaths::samplesDir()).dir().filePath(QStringLiteral("dwg-third/sample_AC1027.dwg")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray original = f.readAll();
    out.clean = dwg::readDwgData(original);
    db::Database* c = out.clean.get();
    out.layers = c->getLayerTableId().open<db::LayerTable>()->recordIds();
    for (const db::ObjectId& id : c->getLinetypeTableId().open<db::LinetypeTable>()->recordIds())
        if (!id.open<db::LinetypeTableRecord>()->dashes().empty())
            out.linetypes.push_back(id);
    for (const db::ObjectId& id : c->getBlockTableId().open<db::BlockTable>()->recordIds()) {
        const QString name = id.open<db::BlockTableRecord>()->getName();
        if (name == QLatin1String("MyBlock") || name == QLatin1String("my_block_v2"))
            out.blocks.push_back(id);
    }
    c->forEachObject([&](db::Object* o) {
        if (!out.xrecord && o->isKindOf<db::Xrecord>() && !static_cast<db::Xrecord*>(o)->rbChain().empty())
            out.xrecord = o->getHandle().value();
    });

    dwg::DwgSections s = dwg::readContainer(original);
    const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(s);
    for (const db::ObjectId& id : out.layers)
        dwgdamage::shortenRecord(s, offsets.at(id.getHandle().value()), 2);
    for (const db::ObjectId& id : out.linetypes)
        dwgdamage::shortenRecord(s, offsets.at(id.getHandle().value()), 2);
    // The blocks lose their layout and the last of their entities' handles.
    for (const db::ObjectId& id : out.blocks)
        dwgdamage::shortenRecord(s, offsets.at(id.getHandle().value()), 4);
    dwgdamage::breakXrecordData(s, offsets.at(out.xrecord));
    out.path = testpaths::tempDir() + QStringLiteral("/damaged-2013.dwg");
    QFile file(out.path);
    if (!file.open(QIODevice::WriteOnly))
        return Damaged2013();
    file.write(dwg::detail::writeContainerR2004(s));
    file.close();
    return out;
}

QJsonObject byName(const QJsonObject& reading, const char* list)
{
    QJsonObject out;
    for (const QJsonValue& v : reading.value(QLatin1String(list)).toArray())
        out.insert(v.toObject().value(QStringLiteral("name")).toString(), v);
    return out;
}

// The layers and blocks of a drawing as their names, colours, states and entity counts.
struct Reading {
    std::map<QString, std::tuple<int, bool, bool, bool>> layers; // colour index (-1: another), on, frozen, locked
    std::map<QString, int> blocks;                               // entities
    std::map<QString, size_t> linetypes;                         // dashes
};

Reading readingOf(db::Database* d)
{
    Reading out;
    for (const db::ObjectId& id : d->getLayerTableId().open<db::LayerTable>()->recordIds()) {
        auto l = id.open<db::LayerTableRecord>();
        out.layers[l->getName()] = {l->color().isByACI() ? l->color().colorIndex() : -1, !l->isOff(), l->isFrozen(),
                                    l->isLocked()};
    }
    for (const db::ObjectId& id : d->getBlockTableId().open<db::BlockTable>()->recordIds()) {
        auto b = id.open<db::BlockTableRecord>();
        out.blocks[b->getName()] = int(b->entityIds().size());
    }
    for (const db::ObjectId& id : d->getLinetypeTableId().open<db::LinetypeTable>()->recordIds()) {
        auto lt = id.open<db::LinetypeTableRecord>();
        out.linetypes[lt->getName()] = lt->dashes().size();
    }
    return out;
}

TEST(DwgLenientRead, DamagedDrawingOf2013IsReadAsOthersReadItAndSavedWhole)
{
    const Damaged2013 f = damaged2013();
    if (f.path.isEmpty())
        GTEST_SKIP() << "no samples";
    ASSERT_EQ(f.layers.size(), 19u);
    ASSERT_EQ(f.blocks.size(), 2u);
    ASSERT_FALSE(f.linetypes.empty());
    const db::DatabasePtr d = dwg::readDwgFile(f.path, nullptr);
    const db::Database::ReadDamage& damage = d->readDamage();
    const std::string warnings = damage.warnings.join(QLatin1Char('\n')).toStdString();
    // Only the Xrecord is kept unread; the others are read as far as they go.
    EXPECT_EQ(damage.unreadableObjects, 1) << warnings;
    EXPECT_EQ(damage.unreadableHandles, std::vector<uint64_t>{f.xrecord});
    EXPECT_EQ(damage.skippedObjects, 0);
    EXPECT_EQ(damage.warnings.filter(QStringLiteral("ends early")).size(),
              qsizetype(f.layers.size() + f.linetypes.size() + f.blocks.size()))
        << warnings;
    // The MTEXT background fills read as in the clean drawing.
    EXPECT_EQ(damage.warnings.filter(QStringLiteral("background")).size(), 0) << warnings;

    // What the records held before the cut is read: names, colours, states, the blocks'
    // entities (their owner names them) and base points.
    const Reading clean = readingOf(f.clean.get()), read = readingOf(d.get());
    EXPECT_EQ(read.layers, clean.layers);
    EXPECT_EQ(read.blocks, clean.blocks);
    EXPECT_EQ(read.linetypes, clean.linetypes);
    for (const db::ObjectId& id : f.blocks) {
        auto b = d->getObjectId(id.getHandle(), false).tryOpen<db::BlockTableRecord>();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->origin(), id.open<db::BlockTableRecord>()->origin());
    }
    for (const db::ObjectId& id : f.layers) {
        auto l = d->getObjectId(id.getHandle(), false).tryOpen<db::LayerTableRecord>();
        ASSERT_TRUE(l);
        EXPECT_FALSE(l->linetypeObjectId().isNull()) << l->getName().toStdString();
    }

    // The independent readers read the damaged file alike: the main one as we do, the layers'
    // linetypes lost with the cut; the second one (which reads no "off" of these layers and
    // counts only the entities a block's list names, in the intact file too) the same names,
    // colours and base points.
    for (const QString& reader : {QStringLiteral("libredwg"), QStringLiteral("libdxfrw")}) {
        SCOPED_TRACE(reader.toStdString());
        const QJsonObject theirs = dwgoracle::read(f.path, reader);
        if (theirs.isEmpty())
            continue;
        const bool main = reader == QLatin1String("libredwg");
        const QJsonObject layers = byName(theirs, "layers"), blocks = byName(theirs, "blocks");
        EXPECT_EQ(layers.size(), qsizetype(read.layers.size()));
        for (const auto& [name, state] : read.layers) {
            SCOPED_TRACE(name.toStdString());
            const QJsonObject l = layers.value(name).toObject();
            ASSERT_FALSE(l.isEmpty());
            if (std::get<0>(state) >= 0) {
                EXPECT_EQ(l.value(QStringLiteral("colorIndex")).toInt(), std::get<0>(state));
            }
            if (!main)
                continue;
            EXPECT_EQ(l.value(QStringLiteral("on")).toBool(), std::get<1>(state));
            EXPECT_EQ(l.value(QStringLiteral("frozen")).toBool(), std::get<2>(state));
            EXPECT_EQ(l.value(QStringLiteral("locked")).toBool(), std::get<3>(state));
            EXPECT_TRUE(l.value(QStringLiteral("lineType")).isNull());
        }
        for (const db::ObjectId& id : f.blocks) {
            auto ours = d->getObjectId(id.getHandle(), false).open<db::BlockTableRecord>();
            const QString name = ours->getName();
            SCOPED_TRACE(name.toStdString());
            const QJsonObject b = blocks.value(name).toObject();
            ASSERT_FALSE(b.isEmpty());
            const QJsonArray base = b.value(QStringLiteral("basePoint")).toArray();
            ASSERT_EQ(base.size(), 3);
            EXPECT_EQ(ge::Point3d(base[0].toDouble(), base[1].toDouble(), base[2].toDouble()), ours->origin());
            if (main) {
                EXPECT_EQ(b.value(QStringLiteral("entityCount")).toInt(), read.blocks.at(name));
            }
        }
    }

    // The save keeps all of it: nothing left out, the Xrecord written back as it was read.
    EXPECT_TRUE(dwg::whatASaveLeavesOut(d.get()).kinds.empty());
    dwg::DwgWriter writer(d.get());
    const QByteArray saved = dwg::writeContainer(writer.write());
    EXPECT_TRUE(writer.droppedKinds().empty());
    const db::DatabasePtr back = dwg::readDwgData(saved);
    const QString savedPath = testpaths::tempDir() + QStringLiteral("/damaged-2013-saved.dwg");
    QFile savedFile(savedPath);
    ASSERT_TRUE(savedFile.open(QIODevice::WriteOnly));
    savedFile.write(saved);
    savedFile.close();
    for (const QString& reader : {QStringLiteral("libredwg"), QStringLiteral("libdxfrw")}) {
        const QJsonObject theirs = dwgoracle::read(savedPath, reader);
        if (!theirs.isEmpty()) {
            EXPECT_EQ(byName(theirs, "layers").keys().size(), qsizetype(read.layers.size())) << reader.toStdString();
        }
    }
    const Reading again = readingOf(back.get());
    EXPECT_EQ(again.layers, read.layers);
    EXPECT_EQ(again.blocks, read.blocks);
    EXPECT_EQ(again.linetypes, read.linetypes);
    EXPECT_EQ(back->readDamage().unreadableHandles, std::vector<uint64_t>{f.xrecord});
    EXPECT_EQ(back->readDamage().warnings.filter(QStringLiteral("ends early")).size(), 0);
    auto kept = [](db::Database* db, uint64_t h) {
        auto p = db->getObjectId(db::Handle(h), false).tryOpen<db::ProxyObject>();
        return p ? p->proxyData().dxfName : QString();
    };
    EXPECT_EQ(kept(back.get(), f.xrecord), QStringLiteral("XRECORD"));
    for (uint64_t h : {0x9DAull, 0xCDCull}) {
        auto before = d->getObjectId(db::Handle(h), false).tryOpen<db::MText>();
        auto after = back->getObjectId(db::Handle(h), false).tryOpen<db::MText>();
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->contents(), before->contents());
    }
}

} // namespace dwg_lenient_read_test
