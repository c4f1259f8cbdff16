// Files we write are read by two independent DWG readers with the same entity types, layers,
// block names, texts and XData as by our own reader.

#include "DwgOracle.h"
#include "DwgReadersAgree.h"

#include "bench/DwgHall.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgDamage.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace cad;

namespace dwg_independent_readers_test {

const QString kLibreDwg = QStringLiteral("libredwg");
const QString kLibDxfrw = QStringLiteral("libdxfrw");

// What our reader reads, in the same shape as the readers' output (tools/dwgdump).
QJsonObject ourReading(const QString& file)
{
    QProcess dump;
    dump.start(testpaths::binDir() + QStringLiteral("/dwgdump"), {file});
    if (!dump.waitForFinished(120000) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
}

// The readers name the kinds of dimensions and polylines apart; we use the DXF names.
QString commonType(const QString& type)
{
    if (type.startsWith(QLatin1String("DIMENSION_")))
        return QStringLiteral("DIMENSION");
    if (type.startsWith(QLatin1String("POLYLINE_")))
        return QStringLiteral("POLYLINE");
    return type;
}

// \U+XXXX escapes in texts stand for the character itself.
QString plainText(QString s)
{
    static const QRegularExpression escape(QStringLiteral("\\\\U\\+([0-9A-Fa-f]{4})"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = escape.match(s, from)).hasMatch()) {
        const QChar c(char16_t(m.captured(1).toUInt(nullptr, 16)));
        s.replace(m.capturedStart(), m.capturedLength(), QString(c));
        from = m.capturedStart() + 1;
    }
    return s;
}

bool sameJson(const QJsonValue& a, const QJsonValue& b)
{
    if (a.isDouble() && b.isDouble())
        return std::abs(a.toDouble() - b.toDouble()) <= 1e-6 * std::max(1.0, std::abs(a.toDouble()));
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i]))
                return false;
        return true;
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        if (x.keys() != y.keys())
            return false;
        for (const QString& k : x.keys())
            if (!sameJson(x[k], y[k]))
                return false;
        return true;
    }
    return a == b;
}

// A value for a message; long texts are cut in the middle.
QString text(const QJsonValue& v)
{
    QString s;
    if (v.isUndefined())
        s = QStringLiteral("(none)");
    else if (v.isArray())
        s = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else if (v.isObject())
        s = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else
        s = v.toVariant().toString();
    if (s.size() > 300)
        s = s.left(150) + QStringLiteral(" [%1 characters] ").arg(s.size()) + s.right(150);
    return s;
}

using Keyed = std::map<QString, QJsonValue>;

// Differences of two keyed lists, one line each.
void compareKeyed(const QString& what, const Keyed& ours, const Keyed& theirs, QStringList& out)
{
    for (const auto& [key, value] : ours) {
        const auto it = theirs.find(key);
        if (it == theirs.end() || !sameJson(value, it->second))
            out << QStringLiteral("%1 %2: ours %3, theirs %4")
                       .arg(what, key, text(value), it == theirs.end() ? QStringLiteral("(none)") : text(it->second));
    }
    for (const auto& [key, value] : theirs)
        if (!ours.count(key))
            out << QStringLiteral("%1 %2: ours (none), theirs %3").arg(what, key, text(value));
}

// Where the other reader sees the drawing differently from ours.
QStringList differences(const QJsonObject& ours, const QJsonObject& theirs, const QString& reader)
{
    const bool full = reader == kLibreDwg; // libdxfrw reads no XData and drops some kinds
    QStringList out;

    Keyed ourLayers, theirLayers;
    for (const QJsonValue& v : ours[QLatin1String("layers")].toArray()) {
        const QJsonObject l = v.toObject();
        QJsonArray props{l[QLatin1String("color")], l[QLatin1String("linetype")]};
        if (full)
            props << l[QLatin1String("on")] << l[QLatin1String("frozen")] << l[QLatin1String("locked")];
        ourLayers[l[QLatin1String("name")].toString()] = props;
    }
    for (const QJsonValue& v : theirs[QLatin1String("layers")].toArray()) {
        const QJsonObject l = v.toObject();
        QJsonArray props{l[QLatin1String("colorIndex")], l[QLatin1String("lineType")]};
        if (full)
            props << l[QLatin1String("on")] << l[QLatin1String("frozen")] << l[QLatin1String("locked")];
        theirLayers[l[QLatin1String("name")].toString()] = props;
    }
    compareKeyed(QStringLiteral("layer"), ourLayers, theirLayers, out);

    // Block names; entity counts where the reader counts them as we do (not model space,
    // which is compared by kind below).
    Keyed ourBlocks, theirBlocks;
    auto blockValue = [&](const QJsonObject& b) {
        const QString name = b[QLatin1String("name")].toString();
        return full && name.compare(QLatin1String("*Model_Space"), Qt::CaseInsensitive) != 0
                   ? b[QLatin1String("entityCount")]
                   : QJsonValue(0);
    };
    for (const QJsonValue& v : ours[QLatin1String("blocks")].toArray())
        ourBlocks[v[QLatin1String("name")].toString()] = blockValue(v.toObject());
    for (const QJsonValue& v : theirs[QLatin1String("blocks")].toArray())
        theirBlocks[v[QLatin1String("name")].toString()] = blockValue(v.toObject());
    compareKeyed(QStringLiteral("block"), ourBlocks, theirBlocks, out);
    for (const QJsonValue& r : theirs[QLatin1String("blockReferences")].toArray()) {
        const QString block = r[QLatin1String("block")].toString();
        if (!ourBlocks.count(block))
            out << QStringLiteral("reference %1: names block \"%2\", which we do not have")
                       .arg(r[QLatin1String("handle")].toString(), block);
    }

    Keyed ourKinds, theirKinds;
    const QJsonObject theirCounts = theirs[QLatin1String("modelSpace")][QLatin1String("countsByType")].toObject();
    for (const QString& type : theirCounts.keys()) {
        QJsonValue& n = theirKinds[commonType(type)];
        n = n.toInt() + theirCounts[type].toInt();
    }
    const QJsonObject ourCounts = ours[QLatin1String("modelSpace")][QLatin1String("countsByType")].toObject();
    static const QStringList kKindsEveryReaderReads = {
        QStringLiteral("LINE"),  QStringLiteral("CIRCLE"), QStringLiteral("ARC"),   QStringLiteral("LWPOLYLINE"),
        QStringLiteral("HATCH"), QStringLiteral("TEXT"),   QStringLiteral("MTEXT"), QStringLiteral("INSERT")};
    // A reader names a proxy entity as such where we name it after the class it holds.
    const bool proxies = theirKinds.count(QStringLiteral("ACAD_PROXY_ENTITY")) != 0;
    for (const QString& type : ourCounts.keys()) {
        if (proxies && !theirKinds.count(type) && !kKindsEveryReaderReads.contains(type)) {
            QJsonValue& n = ourKinds[QStringLiteral("ACAD_PROXY_ENTITY")];
            n = n.toInt() + ourCounts[type].toInt();
        } else if (full || theirKinds.count(type) || kKindsEveryReaderReads.contains(type)) {
            ourKinds[type] = ourCounts[type];
        }
    }
    compareKeyed(QStringLiteral("model-space kind"), ourKinds, theirKinds, out);

    Keyed ourTexts, theirTexts;
    auto textValue = [](const QJsonValue& t) {
        return QJsonArray{t[QLatin1String("type")], plainText(t[QLatin1String("contents")].toString())};
    };
    for (const QJsonValue& t : ours[QLatin1String("texts")].toArray()) {
        const QString type = t[QLatin1String("type")].toString();
        if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT"))
            ourTexts[t[QLatin1String("handle")].toString()] = textValue(t);
    }
    for (const QJsonValue& t : theirs[QLatin1String("texts")].toArray())
        theirTexts[t[QLatin1String("handle")].toString()] = textValue(t);
    compareKeyed(QStringLiteral("text"), ourTexts, theirTexts, out);

    if (full) {
        Keyed ourXData, theirXData;
        for (const QJsonValue& x : ours[QLatin1String("xdata")].toArray())
            ourXData[x[QLatin1String("handle")].toString()] = x[QLatin1String("apps")];
        // An application of more than one block of XData comes as blocks of the same name.
        for (const QJsonValue& x : theirs[QLatin1String("xdata")].toArray()) {
            QJsonArray apps;
            for (const QJsonValue& a : x[QLatin1String("apps")].toArray()) {
                const QString name = a[QLatin1String("app")].toString();
                if (!apps.isEmpty() && apps.last()[QLatin1String("app")].toString() == name) {
                    QJsonObject last = apps.last().toObject();
                    QJsonArray values = last[QLatin1String("values")].toArray();
                    for (const QJsonValue& v : a[QLatin1String("values")].toArray())
                        values.append(v);
                    last[QLatin1String("values")] = values;
                    apps[apps.size() - 1] = last;
                } else {
                    apps.append(a);
                }
            }
            theirXData[x[QLatin1String("handle")].toString()] = apps;
        }
        compareKeyed(QStringLiteral("xdata of"), ourXData, theirXData, out);
    }
    return out;
}

// Kinds a reader misses in files of another program, where the DXF export of the same
// drawing counts as we do (DwgExampleTest.MatchesItsDxfExport), and in drawings of ours.
struct ReaderGap {
    const char* file;
    const char* reader;
    const char* kind;
};
constexpr ReaderGap kReaderGaps[] = {
    {"example_r13", "libredwg", "ATTDEF"}, // not counted in model space before 2004
    {"example_r14", "libredwg", "ATTDEF"},
    {"example_2000", "libredwg", "ATTDEF"},
    {"example_r14", "libdxfrw", "LWPOLYLINE"}, // class-based kinds of R14 not read
    {"example_r14", "libdxfrw", "HATCH"},
    {"polylines_and_meshes", "libdxfrw", "POLYLINE"}, // polygon meshes not read
};

QStringList withoutGaps(const QStringList& diffs, const QString& file, const QString& reader)
{
    QStringList out;
    for (const QString& line : diffs) {
        bool gap = false;
        for (const ReaderGap& g : kReaderGaps)
            gap = gap
                  || (file.contains(QLatin1String(g.file)) && reader == QLatin1String(g.reader)
                      && line.startsWith(QStringLiteral("model-space kind %1:").arg(QLatin1String(g.kind))));
        if (!gap)
            out << line;
    }
    return out;
}

// Findings on our saves of drawings of another program, where a reader reads the original as
// we do and the save otherwise: the differences that start so (all of that reader's reading
// where `line` is empty). Each is the reader's reading of AC1021 records as the commercial
// program writes them: the records of dwg-third/sample_AC1021.dwg, packed anew in our
// container with the objects unchanged (libdxfrw cannot unpack the original's own pages),
// read the same.
struct SaveFinding {
    const char* file;
    const char* reader;
    const char* line;
};
constexpr SaveFinding kSaveFindings[] = {
    // 16 garbage characters of the 3,435 of a long text: libdxfrw takes the high word of a
    // text stream's size one bit before where it is, so a stream of 4 KiB or more goes astray.
    {"dwg_third_sample_AC10", "libdxfrw", "text 779:"},
    // True-colour layers read as colour 256.
    {"dwg_third_sample_AC1021", "libdxfrw", "layer "},
    // libdxfrw stops at the background fills of the dimension texts in blocks *D14 and *D23,
    // as it stops on the 2004, 2010 and 2013 copies of the drawing (their originals).
    {"dwg_third_sample_AC1021", "libdxfrw", "read error BAD_READ_BLOCKS"},
    // LibreDWG reads a subentity count beyond the data of the solid history's subentity
    // manager (ACDBPERSSUBENTMANAGER), whose record is the commercial program's bit for bit
    // (as in examples/example_2007.dwg, where it reads 427,956,354 of them); in the 2000
    // drawing it reads the handles behind, here other bits that make it too large.
    {"dwg_more_2000_Cone", "libredwg", "error bits gained: 64"},
};

// A copy of the AC1021 file `file` whose object map leaves out `handles` (the objects stay
// where they are, unread).
QString withoutObjects(const QString& file, const QSet<uint64_t>& handles)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    dwg::DwgSections s = dwg::readContainer(in.readAll());
    const QByteArray map = s.sections[QStringLiteral("AcDb:Handles")];
    std::vector<std::pair<uint64_t, int64_t>> kept;
    for (qsizetype at = 0; at + 2 <= map.size();) {
        const qsizetype size = (uchar(map[at]) << 8) | uchar(map[at + 1]);
        if (size <= 2 || at + size > map.size())
            break;
        dwg::BitReader r(reinterpret_cast<const uint8_t*>(map.constData()) + at + 2, size_t(size - 2));
        uint64_t handle = 0;
        int64_t offset = 0;
        while (r.remaining() > 0) {
            handle += r.UMC();
            offset += r.MC();
            if (!handles.contains(handle))
                kept.emplace_back(handle, offset);
        }
        at += size + 2;
    }
    s.sections[QStringLiteral("AcDb:Handles")] = dwgdamage::objectMapSection(kept);
    const QString path = file + QStringLiteral(".part.dwg");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(dwg::writeContainer(s)) <= 0)
        return {};
    return path;
}

// The handles of the layouts our reading of a file names.
QSet<uint64_t> layoutHandles(const QJsonObject& ours)
{
    QSet<uint64_t> out;
    const QJsonObject layouts = ours[QLatin1String("namedObjects")][QLatin1String("entries")]
                                    [QLatin1String("ACAD_LAYOUT")][QLatin1String("entries")]
                                        .toObject();
    for (const QJsonValue& l : layouts)
        out.insert(l[QLatin1String("handle")].toString().toULongLong(nullptr, 16));
    return out;
}

// Where a reader finds damage in the save `file` that it does not find in the original (its
// reading `original()`): the error bits LibreDWG adds; libdxfrw's error other than its reading
// of layouts. libdxfrw misreads every layout of an AC1021 file, the commercial program's too
// (it takes the tab order from the text stream and reads on out of step), so it is asked
// again without them.
template <class Original>
QString gainedDamage(const QString& file, const QJsonObject& theirs, Original&& original, const QJsonObject& ours,
                     const QString& reader)
{
    if (reader == kLibreDwg) {
        const int code = theirs[QLatin1String("readErrorCode")].toInt();
        const int gained = code ? code & ~original()[QLatin1String("readErrorCode")].toInt() : 0;
        return gained ? QStringLiteral("error bits gained: %1").arg(gained) : QString();
    }
    const QString error = theirs[QLatin1String("readError")].toString();
    if (error == QLatin1String("BAD_NONE"))
        return {};
    const QString stripped = withoutObjects(file, layoutHandles(ours));
    const QString without = stripped.isEmpty()
                                ? QStringLiteral("(not written)")
                                : dwgoracle::read(stripped, reader)[QLatin1String("readError")].toString();
    const QString was =
        without == QLatin1String("BAD_NONE") ? without : original()[QLatin1String("readError")].toString();
    if (without == was)
        return {};
    return QStringLiteral("read error %1, %2 without the layouts; %3 on the original").arg(error, without, was);
}

// `line` null: whether the reader's whole reading is a finding.
bool isSaveFinding(const QString& file, const QString& reader, const QString& line)
{
    for (const SaveFinding& f : kSaveFindings)
        if (QFileInfo(file).fileName().contains(QLatin1String(f.file)) && reader == QLatin1String(f.reader)
            && (line.isNull() ? !*f.line : *f.line && line.startsWith(QLatin1String(f.line))))
            return true;
    return false;
}

// Both readers read `file` as we do; the file is an AC1021 file when `written`.
void expectReadersAgree(const QString& file, bool written, const QString& original)
{
    const QJsonObject ours = ourReading(file);
    ASSERT_FALSE(ours.isEmpty()) << "tools/dwgdump could not read " << file.toStdString();
    for (const QString& reader : {kLibreDwg, kLibDxfrw}) {
        SCOPED_TRACE(reader.toStdString());
        if (!original.isEmpty() && isSaveFinding(file, reader, QString()))
            continue;
        const QJsonObject theirs = dwgoracle::read(file, reader);
        ASSERT_FALSE(theirs.isEmpty()) << "the reader gave no answer";
        EXPECT_TRUE(theirs[QLatin1String("ok")].toBool()) << text(theirs[QLatin1String("readError")]).toStdString()
                                                          << text(theirs[QLatin1String("readErrorCode")]).toStdString();
        if (written) {
            EXPECT_EQ(theirs[QLatin1String("fileHeaderVersion")].toString(), QStringLiteral("AC1021"));
        }
        QStringList diffs = withoutGaps(differences(ours, theirs, reader), file, reader);
        if (!original.isEmpty()) {
            QJsonObject theirsBefore;
            auto before = [&]() -> const QJsonObject& {
                if (theirsBefore.isEmpty())
                    theirsBefore = dwgoracle::read(original, reader);
                return theirsBefore;
            };
            const QString damage = gainedDamage(file, theirs, before, ours, reader);
            if (!damage.isEmpty())
                diffs << damage;
            const QStringList was =
                diffs.isEmpty() ? QStringList() : differences(ourReading(original), before(), reader);
            diffs.removeIf(
                [&](const QString& line) { return was.contains(line) || isSaveFinding(file, reader, line); });
        }
        EXPECT_TRUE(diffs.isEmpty()) << diffs.mid(0, 30).join(QLatin1Char('\n')).toStdString()
                                     << (diffs.size() > 30 ? "\n..." : "");
    }
}

// Writes db to `path`; false when the writer is not there yet.
bool writeOrSkip(db::Database* db, const QString& path)
{
    try {
        dwg::writeDwgFile(db, path);
        return true;
    } catch (const Error& e) {
        if (e.code() == ErrorCode::NotImplemented)
            return false;
        throw;
    }
}

class DwgIndependentReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (dwgoracle::installDir().isEmpty()) {
            GTEST_SKIP() << "the independent readers could not be installed (no Node, npm or network)";
        }
    }
};

// Files of another program, one of each version: where this fails, our reader or the
// comparison is wrong, not our writer.
class DwgIndependentReadersOnSamples : public DwgIndependentReaders,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(DwgIndependentReadersOnSamples, AgreeWithOurReader)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no DWG samples";
    expectReadersAgree(QDir(testpaths::samplesDir()).filePath(QLatin1String(GetParam())), false);
}

INSTANTIATE_TEST_SUITE_P(Examples, DwgIndependentReadersOnSamples,
                         ::testing::Values("examples/example_r13.dwg", "examples/example_r14.dwg",
                                           "examples/example_2000.dwg", "examples/example_2004.dwg",
                                           "examples/example_2007.dwg", "examples/example_2010.dwg",
                                           "examples/example_2013.dwg", "examples/example_2018.dwg", "2004/Text.dwg",
                                           "2013/Text.dwg"));

// Every drawing of the shared folders, saved as AC1021: our reader reads back what it read
// first, both independent readers read the save as we do (or as they read the original
// otherwise than we do), and the save leaves out only the kinds AC1021 has no place for.
struct SavedSample {
    QString path; // from the shared folder
    std::string name;
};

std::vector<SavedSample> savedSamples()
{
    std::vector<SavedSample> out;
    for (const QString& dir : {testpaths::samplesDir(), testpaths::moreSamplesDir(), testpaths::thirdSamplesDir()}) {
        for (const QString& path : dwgsamples::dwgFilesUnder(dir)) {
            const QString rel = QDir(QFileInfo(dir).dir()).relativeFilePath(path);
            QString name = rel;
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
            out.push_back({rel, name.toStdString()});
        }
    }
    std::sort(out.begin(), out.end(), [](const SavedSample& a, const SavedSample& b) { return a.name < b.name; });
    return out;
}

// What the viewport entity table of R13–2000 holds has no place in an AC1021 file.
const QStringList kKindsWithoutAPlace = {QStringLiteral("VX_CONTROL"), QStringLiteral("VX_TABLE_RECORD")};

// `reading` with the blocks' entity counts less the entities the save left out.
QJsonObject withoutDroppedEntities(QJsonObject reading, const dwg::DwgWriter& writer)
{
    std::map<QString, int> lost;
    for (const QJsonValue& e : reading[QLatin1String("entities")].toArray())
        if (writer.dropped(e[QLatin1String("handle")].toString().toULongLong(nullptr, 16)))
            ++lost[e[QLatin1String("owner")].toString()];
    QJsonArray blocks;
    for (const QJsonValue& v : reading[QLatin1String("blocks")].toArray()) {
        QJsonObject b = v.toObject();
        const auto it = lost.find(b[QLatin1String("handle")].toString());
        if (it != lost.end())
            b[QLatin1String("entityCount")] = b[QLatin1String("entityCount")].toInt() - it->second;
        blocks.append(b);
    }
    reading[QLatin1String("blocks")] = blocks;
    return reading;
}

// `v` without the objects the save left out (dictionary entries, XData owners).
QJsonValue withoutDropped(const QJsonValue& v, const dwg::DwgWriter& writer)
{
    auto left = [&](const QJsonValue& x) {
        return !x.isObject() || !x[QLatin1String("handle")].isString()
               || !writer.dropped(x[QLatin1String("handle")].toString().toULongLong(nullptr, 16));
    };
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue& x : v.toArray())
            if (left(x))
                out.append(withoutDropped(x, writer));
        return out;
    }
    if (v.isObject()) {
        QJsonObject out;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (left(it.value()))
                out.insert(it.key(), withoutDropped(it.value(), writer));
        return out;
    }
    return v;
}

// The XData of `reading` without the note that an object was wrapped as a proxy (a marker and
// three values of ACAD's): a 2007 file holds the object itself.
QJsonObject withoutProxyWrapping(QJsonObject reading)
{
    QJsonArray xdata;
    for (const QJsonValue& x : reading[QLatin1String("xdata")].toArray()) {
        QJsonObject owner = x.toObject();
        QJsonArray apps;
        for (const QJsonValue& a : owner[QLatin1String("apps")].toArray()) {
            QJsonObject app = a.toObject();
            QJsonArray values = app[QLatin1String("values")].toArray();
            for (qsizetype i = 0; i + 3 < values.size(); ++i)
                if (values[i].toArray().at(1).toString() == QLatin1String("AcadProxyRoundTripData")) {
                    for (int k = 0; k < 4; ++k)
                        values.removeAt(i);
                    break;
                }
            app[QLatin1String("values")] = values;
            if (!values.isEmpty())
                apps.append(app);
        }
        owner[QLatin1String("apps")] = apps;
        if (!apps.isEmpty())
            xdata.append(owner);
    }
    reading[QLatin1String("xdata")] = xdata;
    return reading;
}

void PrintTo(const SavedSample& s, std::ostream* os) { *os << s.path.toStdString(); }

class DwgSavedSamples : public ::testing::Test, public ::testing::WithParamInterface<SavedSample> {};

TEST_P(DwgSavedSamples, ReadBackAsReadAndByBothReaders)
{
    const QString source = QFileInfo(testpaths::samplesDir()).dir().filePath(GetParam().path);
    db::DatabasePtr db = dwg::readDwgFile(source, nullptr);
    // Warnings about single objects (kept unread, values read leniently) only: records kept
    // unread are saved as they were read.
    for (const QString& line : db->readDamage().warnings)
        EXPECT_TRUE(line.startsWith(QLatin1String("object "))) << line.toStdString();
    dwg::DwgWriter writer(db.get());
    const QByteArray saved = dwg::writeContainer(writer.write());
    QSet<QString> dropped;
    for (const auto& [kind, count] : writer.droppedKinds()) {
        dropped.insert(kind);
    }
    for (const QString& kind : dropped)
        EXPECT_TRUE(kKindsWithoutAPlace.contains(kind)) << kind.toStdString() << " " << writer.droppedKinds().at(kind);
    // Nothing saved names an owner that is not saved.
    db->forEachObject([&](db::Object* o) {
        if (o->isErased() || writer.dropped(o->getHandle().value()) || o->ownerId().isNull())
            return;
        EXPECT_FALSE(writer.dropped(o->ownerId().getHandle().value()))
            << o->getHandle().ascii().toStdString() << " (" << o->isA().dxfName << ") is owned by "
            << o->ownerId().getHandle().ascii().toStdString() << ", which is left out";
    });

    // The sample's name stays in the file's name: the readers' known gaps are named by it.
    const QString written = testpaths::tempDir() + QLatin1Char('/') + QString::fromStdString(GetParam().name)
                            + QStringLiteral("_saved.dwg");
    {
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(saved), saved.size());
    }
    QJsonObject first = ourReading(source), back = ourReading(written);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(back.isEmpty()) << "our reader does not read the save";
    EXPECT_EQ(back[QLatin1String("version")].toString(), QStringLiteral("AC1021"));
    first.remove(QStringLiteral("version"));
    back.remove(QStringLiteral("version"));
    first = withoutProxyWrapping(withoutDropped(withoutDroppedEntities(first, writer), writer).toObject());
    for (const QString& key : first.keys())
        EXPECT_TRUE(sameJson(first[key], back[key]))
            << key.toStdString() << " differs after the save:\n  " << text(first[key]).toStdString() << "\n  "
            << text(back[key]).toStdString();
    EXPECT_EQ(first.keys(), back.keys());
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed (no Node, npm or network)";
    expectReadersAgree(written, true, source);
}

INSTANTIATE_TEST_SUITE_P(Shared, DwgSavedSamples, ::testing::ValuesIn(savedSamples()),
                         [](const ::testing::TestParamInfo<SavedSample>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DwgSavedSamples);

TEST_F(DwgIndependentReaders, ReadAHallWeWrote)
{
    db::DatabasePtr db = db::Database::create(true, db::kMetric);
    const int cols = dwghall::generate(db.get(), 12);
    const QString written = testpaths::tempDir() + QStringLiteral("/展馆.dwg");
    if (!writeOrSkip(db.get(), written))
        GTEST_SKIP() << "writeDwgFile is not implemented yet";
    expectReadersAgree(written, true);

    // what the readers agree on is the hall
    const QJsonObject ours = ourReading(written);
    EXPECT_EQ(ours[QLatin1String("modelSpace")][QLatin1String("countsByType")][QLatin1String("INSERT")].toInt(), 12);
    int boothBlocks = 0;
    for (const QJsonValue& b : ours[QLatin1String("blocks")].toArray())
        if (b[QLatin1String("name")].toString().startsWith(QLatin1String("BOOTH-"))) {
            ++boothBlocks;
            EXPECT_EQ(b[QLatin1String("entityCount")].toInt(), 6);
        }
    EXPECT_EQ(boothBlocks, 12);
    QStringList contents;
    for (const QJsonValue& t : ours[QLatin1String("texts")].toArray())
        contents << t[QLatin1String("contents")].toString();
    EXPECT_EQ(contents.size(), 48);
    EXPECT_TRUE(contents.contains(dwghall::boothNumber(11, cols)));
    EXPECT_TRUE(contents.contains(QStringLiteral("深圳智能科技股份公司")));
    int boothXData = 0;
    for (const QJsonValue& x : ours[QLatin1String("xdata")].toArray())
        for (const QJsonValue& app : x[QLatin1String("apps")].toArray())
            if (app[QLatin1String("app")].toString() == dwghall::appName()) {
                ++boothXData;
                EXPECT_EQ(app[QLatin1String("values")].toArray().size(), 5);
            }
    EXPECT_EQ(boothXData, 12);
}

// Proxy graphics of our own about (x, y): a circle and an arc. LibreDWG finds values out of
// bounds in graphics that hold a polyline beside other records, as the commercial program
// writes them too (a polyline alone it reads): none here, so that its error bits tell of the
// rest of the records.
QByteArray proxyGraphics(double x, double y)
{
    QByteArray out;
    auto i32 = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto f64 = [&](double v) { out.append(reinterpret_cast<const char*>(&v), 8); };
    auto p3 = [&](double px, double py, double pz) {
        f64(px);
        f64(py);
        f64(pz);
    };
    i32(0); // size, set at the end
    i32(2);
    i32(8 + 24 + 8 + 24);
    i32(2);
    p3(x + 2.0, y + 1.0, 0.0);
    f64(0.75);
    p3(0.0, 0.0, 1.0);
    i32(8 + 24 + 8 + 24 + 24 + 8 + 4);
    i32(4);
    p3(x + 2.0, y + 1.0, 0.0);
    f64(1.5);
    p3(0.0, 0.0, 1.0);
    p3(1.0, 0.0, 0.0);
    f64(3.0);
    i32(0);
    const int32_t size = int32_t(out.size());
    std::memcpy(out.data(), &size, 4);
    return out;
}

// Many entities of an architecture program's classes, each with proxy graphics of its own,
// saved as proxy entities with the drawing's other objects in their 2007 form: LibreDWG
// reads every record to its end with no error bit, libdxfrw as the plain save, and we read
// back each proxy with its graphics. The drawing's own walls, doors and windows are left
// out: their graphics hold polylines beside other records.
TEST_F(DwgIndependentReaders, ManyProxyEntitiesWithGraphicsReadElsewhere)
{
    const QString source = QDir(testpaths::thirdSamplesDir()).filePath(QStringLiteral("AecObjects.dwg"));
    if (!QFile::exists(source))
        GTEST_SKIP() << "no AecObjects.dwg";
    db::DatabasePtr db = dwg::readDwgFile(source, nullptr);
    const QString plain = testpaths::tempDir() + QStringLiteral("/aec_plain_saved.dwg");
    dwg::writeDwgFile(db.get(), plain);
    std::vector<db::ObjectPtr<db::ProxyEntity>> theirs;
    {
        auto ms = db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        for (const db::ObjectId& id : ms->entityIds())
            if (auto e = id.tryOpen<db::ProxyEntity>(db::kForWrite))
                theirs.push_back(e);
    }
    ASSERT_EQ(theirs.size(), 4u);
    const db::ProxyData kind = theirs.front()->proxyData();
    const db::ObjectId layer = theirs.front()->layerId();
    for (auto& e : theirs)
        e->erase(true);
    theirs.clear();
    constexpr int kCopies = 400;
    std::map<uint64_t, QByteArray> made;
    {
        auto ms = db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        for (int i = 0; i < kCopies; ++i) {
            auto e = db::ProxyEntity::createObject();
            e->setDatabaseDefaults(db.get());
            e->setLayer(layer);
            db::ProxyData pd = kind;
            pd.graphics = proxyGraphics(10.0 * (i % 20), 5.0 * (i / 20));
            e->setProxyData(pd);
            made[ms->appendEntity(e).getHandle().value()] = pd.graphics;
        }
    }
    const QString written = testpaths::tempDir() + QStringLiteral("/aec_proxies_saved.dwg");
    dwg::writeDwgFile(db.get(), written);

    db::DatabasePtr back = dwg::readDwgFile(written, nullptr);
    int proxies = 0;
    for (const auto& [handle, graphics] : made) {
        auto e = back->getObjectId(db::Handle(handle), false).tryOpen<db::ProxyEntity>();
        ASSERT_TRUE(e) << db::Handle(handle).ascii().toStdString();
        EXPECT_EQ(e->originalDxfName(), kind.dxfName);
        EXPECT_EQ(e->proxyData().graphics, graphics);
        ++proxies;
    }
    EXPECT_EQ(proxies, kCopies);

    const QJsonObject libredwg = dwgoracle::read(written, kLibreDwg);
    EXPECT_TRUE(libredwg[QLatin1String("ok")].toBool());
    EXPECT_EQ(libredwg[QLatin1String("readErrorCode")].toInt(), 0)
        << text(libredwg[QLatin1String("readErrorBits")]).toStdString();
    EXPECT_EQ(libredwg[QLatin1String("modelSpace")][QLatin1String("countsByType")][QLatin1String("ACAD_PROXY_ENTITY")]
                  .toInt(),
              kCopies);
    const QJsonObject libdxfrw = dwgoracle::read(written, kLibDxfrw);
    EXPECT_TRUE(libdxfrw[QLatin1String("ok")].toBool());
    EXPECT_EQ(libdxfrw[QLatin1String("readError")].toString(),
              dwgoracle::read(plain, kLibDxfrw)[QLatin1String("readError")].toString());
}

} // namespace dwg_independent_readers_test
