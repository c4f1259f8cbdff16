// BLOCK and ENDBLK markers through reads and saves: those with nothing of their own live as
// handles on their block record, the others as kept entities; a save writes both back under
// the handles they were read with, and gives blocks without markers of their own fresh ones.

#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Line.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgSections.h"
#include "support/DwgDamage.h"
#include "support/TestPaths.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace dwg_block_markers_test {

using namespace cad;
using namespace cad::db;

using DatabasePtr = RefPtr<Database>;

// The object type of every record of a file, by handle.
std::map<uint64_t, int> recordTypes(const QByteArray& file)
{
    const dwg::DwgSections s = dwg::readContainer(file);
    const QByteArray& objects = *s.section(QStringLiteral("AcDb:AcDbObjects"));
    std::map<uint64_t, int> out;
    for (const auto& [handle, offset] : dwgdamage::objectOffsets(s)) {
        dwg::BitReader r(reinterpret_cast<const uint8_t*>(objects.constData()), size_t(objects.size()));
        // The offsets count bytes and the reader counts bits.
        r.setPos(uint64_t(offset) * 8);
        // The record's size comes before its type; it is read only to step past it.
        r.MS();
        out[handle] = r.OT(s.version);
    }
    return out;
}

// What a block's markers are: "plain <handle>" or "kept <handle> <layer> <XData applications>".
struct Markers {
    // An empty string means that the block has no marker of that kind.
    QString begin, end;
    bool operator==(const Markers&) const = default;
    friend void PrintTo(const Markers& m, std::ostream* os)
    {
        *os << '[' << qPrintable(m.begin) << " | " << qPrintable(m.end) << ']';
    }
};

// Works in two passes: the handles held by the block records give the plain markers, then a walk
// over all objects adds the kept ones. Results are keyed by block name, so two blocks of one name
// would share an entry.
std::map<std::string, Markers> markersOf(Database* db)
{
    std::map<std::string, Markers> out;
    auto blocks = db->getBlockTableId().open<BlockTable>(kForRead);
    for (const ObjectId& id : blocks->recordIds()) {
        auto b = id.open<BlockTableRecord>(kForRead);
        // The lookup creates the entry, so a block without markers is still listed, with both
        // strings empty.
        Markers& m = out[b->getName().toStdString()];
        if (!b->beginMarkerHandle().isNull())
            m.begin = QStringLiteral("plain ") + b->beginMarkerHandle().ascii();
        if (!b->endMarkerHandle().isNull())
            m.end = QStringLiteral("plain ") + b->endMarkerHandle().ascii();
    }
    db->forEachObject([&](Object* o) {
        auto* p = dynamic_cast<ProxyEntity*>(o);
        // Proxies stand for other kinds of objects too, hence the test of the original name;
        // erased ones no longer count as markers.
        if (!p || o->isErased()
            || (p->originalDxfName() != QLatin1String("BLOCK") && p->originalDxfName() != QLatin1String("ENDBLK")))
            return;
        auto b = o->ownerId().tryOpen<BlockTableRecord>(kForRead);
        if (!b)
            return;
        QStringList apps;
        for (const XDataApp& a : o->xDataApps())
            apps << a.app;
        auto layer = p->layerId().tryOpen<LayerTableRecord>(kForRead);
        // The handle is the second field in both the plain and the kept form, which
        // expectMarkersInFile relies on. A marker without XData leaves a trailing space, as in
        // "kept 9D3 marks ".
        const QString text = QStringLiteral("kept %1 %2 %3")
                                 .arg(o->getHandle().ascii(), layer ? layer->getName() : QString(), apps.join(','));
        Markers& m = out[b->getName().toStdString()];
        QString& slot = p->originalDxfName() == QLatin1String("BLOCK") ? m.begin : m.end;
        // Since the plain pass has already run, this also catches a block that has both a handle
        // on its record and a kept entity for the same marker.
        EXPECT_TRUE(slot.isEmpty()) << "two markers of one kind in block " << b->getName().toStdString();
        slot = text;
    });
    return out;
}

// Every block of the saved file has a BLOCK and an ENDBLK of its own, under distinct handles.
void expectMarkersInFile(Database* back, const QByteArray& file)
{
    // The types come from the bytes of the file and the handles from the database read out of it,
    // so a handle that leads to no record, or to one of the wrong type, is found.
    const std::map<uint64_t, int> types = recordTypes(file);
    std::set<QString> seen;
    for (const auto& [name, m] : markersOf(back)) {
        SCOPED_TRACE(name);
        for (const auto& [text, type] : {std::pair{m.begin, dwg::kTypeBlock}, std::pair{m.end, dwg::kTypeEndblk}}) {
            // A failed ASSERT leaves only this function; the calling test goes on.
            ASSERT_FALSE(text.isEmpty());
            // Field 1 between the spaces: "9D2" out of "kept 9D2 0 ACAD".
            const QString handle = text.section(QLatin1Char(' '), 1, 1);
            // The set spans all blocks, so a handle shared by two blocks fails just as one used
            // for both ends of a block does.
            EXPECT_TRUE(seen.insert(handle).second) << "marker " << handle.toStdString() << " twice";
            const auto found = types.find(Handle::fromAscii(handle).value());
            ASSERT_NE(found, types.end()) << handle.toStdString();
            EXPECT_EQ(found->second, type) << handle.toStdString();
        }
    }
}

// Gives an empty array when the file cannot be opened, which the caller takes as a reason to skip.
QByteArray sample(const QString& name)
{
    QFile f(testpaths::thirdSamplesDir() + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record goes into the table first, because the id through which the line is appended comes
// from that call.
ObjectId addBlock(Database* db, const QString& name)
{
    auto block = BlockTableRecord::createObject();
    block->setName(name);
    const ObjectId id = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    auto line = Line::createObject();
    line->setEndPoint(ge::Point3d(100, 0, 0));
    id.open<BlockTableRecord>(kForWrite)->appendEntity(line);
    return id;
}

TEST(DwgBlockMarkers, KeptUnderTheirHandlesThroughSaves)
{
    const QByteArray withXData = sample(QStringLiteral("sample_AC1014.dwg"));
    if (withXData.isEmpty())
        GTEST_SKIP() << "no samples";
    struct Case {
        const char* name;
        // A std::function and not a plain pointer, as some of the drawings capture the sample's
        // bytes by reference.
        std::function<DatabasePtr()> drawing;
        // The markers of the drawing before the save that the case is about.
        std::function<void(const std::map<std::string, Markers>&)> fixture;
    };
    const Case cases[] = {
        // Plain markers, and ones with XData of their own (dimension blocks).
        {"as read", [&] { return dwg::readDwgData(withXData); },
         [](const std::map<std::string, Markers>& m) {
             EXPECT_EQ(m.at("*MODEL_SPACE"), (Markers{"plain 20", "plain 21"}));
             EXPECT_EQ(m.at("*D14").begin, QStringLiteral("kept 9D2 0 ACAD"));
         }},
        // Markers of the file whose one difference from a plain one is their XData, or
        // their layer.
        {"a marker with XData",
         [&] {
             DatabasePtr db = dwg::readDwgData(withXData);
             db->getObjectId(Handle(0x9D2)).open<ProxyEntity>(kForWrite)->setColor(cm::Color::byLayer());
             return db;
         },
         [](const std::map<std::string, Markers>& m) {
             EXPECT_EQ(m.at("*D14").begin, QStringLiteral("kept 9D2 0 ACAD"));
         }},
        {"a marker on another layer",
         [&] {
             DatabasePtr db = dwg::readDwgData(withXData);
             auto layer = LayerTableRecord::createObject();
             layer->setName(QStringLiteral("marks"));
             const ObjectId layerId = db->getLayerTableId().open<LayerTable>(kForWrite)->add(layer);
             auto marker = db->getObjectId(Handle(0x9D3)).open<ProxyEntity>(kForWrite);
             // Colour and XData are put back to plain values so that the layer alone is left to
             // keep this marker as an entity.
             marker->setColor(cm::Color::byLayer());
             marker->setXDataApps({});
             marker->setLayer(layerId);
             return db;
         },
         [](const std::map<std::string, Markers>& m) {
             EXPECT_EQ(m.at("*D14").end, QStringLiteral("kept 9D3 marks "));
         }},
        // The markers a save makes for a new drawing's blocks read back as plain ones.
        {"a new drawing's block",
         [] {
             DatabasePtr db = Database::create(true, kMetric);
             addBlock(db.get(), QStringLiteral("booth"));
             // The new drawing is saved and read once here, so that its markers have handles
             // before the loop saves it again and compares them.
             return dwg::readDwgData(dwg::writeDwgData(db.get()));
         },
         [](const std::map<std::string, Markers>& m) {
             EXPECT_TRUE(m.at("booth").begin.startsWith(QLatin1String("plain ")));
             EXPECT_TRUE(m.at("booth").end.startsWith(QLatin1String("plain ")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DatabasePtr db = c.drawing();
        const std::map<std::string, Markers> before = markersOf(db.get());
        // Confirms that the drawing really has the markers the case is named for; otherwise the
        // comparison below could pass without testing them.
        c.fixture(before);
        const QByteArray saved = dwg::writeDwgData(db.get());
        DatabasePtr back = dwg::readDwgData(saved);
        // Compares the markers of every block, handles included, and not just those of the block
        // the case changes.
        EXPECT_EQ(markersOf(back.get()), before);
        expectMarkersInFile(back.get(), saved);
    }
}

TEST(DwgBlockMarkers, ClonedBlocksGetMarkersOfTheirOwn)
{
    DatabasePtr source = Database::create(true, kMetric);
    const ObjectId booth = addBlock(source.get(), QStringLiteral("booth"));
    {
        auto ref = BlockReference::createObject();
        // The reference makes model space depend on booth, so cloning the model space entities
        // further down brings the block along.
        ref->setBlockTableRecord(booth);
        source->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(ref);
    }
    // Saving and reading back gives booth markers with handles, which the rest of the test starts
    // from.
    DatabasePtr db = dwg::readDwgData(dwg::writeDwgData(source.get()));
    const Markers original = markersOf(db.get()).at("booth");
    ASSERT_TRUE(original.begin.startsWith(QLatin1String("plain ")));

    // A copy of the record in the same drawing carries the handles along; a clone into
    // another drawing leaves them behind.
    {
        ObjectId boothId = db->getBlockTableId().open<BlockTable>(kForRead)->getAt(QStringLiteral("booth"));
        ObjectPtr<Object> copy = boothId.open<BlockTableRecord>(kForRead)->clone();
        auto b = ObjectPtr<BlockTableRecord>::cast(copy);
        // Renamed before it is added, as both the table and markersOf tell blocks apart by name.
        b->setName(QStringLiteral("booth copy"));
        // Leaves the copy without entities, so that booth's line is listed by booth alone.
        b->setRawEntityIds({});
        db->getBlockTableId().open<BlockTable>(kForWrite)->add(b);
        // At this point two records name the same pair of handles, and the save below has to part
        // them.
        EXPECT_EQ(markersOf(db.get()).at("booth copy"), original);
    }
    DatabasePtr other = Database::create(true, kMetric);
    {
        IdMapping map;
        map.setDestDb(other.get());
        db->wblockCloneObjects(db->getModelSpaceId().open<BlockTableRecord>(kForRead)->entityIds(),
                               other->getModelSpaceId(), map, kDrcIgnore);
        // Equal to an empty Markers: the block has arrived, since at() would throw otherwise, but
        // with neither handle.
        EXPECT_EQ(markersOf(other.get()).at("booth"), Markers{});
    }
    const QByteArray saved = dwg::writeDwgData(db.get());
    DatabasePtr back = dwg::readDwgData(saved);
    expectMarkersInFile(back.get(), saved);
    EXPECT_EQ(markersOf(back.get()).at("booth"), original);
    // The inequality holds as soon as one end differs; that both ends are distinct from booth's is
    // checked by expectMarkersInFile above.
    EXPECT_NE(markersOf(back.get()).at("booth copy"), original);

    const QByteArray savedOther = dwg::writeDwgData(other.get());
    // The temporary database lives until the end of the full expression, so the raw pointer stays
    // valid throughout the call. Booth had no markers before this save, so the ones found here
    // were made by it.
    expectMarkersInFile(dwg::readDwgData(savedOther).get(), savedOther);
}

} // namespace dwg_block_markers_test
