#include "cad/dwg/detail/DwgContainer.h"
#include "cad/Error.h"
#include "cad/dwg/DwgSections.h"

#include <bit>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the DWG reader assumes a little-endian host");

namespace cad::dwg {

namespace detail {

void throwCorrupt(const QString& what) { throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt ") + what); }

} // namespace detail

FileVersion fileVersionOf(const QByteArray& firstSixBytes)
{
    const QByteArray code = firstSixBytes.left(6);
    static const struct {
        const char* code;
        FileVersion version;
    } known[] = {
        {"AC1012", FileVersion::R13},   {"AC1014", FileVersion::R14},   {"AC1015", FileVersion::R2000},
        {"AC1018", FileVersion::R2004}, {"AC1021", FileVersion::R2007}, {"AC1024", FileVersion::R2010},
        {"AC1027", FileVersion::R2013}, {"AC1032", FileVersion::R2018},
    };
    if (code.size() == 6) {
        for (const auto& k : known)
            if (code == k.code)
                return k.version;
    }
    // "AC" or "MC" and four characters of a release code: a DWG of a version not read here.
    bool versionLike = code.size() == 6 && (code.startsWith("AC") || code.startsWith("MC"));
    for (int i = 2; versionLike && i < 6; ++i) {
        const char c = code[i];
        versionLike = (c >= '0' && c <= '9') || c == '.';
    }
    if (versionLike)
        throw Error(ErrorCode::UnsupportedVersion,
                    QStringLiteral("unsupported version %1").arg(QString::fromLatin1(code)));
    throw Error(ErrorCode::NotADwgFile, QStringLiteral("not a DWG file"));
}

DwgSections readContainer(const QByteArray& file) { return readContainer(file, {}); }

DwgSections readContainer(const QByteArray& file, const std::function<void(uint64_t, uint64_t)>& progress)
{
    const FileVersion version = fileVersionOf(file.left(6));
    if (version <= FileVersion::R2000)
        return readR13Container(file);
    DwgSections out;
    out.version = version;
    out.versionText = file.left(6);
    switch (out.version) {
    case FileVersion::R13:
    case FileVersion::R14:
    case FileVersion::R2000: break;
    case FileVersion::R2007: detail::readContainerR2007(file, out, progress); break;
    case FileVersion::R2004:
    case FileVersion::R2010:
    case FileVersion::R2013:
    case FileVersion::R2018: detail::readContainerR2004(file, out); break;
    }
    return out;
}

bool detail::isOptionalSection(const QString& name)
{
    return name != QLatin1String("AcDb:Header") && name != QLatin1String("AcDb:Classes")
           && name != QLatin1String("AcDb:Handles") && name != QLatin1String("AcDb:AcDbObjects");
}

bool detail::isRecoverableSection(const QString& name)
{
    return name == QLatin1String("AcDb:Header") || name == QLatin1String("AcDb:Classes")
           || name == QLatin1String("AcDb:Handles");
}

bool detail::mayLosePages(const QString& name) { return name == QLatin1String("AcDb:AcDbObjects"); }

void detail::notePageLost(DwgSections& out, const QString& section, int64_t page, uint64_t fileOffset, uint64_t begin,
                          uint64_t end, const QString& why)
{
    std::vector<DwgSections::ByteRange>& lost = out.lostBytes[section];
    if (end > begin)
        lost.push_back({begin, end});
    // a file damaged all over would list a line per page: the first ones tell enough
    if (lost.size() <= 20)
        out.warnings << QStringLiteral("page %1 of section %2 (file offset 0x%3, section bytes %4 to %5) left out: %6")
                            .arg(page)
                            .arg(section)
                            .arg(fileOffset, 0, 16)
                            .arg(begin)
                            .arg(end)
                            .arg(why);
}

bool detail::sectionsReadable(const std::vector<uint64_t>& sizes, uint64_t fileSize)
{
    uint64_t total = 0;
    for (const uint64_t size : sizes) {
        if (size > kMaxSectionSize)
            return false;
        total += size;
    }
    return total <= sectionBudget(fileSize);
}

QByteArray writeContainer(const DwgSections& sections, const std::function<void(size_t, size_t)>& pagesPacked)
{
    if (sections.version == FileVersion::R2007) {
        std::vector<uint64_t> sizes;
        for (const auto& [name, bytes] : sections.sections)
            sizes.push_back(uint64_t(bytes.size()));
        // A file that could not be read again is never written.
        const auto tooLarge = [] {
            return Error(ErrorCode::FileWrite, QStringLiteral("the drawing is too large for one DWG file"));
        };
        if (!detail::sectionsReadable(sizes, detail::kMaxTotalSize))
            throw tooLarge();
        QByteArray file = detail::writeContainerR2007(sections, pagesPacked);
        if (!detail::sectionsReadable(sizes, uint64_t(file.size())))
            throw tooLarge();
        return file;
    }
    throw Error(ErrorCode::NotImplemented, QStringLiteral("writing this file version is not available"));
}

} // namespace cad::dwg
