// Objects and entities of classes the core does not model, saved from every version: those
// without a 2007 form of their class go into the 2007 file as the format's proxy entity or
// proxy object (the class, the data in the format of the version read from, that version,
// the object references and the proxy graphics); a second save keeps them bit for bit.

#include "DwgOracle.h"

#include "cad/db/Attribute.h"
#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/ProxyRecords.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace dwg_kept_proxies_test {

using namespace cad;
using namespace cad::db;

using proxyrecords::proxyDataOf;

std::string bits(const ProxyData& pd, uint64_t from, uint64_t to)
{
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    std::string s;
    r.setPos(from);
    while (r.pos() < to)
        s += r.B() ? '1' : '0';
    return s;
}

// What a proxy carries of the object it stands for: its data, texts and own references.
struct Wrapped {
    std::string data, texts, handles;
    QByteArray graphics;
    bool operator==(const Wrapped&) const = default;
};

// Of a kept record read from a file of another version: its own data as stored.
Wrapped ownPart(const Object* o, const ProxyData& pd)
{
    dwg::KeptRecordLayout l;
    const bool ok =
        o->isKindOf<Entity>() ? dwg::keptEntityLayout(pd, l) : dwg::keptRecordLayout(pd, o->getHandle().value(), l);
    if (!ok)
        return {};
    return {bits(pd, l.dataBegin, l.dataEnd), bits(pd, l.textsBegin, l.textsEnd),
            bits(pd, l.handlesBegin, l.handlesEnd), pd.graphics};
}

// Of a proxy record: the data it wraps.
Wrapped wrappedPart(const Object* o, const ProxyData& pd, uint32_t* format = nullptr)
{
    dwg::KeptProxy k;
    if (!dwg::keptProxy(o, pd, k))
        return {};
    if (format)
        *format = k.drawingFormat;
    return {bits(pd, k.dataBegin, k.layout.dataEnd), bits(pd, k.layout.textsBegin, k.layout.textsEnd),
            bits(pd, k.layout.handlesBegin, k.layout.handlesEnd), pd.graphics};
}

bool isProxyRecord(const ProxyData& pd)
{
    return pd.objectType == dwg::kTypeProxyEntity || pd.objectType == dwg::kTypeProxyObject;
}

struct Case {
    const char* file;      // in ../shared/dwg-third
    uint32_t format;       // drawing format of the file (low word of the proxies' format field)
    int entities, objects; // at least this many go in as proxies
};

class DwgKeptProxies : public ::testing::TestWithParam<Case> {};

TEST_P(DwgKeptProxies, SavedAsProxiesAndKeptBitForBitBySecondSave)
{
    if (testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "no third-party drawings";
    const Case& c = GetParam();
    DatabasePtr a = dwg::readDwgFile(QDir(testpaths::thirdSamplesDir()).filePath(QLatin1String(c.file)), nullptr);
    const QByteArray first = dwg::writeDwgData(a.get());
    DatabasePtr b = dwg::readDwgData(first);
    DatabasePtr again = dwg::readDwgData(dwg::writeDwgData(b.get()));

    int entities = 0, objects = 0;
    a->forEachObject([&](Object* o) {
        const ProxyData* pd = proxyDataOf(o);
        if (!pd || o->isErased() || pd->objectType < 500)
            return;
        const uint64_t h = o->getHandle().value();
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(Handle(h).ascii(), pd->dxfName).toStdString());
        ObjectPtr<Object> back = b->getObjectId(Handle(h), false).openObject(kForRead);
        ASSERT_TRUE(back) << "left out of the save";
        const ProxyData* bpd = proxyDataOf(back.get());
        ASSERT_TRUE(bpd) << "read back as a modelled kind";
        EXPECT_EQ(bpd->dxfName, pd->dxfName) << "read back under another class";
        EXPECT_EQ(back->isKindOf<Entity>(), o->isKindOf<Entity>());
        if (!isProxyRecord(*bpd))
            return; // written in the 2007 form of its class
        (o->isKindOf<Entity>() ? entities : objects)++;
        uint32_t format = 0;
        const Wrapped wrapped = wrappedPart(back.get(), *bpd, &format);
        EXPECT_EQ(format & 0xFFFF, c.format);
        EXPECT_EQ(wrapped, ownPart(o, *pd)) << "the proxy holds other data than the record read";
        EXPECT_EQ(back->ownerId().isNull() ? 0 : back->ownerId().getHandle().value(),
                  o->ownerId().isNull() ? 0 : o->ownerId().getHandle().value());

        // The second save writes the same proxy, its class numbered in that file.
        ObjectPtr<Object> second = again->getObjectId(Handle(h), false).openObject(kForRead);
        ASSERT_TRUE(second);
        const ProxyData* spd = proxyDataOf(second.get());
        ASSERT_TRUE(spd);
        EXPECT_EQ(spd->dxfName, pd->dxfName);
        EXPECT_EQ(spd->objectType, bpd->objectType);
        EXPECT_EQ(wrappedPart(second.get(), *spd), wrapped);
    });
    EXPECT_GE(entities, c.entities);
    EXPECT_GE(objects, c.objects);
}

// A drawing of every version with dynamic blocks, a table, colours and solid history; the
// objects of an architecture program (walls, doors, windows and their styles) of 2018.
INSTANTIATE_TEST_SUITE_P(EveryVersion, DwgKeptProxies,
                         ::testing::Values(Case{"sample_AC1014.dwg", 21, 3, 24}, Case{"sample_AC1015.dwg", 23, 0, 23},
                                           Case{"sample_AC1018.dwg", 25, 0, 23}, Case{"sample_AC1024.dwg", 29, 0, 23},
                                           Case{"sample_AC1027.dwg", 31, 0, 23}, Case{"AecObjects.dwg", 33, 4, 899}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// The kept records of other versions that the save writes in their own 2007 form are read by
// an independent reader as in the drawing read: a multi-line text of 2004 kept unread (one
// whose fill data does not parse), whose text moves into the text stream.
TEST(DwgKeptRecords, MultiLineTextKeptUnreadReadsElsewhereAsBefore)
{
    if (testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "no third-party drawings";
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    const QString source = QDir(testpaths::thirdSamplesDir()).filePath(QStringLiteral("sample_AC1018.dwg"));
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const dwg::DwgSections sections = dwg::readContainer(in.readAll());
    dwg::DwgReader reader(sections, nullptr);
    reader.keepUnread({0x9DA});
    DatabasePtr db = reader.read();
    ObjectPtr<Object> text = db->getObjectId(Handle(0x9DA), false).openObject(kForRead);
    ASSERT_TRUE(text);
    const ProxyData* kept = proxyDataOf(text.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dxfName, QStringLiteral("MTEXT"));
    dwg::DwgWriter writer(db.get());
    const QByteArray saved = dwg::writeContainer(writer.write());
    EXPECT_FALSE(writer.dropped(0x9DA));
    const QString written = testpaths::tempDir() + QStringLiteral("/kept-mtext.dwg");
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(saved);
    f.close();
    auto textOf = [](const QJsonObject& reading) {
        for (const QJsonValue& t : reading[QLatin1String("texts")].toArray())
            if (t[QLatin1String("handle")].toString() == QLatin1String("9DA"))
                return t.toObject();
        return QJsonObject();
    };
    const QJsonObject before = textOf(dwgoracle::read(source, QStringLiteral("libredwg")));
    const QJsonObject after = textOf(dwgoracle::read(written, QStringLiteral("libredwg")));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_FALSE(before[QLatin1String("contents")].toString().isEmpty());
    for (const char* key : {"type", "contents", "position", "height", "attachment", "width", "style"})
        EXPECT_EQ(after[QLatin1String(key)], before[QLatin1String(key)]) << key;
}

} // namespace dwg_kept_proxies_test

namespace dwg_multiline_attributes_test {

using namespace cad;
using namespace cad::db;

// A multi-line attribute definition of 2018 reads with its tag, prompt, flags and the text of
// its multi-line form, and a save keeps it (single-line, with the same tag and prompt).
TEST(DwgMultiLineAttributes, Of2018ReadAndSaved)
{
    if (testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "no third-party drawings";
    DatabasePtr a =
        dwg::readDwgFile(QDir(testpaths::thirdSamplesDir()).filePath(QStringLiteral("AecObjects.dwg")), nullptr);
    EXPECT_TRUE(a->readDamage().isEmpty()) << a->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
    ObjectPtr<AttributeDefinition> def =
        ObjectPtr<AttributeDefinition>::cast(a->getObjectId(Handle(0x2AF3), false).openObject(kForRead));
    ASSERT_TRUE(def);
    EXPECT_TRUE(def->isMTextAttribute());
    EXPECT_EQ(def->mtextData().contents, QStringLiteral("ROOM"));
    EXPECT_EQ(def->tag(), QStringLiteral("SPACEOBJECTS:NAME"));
    EXPECT_EQ(def->prompt(), QStringLiteral("Room name"));
    EXPECT_EQ(def->attributeFlags(), 0);
    EXPECT_FALSE(def->textStyle().isNull());

    DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    ObjectPtr<AttributeDefinition> back =
        ObjectPtr<AttributeDefinition>::cast(b->getObjectId(Handle(0x2AF3), false).openObject(kForRead));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tag(), def->tag());
    EXPECT_EQ(back->prompt(), def->prompt());
    EXPECT_EQ(back->textString(), def->textString());
    EXPECT_EQ(back->position(), def->position());
    EXPECT_EQ(back->textStyle().getHandle(), def->textStyle().getHandle());
}

} // namespace dwg_multiline_attributes_test
