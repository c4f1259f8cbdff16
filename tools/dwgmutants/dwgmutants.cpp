// dwgmutants [--seed N] [--per-kind K] [--verbose] FILE...
// Makes damaged copies of each drawing with a fixed seed (K byte changes, K truncations and
// K zeroed blocks per drawing), reads each copy and counts the refused ones, those that open
// with objects lost or damage reported, and the clean reads. Every copy that opens is saved
// as AC1021 and read back. Prints the figures and the most common reasons for a refusal;
// exit status 1 when a copy that opened did not save or read back, 2 on a usage error.

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

using namespace cad;

namespace {

// Feeds deliberately damaged drawings to the reader and tallies how it copes. main first reads
// each file undamaged to get reference counts of objects and entities, then has mutate build one
// copy at a time and books the outcome twice, in a total Figures and in one for its Kind. A single
// random generator runs through files, kinds and copies, so a copy depends on the seed and on all
// draws before it, including the file order and the per-kind count. Copies that open go on to a
// write and a second read.
enum class Kind { Bytes, Truncation, ZeroBlock };
const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Bytes: return "bytes";
    case Kind::Truncation: return "truncation";
    case Kind::ZeroBlock: return "zeroed";
    }
    return "";
}

struct Mutant {
    Kind kind;
    QByteArray bytes;
    QString what; // offsets and lengths, for the verbose listing
};

// One to three bytes changed to other values, a cut, or a block of 16 to 4096 bytes zeroed.
Mutant mutate(const QByteArray& original, Kind kind, std::mt19937& rng)
{
    // QByteArray shares its data until the first write, which makes a private copy here, so the
    // original stays intact for the next mutant.
    Mutant m{kind, original, QString()};
    const size_t size = size_t(original.size());
    // Both ends are included, and lo must not exceed hi: the drawing needs at least one byte, and
    // at least two for a cut.
    auto uniform = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    switch (kind) {
    case Kind::Bytes: {
        const size_t count = uniform(1, 3);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = uniform(0, size - 1);
            const char was = m.bytes[qsizetype(at)];
            // XOR with a value from 1 to 255 cannot give the same byte back: 0x41 with 0x01
            // becomes 0x40. Drawing the new value directly could repeat the old one.
            const char now = char(uint8_t(was) ^ uint8_t(uniform(1, 255)));
            m.bytes[qsizetype(at)] = now;
            m.what += QStringLiteral("%1:%2->%3 ")
                          .arg(at)
                          .arg(uint8_t(was), 2, 16, QLatin1Char('0'))
                          .arg(uint8_t(now), 2, 16, QLatin1Char('0'));
        }
        break;
    }
    case Kind::Truncation: {
        // At least one byte is kept and at least one is lost, so the copy is neither empty nor
        // whole.
        const size_t keep = uniform(1, size - 1);
        m.bytes.truncate(qsizetype(keep));
        m.what = QStringLiteral("cut at %1 of %2").arg(keep).arg(size);
        break;
    }
    case Kind::ZeroBlock: {
        const size_t at = uniform(0, size - 1);
        // The block is clipped at the end of the data: one that starts 10 bytes before the end
        // zeroes 10 bytes, even though at least 16 were drawn.
        const size_t length = std::min(uniform(16, 4096), size - at);
        std::fill_n(m.bytes.data() + at, length, '\0');
        m.what = QStringLiteral("%1 zero bytes at %2").arg(length).arg(at);
        break;
    }
    }
    return m;
}

// A refusal's reason without its numbers, so that like ones are counted together.
QString reasonClass(const QString& description)
{
    // Matches whole words made of hex digits with at least one decimal digit among them. "12",
    // "0x1F" and "3fa" become "#", while a word such as "bad" stays because it holds no digit.
    static const QRegularExpression numbers(QStringLiteral("\\b(0x)?[0-9A-Fa-f]*[0-9][0-9A-Fa-f]*\\b"));
    QString r = description;
    r.replace(numbers, QStringLiteral("#"));
    // Cut after the replacement, so numbers of different lengths do not shift the cut and split
    // one reason into several.
    return r.left(110);
}

// The entities of every block of a drawing.
size_t entityCount(db::Database* d)
{
    size_t n = 0;
    // A table or block that does not open adds nothing, so damage shows as a lower count instead
    // of ending the run.
    const db::ObjectPtr<db::BlockTable> blocks = d->getBlockTableId().tryOpen<db::BlockTable>();
    if (!blocks)
        return 0;
    for (const db::ObjectId& id : blocks->recordIds())
        if (const db::ObjectPtr<db::BlockTableRecord> b = id.tryOpen<db::BlockTableRecord>())
            n += b->entityIds().size();
    return n;
}

// mutants is the sum of refused, lossy and clean. The figures per kind fill just these four; the
// failures, silentLoss, lost and reasons are kept in the total alone.
struct Figures {
    int mutants = 0, refused = 0, lossy = 0, clean = 0, saveFailed = 0, readBackFailed = 0;
    int silentLoss = 0;       // opened with entities lost, none of them counted by the open
    std::vector<size_t> lost; // objects lost by each copy that opened with damage
    std::map<QString, int> reasons;
};

} // namespace

int main(int argc, char** argv)
{
    unsigned seed = 41;
    int perKind = 25;
    bool verbose = false;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // An option in last place without its value fails the test on argc, falls through to the
        // "--" branch and ends in the usage message.
        if (a == QLatin1String("--seed") && i + 1 < argc)
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (a == QLatin1String("--per-kind") && i + 1 < argc)
            perKind = std::atoi(argv[++i]);
        else if (a == QLatin1String("--verbose"))
            verbose = true;
        else if (a.startsWith(QLatin1String("--")))
            return std::fprintf(stderr, "usage: dwgmutants [--seed N] [--per-kind K] [--verbose] FILE...\n"), 2;
        else
            files.push_back(a);
    }
    // atoi gives 0 for text that is not a number, which is turned down here too.
    if (files.empty() || perKind < 1)
        return std::fprintf(stderr, "usage: dwgmutants [--seed N] [--per-kind K] [--verbose] FILE...\n"), 2;

    std::mt19937 rng(seed);
    Figures f;
    std::map<Kind, Figures> byKind;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::fprintf(stderr, "cannot read %s\n", qPrintable(path)), 2;
        const QByteArray original = file.readAll();
        size_t cleanObjects = 0, cleanEntities = 0;
        try {
            // The losses below are measured against this read, so a drawing that fails undamaged
            // stops the run.
            const RefPtr<db::Database> clean = dwg::readDwgData(original);
            cleanObjects = clean->numObjects();
            cleanEntities = entityCount(clean.get());
        } catch (const Error& e) {
            std::fprintf(stderr, "%s does not read undamaged: %s\n", qPrintable(path), qPrintable(e.description()));
            return 2;
        }
        const QString name = QFileInfo(path).fileName();
        for (Kind kind : {Kind::Bytes, Kind::Truncation, Kind::ZeroBlock}) {
            for (int n = 0; n < perKind; ++n) {
                const Mutant m = mutate(original, kind, rng);
                Figures& k = byKind[kind];
                ++f.mutants;
                ++k.mutants;
                RefPtr<db::Database> db;
                // Only Error counts as a refusal; an exception of another type is not caught here
                // and ends the program.
                try {
                    db = dwg::readDwgData(m.bytes);
                } catch (const Error& e) {
                    ++f.refused;
                    ++k.refused;
                    ++f.reasons[reasonClass(e.description())];
                    if (verbose)
                        std::printf("refused  %s %s (%s): %s\n", qPrintable(name), kindName(kind), qPrintable(m.what),
                                    qPrintable(e.description()));
                    continue;
                }
                const size_t objects = db->numObjects();
                // The sizes are unsigned, so a copy with more objects than the original must give
                // 0 and not wrap round to a huge number.
                const size_t lost = objects < cleanObjects ? cleanObjects - objects : 0;
                const db::Database::ReadDamage& damage = db->readDamage();
                // Counted apart from the split into clean and lossy below, so one copy can appear
                // in both figures.
                if (entityCount(db.get()) < cleanEntities && damage.skippedObjects == 0 && !damage.truncated)
                    ++f.silentLoss;
                if (lost == 0 && db->readDamage().isEmpty()) {
                    ++f.clean;
                    ++k.clean;
                } else {
                    // Reported damage lands here even when no object is missing, so lost can hold
                    // zeros; the summary separates them.
                    ++f.lossy;
                    ++k.lossy;
                    f.lost.push_back(lost);
                }
                if (verbose)
                    std::printf("opened   %s %s (%s): %zu objects lost\n", qPrintable(name), kindName(kind),
                                qPrintable(m.what), lost);
                QByteArray saved;
                try {
                    saved = dwg::writeDwgData(db.get());
                } catch (const Error& e) {
                    ++f.saveFailed;
                    std::printf("SAVE FAILED %s %s (%s): %s\n", qPrintable(name), kindName(kind), qPrintable(m.what),
                                qPrintable(e.description()));
                    continue;
                }
                try {
                    // Only whether this throws matters; the content read back is not compared.
                    dwg::readDwgData(saved);
                } catch (const Error& e) {
                    ++f.readBackFailed;
                    std::printf("READ BACK FAILED %s %s (%s): %s\n", qPrintable(name), kindName(kind),
                                qPrintable(m.what), qPrintable(e.description()));
                }
            }
        }
    }

    // No copies in a group gives 0 instead of a division by zero. Starting with 100.0 keeps the
    // arithmetic in floating point.
    auto share = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
    std::printf("drawings %zu, copies %d (seed %u)\n", files.size(), f.mutants, seed);
    std::printf("refused %d (%.1f %%), opened with damage %d, clean %d\n", f.refused, share(f.refused, f.mutants),
                f.lossy, f.clean);
    for (const auto& [kind, k] : byKind)
        std::printf("  %-10s refused %d of %d (%.1f %%), with damage %d, clean %d\n", kindName(kind), k.refused,
                    k.mutants, share(k.refused, k.mutants), k.lossy, k.clean);
    if (!f.lost.empty()) {
        std::sort(f.lost.begin(), f.lost.end());
        // Skips the zeros to get a second median. For losses 0, 0, 2, 5, 9 the overall median is
        // 2, three copies lost any, and their median is 5. When all are zero, firstLoss is the end
        // and must not be read, hence the test on losing.
        const auto firstLoss = std::upper_bound(f.lost.begin(), f.lost.end(), size_t(0));
        const size_t losing = size_t(f.lost.end() - firstLoss);
        std::printf("objects lost by those opened with damage: median %zu, max %zu; %zu lost any, median %zu\n",
                    f.lost[f.lost.size() / 2], f.lost.back(), losing, losing ? firstLoss[losing / 2] : 0);
    }
    std::printf("opened with entities lost that the open does not count: %d\n", f.silentLoss);
    // A copy that fails to save skips the read back, so the two failure counts never overlap and
    // can both be subtracted.
    std::printf("saved and read back: %d of %d opened (save failed %d, read back failed %d)\n",
                f.lossy + f.clean - f.saveFailed - f.readBackFailed, f.lossy + f.clean, f.saveFailed, f.readBackFailed);
    std::vector<std::pair<int, QString>> reasons;
    for (const auto& [r, n] : f.reasons)
        reasons.emplace_back(n, r);
    // With the count first in each pair, sorting in reverse puts the most frequent reason on top.
    std::sort(reasons.rbegin(), reasons.rend());
    for (size_t i = 0; i < reasons.size() && i < 12; ++i)
        std::printf("  %5d  %s\n", reasons[i].first, qPrintable(reasons[i].second));
    // Refusals and lost objects leave the status at 0.
    return f.saveFailed + f.readBackFailed > 0 ? 1 : 0;
}
