// Kept records of unmodelled objects (associative networks, solid history, ...) saved from
// other versions: written into 2007 files with their own data as the 2007 file has it.

#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgWriter.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace dwg_kept_objects_test {

using namespace cad;
using namespace cad::db;

QString examplePath(const char* version)
{
    const QString dir = testpaths::samplesDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/examples/example_%1.dwg").arg(QLatin1String(version));
}

// The object's own data, text and handle bits of a kept record.
std::tuple<std::string, std::string, std::string> ownBits(const ProxyData& pd, uint64_t handle)
{
    dwg::KeptRecordLayout l;
    if (!dwg::keptRecordLayout(pd, handle, l))
        return {};
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    auto take = [&](uint64_t from, uint64_t to) {
        std::string s;
        r.setPos(from);
        while (r.pos() < to)
            s += r.B() ? '1' : '0';
        return s;
    };
    return {take(l.dataBegin, l.dataEnd), take(l.textsBegin, l.textsEnd), take(l.handlesBegin, l.handlesEnd)};
}

std::map<uint64_t, const ProxyObject*> keptObjects(Database* db)
{
    std::map<uint64_t, const ProxyObject*> out;
    db->forEachObject([&](Object* o) {
        if (auto* p = dynamic_cast<const ProxyObject*>(o))
            out[o->getHandle().value()] = p;
    });
    return out;
}

// A save from each version writes the convertible kinds with the very bits of the 2007
// drawing (same handle, owner and reactors; texts that older files keep inside the data in
// the text stream); the others are listed as dropped.
TEST(DwgKeptObjects, SavedFromEveryVersionAsThe2007DrawingHasThem)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr ref = dwg::readDwgFile(examplePath("2007"), nullptr);
    const auto refKept = keptObjects(ref.get());
    struct Case {
        const char* version;
        int converted; // kept objects written in the 2007 layout
        int unwrapped; // of them, proxies written as the class they wrap
    };
    // R13 files hold the associative network and the managers as proxies wrapping their
    // 2000 data, and a field list of their own; R14..2010 the whole network and the managers;
    // 2004 and later the evaluation graph with its solid history (the sweep of 2000 and older
    // differs); 2013 and later not the network nor the managers (laid out otherwise).
    const Case cases[] = {{"r13", 11, 10}, {"r14", 10, 0},  {"2000", 10, 0}, {"2004", 13, 0},
                          {"2010", 13, 0}, {"2013", 3, 0}, {"2018", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DatabasePtr a = dwg::readDwgFile(examplePath(c.version), nullptr);
        dwg::DwgWriter w(a.get());
        w.write();
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        int converted = 0, unwrapped = 0;
        std::set<QString> droppedHere;
        for (const auto& [h, p] : keptObjects(a.get())) {
            const ProxyData& pd = p->proxyData();
            dwg::KeptConversion how;
            if (!dwg::keptRecordConversion(pd, h, p->xData(QStringLiteral("ACAD")), how)) {
                droppedHere.insert(pd.dxfName);
                continue;
            }
            SCOPED_TRACE(pd.dxfName.toStdString());
            const ObjectId id = b->getObjectId(Handle(h), false);
            ObjectPtr<ProxyObject> back = id.isNull() ? ObjectPtr<ProxyObject>() : ObjectPtr<ProxyObject>::cast(id.openObject(kForRead));
            if (!back) {
                // Left out with what it refers to.
                EXPECT_TRUE(w.droppedKinds().count(pd.dxfName));
                droppedHere.insert(pd.dxfName);
                continue;
            }
            EXPECT_EQ(back->proxyData().fileVersion, int(dwg::FileVersion::R2007));
            EXPECT_EQ(back->originalDxfName(), pd.dxfName);
            EXPECT_EQ(back->proxyData().objectType >= 500, true);
            // An owner left out of the save reads back as none.
            ObjectPtr<ProxyObject> owner = ObjectPtr<ProxyObject>::cast(p->ownerId().openObject(kForRead));
            const bool ownerLost = owner && owner->proxyData().fileVersion != int(dwg::FileVersion::R2007) &&
                                   !dwg::keptRecordConvertible(owner->proxyData(), owner->getHandle().value(),
                                                               owner->xData(QStringLiteral("ACAD")));
            EXPECT_EQ(back->ownerId().isNull() ? 0 : back->ownerId().getHandle().value(),
                      ownerLost ? 0 : p->ownerId().getHandle().value());
            EXPECT_EQ(back->getPersistentReactors().size(), p->getPersistentReactors().size());
            // The wrapping's XData goes with the wrapping; other XData stays.
            if (how.unwrapped)
                EXPECT_TRUE(back->xDataApps().empty());
            else
                EXPECT_EQ(back->xDataApps(), p->xDataApps());
            const auto it = refKept.find(h);
            if (it != refKept.end()) {
                const auto want = ownBits(it->second->proxyData(), h);
                ASSERT_FALSE(std::get<0>(want).empty());
                EXPECT_EQ(ownBits(back->proxyData(), h), want);
            } else {
                // Not in the 2007 drawing (the field list): its bits as they were.
                EXPECT_FALSE(how.unwrapped);
                EXPECT_EQ(ownBits(back->proxyData(), h), ownBits(pd, h));
            }
            ++converted;
            unwrapped += how.unwrapped ? 1 : 0;
        }
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(unwrapped, c.unwrapped);
        // What is left out is counted as dropped.
        for (const QString& kind : droppedHere)
            EXPECT_TRUE(w.droppedKinds().count(kind)) << kind.toStdString();
        for (const auto& [kind, n] : w.droppedKinds())
            EXPECT_TRUE(droppedHere.count(kind) || kind == QLatin1String("VX_CONTROL") ||
                        kind == QLatin1String("VX_TABLE_RECORD") || kind == QLatin1String("ACAD_TABLE"))
                << kind.toStdString();
    }
}

// A cut or foreign record is not taken for one that can be converted.
TEST(DwgKeptObjects, DamagedRecordsAreNotConverted)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("2004"), nullptr);
    const ProxyObject* graph = nullptr;
    for (const auto& [h, p] : keptObjects(a.get()))
        if (p->originalDxfName() == QLatin1String("ACAD_EVALUATION_GRAPH"))
            graph = p;
    ASSERT_TRUE(graph);
    const uint64_t h = graph->getHandle().value();
    ProxyData pd = graph->proxyData();
    ASSERT_TRUE(dwg::keptRecordConvertible(pd, h));
    EXPECT_FALSE(dwg::keptRecordConvertible(pd, h + 1)) << "record of another object";
    for (qsizetype keep : {qsizetype(0), qsizetype(3), pd.record.size() / 2}) {
        ProxyData cut = pd;
        cut.record.truncate(keep);
        cut.recordBits = std::min<uint64_t>(cut.recordBits, uint64_t(keep) * 8);
        dwg::KeptRecordLayout l;
        EXPECT_FALSE(dwg::keptRecordLayout(cut, h, l) && l.dataEnd > uint64_t(keep) * 8) << keep;
    }
    ProxyData other = pd;
    other.dxfName = QStringLiteral("ACDBASSOCGEOMDEPENDENCY");
    EXPECT_FALSE(dwg::keptRecordConvertible(other, h)) << "kind not checked";
    ProxyData mine = pd;
    mine.fileVersion = int(dwg::FileVersion::R2007);
    EXPECT_FALSE(dwg::keptRecordConvertible(mine, h)) << "2007 records are written as they are";
}

// The evaluation graph refers to the sweep of the solid history: without the sweep neither
// the graph nor what the graph owns is written.
TEST(DwgKeptObjects, ObjectsThatLoseWhatTheyReferToAreLeftOut)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("2004"), nullptr);
    std::map<QString, uint64_t> byKind;
    for (const auto& [h, p] : keptObjects(a.get()))
        byKind[p->originalDxfName()] = h;
    ASSERT_TRUE(byKind.count(QStringLiteral("ACSH_SWEEP_CLASS")));
    a->getObjectId(Handle(byKind[QStringLiteral("ACSH_SWEEP_CLASS")]), false).openObject(kForWrite)->erase();
    dwg::DwgWriter w(a.get());
    w.write();
    EXPECT_EQ(w.droppedKinds().count(QStringLiteral("ACAD_EVALUATION_GRAPH")), 1u);
    EXPECT_EQ(w.droppedKinds().count(QStringLiteral("ACSH_HISTORY_CLASS")), 1u);
    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    for (const char* kind : {"ACAD_EVALUATION_GRAPH", "ACSH_HISTORY_CLASS", "ACSH_SWEEP_CLASS"}) {
        const ObjectId id = b->getObjectId(Handle(byKind[QLatin1String(kind)]), false);
        EXPECT_TRUE(id.isNull() || !id.openObject(kForRead)) << kind;
    }
    // The managers refer to nothing that went.
    const ObjectId manager = b->getObjectId(Handle(byKind[QStringLiteral("ACDBPERSSUBENTMANAGER")]), false);
    EXPECT_TRUE(!manager.isNull() && manager.openObject(kForRead));
}

} // namespace dwg_kept_objects_test
