// Values other programs write outside their documented range, or in a form other readers
// pass over, leave a warning and the object read, never the whole object unread.

#include "DwgOracle.h"

#include "cad/db/Database.h"
#include "cad/db/MText.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QDir>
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

} // namespace dwg_lenient_read_test
