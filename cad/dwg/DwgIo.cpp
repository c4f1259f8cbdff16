#include "cad/dwg/DwgIo.h"

#include "cad/Error.h"
#include "cad/FileWrite.h"
#include "cad/db/Database.h"
#include "cad/db/FileFormat.h"
#include "cad/db/HostAppServices.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"

#include <QFile>
#include <algorithm>

namespace cad::dwg {

RefPtr<db::Database> readDwgFile(const QString& path, db::HostAppServices* services)
{
    QFile f(path);
    if (!f.exists())
        throw Error(ErrorCode::FileNotFound, QStringLiteral("file not found: %1").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::FileAccess, QStringLiteral("cannot open %1: %2").arg(path, f.errorString()));
    DwgSections sections;
    QByteArray data;
    {
        // The host's meter: the file read and its pages decoded, before the reader's own for
        // its objects. A large hall is read in blocks, each a step, as a cold disk takes seconds.
        db::ProgressParts meter(services, QStringLiteral("decoding the file"), 2);
        const qint64 size = f.size();
        data.resize(qsizetype(size));
        constexpr qint64 kBlock = qint64(4) << 20;
        qint64 got = 0;
        while (got < size) {
            const qint64 n = f.read(data.data() + got, std::min(kBlock, size - got));
            if (n < 0)
                throw Error(ErrorCode::FileRead, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
            if (n == 0)
                break;
            got += n;
            meter.to(0, size_t(got), size_t(size));
        }
        data.truncate(qsizetype(got));
        if (f.isSequential() || size == 0)
            data = f.readAll(); // a pipe or a file of unknown size
        if (f.error() != QFileDevice::NoError)
            throw Error(ErrorCode::FileRead, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        f.close();
        if (data.size() < 6)
            throw Error(ErrorCode::NotADwgFile, QStringLiteral("not a DWG file"));
        meter.to(0, 1, 1);
        sections = readContainer(data, [&meter](uint64_t done, uint64_t total) { meter.to(1, done, total); });
        meter.to(1, 1, 1);
    }
    // The sections hold what the objects are read from: the file's bytes go before that
    // read (the sections of R13-R2000 files share them and keep them).
    data = QByteArray();
    DwgReader reader(std::move(sections), services);
    RefPtr<db::Database> db = reader.read();
    db->setFilename(path);
    return db;
}

RefPtr<db::Database> readDwgData(const QByteArray& data, db::HostAppServices* services)
{
    if (data.size() < 6)
        throw Error(ErrorCode::NotADwgFile, QStringLiteral("not a DWG file"));
    DwgReader reader(readContainer(data), services);
    return reader.read();
}

namespace {

// The objects written (the first part of meter), then the file's pages packed (the second,
// up to its share `pagesOf` of it).
QByteArray writeDwgBytes(db::Database* db, DwgVersion version, db::ProgressParts& meter, size_t pagesOf)
{
    DwgWriter writer(db);
    writer.setProgress([&meter](size_t done, size_t total) { meter.to(0, done, total); });
    QByteArray file = writeContainer(
        writer.write(), [&meter, pagesOf](size_t done, size_t total) { meter.to(1, done * pagesOf, total * 100); });
    meter.to(1, pagesOf, 100);
    return file;
}

void checkWritable(db::Database* db, DwgVersion version)
{
    if (!db)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("no drawing to save"));
    if (version != DwgVersion::AC1021)
        throw Error(ErrorCode::NotImplemented, QStringLiteral("only AC1021 files can be written"));
}

} // namespace

QByteArray writeDwgData(db::Database* db, DwgVersion version)
{
    checkWritable(db, version);
    db::ProgressParts meter(db->appServices(), QStringLiteral("writing the drawing"), 2);
    return writeDwgBytes(db, version, meter, 100);
}

SaveLoss whatASaveLeavesOut(db::Database* db, const std::function<void(size_t done, size_t total)>& progress)
{
    SaveLoss loss;
    if (!db)
        return loss;
    DwgWriter writer(db);
    writer.plan(progress);
    loss.kinds = writer.droppedKinds();
    loss.kinds.erase(QStringLiteral("VX_CONTROL"));
    loss.kinds.erase(QStringLiteral("VX_TABLE_RECORD"));
    for (uint64_t h : db->readDamage().unreadableHandles)
        loss.unreadable += writer.dropped(h) ? 1 : 0;
    return loss;
}

std::map<QString, int> kindsASaveLeavesOut(db::Database* db) { return whatASaveLeavesOut(db).kinds; }

void writeDwgFile(db::Database* db, const QString& path, DwgVersion version)
{
    checkWritable(db, version);
    // The file's write, flush and read back take the last quarter of the pages' part: at
    // 100,000 booths about a third of the time of the packing.
    db::ProgressParts meter(db->appServices(), QStringLiteral("writing the drawing"), 2);
    const QByteArray file = writeDwgBytes(db, version, meter, 75);
    writeFileAtomically(path, file, [&meter](qint64 done, qint64 total) {
        meter.to(1, size_t(75 * total + 25 * done), size_t(100 * total));
    });
    meter.to(1, 1, 1);
}

void registerDwgFileFormat()
{
    db::FileFormat format;
    format.read = &readDwgFile;
    format.write = [](db::Database* db, const QString& path) { writeDwgFile(db, path, DwgVersion::AC1021); };
    db::registerFileFormat(format);
}

} // namespace cad::dwg
