// Fuzz target: a drawing that reads is written as AC1021 and read back. The save may refuse
// an object with cad::Error; anything else (a crash, a saved file our reader refuses or reads
// with damage other than the records the first read kept unread, other objects or entity
// kinds than were written) is a finding.
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Model-space entities by handle and kind.
std::map<uint64_t, QString> modelSpace(cad::db::Database* d)
{
    std::map<uint64_t, QString> out;
    auto ms = d->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>();
    if (!ms)
        return out;
    for (const cad::db::ObjectId& id : ms->entityIds()) {
        cad::db::ObjectPtr<cad::db::Object> o = id.openObject(cad::db::kForRead);
        if (!o)
            continue;
        auto* p = dynamic_cast<const cad::db::ProxyEntity*>(o.get());
        out[id.getHandle().value()] = p ? p->originalDxfName() : QLatin1String(o->isA().dxfName);
    }
    return out;
}

[[noreturn]] void finding(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "finding: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    cad::RefPtr<cad::db::Database> db;
    try {
        db = cad::dwg::readDwgData(file);
    } catch (const cad::Error&) {
        return 0;
    }
    QByteArray saved;
    cad::dwg::DwgWriter writer(db.get());
    try {
        saved = cad::dwg::writeContainer(writer.write());
    } catch (const cad::Error&) {
        return 0;
    }
    cad::RefPtr<cad::db::Database> back;
    try {
        back = cad::dwg::readDwgData(saved);
    } catch (const cad::Error& e) {
        finding("the saved drawing does not read:", e.description());
    }
    // A record the first read kept unread is written back as it was, so it reads back unread
    // again; any other damage is a finding.
    const cad::db::Database::ReadDamage& was = db->readDamage();
    const cad::db::Database::ReadDamage& now = back->readDamage();
    // (compared in full: the lists of warnings hold only the first lines)
    std::vector<uint64_t> keptBefore = was.unreadableHandles, keptNow = now.unreadableHandles;
    std::sort(keptBefore.begin(), keptBefore.end());
    std::sort(keptNow.begin(), keptNow.end());
    bool onlyKept = now.skippedObjects == 0 && now.skippedSections.isEmpty()
                    && now.unreadableObjects == now.warningCount
                    && std::includes(keptBefore.begin(), keptBefore.end(), keptNow.begin(), keptNow.end());
    for (const QString& w : now.warnings)
        onlyKept = onlyKept && w.contains(QLatin1String(" kept unread: "));
    if (!onlyKept)
        finding("the saved drawing reads with damage:", now.warnings.join(QLatin1Char('\n')));
    // What was not left out comes back with its handle and kind.
    if (writer.droppedKinds().empty() && modelSpace(db.get()) != modelSpace(back.get()))
        finding("model space differs after the save");
    return 0;
}
