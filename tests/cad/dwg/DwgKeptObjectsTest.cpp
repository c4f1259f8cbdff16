// Kept records of unmodelled objects (associative networks, solid history, leader context
// data, ...) saved from other versions: written into 2007 files with their own data as the
// 2007 file has it.

#include "DwgOracle.h"
#include "DwgReadersAgree.h"

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/ResBuf.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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

// The only kept object of the kind; null when there is none or more.
const ProxyObject* onlyOfKind(Database* db, const QString& kind)
{
    const ProxyObject* found = nullptr;
    for (const auto& [h, p] : keptObjects(db))
        if (p->originalDxfName() == kind) {
            if (found)
                return nullptr;
            found = p;
        }
    return found;
}

// A save from each version writes the convertible kinds with the very bits of the 2007
// drawing (same handle, owner and reactors; texts that older files keep inside the data in
// the text stream); the others, and those that refer to objects the drawing lacks, go in as
// proxy objects. Nothing is dropped but what 2007 has no place for.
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
    // R13 files hold the associative network, the managers and the solid history as proxies
    // wrapping their 2000 data, and a field list of their own; R14..2010 the whole network,
    // the managers and the solid history; 2013 and later only the solid history (their
    // network and managers are laid out otherwise). Two table objects besides: the cell
    // styles and the cell geometry before 2007, the geometry and the content after.
    const Case cases[] = {{"r13", 16, 13}, {"r14", 15, 0}, {"2000", 15, 0}, {"2004", 15, 0},
                          {"2010", 15, 0}, {"2013", 5, 0}, {"2018", 5, 0}};
    // The data R13 proxies wrap is that of the 2000 drawing, XData included.
    DatabasePtr r2000 = dwg::readDwgFile(examplePath("2000"), nullptr);
    const auto kept2000 = keptObjects(r2000.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DatabasePtr a = dwg::readDwgFile(examplePath(c.version), nullptr);
        dwg::DwgWriter w(a.get());
        w.write();
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        int converted = 0, unwrapped = 0;
        for (const auto& [h, p] : keptObjects(a.get())) {
            const ProxyData& pd = p->proxyData();
            SCOPED_TRACE(pd.dxfName.toStdString());
            const ObjectId id = b->getObjectId(Handle(h), false);
            ObjectPtr<ProxyObject> back =
                id.isNull() ? ObjectPtr<ProxyObject>() : ObjectPtr<ProxyObject>::cast(id.openObject(kForRead));
            if (pd.dxfName == QLatin1String("VX_TABLE_RECORD") || pd.dxfName == QLatin1String("VX_CONTROL")) {
                EXPECT_FALSE(back);
                continue;
            }
            ASSERT_TRUE(back) << "left out";
            EXPECT_EQ(back->originalDxfName(), pd.dxfName);
            dwg::KeptConversion how;
            if (back->proxyData().objectType == dwg::kTypeProxyObject) {
                // A proxy: no 2007 form, or its owner or an object it refers to is missing
                // from the save or written as a proxy.
                auto proxyOrMissing = [&](uint64_t r) {
                    const ObjectId t = b->getObjectId(Handle(r), false);
                    ObjectPtr<ProxyObject> tp =
                        t.isNull() ? ObjectPtr<ProxyObject>() : ObjectPtr<ProxyObject>::cast(t.openObject(kForRead));
                    return t.isNull() || (tp && tp->proxyData().objectType == dwg::kTypeProxyObject);
                };
                const std::vector<uint64_t> refs = dwg::keptRecordReferences(pd, h);
                EXPECT_TRUE(!dwg::keptRecordConversion(pd, h, p->xData(QStringLiteral("ACAD")), how)
                            || std::any_of(refs.begin(), refs.end(), proxyOrMissing)
                            || (!p->ownerId().isNull() && proxyOrMissing(p->ownerId().getHandle().value())));
                continue;
            }
            ASSERT_TRUE(dwg::keptRecordConversion(pd, h, p->xData(QStringLiteral("ACAD")), how));
            EXPECT_EQ(back->proxyData().fileVersion, int(dwg::FileVersion::R2007));
            EXPECT_EQ(back->originalDxfName(), pd.dxfName);
            EXPECT_EQ(back->proxyData().objectType >= 500, true);
            EXPECT_EQ(back->ownerId().isNull() ? 0 : back->ownerId().getHandle().value(),
                      p->ownerId().isNull() ? 0 : p->ownerId().getHandle().value());
            EXPECT_EQ(back->getPersistentReactors().size(), p->getPersistentReactors().size());
            // The wrapping's XData goes with the wrapping; other XData stays.
            if (how.unwrapped) {
                ASSERT_TRUE(kept2000.count(h));
                EXPECT_EQ(back->xDataApps(), kept2000.at(h)->xDataApps());
            } else {
                EXPECT_EQ(back->xDataApps(), p->xDataApps());
            }
            const auto it = refKept.find(h);
            if (it != refKept.end()) {
                const auto want = ownBits(it->second->proxyData(), h);
                ASSERT_FALSE(std::get<0>(want).empty());
                EXPECT_EQ(ownBits(back->proxyData(), h), want);
            } else if (how.fields.empty()) {
                // Not in the 2007 drawing under its handle (the field list, table objects):
                // its bits as they were. The table objects whose texts move are checked below.
                EXPECT_FALSE(how.unwrapped);
                EXPECT_EQ(ownBits(back->proxyData(), h), ownBits(pd, h));
            }
            ++converted;
            unwrapped += how.unwrapped ? 1 : 0;
        }
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(unwrapped, c.unwrapped);
        for (const auto& [kind, n] : w.droppedKinds())
            EXPECT_TRUE(kind == QLatin1String("VX_CONTROL") || kind == QLatin1String("VX_TABLE_RECORD"))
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
    // A handle longer than eight bytes: no handle, the record is damaged.
    dwg::KeptRecordLayout l;
    ASSERT_TRUE(dwg::keptRecordLayout(pd, h, l));
    ASSERT_LT(l.handlesBegin + 8, l.handlesEnd);
    ProxyData longHandle = pd;
    for (uint64_t bit = l.handlesBegin + 4; bit < l.handlesBegin + 8; ++bit)
        longHandle.record[qsizetype(bit / 8)] = char(longHandle.record[qsizetype(bit / 8)] | (0x80 >> (bit % 8)));
    EXPECT_FALSE(dwg::keptRecordConvertible(longHandle, h)) << "bad handle";
    ProxyData other = pd;
    other.dxfName = QStringLiteral("ACDBASSOCGEOMDEPENDENCY");
    EXPECT_FALSE(dwg::keptRecordConvertible(other, h)) << "kind not checked";
    ProxyData mine = pd;
    mine.fileVersion = int(dwg::FileVersion::R2007);
    EXPECT_FALSE(dwg::keptRecordConvertible(mine, h)) << "2007 records are written as they are";
}

// The record of a 2000, 2004 or 2013 file with the data bits [from, to) replaced; the data
// size in its header (before 2010) follows.
ProxyData withDataBits(const ProxyData& pd, uint64_t from, uint64_t to, const std::string& bits)
{
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    r.OT(dwg::FileVersion(pd.fileVersion));
    const uint64_t sizeAt = r.pos();
    std::string all;
    r.setPos(0);
    while (r.remaining() > 0)
        all += r.B() ? '1' : '0';
    all = all.substr(0, from) + bits + all.substr(to);
    const uint64_t dataBits = pd.recordBits + bits.size() - (to - from);
    std::string size;
    for (int i = 0; i < 4; ++i)
        for (int b = 7; b >= 0; --b)
            size += (dataBits >> (8 * i + b)) & 1 ? '1' : '0';
    if (pd.fileVersion < int(dwg::FileVersion::R2010))
        all.replace(sizeAt, 32, size);
    ProxyData out = pd;
    out.record = QByteArray(qsizetype((all.size() + 7) / 8), '\0');
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '1')
            out.record[qsizetype(i / 8)] = char(out.record[qsizetype(i / 8)] | (0x80 >> (i % 8)));
    out.recordBits = dataBits;
    return out;
}

// A text as files before 2007 keep it: its length with the closing zero, the bytes, the zero.
std::string inlineTextBits(const QByteArray& text)
{
    auto byte = [](unsigned v) {
        std::string s;
        for (int b = 7; b >= 0; --b)
            s += (v >> b) & 1 ? '1' : '0';
        return s;
    };
    std::string s = "01" + byte(unsigned(text.size() + 1));
    for (char c : text)
        s += byte(uint8_t(c));
    return s + byte(0);
}

// Texts of older files go into the 2007 text stream only where their place and meaning are
// known: a parameter's name, the simple subentity id of a geometry dependency.
TEST(DwgKeptObjects, TextsInsideTheDataOfOlderFilesAreMovedOnlyWhereKnown)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("2004"), nullptr);
    const auto kept = keptObjects(a.get());
    struct Case {
        uint64_t handle;
        QByteArray text;
        bool convertible;
    };
    const Case cases[] = {
        {0x393, "", true},                                     // osnap point parameter, as read
        {0x393, "Side", true},                                 // named (a version, then the name)
        {0x394, "", true},                                     // vertex parameter
        {0x394, "P\xFC", true},                                // in the drawing's code page
        {0x396, "AcDbAssocSimplePersSubentId", true},          // geometry dependency
        {0x396, "AcDbAssocAsmBasedEntityPersSubentId", false}, // another subentity id: other data
        {0x396,
         "AcDbAssocSimplePersSubent\xE9"
         "d",
         false}, // not plain ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(kept.count(c.handle));
        const ProxyData& pd = kept.at(c.handle)->proxyData();
        dwg::KeptConversion read;
        ASSERT_TRUE(dwg::keptRecordConversion(pd, c.handle, {}, read));
        ASSERT_EQ(read.fields.size(), 1u);
        const ProxyData edited = withDataBits(pd, read.fields[0].begin, read.fields[0].end, inlineTextBits(c.text));
        dwg::KeptConversion how;
        EXPECT_EQ(dwg::keptRecordConversion(edited, c.handle, {}, how), c.convertible);
        if (c.convertible) {
            ASSERT_EQ(how.fields.size(), 1u);
            EXPECT_EQ(how.fields[0].encoded, c.text); // decoded when written
            EXPECT_EQ(how.fields[0].begin, read.fields[0].begin);
        }
    }
}

// The cell styles of a 2004 file: their names and format texts move into the text stream
// (in the drawing's code page); a colour with a name (no sample shows where that lies) or
// data the walk does not end with leaves the record out, as it does the cell geometry's.
TEST(DwgKeptObjects, TableObjectsAreConvertedOnlyWhereTheirLayoutIsKnown)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("2004"), nullptr);
    const ProxyObject* styles = onlyOfKind(a.get(), QStringLiteral("CELLSTYLEMAP"));
    ASSERT_TRUE(styles);
    const uint64_t h = styles->getHandle().value();
    const ProxyData& pd = styles->proxyData();
    dwg::KeptConversion read;
    ASSERT_TRUE(dwg::keptRecordConversion(pd, h, {}, read));
    QStringList texts;
    for (const dwg::KeptConversion::Field& f : read.fields)
        texts << f.text;
    EXPECT_EQ(texts, (QStringList{QString(), QStringLiteral("_TITLE"), QString(), QStringLiteral("_HEADER"), QString(),
                                  QStringLiteral("_DATA")}));
    // The flags of the first style's background: after its type, the data flag, overrides
    // and merge flags, the colour's index and value.
    dwg::KeptRecordLayout l;
    ASSERT_TRUE(dwg::keptRecordLayout(pd, h, l));
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    r.setPos(l.dataBegin);
    r.BL();
    r.BS();
    r.BL();
    r.BL();
    r.BS();
    r.BL();
    const uint64_t flags = r.pos();
    ASSERT_EQ(r.RC(), 0);
    struct Case {
        const char* what;
        uint64_t from, to;
        std::string bits;
        bool convertible;
    };
    const Case cases[] = {
        {"another plain name", read.fields[1].begin, read.fields[1].end, inlineTextBits("Titolo"), true},
        {"a name not plain ASCII", read.fields[1].begin, read.fields[1].end, inlineTextBits("T\xEDtulo"), true},
        {"a colour with a name", flags, flags + 8, "00000001" + inlineTextBits("RED"), false},
        {"a colour with a book", flags, flags + 8, "00000010" + inlineTextBits("BOOK"), false},
        {"a field more", l.dataEnd, l.dataEnd, "10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProxyData edited = withDataBits(pd, c.from, c.to, c.bits);
        EXPECT_EQ(dwg::keptRecordConvertible(edited, h), c.convertible);
    }
    const ProxyObject* geometry = onlyOfKind(a.get(), QStringLiteral("TABLEGEOMETRY"));
    ASSERT_TRUE(geometry);
    const uint64_t g = geometry->getHandle().value();
    ASSERT_TRUE(dwg::keptRecordConvertible(geometry->proxyData(), g));
    ASSERT_TRUE(dwg::keptRecordLayout(geometry->proxyData(), g, l));
    EXPECT_FALSE(dwg::keptRecordConvertible(withDataBits(geometry->proxyData(), l.dataEnd, l.dataEnd, "10"), g));
}

// The colour of a solid history's sweep in a 2000 file is an index; the save writes it in
// the true-colour form, other fields as they are.
TEST(DwgKeptObjects, ColoursOfOlderSweepsTakeTheTrueColourForm)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("2000"), nullptr);
    const auto kept = keptObjects(a.get());
    ASSERT_TRUE(kept.count(0x2E2));
    const ProxyData& pd = kept.at(0x2E2)->proxyData();
    dwg::KeptConversion read;
    ASSERT_TRUE(dwg::keptRecordConversion(pd, 0x2E2, {}, read));
    ASSERT_EQ(read.fields.size(), 1u);
    EXPECT_EQ(read.fields[0].colorIndex, 256); // by layer
    struct Case {
        std::string bits; // the colour as a short
        int index;        // -1: not convertible
    };
    const Case cases[] = {{"10", 0},
                          {"0100000101", 5},
                          {"0100000000", 0},
                          {"00"
                           "00101100"
                           "00000001",
                           -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const ProxyData edited = withDataBits(pd, read.fields[0].begin, read.fields[0].end, c.bits);
        dwg::KeptConversion how;
        ASSERT_EQ(dwg::keptRecordConversion(edited, 0x2E2, {}, how), c.index >= 0);
        if (c.index >= 0) {
            ASSERT_EQ(how.fields.size(), 1u);
            EXPECT_EQ(how.fields[0].colorIndex, c.index);
        }
    }
    // Written and read back, the sweep holds the bits of the 2007 drawing's.
    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    DatabasePtr ref = dwg::readDwgFile(examplePath("2007"), nullptr);
    const auto back = keptObjects(b.get()), want = keptObjects(ref.get());
    ASSERT_TRUE(back.count(0x2E2) && want.count(0x2E2));
    EXPECT_EQ(ownBits(back.at(0x2E2)->proxyData(), 0x2E2), ownBits(want.at(0x2E2)->proxyData(), 0x2E2));
}

// A proxy of an R13 file is written as the class it wraps only when its round-trip XData
// says the data is in the DWG form of a version whose layout of that class is known.
TEST(DwgKeptObjects, ProxiesOfR13FilesAreUnwrappedOnlyAsTheirXDataSays)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(examplePath("r13"), nullptr);
    const auto kept = keptObjects(a.get());
    ASSERT_TRUE(kept.count(0x2DF) && kept.count(0x2E2));
    // Named after the class they wrap, whatever else their XData holds.
    EXPECT_EQ(kept.at(0x2DF)->originalDxfName(), QStringLiteral("ACDBASSOCPERSSUBENTMANAGER"));
    EXPECT_EQ(kept.at(0x2E2)->originalDxfName(), QStringLiteral("ACSH_SWEEP_CLASS"));
    const ProxyObject* manager = kept.at(0x2DF);
    const ProxyData& pd = manager->proxyData();
    const ResBufChain acad = manager->xData(QStringLiteral("ACAD"));
    ASSERT_EQ(acad.size(), 5u);
    dwg::KeptConversion how;
    ASSERT_TRUE(dwg::keptRecordConversion(pd, 0x2DF, acad, how));
    EXPECT_TRUE(how.unwrapped);
    EXPECT_EQ(how.dataVersion, int(dwg::FileVersion::R2000));

    struct Case {
        const char* what;
        ResBufChain xdata;
        QString dxfName;
    };
    ResBufChain dxfData = acad, format2013 = acad, unknownFormat = acad;
    dxfData[4] = ResBuf(kDxfXdInteger16, 1);
    format2013[3] = ResBuf(kDxfXdInteger32, (15 << 16) | 31);
    unknownFormat[3] = ResBuf(kDxfXdInteger32, 20);
    const Case cases[] = {
        {"no round-trip XData", {}, pd.dxfName},
        {"data in DXF form", dxfData, pd.dxfName},
        {"data of a 2013 file (manager laid out otherwise)", format2013, pd.dxfName},
        {"unknown format", unknownFormat, pd.dxfName},
        {"round-trip data cut short", ResBufChain(acad.begin(), acad.begin() + 4), pd.dxfName},
        {"class not named", acad, QStringLiteral("ACAD_PROXY_OBJECT")},
    };
    for (const Case& c : cases) {
        ProxyData other = pd;
        other.dxfName = c.dxfName;
        EXPECT_FALSE(dwg::keptRecordConvertible(other, 0x2DF, c.xdata)) << c.what;
    }
    // The sweep's XData holds more than the round trip: that part stays with it.
    const ProxyObject* sweep = kept.at(0x2E2);
    ASSERT_TRUE(dwg::keptRecordConversion(sweep->proxyData(), 0x2E2, sweep->xData(QStringLiteral("ACAD")), how));
    EXPECT_TRUE(how.unwrapped);
    EXPECT_EQ(how.acadKept, (ResBufChain{ResBuf(kDxfXdAsciiString, QStringLiteral("AcDbSavedByObjectVersion")),
                                         ResBuf(kDxfXdInteger16, 0)}));
}

// The evaluation graph refers to the sweep of the solid history: without the sweep neither
// the graph nor the history it evaluates has its 2007 form; they go as proxies, with their
// references as they were.
TEST(DwgKeptObjects, ObjectsThatLoseWhatTheyReferToGoAsProxies)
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
    EXPECT_TRUE(w.droppedKinds().count(QStringLiteral("ACAD_EVALUATION_GRAPH")) == 0);
    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    for (const char* kind : {"ACAD_EVALUATION_GRAPH", "ACSH_HISTORY_CLASS"}) {
        SCOPED_TRACE(kind);
        const ObjectId id = b->getObjectId(Handle(byKind[QLatin1String(kind)]), false);
        ObjectPtr<ProxyObject> back =
            id.isNull() ? ObjectPtr<ProxyObject>() : ObjectPtr<ProxyObject>::cast(id.openObject(kForRead));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->proxyData().objectType, dwg::kTypeProxyObject);
        EXPECT_EQ(back->originalDxfName(), QLatin1String(kind));
        const uint64_t h = byKind[QLatin1String(kind)];
        dwg::KeptProxy k;
        ASSERT_TRUE(dwg::keptProxy(back.get(), back->proxyData(), k));
        const ProxyObject* before = keptObjects(a.get()).at(h);
        EXPECT_EQ(std::get<2>(ownBits(before->proxyData(), h)), std::get<2>(ownBits(back->proxyData(), h)))
            << "references";
    }
    const ObjectId sweep = b->getObjectId(Handle(byKind[QStringLiteral("ACSH_SWEEP_CLASS")]), false);
    EXPECT_TRUE(sweep.isNull() || !sweep.openObject(kForRead));
    // The managers refer to nothing that went.
    const ObjectId manager = b->getObjectId(Handle(byKind[QStringLiteral("ACDBPERSSUBENTMANAGER")]), false);
    EXPECT_TRUE(!manager.isNull() && manager.openObject(kForRead));
}

QString morePath(const char* relative)
{
    const QString dir = testpaths::moreSamplesDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + QLatin1String(relative);
}

bool opens(Database* db, uint64_t handle)
{
    const ObjectId id = db->getObjectId(Handle(handle), false);
    return !id.isNull() && !id.isErased() && id.openObject(kForRead);
}

// Kept objects of the further drawings saved with what they hold: the kinds of each case
// are no longer dropped, read back without damage with their handle, kind, owner, reactors
// and references, what they refer to saved too (and, where the drawing has a 2007 twin, the
// twin's very bits); both independent readers read the file.
struct KeptCase {
    const char* file; // below the further samples
    const char* twin; // the same drawing saved as 2007, or null
    std::vector<const char*> kinds;
};

class DwgKeptOfMoreSamples : public ::testing::TestWithParam<KeptCase> {};

TEST_P(DwgKeptOfMoreSamples, SavedWithWhatTheyHold)
{
    const KeptCase& c = GetParam();
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    const QDir more(testpaths::moreSamplesDir());
    DatabasePtr a = dwg::readDwgFile(more.filePath(QLatin1String(c.file)), nullptr);
    dwg::DwgWriter w(a.get());
    w.write();
    for (const char* kind : c.kinds)
        EXPECT_FALSE(w.droppedKinds().count(QLatin1String(kind))) << kind;
    const QString file = testpaths::tempDir()
                         + QStringLiteral("/kept-network-%1.dwg")
                               .arg(QString::fromLatin1(c.file).replace(QLatin1Char('/'), QLatin1Char('-')));
    dwg::writeDwgFile(a.get(), file);
    DatabasePtr b = dwg::readDwgFile(file, nullptr);
    EXPECT_TRUE(b->readDamage().isEmpty());
    DatabasePtr twin = c.twin ? dwg::readDwgFile(more.filePath(QLatin1String(c.twin)), nullptr) : nullptr;
    const auto back = keptObjects(b.get());
    const auto want = twin ? keptObjects(twin.get()) : std::map<uint64_t, const ProxyObject*>();
    std::map<QString, int> saved;
    for (const auto& [h, p] : keptObjects(a.get())) {
        const QString& kind = p->originalDxfName();
        if (std::none_of(c.kinds.begin(), c.kinds.end(), [&](const char* k) { return kind == QLatin1String(k); }))
            continue;
        SCOPED_TRACE(kind.toStdString());
        ASSERT_TRUE(back.count(h)) << std::hex << h;
        const ProxyObject* o = back.at(h);
        EXPECT_EQ(o->originalDxfName(), kind);
        EXPECT_EQ(o->proxyData().fileVersion, int(dwg::FileVersion::R2007));
        EXPECT_EQ(o->ownerId().isNull() ? 0 : o->ownerId().getHandle().value(), p->ownerId().getHandle().value());
        EXPECT_TRUE(opens(b.get(), o->ownerId().getHandle().value()));
        EXPECT_EQ(o->getPersistentReactors().size(), p->getPersistentReactors().size());
        const std::vector<uint64_t> refs = dwg::keptRecordReferences(o->proxyData(), h);
        EXPECT_EQ(refs, dwg::keptRecordReferences(p->proxyData(), h));
        for (uint64_t r : refs)
            EXPECT_TRUE(opens(b.get(), r)) << std::hex << r;
        if (twin) {
            ASSERT_TRUE(want.count(h));
            EXPECT_EQ(ownBits(o->proxyData(), h), ownBits(want.at(h)->proxyData(), h));
        }
        ++saved[kind];
    }
    for (const char* kind : c.kinds)
        EXPECT_GT(saved[QLatin1String(kind)], 0) << kind;
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    dwg_independent_readers_test::expectReadersAgree(file, true);
}

const char* const kSurfaceKinds[] = {"ACDBASSOCNETWORK",
                                     "ACDBASSOCACTION",
                                     "ACDBASSOCDEPENDENCY",
                                     "ACDBASSOCPATHACTIONPARAM",
                                     "ACDBASSOCEDGEACTIONPARAM",
                                     "ACDBASSOCEXTRUDEDSURFACEACTIONBODY",
                                     "ACDBASSOCLOFTEDSURFACEACTIONBODY",
                                     "ACDBASSOCPLANESURFACEACTIONBODY",
                                     "ACDBASSOCREVOLVEDSURFACEACTIONBODY",
                                     "ACDBASSOCSWEPTSURFACEACTIONBODY"};
const char* const kConstraintKinds[] = {"ACDBASSOCNETWORK", "ACDBASSOC2DCONSTRAINTGROUP", "ACDBASSOCGEOMDEPENDENCY"};

INSTANTIATE_TEST_SUITE_P(
    Samples, DwgKeptOfMoreSamples,
    ::testing::Values(
        KeptCase{
            "r14/Constraints.dwg", "2007/Constraints.dwg", {std::begin(kConstraintKinds), std::end(kConstraintKinds)}},
        KeptCase{
            "2000/Constraints.dwg", "2007/Constraints.dwg", {std::begin(kConstraintKinds), std::end(kConstraintKinds)}},
        KeptCase{
            "2004/Constraints.dwg", "2007/Constraints.dwg", {std::begin(kConstraintKinds), std::end(kConstraintKinds)}},
        KeptCase{
            "2010/Constraints.dwg", "2007/Constraints.dwg", {std::begin(kConstraintKinds), std::end(kConstraintKinds)}},
        KeptCase{
            "2013/Constraints.dwg", "2007/Constraints.dwg", {std::begin(kConstraintKinds), std::end(kConstraintKinds)}},
        KeptCase{"2004/Surface.dwg", nullptr, {std::begin(kSurfaceKinds), std::end(kSurfaceKinds)}},
        KeptCase{"2004/Leader.dwg", nullptr, {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS"}},
        KeptCase{"2010/Leader.dwg", nullptr, {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS"}},
        KeptCase{"2000/Cone.dwg", nullptr, {"ACSH_CONE_CLASS", "ACSH_HISTORY_CLASS", "ACAD_EVALUATION_GRAPH"}},
        // The print settings' own data holds fields that may be numbers or empty texts.
        KeptCase{"2000/PolyLine2D.dwg", nullptr, {"CSACDOCUMENTOPTIONS"}}),
    [](const ::testing::TestParamInfo<KeptCase>& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    });

// A node of a constraint group whose class the walker does not know fails the record: its
// fields may be laid out otherwise.
TEST(DwgKeptObjects, ConstraintGroupsWithUnknownNodesAreNotConverted)
{
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a =
        dwg::readDwgFile(QDir(testpaths::moreSamplesDir()).filePath(QStringLiteral("2004/Constraints.dwg")), nullptr);
    const auto kept = keptObjects(a.get());
    ASSERT_TRUE(kept.count(0x3E3));
    const ProxyData& pd = kept.at(0x3E3)->proxyData();
    dwg::KeptConversion read;
    ASSERT_TRUE(dwg::keptRecordConversion(pd, 0x3E3, {}, read));
    ASSERT_EQ(read.fields.size(), 9u); // the names of its nodes
    EXPECT_EQ(read.fields[5].text, QStringLiteral("AcPointCurveConstraint"));
    struct Case {
        QByteArray name;
        bool convertible;
    };
    const Case cases[] = {{"AcPointCoincidenceConstraint", true}, // a known class with the same fields
                          {"AcParallelConstraint", false},
                          {"AcConstrainedCircle", false}}; // a geometry where a constraint was
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ProxyData edited = withDataBits(pd, read.fields[5].begin, read.fields[5].end, inlineTextBits(c.name));
        dwg::KeptConversion how;
        EXPECT_EQ(dwg::keptRecordConversion(edited, 0x3E3, {}, how), c.convertible);
    }
}

// The saved data is the 2007 form: the leader context data of 2004 as it is, that of 2010
// with the class version of 2007 (the same bits as the 2004 drawing's), the cone's colour
// index in the true-colour form, the document options as they are.
TEST(DwgKeptObjects, DataOfMoreSamplesSavedInThe2007Form)
{
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no further samples";
    struct Case {
        const char* file;
        uint64_t handle;
        const char* bitsOf; // the drawing whose record holds the expected bits
        uint64_t colourAt;  // a colour index (two bits, by layer) of the data, or 0
    };
    const Case cases[] = {
        {"2004/Leader.dwg", 0x783, "2004/Leader.dwg", 0},
        {"2010/Leader.dwg", 0x783, "2004/Leader.dwg", 0},
        {"2000/Cone.dwg", 0x20C, "2000/Cone.dwg", 326},
        {"2000/PolyLine2D.dwg", 0x366, "2000/PolyLine2D.dwg", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DatabasePtr a = dwg::readDwgFile(morePath(c.file), nullptr);
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        DatabasePtr ref = dwg::readDwgFile(morePath(c.bitsOf), nullptr);
        const auto back = keptObjects(b.get()), want = keptObjects(ref.get());
        ASSERT_TRUE(back.count(c.handle) && want.count(c.handle));
        auto expected = ownBits(want.at(c.handle)->proxyData(), c.handle);
        ASSERT_FALSE(std::get<0>(expected).empty());
        if (c.colourAt) {
            // By layer: index 0, the colour 0xC0000000, no names.
            ASSERT_EQ(std::get<0>(expected).substr(c.colourAt, 2), "11");
            std::get<0>(expected).replace(c.colourAt, 2,
                                          "10"
                                          "00"
                                          "00000000000000000000000011000000"
                                          "00000000");
        }
        EXPECT_EQ(ownBits(back.at(c.handle)->proxyData(), c.handle), expected);
    }
}

// The leader's context data stays where the leader finds it (its extension dictionary, the
// context data manager, the dictionary of annotation scales) and names a scale of the file.
TEST(DwgKeptObjects, LeaderContextDataStaysWithItsLeaderAndScale)
{
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no further samples";
    for (const char* file : {"2004/Leader.dwg", "2010/Leader.dwg"}) {
        SCOPED_TRACE(file);
        DatabasePtr a = dwg::readDwgFile(morePath(file), nullptr);
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        ObjectPtr<Object> leader = b->getObjectId(Handle(0x72E), false).openObject(kForRead);
        ASSERT_TRUE(leader);
        ObjectPtr<Object> dict = leader->extensionDictionary().openObject(kForRead);
        for (const char* name : {"AcDbContextDataManager", "ACDB_ANNOTATIONSCALES"}) {
            auto d = ObjectPtr<Dictionary>::cast(dict);
            ASSERT_TRUE(d) << name;
            dict = d->getAt(QLatin1String(name), kForRead);
        }
        auto scales = ObjectPtr<Dictionary>::cast(dict);
        ASSERT_TRUE(scales);
        EXPECT_EQ(scales->getAt(QStringLiteral("*A1")).getHandle().value(), 0x783u);
        const auto kept = keptObjects(b.get());
        ASSERT_TRUE(kept.count(0x783));
        const auto refs = dwg::keptRecordReferences(kept.at(0x783)->proxyData(), 0x783);
        ASSERT_EQ(refs, std::vector<uint64_t>{0xB7});
        ObjectPtr<Object> scale = b->getObjectId(Handle(0xB7), false).openObject(kForRead);
        ASSERT_TRUE(scale);
        EXPECT_STREQ(scale->isA().dxfName, "SCALE");
    }
}

// A record whose fields could be read more than one way is left out: a leader context
// whose class version is not that of its file or with more data, a cone with more data,
// document options whose chunk could be a text or does not fill the data.
TEST(DwgKeptObjects, LayoutsNotToldApartAreNotConverted)
{
    using namespace std::string_literals;
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no further samples";
    auto byte = [](unsigned v) {
        std::string s;
        for (int b = 7; b >= 0; --b)
            s += (v >> b) & 1 ? '1' : '0';
        return s;
    };
    auto chunk = [&](const std::string& bytes, unsigned size) {
        std::string s = "01" + byte(size);
        for (char ch : bytes)
            s += byte(uint8_t(ch));
        return s;
    };
    const uint64_t kEnd = ~uint64_t(0); // the whole data
    struct Case {
        const char* what;
        const char* file;
        uint64_t handle;
        uint64_t from, to; // bits of the own data replaced (to kEnd: to its end)
        std::string bits;
        bool convertible;
    };
    const Case cases[] = {
        {"class version as read", "2004/Leader.dwg", 0x783, 0, 10, "0100000011", true},
        {"class version of 2010", "2004/Leader.dwg", 0x783, 0, 10, "0100000100", false},
        {"a field more", "2004/Leader.dwg", 0x783, kEnd, kEnd, "10", false},
        {"a field more", "2000/Cone.dwg", 0x20C, kEnd, kEnd, "10", false},
        {"a value in the node", "2000/Cone.dwg", 0x20C, 54, 72, "10", false},
        {"a chunk as read", "2000/PolyLine2D.dwg", 0x366, 0, 0, "", true},
        {"a chunk that could be a text", "2000/PolyLine2D.dwg", 0x366, 0, kEnd, chunk("R2VSetup\0"s, 9), false},
        {"a chunk with a zero inside", "2000/PolyLine2D.dwg", 0x366, 0, kEnd, chunk("R2\0V\0"s, 5), true},
        {"a chunk not filling the data", "2000/PolyLine2D.dwg", 0x366, 0, kEnd, chunk("R2\0V\0"s, 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.file);
        DatabasePtr a = dwg::readDwgFile(morePath(c.file), nullptr);
        const auto kept = keptObjects(a.get());
        ASSERT_TRUE(kept.count(c.handle));
        const ProxyData& pd = kept.at(c.handle)->proxyData();
        dwg::KeptRecordLayout l;
        ASSERT_TRUE(dwg::keptRecordLayout(pd, c.handle, l));
        const uint64_t from = c.from == kEnd ? l.dataEnd : l.dataBegin + c.from;
        const uint64_t to = c.to == kEnd ? l.dataEnd : l.dataBegin + c.to;
        EXPECT_EQ(dwg::keptRecordConvertible(withDataBits(pd, from, to, c.bits), c.handle), c.convertible);
    }
}
// The objects a table keeps besides its entity, saved from each version: the cell styles of
// its style, the geometry of its cells and its content in the 2007 form where their layout
// is known; the content of older files (parts of its values are kept in the data table) and
// the data table (2007 drawings have none) as proxies.
struct TableObjectsCase {
    const char* file; // below the samples folder
    const char* twin; // the same drawing saved as 2007
    std::set<QString> saved, proxies;
    std::set<QString> as2007; // saved with the very bits of the twin's object of the kind
};

void PrintTo(const TableObjectsCase& c, std::ostream* os) { *os << c.file; }

class DwgKeptTableObjects : public ::testing::TestWithParam<TableObjectsCase> {};

const QString kCellStyles = QStringLiteral("CELLSTYLEMAP"), kGeometry = QStringLiteral("TABLEGEOMETRY"),
              kContent = QStringLiteral("TABLECONTENT"), kDataTable = QStringLiteral("DATATABLE");

// Handle, kind and owner of the kept objects of the kinds.
std::set<std::tuple<uint64_t, QString, uint64_t>> keptOfKinds(Database* db, const std::set<QString>& kinds)
{
    std::set<std::tuple<uint64_t, QString, uint64_t>> out;
    for (const auto& [h, p] : keptObjects(db))
        if (kinds.count(p->originalDxfName()))
            out.insert({h, p->originalDxfName(), p->ownerId().isNull() ? 0 : p->ownerId().getHandle().value()});
    return out;
}

TEST_P(DwgKeptTableObjects, SavedWithTheirHandlesKindsAndOwners)
{
    const TableObjectsCase& c = GetParam();
    const QString dir = testpaths::samplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a = dwg::readDwgFile(dir + QLatin1Char('/') + QLatin1String(c.file), nullptr);
    ASSERT_TRUE(a);
    dwg::DwgWriter w(a.get());
    const QByteArray file = dwg::writeContainer(w.write());
    for (const QString& kind : c.saved)
        EXPECT_FALSE(w.droppedKinds().count(kind)) << kind.toStdString();
    for (const QString& kind : c.proxies)
        EXPECT_FALSE(w.droppedKinds().count(kind)) << kind.toStdString();

    DatabasePtr b = dwg::readDwgData(file);
    ASSERT_TRUE(b);
    const auto saved = keptOfKinds(a.get(), c.saved);
    std::set<QString> savedKinds;
    for (const auto& o : saved)
        savedKinds.insert(std::get<1>(o));
    EXPECT_EQ(savedKinds, c.saved);
    EXPECT_EQ(keptOfKinds(b.get(), c.saved), saved);
    EXPECT_EQ(keptOfKinds(b.get(), c.proxies), keptOfKinds(a.get(), c.proxies));
    for (const auto& [h, p] : keptObjects(b.get())) {
        if (!c.saved.count(p->originalDxfName()) && !c.proxies.count(p->originalDxfName()))
            continue;
        EXPECT_EQ(p->proxyData().objectType == dwg::kTypeProxyObject, c.proxies.count(p->originalDxfName()) != 0)
            << p->originalDxfName().toStdString();
    }

    DatabasePtr twin = dwg::readDwgFile(dir + QLatin1Char('/') + QLatin1String(c.twin), nullptr);
    ASSERT_TRUE(twin);
    for (const QString& kind : c.as2007) {
        SCOPED_TRACE(kind.toStdString());
        const ProxyObject* mine = onlyOfKind(b.get(), kind);
        const ProxyObject* want = onlyOfKind(twin.get(), kind);
        ASSERT_TRUE(mine && want);
        EXPECT_EQ(mine->proxyData().fileVersion, int(dwg::FileVersion::R2007));
        const auto wantBits = ownBits(want->proxyData(), want->getHandle().value());
        ASSERT_FALSE(std::get<0>(wantBits).empty());
        EXPECT_EQ(ownBits(mine->proxyData(), mine->getHandle().value()), wantBits);
    }

    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    const QString path = testpaths::tempDir() + QStringLiteral("/kept-table-objects.dwg");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    dwg_independent_readers_test::expectReadersAgree(path, true);
}

const char* const kExample2007 = "examples/example_2007.dwg";

// R13 drawings hold the cell styles in another order and a geometry not yet worked out.
INSTANTIATE_TEST_SUITE_P(
    Samples, DwgKeptTableObjects,
    ::testing::Values(
        TableObjectsCase{
            "examples/example_r13.dwg", kExample2007, {kCellStyles, kGeometry}, {kContent, kDataTable}, {}},
        TableObjectsCase{"examples/example_r14.dwg",
                         kExample2007,
                         {kCellStyles, kGeometry},
                         {kContent, kDataTable},
                         {kCellStyles, kGeometry}},
        TableObjectsCase{"examples/example_2000.dwg",
                         kExample2007,
                         {kCellStyles, kGeometry},
                         {kContent, kDataTable},
                         {kCellStyles, kGeometry}},
        TableObjectsCase{"examples/example_2004.dwg",
                         kExample2007,
                         {kCellStyles, kGeometry},
                         {kContent, kDataTable},
                         {kCellStyles, kGeometry}},
        TableObjectsCase{"examples/example_2007.dwg",
                         kExample2007,
                         {kCellStyles, kGeometry, kContent},
                         {},
                         {kCellStyles, kGeometry, kContent}},
        TableObjectsCase{"examples/example_2010.dwg", kExample2007, {kGeometry, kContent}, {}, {kGeometry, kContent}},
        TableObjectsCase{"examples/example_2013.dwg", kExample2007, {kGeometry, kContent}, {}, {kGeometry, kContent}},
        TableObjectsCase{"examples/example_2018.dwg", kExample2007, {kGeometry, kContent}, {}, {kGeometry}},
        TableObjectsCase{"2000/Line.dwg", "2007/Line.dwg", {kCellStyles}, {}, {kCellStyles}},
        TableObjectsCase{"2004/Text.dwg", "2007/Text.dwg", {kCellStyles}, {}, {kCellStyles}}),
    [](const ::testing::TestParamInfo<TableObjectsCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(uint8_t(ch)))
                ch = '_';
        return name;
    });

// An edge parameter holds its curve by kind; a kind whose fields the walker does not know
// fails the record, and so does a composite inside a composite.
TEST(DwgKeptObjects, EdgeParametersOfUnknownCurvesAreNotConverted)
{
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    DatabasePtr a =
        dwg::readDwgFile(QDir(testpaths::moreSamplesDir()).filePath(QStringLiteral("2004/Surface.dwg")), nullptr);
    const auto kept = keptObjects(a.get());
    ASSERT_TRUE(kept.count(0x2E3));
    const ProxyData& pd = kept.at(0x2E3)->proxyData();
    dwg::KeptConversion read;
    ASSERT_TRUE(dwg::keptRecordConversion(pd, 0x2E3, {}, read));
    ASSERT_EQ(read.fields.size(), 1u);
    // After the name: two versions (0) and a flag, then the kind of the curve (17, an
    // elliptical arc).
    const uint64_t kindAt = read.fields[0].end + 5;
    struct Case {
        std::string kind;
        bool convertible;
    };
    const Case cases[] = {{"0100010001", true},  // 17 as it is
                          {"0100010011", false}, // 19
                          {"0100101111"
                           "0100000001"
                           "0100010001",
                           true}, // a composite of the arc: 47 1 17
                          {"0100101111"
                           "0100000001"
                           "0100101111"
                           "0100000001"
                           "0100010001",
                           false}}; // 47 1 47 1 17
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ProxyData edited = withDataBits(pd, kindAt, kindAt + 10, c.kind);
        dwg::KeptConversion how;
        EXPECT_EQ(dwg::keptRecordConversion(edited, 0x2E3, {}, how), c.convertible);
    }
}

// The data bits of a kept record once the conversion rewrote its longs and left out what
// 2007 has no place for (texts go to the text stream).
std::string convertedData(const ProxyData& pd, const dwg::KeptConversion& how)
{
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    auto take = [&](uint64_t from, uint64_t to) {
        std::string s;
        r.setPos(from);
        while (r.pos() < to)
            s += r.B() ? '1' : '0';
        return s;
    };
    auto bitLong = [](uint32_t v) {
        if (v == 0)
            return std::string("10");
        std::string s = v < 256 ? "01" : "00";
        for (int i = 0; i < (v < 256 ? 1 : 4); ++i)
            for (int b = 7; b >= 0; --b)
                s += (v >> (8 * i + b)) & 1 ? '1' : '0';
        return s;
    };
    std::string out;
    uint64_t at = how.dataBegin;
    for (const dwg::KeptConversion::Field& f : how.fields) {
        out += take(at, f.begin);
        at = f.end;
        if (f.longValue >= 0)
            out += bitLong(uint32_t(f.longValue));
    }
    return out + take(at, how.layout.dataEnd);
}

// The networks of the 2013 drawing (which hold no parameters) take the action part of
// 2007: their data is then the 2007 twin's, bit for bit. An action part that holds more
// (the four longs not zero) is not converted.
TEST(DwgKeptObjects, NetworksOf2013TakeThe2007ActionPart)
{
    if (testpaths::moreSamplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    const QDir more(testpaths::moreSamplesDir());
    DatabasePtr a = dwg::readDwgFile(more.filePath(QStringLiteral("2013/Constraints.dwg")), nullptr);
    DatabasePtr twin = dwg::readDwgFile(more.filePath(QStringLiteral("2007/Constraints.dwg")), nullptr);
    const auto kept = keptObjects(a.get()), want = keptObjects(twin.get());
    for (uint64_t h : {uint64_t(0x3E0), uint64_t(0x3E2)}) {
        SCOPED_TRACE(h);
        ASSERT_TRUE(kept.count(h) && want.count(h));
        const ProxyData& pd = kept.at(h)->proxyData();
        ASSERT_EQ(kept.at(h)->originalDxfName(), QStringLiteral("ACDBASSOCNETWORK"));
        dwg::KeptConversion how;
        ASSERT_TRUE(dwg::keptRecordConversion(pd, h, {}, how));
        const auto [data, texts, handles] = ownBits(want.at(h)->proxyData(), h);
        EXPECT_EQ(convertedData(pd, how), data);
        EXPECT_EQ(std::get<2>(ownBits(pd, h)), handles);
        ASSERT_EQ(how.fields.size(), 2u);
        // The second of the four longs (the parameters it holds) set to one.
        const ProxyData more1 = withDataBits(pd, how.fields[1].begin + 2, how.fields[1].begin + 4, "0100000001");
        dwg::KeptRecordLayout l;
        ASSERT_TRUE(dwg::keptRecordLayout(more1, h, l));
        EXPECT_FALSE(dwg::keptRecordConvertible(more1, h));
        // A network of another version of the action part.
        const ProxyData version3 = withDataBits(pd, how.fields[0].begin, how.fields[0].end, "0100000011");
        ASSERT_TRUE(dwg::keptRecordLayout(version3, h, l));
        EXPECT_FALSE(dwg::keptRecordConvertible(version3, h));
    }
}

// A geometry dependency of 2013 names its subentity id by a number: only the number the
// drawings show for the single edge id is taken.
TEST(DwgKeptObjects, GeometryDependenciesOf2013TakeOnlyTheSingleEdgeId)
{
    if (testpaths::moreSamplesDir().isEmpty() || testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    struct Case {
        QString file;
        uint64_t handle;
        bool convertible;
    };
    const Case cases[] = {
        {QDir(testpaths::moreSamplesDir()).filePath(QStringLiteral("2013/Constraints.dwg")), 0x3E4, true},
        {examplePath("2013"), 0x396, false}, // 5, an id of a solid's subentity
        {examplePath("2018"), 0x396, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        DatabasePtr a = dwg::readDwgFile(c.file, nullptr);
        const auto kept = keptObjects(a.get());
        ASSERT_TRUE(kept.count(c.handle));
        ASSERT_EQ(kept.at(c.handle)->originalDxfName(), QStringLiteral("ACDBASSOCGEOMDEPENDENCY"));
        dwg::KeptConversion how;
        EXPECT_EQ(dwg::keptRecordConversion(kept.at(c.handle)->proxyData(), c.handle, {}, how), c.convertible);
        if (c.convertible) {
            ASSERT_EQ(how.fields.size(), 1u);
            EXPECT_EQ(how.fields[0].text, QStringLiteral("AcDbAssocSingleEdgePersSubentId"));
        }
    }
}

} // namespace dwg_kept_objects_test
