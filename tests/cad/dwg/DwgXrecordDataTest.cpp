// Xrecord data kept as the file holds it: decoded when first used, written back as read
// until it changes.

#include "cad/dwg/DwgXrecordData.h"
#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QStringEncoder>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using namespace cad;
using namespace cad::db;

namespace xrecord_data_test {

// Xrecord data bytes, item by item.
struct Data {
    QByteArray b;
    bool utf16 = true;
    const char* codec = "GBK"; // of texts before 2007

    template <class T>
    Data& raw(T v)
    {
        b.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    Data& code(int c) { return raw(int16_t(c)); }
    // A text of the file's kind; before 2007, bytes of codec marked as code page cp (0: the
    // drawing's).
    Data& text(int c, const QString& s, int cp = 0)
    {
        code(c);
        if (utf16) {
            raw(uint16_t(s.size()));
            for (QChar ch : s)
                raw(uint16_t(ch.unicode()));
        } else {
            QStringEncoder enc(codec);
            const QByteArray bytes = enc.encode(s);
            raw(uint16_t(bytes.size())).raw(uint8_t(cp));
            b.append(bytes);
        }
        return *this;
    }
    Data& binary(int c, const QByteArray& v)
    {
        code(c).raw(uint8_t(v.size()));
        b.append(v);
        return *this;
    }
};

DatabasePtr newDrawing() { return Database::create(true, kMetric); }

ObjectId addLayer(Database* db, const QString& name)
{
    auto layer = LayerTableRecord::createObject();
    layer->setName(name);
    return db->getLayerTableId().open<LayerTable>(kForWrite)->add(layer);
}

ObjectId addXrecord(Database* db, const QString& key, const QByteArray& bytes, const XrecordDataFormat* format)
{
    auto x = Xrecord::createObject();
    x->setFileData(bytes, format);
    return db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(key, x);
}

// A chain as text, references by handle (ids of two databases compare so).
std::string chainText(const ResBufChain& chain)
{
    QStringList out;
    for (const ResBuf& rb : chain) {
        QString v;
        const ResBuf::Value& value = rb.value();
        if (std::holds_alternative<ObjectId>(value))
            v = QStringLiteral("id ") + rb.getObjectId().getHandle().ascii();
        else if (std::holds_alternative<Handle>(value))
            v = QStringLiteral("handle ") + rb.getHandle().ascii();
        else if (std::holds_alternative<QString>(value))
            v = QStringLiteral("text ") + rb.getString();
        else if (std::holds_alternative<QByteArray>(value))
            v = QStringLiteral("binary ") + QString::fromLatin1(rb.getBinary().toHex());
        else if (std::holds_alternative<ge::Point3d>(value))
            v = QStringLiteral("point %1 %2 %3").arg(rb.getPoint3d().x).arg(rb.getPoint3d().y).arg(rb.getPoint3d().z);
        else if (std::holds_alternative<double>(value))
            v = QStringLiteral("double %1").arg(rb.getDouble(), 0, 'g', 17);
        else if (std::holds_alternative<bool>(value))
            v = QStringLiteral("bool %1").arg(rb.getBool());
        else if (std::holds_alternative<int64_t>(value))
            v = QStringLiteral("int %1").arg(rb.getInt64());
        out << QString::number(rb.restype()) + QLatin1Char(' ') + v;
    }
    return out.join(QLatin1Char('\n')).toStdString();
}

ObjectPtr<Xrecord> xrecordAt(Database* db, const QString& key)
{
    return db->getNamedObjectsDictionaryId().open<Dictionary>()->getAt(key).open<Xrecord>();
}

} // namespace xrecord_data_test

using namespace xrecord_data_test;

// Every kind of item, in both text forms, decodes to the values the bytes hold.
TEST(XrecordData, FileDataDecodesEveryKind)
{
    struct Case {
        const char* name;
        dwg::FileVersion version;
        int drawingCodePage;
    };
    for (const Case& c : {Case{"2007", dwg::FileVersion::R2007, 30}, Case{"2000 GBK", dwg::FileVersion::R2000, 39}}) {
        SCOPED_TRACE(c.name);
        DatabasePtr db = newDrawing();
        const ObjectId layer = addLayer(db.get(), QStringLiteral("展位"));
        const bool utf16 = c.version >= dwg::FileVersion::R2007;
        Data d;
        d.utf16 = utf16;
        // A text without its own code page takes the drawing's.
        d.text(1, QStringLiteral("展位A"));
        if (!utf16)
            d.text(2, QStringLiteral("\\U+5C55x"), 39);
        d.code(70).raw(int16_t(-3));
        d.code(280).raw(uint8_t(0xFF));
        d.code(290).raw(uint8_t(2));
        d.code(10).raw(1.0).raw(2.0).raw(3.0);
        d.code(40).raw(2.5);
        d.code(90).raw(int32_t(-7));
        d.code(160).raw(int64_t(1) << 40);
        // A full binary item and its rest are one value.
        d.binary(310, QByteArray(255, 'a')).binary(310, QByteArray("bc"));
        // A full text item and its rest are one value; a text after it of the same code
        // without a full item before is another.
        d.text(300, QString(0x7FFF, QLatin1Char('t'))).text(300, QStringLiteral("u")).text(300, QStringLiteral("v"));
        d.code(320).raw(uint64_t(0x1234));
        d.code(330).raw(uint64_t(layer.getHandle().value()));
        d.code(340).raw(uint64_t(0));
        const qsizetype items = d.b.size();
        d.b.append('\x7f'); // a byte after the last item

        EXPECT_EQ(dwg::checkXrecordData(d.b, utf16), size_t(items));
        const ObjectId id = addXrecord(db.get(), QStringLiteral("k"), d.b.left(items),
                                       dwg::xrecordDataFormat(c.version, c.drawingCodePage));
        ObjectPtr<Xrecord> x = id.open<Xrecord>();
        const ResBufChain& chain = x->rbChain();
        ResBufChain want{ResBuf(1, QStringLiteral("展位A"))};
        if (!utf16)
            want.push_back(ResBuf(2, QStringLiteral("展x")));
        for (const ResBuf& rb :
             {ResBuf(70, int64_t(-3)), ResBuf(280, int64_t(-1)), ResBuf(290, true), ResBuf(10, ge::Point3d(1, 2, 3)),
              ResBuf(40, 2.5), ResBuf(90, int64_t(-7)), ResBuf(160, int64_t(1) << 40),
              ResBuf(310, QByteArray(255, 'a') + "bc"), ResBuf(300, QString(0x7FFF, QLatin1Char('t')) + u'u'),
              ResBuf(300, QStringLiteral("v")), ResBuf(320, Handle(0x1234)), ResBuf(330, layer),
              ResBuf(340, ObjectId())})
            want.push_back(rb);
        EXPECT_EQ(chainText(chain), chainText(want));
        EXPECT_TRUE(chain == want) << "the reference is the layer's own id";

        // A copy holds the values with the original's ids.
        Xrecord copy(*x);
        EXPECT_TRUE(copy.rbChain() == want);
    }
}

// Data a file could not hold is found when the record is read, not when it is used.
TEST(XrecordData, DataCutShortOrOfUnknownCodesIsCorrupt)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool utf16;
    };
    const std::vector<Case> cases = {
        {"text longer than the data", Data{}.code(1).raw(uint16_t(5)).raw(uint16_t('a')).b, true},
        {"code page text without its code page", Data{}.code(1).raw(uint16_t(0)).b, false},
        {"point cut short", Data{}.code(10).raw(1.0).raw(2.0).b, true},
        {"binary longer than the data", Data{}.code(310).raw(uint8_t(3)).raw(uint8_t(1)).b, true},
        {"reference cut short", Data{}.code(330).raw(uint32_t(7)).b, true},
        {"negative code", Data{}.code(-5).raw(int16_t(1)).b, true},
        {"code of no kind", Data{}.code(1072).raw(int32_t(1)).b, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(dwg::checkXrecordData(c.bytes, c.utf16), Error);
    }
}

// Data read is written back byte for byte, its references included; once it changes, the
// new values are written.
TEST(XrecordData, SavedAsReadUntilChanged)
{
    DatabasePtr db = newDrawing();
    const ObjectId first = addLayer(db.get(), QStringLiteral("first"));
    const ObjectId second = addLayer(db.get(), QStringLiteral("second"));
    const auto* format = dwg::xrecordDataFormat(dwg::FileVersion::R2018, 30);
    // A true kept as 2 tells the bytes as read from bytes written again.
    Data d;
    d.text(1, QStringLiteral("展位")).code(290).raw(uint8_t(2)).code(340).raw(uint64_t(first.getHandle().value()));
    const ObjectId kept = addXrecord(db.get(), QStringLiteral("kept"), d.b, format);
    const ObjectId changed = addXrecord(db.get(), QStringLiteral("changed"), d.b, format);
    const ObjectId moved = addXrecord(db.get(), QStringLiteral("moved"), d.b, format);
    changed.open<Xrecord>(kForWrite)->setFromRbChain({ResBuf(1, QStringLiteral("new")), ResBuf(340, second)});
    {
        // References moved as a deep clone moves them.
        struct ToSecond : ReferenceVisitor {
            ObjectId from, to;
            void visit(ObjectId& id, ReferenceKind) override
            {
                if (id == from)
                    id = to;
            }
        } v;
        v.from = first;
        v.to = second;
        moved.open<Xrecord>(kForWrite)->visitReferences(v);
    }

    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    ObjectPtr<Xrecord> k = xrecordAt(back.get(), QStringLiteral("kept"));
    EXPECT_EQ(k->fileData(), d.b);
    ASSERT_EQ(k->rbChain().size(), 3u);
    EXPECT_EQ(k->rbChain()[2].getObjectId().getHandle(), first.getHandle());
    EXPECT_EQ(k->rbChain()[2].getObjectId().open<LayerTableRecord>()->getName(), QStringLiteral("first"));
    EXPECT_EQ(chainText(xrecordAt(back.get(), QStringLiteral("changed"))->rbChain()),
              (QStringLiteral("1 text new\n340 id ") + second.getHandle().ascii()).toStdString());
    EXPECT_EQ(chainText(xrecordAt(back.get(), QStringLiteral("moved"))->rbChain()),
              (QStringLiteral("1 text 展位\n290 bool 1\n340 id ") + second.getHandle().ascii()).toStdString());
}

// Shared drawings: every Xrecord reads back the same after a save; those of 2007 and later
// files keep their bytes.
TEST(XrecordData, SharedDrawingsSaveTheirXrecords)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no shared drawings";
    const QString samples = testpaths::samplesDir();
    for (const QString& path : {samples + QStringLiteral("/examples/example_2000.dwg"),
                                samples + QStringLiteral("/examples/example_2007.dwg"),
                                samples + QStringLiteral("/examples/example_2018.dwg"),
                                testpaths::thirdSamplesDir() + "/sample_AC1021.dwg"}) {
        SCOPED_TRACE(path.toStdString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        DatabasePtr a = dwg::readDwgData(f.readAll());
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        std::map<uint64_t, const Xrecord*> before;
        a->forEachObject([&](Object* o) {
            if (auto* x = dynamic_cast<Xrecord*>(o))
                before[o->getHandle().value()] = x;
        });
        ASSERT_FALSE(before.empty());
        const bool keepsBytes = !path.endsWith(QStringLiteral("2000.dwg"));
        size_t seen = 0;
        b->forEachObject([&](Object* o) {
            auto* x = dynamic_cast<Xrecord*>(o);
            if (!x)
                return;
            const auto it = before.find(o->getHandle().value());
            ASSERT_NE(it, before.end());
            ++seen;
            if (keepsBytes) {
                EXPECT_EQ(x->fileData(), it->second->fileData());
            }
            EXPECT_EQ(chainText(x->rbChain()), chainText(it->second->rbChain()));
        });
        EXPECT_EQ(seen, before.size());
    }
}
