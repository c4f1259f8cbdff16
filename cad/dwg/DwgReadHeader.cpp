// Header variables, classes, the object map and the preview of a DWG file.

#include "cad/dwg/DwgCrc.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgUtil.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

namespace cad::dwg {

namespace {

// The names header variables are kept under, upper case and sorted: those of the rows and
// of the fields of their own form; and each row's place among them.
struct HeaderNames {
    // The index of a name in sorted is its rank, the key under which headerRead keeps values.
    // Finding the last value of a name then means comparing integers instead of texts.
    std::vector<QString> sorted;
    std::vector<int> rankOfRow; // -1 for a row without a name

    // The place of a name, -1 when it is none of these.
    int rankOf(const char* name) const
    {
        // The match is exact and nothing is folded here, so callers have to pass the name in upper
        // case.
        const QLatin1StringView n(name);
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), n,
                                         [](const QString& a, QLatin1StringView b) { return a < b; });
        return it != sorted.end() && *it == n ? int(it - sorted.begin()) : -1;
    }
};

const HeaderNames& headerNames()
{
    // Built on the first call and shared from then on. C++ runs the initialisation of a local
    // static once, even when several threads arrive together.
    static const HeaderNames names = [] {
        // Sorted as C strings (the same order for these ASCII names), then made texts once.
        const std::span<const DwgHeaderVar> rows = headerVars();
        std::vector<std::pair<const char*, int>> all; // name, row (-1 for a field's own)
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name)
                all.emplace_back(rows[i].name, int(i));
        for (const char* own : {"CELWEIGHT", "ENDCAPS", "JOINSTYLE", "LWDISPLAY", "XEDIT", "EXTNAMES", "PSTYLEMODE",
                                "OLESTARTUP", "CEPSNTYPE", "CPSNID", "INSUNITS", "DWGCODEPAGE", "ACADMAINTVER"})
            all.emplace_back(own, -1);
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return std::strcmp(a.first, b.first) < 0; });
        HeaderNames h;
        h.rankOfRow.assign(rows.size(), -1);
        for (size_t i = 0; i < all.size(); ++i) {
            // Equal names are neighbours after the sort and give one entry, so rows with the same
            // name share a rank: the names A, A, B get 0, 0 and 1. A name with row -1 adds its
            // entry but sets no row's rank.
            if (i == 0 || std::strcmp(all[i - 1].first, all[i].first) != 0)
                h.sorted.push_back(QString::fromLatin1(all[i].first));
            if (all[i].second >= 0)
                h.rankOfRow[size_t(all[i].second)] = int(h.sorted.size()) - 1;
        }
        return h;
    }();
    return names;
}
[[noreturn]] void corruptSection(const char* what, const char* why)
{
    throw Error(ErrorCode::CorruptFile,
                QStringLiteral("corrupt section %1: %2").arg(QLatin1String(what), QLatin1String(why)));
}

// The damage a read of section left, named by that section.
QString sectionProblem(const Error& e, const char* section)
{
    const QString name = QLatin1String(section);
    // A description that already contains the section's name is kept as it is, so the message does
    // not name the section twice.
    return e.description().contains(name) ? e.description()
                                          : QStringLiteral("corrupt section %1: %2").arg(name, e.description());
}
} // namespace

// ---- streams -------------------------------------------------------------------------

QString DwgStreams::TV(BitReader& r)
{
    // The count is in bytes of the drawing's code page, not in characters. Texts of up to 512
    // bytes stay in the buffer on the stack; for longer ones p is pointed at big instead.
    unsigned n = r.BS();
    if (n == 0)
        return QString();
    r.need(uint64_t(n) * 8);
    char buf[512];
    QByteArray big;
    char* p = buf;
    if (n > sizeof(buf)) {
        big.resize(n);
        p = big.data();
    }
    r.bytes(reinterpret_cast<uint8_t*>(p), n);
    // Zero bytes at the end belong to the stored length but not to the text, so they are cut
    // before decoding. A text of nothing but zeros comes out empty.
    while (n > 0 && p[n - 1] == 0)
        --n;
    return dec ? dec->decode(p, n) : QString::fromLatin1(p, qsizetype(n));
}

QString DwgStreams::TU(BitReader& r)
{
    // This count is in units of 16 bits. The string can start out uninitialised because the loop
    // writes each unit before any is looked at, and a surrogate pair simply passes through as two
    // units.
    unsigned n = r.BS();
    if (n == 0)
        return QString();
    r.need(uint64_t(n) * 16);
    QString out(qsizetype(n), Qt::Uninitialized);
    char16_t* q = reinterpret_cast<char16_t*>(out.data());
    for (unsigned i = 0; i < n; ++i)
        q[i] = char16_t(r.RS());
    while (n > 0 && q[n - 1] == 0)
        --n;
    out.truncate(qsizetype(n));
    return out;
}

QString DwgStreams::T()
{
    // From 2007 on reading a text does not move dat, so only the order of the texts among
    // themselves matters. Before that a text stands between the other fields, and has to be read
    // exactly at its place.
    if (ver >= FileVersion::R2007)
        return TU(*str);
    return TV(dat);
}

cm::Color DwgStreams::CMC()
{
    int index = dat.BS();
    if (ver < FileVersion::R2004)
        return colorFromIndex(index);
    // Before 2004 the index is the whole colour, and reading on would eat into the next field. Bit
    // 1 of the flags announces a name and bit 2 a book name; with both set, the name has to be
    // read first, as both come from the same stream.
    uint32_t rgb = dat.BL();
    uint8_t flags = dat.RC();
    QString name, book;
    if (flags & 1)
        name = T();
    if (flags & 2)
        book = T();
    cm::Color c = colorFromPacked(rgb, index);
    if (!name.isEmpty() || !book.isEmpty())
        c.setNames(name, book);
    return c;
}

void DwgStreams::setupStringStream(uint64_t endBit)
{
    // strData is emptied and str set to it before anything can return, so data without texts
    // leaves an empty stream and not one from an earlier use.
    strData = BitReader();
    str = &strData;
    if (endBit < 1 || endBit > uint64_t(dat.sizeBytes()) * 8)
        return;
    BitReader f(dat.data(), dat.sizeBytes());
    // The layout is read backwards from endBit: the last bit tells whether there are texts, the 16
    // bits before it hold their size in bits, and the texts stand before that. With endBit 1000
    // and a size of 200, the flag is bit 999, the size starts at 983 and the texts run from 783 up
    // to 983.
    f.setPos(endBit - 1);
    if (!f.B())
        return;
    if (endBit < 17)
        throwCorrupt("bad string stream");
    uint64_t p = endBit - 1 - 16;
    f.setPos(p);
    uint64_t size = f.RS();
    // Bit 15 marks a size that does not fit: 16 more bits stand before the first word and give the
    // part above its 15 bits. A first word of 0x8001 and a second of 2 make 1 + 2 * 32768 = 65537
    // bits.
    if (size & 0x8000) {
        if (p < 16)
            throwCorrupt("bad string stream");
        p -= 16;
        f.setPos(p);
        uint64_t hi = f.RS();
        size = (size & 0x7FFF) | (hi << 15);
    }
    // Both values are unsigned, so without this test p - size would wrap round to a huge position.
    if (size > p)
        throwCorrupt("bad string stream size");
    strData = BitReader(dat.data(), dat.sizeBytes());
    strData.setEnd(p);
    strData.setPos(p - size);
}

// ---- reader --------------------------------------------------------------------------

DwgReader::Impl::Impl(const DwgSections& s, db::HostAppServices* srv)
    : sections(s), ver(s.version), maint(s.maintenanceVersion), services(srv), dec(s.codepage)
{
}

// The sections stay with the caller: m_owned is null here, and read() then does not erase the
// objects section.
DwgReader::DwgReader(const DwgSections& sections, db::HostAppServices* services)
    : d(std::make_unique<Impl>(sections, services))
{
}

// Members are initialised in the order of their declaration, so m_owned must be declared before d,
// which is built from *m_owned. The parameter has been moved from by then and must not be used for
// d.
DwgReader::DwgReader(DwgSections&& sections, db::HostAppServices* services)
    : m_owned(std::make_unique<DwgSections>(std::move(sections))), d(std::make_unique<Impl>(*m_owned, services))
{
}

// Defined here, where Impl is a complete type, because the unique_ptr in d needs that to delete
// it.
DwgReader::~DwgReader() = default;

const std::vector<DwgClass>& DwgReader::classes() const { return d->classes; }

// The handles may come in any order and are kept ascending. A second call replaces the list of the
// first.
void DwgReader::keepUnread(std::vector<uint64_t> handles)
{
    std::sort(handles.begin(), handles.end());
    d->keepUnread = std::move(handles);
}

// A negative number is taken as 0.
void DwgReader::setMaxThreads(int threads) { d->maxThreads = std::max(threads, 0); }

// The order of the steps matters. The template follows the header, because a damaged header
// replaces the database and would lose MEASUREMENT. The classes precede the object map, because
// walkObjects tests object types against them. The damage is handed over only after finish, which
// can still add to it.
RefPtr<db::Database> DwgReader::read()
{
    d->db = db::Database::create(false, db::kEnglish, d->services);
    d->db->disableUndoRecording(true);
    // Ends the progress display on every way out, also when a step throws. After a complete read
    // stopMeter has already been called, so it has to bear a second call.
    struct StopMeter {
        Impl* d;
        ~StopMeter() { d->stopMeter(); }
    } stopMeter{d.get()};
    if (d->services) {
        // Until the object map is read, its bytes bound the number of objects.
        const QByteArray* map = d->sections.section(QStringLiteral("AcDb:Handles"));
        const QByteArray* objects = d->sections.section(QStringLiteral("AcDb:AcDbObjects"));
        // The guess is one object for two bytes of the map, or without a map one for sixteen bytes
        // of the objects section: a map of 3000 bytes gives 1500. It only sets the scale until the
        // real count replaces it below.
        const qsizetype guess = map ? map->size() / 2 : objects ? objects->size() / 16 : 0;
        d->services->progressStart(QStringLiteral("reading objects"));
        d->services->progressSetLimit(Impl::kHeadSteps + guess + Impl::kTailSteps);
        d->metering = true;
    }
    d->readHeader();
    d->readOptional("AcDb:Template", [&] { d->readTemplate(); });
    d->headStepTo(1);
    d->readClasses();
    d->headStepTo(2);
    d->readObjectMap();
    d->headStepTo(2 + Impl::kMapSteps);
    if (d->metering)
        d->services->progressSetLimit(Impl::kHeadSteps + qsizetype(d->objectMap.size()) + Impl::kTailSteps);
    d->readObjects();
    d->meterStep();
    // Only sections this reader owns may be dropped to free their memory. The pointer is cleared
    // first, so that it does not outlast the bytes.
    if (m_owned) {
        d->objects = nullptr;
        m_owned->sections.erase(QStringLiteral("AcDb:AcDbObjects"));
    }
    d->readOptional("AcDb:AcDsPrototype_1b", [&] { d->readDataStorage(); });
    d->readOptional("AcDb:Preview", [&] { d->readPreview(); });
    d->meterStep();
    d->finish(); // five steps
    for (const QString& name : d->sections.skippedSections)
        d->damage.skippedSections << name;
    // The warnings of the sections go in front of those collected while reading. warningCount is a
    // number of its own and has to be raised separately.
    d->damage.warnings = d->sections.warnings + d->damage.warnings;
    d->damage.warningCount += int(d->sections.warnings.size());
    d->damage.truncated = d->sections.truncated;
    d->db->setReadDamage(d->damage);
    // Recording stays off until finish is through. The undo store is then emptied and the database
    // marked as saved, so a drawing just opened has nothing to undo and no changes to save.
    d->db->disableUndoRecording(false);
    d->db->clearUndo();
    d->db->setSaved();
    d->meterStep();
    d->stopMeter();
    return d->db;
}

void DwgReader::Impl::sectionStreams(DwgStreams& s, const QByteArray& data, const uint8_t* sentinel, const char* what,
                                     bool* checked)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t n = size_t(data.size());
    // The section is a 16-byte sentinel, a 4-byte little-endian size, that many bytes of data and
    // two closing bytes. A size of 100 thus needs at least 122 bytes, with the data from byte 20
    // on and the closing bytes at 120 and 121.
    if (n < 16 + 4 + 2 || std::memcmp(p, sentinel, 16) != 0)
        corruptSection(what, "sentinel missing");
    const uint32_t size = uint32_t(p[16]) | uint32_t(p[17]) << 8 | uint32_t(p[18]) << 16 | uint32_t(p[19]) << 24;
    // The sum is made in 64 bits, so a size close to the 32-bit limit cannot wrap round and pass.
    if (uint64_t(size) + 20 + 2 > n)
        corruptSection(what, "size out of range");
    // The CRC covers the size field and the data, but not the sentinel. With checked given, a
    // mismatch is reported there and reading goes on; without it, it throws. From 2004 on *checked
    // is not written, so the caller has to give it a value first.
    if (ver < FileVersion::R2004) {
        const uint16_t crc = dwgCrc16(p + 16, 4 + size_t(size), 0xC0C1);
        const uint16_t stored = uint16_t(p[20 + size] | p[21 + size] << 8);
        if (crc != stored && !checked)
            corruptSection(what, "CRC mismatch");
        if (checked)
            *checked = crc == stored;
    }
    s.ver = ver;
    s.dec = &dec;
    s.dat = BitReader(p, n);
    uint64_t end = (uint64_t(size) + 20) * 8;
    uint64_t endBits = 160;
    s.dat.setPos(160);
    if (ver >= FileVersion::R2007) {
        // These versions hold four more bytes after the size. They are read over, and both the
        // start of the data and the end of the section move on by 32 bits; the end is tested again
        // because the first test did not count them.
        if ((ver >= FileVersion::R2010 && maint > 3) || ver >= FileVersion::R2018) {
            s.dat.RL();
            endBits += 32;
            end += 32;
            if (end > uint64_t(n) * 8)
                corruptSection(what, "size out of range");
        }
        const uint32_t bits = s.dat.RL();
        // The bit size counts from the start of its own field. With 1000 bits and no extra field,
        // the data runs from bit 160 to 1160 and the handles from 1160 to the end; the texts lie
        // at the tail of the data, so setupStringStream works back from the same endBits.
        endBits += bits;
        if (endBits > end)
            corruptSection(what, "bit size out of range");
        s.hdl = BitReader(p, n);
        s.hdl.setEnd(end);
        s.hdl.setPos(endBits);
        // From here on s points into itself, hp at hdl and soon str at strData, so it has to stay
        // where it is: a plain copy would still point into the original.
        s.hp = &s.hdl;
        s.dat.setEnd(endBits);
        s.setupStringStream(endBits);
    } else {
        // Before 2007 data, handles and texts follow each other in one stream. All three therefore
        // share one reader, and the fields have to be read strictly in file order.
        s.dat.setEnd(end);
        s.hp = &s.dat;
        s.str = &s.dat;
    }
}

// The template section: a description (character count, then the characters, UTF-16 from
// 2007 on) and the MEASUREMENT setting, which the header section does not hold.
void DwgReader::Impl::readTemplate()
{
    const QByteArray* data = sections.section(QStringLiteral("AcDb:Template"));
    if (!data)
        return;
    const auto* p = reinterpret_cast<const uint8_t*>(data->constData());
    const size_t n = size_t(data->size());
    if (n < 2)
        return;
    // The setting stands right after the description: for 3 characters at byte 5, or at byte 8
    // from 2007 on. A section too short for it, or a value other than 0 and 1, leaves MEASUREMENT
    // unchanged.
    const size_t chars = size_t(p[0]) | size_t(p[1]) << 8;
    const size_t at = 2 + chars * (ver >= FileVersion::R2007 ? 2 : 1);
    if (at + 2 > n)
        return;
    const int measurement = p[at] | p[at + 1] << 8;
    if (measurement == 0 || measurement == 1)
        db->setMEASUREMENT(measurement == 1 ? db::kMetric : db::kEnglish);
}

void setR14DimensionVars(const std::function<int(const char*)>& get,
                         const std::function<void(const char*, int, int)>& set)
{
    // DIMUNIT: 1 scientific, 2 decimal, 3 engineering, 4/5 architectural/fractional stacked,
    // 6/7 the same not stacked, 8 the system's.
    const int unit = get("DIMUNIT");
    // DIMUNIT 6 gives DIMLUNIT 4 with DIMFRAC 2, while 4 gives the same unit with DIMFRAC 0; a
    // value outside 1 to 8 counts as decimal. In the same way DIMFIT 4 gives DIMATFIT 3 with
    // DIMTMOVE 1, and a value outside 0 to 5 gives 3 and 0.
    const int lunit = unit >= 1 && unit <= 3   ? unit
                      : unit == 4 || unit == 6 ? 4
                      : unit == 5 || unit == 7 ? 5
                      : unit == 8              ? 6
                                               : 2;
    set("DIMLUNIT", 277, lunit);
    set("DIMFRAC", 276, unit == 6 || unit == 7 ? 2 : 0);
    // DIMFIT 0-3 is the fit; 4 and 5 also move the text (with a leader, or freely).
    const int fit = get("DIMFIT");
    set("DIMATFIT", 289, fit >= 0 && fit <= 3 ? fit : 3);
    set("DIMTMOVE", 279, fit == 4 ? 1 : fit == 5 ? 2 : 0);
    set("DIMDSEP", 278, '.');
}

void DwgReader::Impl::readHeader()
{
    const QByteArray* data = sections.section(QStringLiteral("AcDb:Header"));
    // lost tells a section known to be gone through a cut or damage from one that is simply
    // absent. The first leaves the defaults in place, the second is an error below.
    if (!data && sections.lost(QStringLiteral("AcDb:Header"))) {
        // Written after the objects, it is the first thing a cut takes; the tables and
        // spaces are then found among the objects.
        noteRepair(sections.truncated
                       ? QStringLiteral("header section lost with the end of the file: settings take their defaults")
                       : QStringLiteral("header section damaged: settings take their defaults"));
        return;
    }
    if (!data)
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: header section missing"));
    try {
        readHeaderSection(*data);
    } catch (const Error& e) {
        // A damaged header costs the settings, not the objects: they read as after a cut,
        // with the tables and spaces found among the objects.
        db = db::Database::create(false, db::kEnglish, services);
        // read() turned recording off for the database just replaced, so the new one needs it
        // again.
        db->disableUndoRecording(true);
        handseed = 0;
        // Handles read before the error are cleared, since finish would otherwise set them as
        // well-known objects.
        for (uint64_t* h : {&hBlockCtrl, &hLayerCtrl, &hStyleCtrl, &hLtypeCtrl, &hViewCtrl, &hUcsCtrl, &hVportCtrl,
                            &hAppidCtrl, &hDimstyleCtrl, &hNod, &hMs, &hPs, &hLtByLayer, &hLtByBlock, &hLtContinuous})
            *h = 0;
        noteRepair(QStringLiteral("%1: settings take their defaults").arg(sectionProblem(e, "AcDb:Header")));
        damage.skippedSections << QStringLiteral("AcDb:Header");
    }
}

// The header fields of their own form.
void DwgReader::Impl::readHeaderSpecial(HeaderSpecial which, DwgStreams& s)
{
    BitReader& r = s.dat;
    auto set = [&](const char* name, db::ResBuf rb) { setHeaderRead(name, std::move(rb)); };
    // The value read last of a name.
    auto get = [&](const char* name) {
        // Both lists are searched from the back, so the value read last wins, as it does when
        // readHeaderSection stores them. Only fields read before this one can be found; for any
        // other name a default ResBuf comes back.
        const int rank = headerNames().rankOf(name);
        for (auto it = headerRead.rbegin(); rank >= 0 && it != headerRead.rend(); ++it)
            if (it->first == rank)
                return it->second;
        for (auto it = headerReadOther.rbegin(); it != headerReadOther.rend(); ++it)
            if (it->first == QLatin1String(name))
                return it->second;
        return db::ResBuf();
    };
    switch (which) {
    case HeaderSpecial::HandSeed: handseed = r.H().value; break;
    // The new variables are derived from DIMUNIT and DIMFIT through get, so this row has to come
    // after theirs in the table.
    case HeaderSpecial::R14DimVars:
        setR14DimensionVars([&](const char* n) { return get(n).getInt32(); },
                            [&](const char* n, int, int value) { set(n, db::ResBuf(70, value)); });
        // Drawings before 2000 have no insertion units.
        set("INSUNITS", db::ResBuf(70, 0));
        break;
    case HeaderSpecial::Flags: {
        // One number packs eight settings. The bits of LWDISPLAY and XEDIT are inverted, a set bit
        // meaning off. The value 0x2A0, for example, gives ENDCAPS 1, JOINSTYLE 1, LWDISPLAY 0 and
        // XEDIT 1.
        const uint32_t flags = r.BL();
        set("CELWEIGHT", db::ResBuf(370, lineWeightFromIndex(int(flags & 0x1F))));
        set("ENDCAPS", db::ResBuf(280, int((flags & 0x60) >> 5)));
        set("JOINSTYLE", db::ResBuf(280, int((flags & 0x180) >> 7)));
        set("LWDISPLAY", db::ResBuf(290, int(!(flags & 0x200))));
        set("XEDIT", db::ResBuf(290, int(!(flags & 0x400))));
        set("EXTNAMES", db::ResBuf(290, int((flags & 0x800) != 0)));
        set("PSTYLEMODE", db::ResBuf(290, int((flags & 0x2000) != 0)));
        set("OLESTARTUP", db::ResBuf(290, int((flags & 0x4000) != 0)));
        break;
    }
    case HeaderSpecial::PlotStyle: {
        const int type = r.BS();
        set("CEPSNTYPE", db::ResBuf(380, type));
        // The handle is present only with type 3. Reading it for another type would put the
        // handles after it out of step.
        if (type == 3)
            set("CPSNID", db::ResBuf(340, idOf(s.Habs())));
        break;
    }
    case HeaderSpecial::Trailer:
    case HeaderSpecial::None: break;
    }
}

// The reader's field of an object every database has, as the header names it.
uint64_t* DwgReader::Impl::headerObject(db::WellKnown o)
{
    // A header row of type Object needs a case here: readHeaderSection reads its handle only when
    // a field comes back, and with nullptr the handles after it would be taken for the wrong
    // objects.
    switch (o) {
    case db::WellKnown::BlockTable: return &hBlockCtrl;
    case db::WellKnown::LayerTable: return &hLayerCtrl;
    case db::WellKnown::TextStyleTable: return &hStyleCtrl;
    case db::WellKnown::LinetypeTable: return &hLtypeCtrl;
    case db::WellKnown::ViewTable: return &hViewCtrl;
    case db::WellKnown::UcsTable: return &hUcsCtrl;
    case db::WellKnown::ViewportTable: return &hVportCtrl;
    case db::WellKnown::RegAppTable: return &hAppidCtrl;
    case db::WellKnown::DimStyleTable: return &hDimstyleCtrl;
    case db::WellKnown::NamedObjectsDictionary: return &hNod;
    case db::WellKnown::PaperSpace: return &hPs;
    case db::WellKnown::ModelSpace: return &hMs;
    case db::WellKnown::LinetypeByLayer: return &hLtByLayer;
    case db::WellKnown::LinetypeByBlock: return &hLtByBlock;
    case db::WellKnown::LinetypeContinuous: return &hLtContinuous;
    default: return nullptr;
    }
}

void DwgReader::Impl::readHeaderSection(const QByteArray& section)
{
    DwgStreams s;
    sectionStreams(s, section, kHeaderSentinel, "AcDb:Header");
    BitReader& r = s.dat;
    auto set = [&](const char* name, db::ResBuf rb) { setHeaderRead(name, std::move(rb)); };
    const HeaderNames& names = headerNames();
    headerRead.clear();
    headerReadOther.clear();
    headerRead.reserve(names.sorted.size());

    // The rows stand in file order and nothing in the loop seeks, so each row of this version has
    // to consume exactly its own bits, even when its value is not kept. One wrong width shifts all
    // fields after it.
    for (const DwgHeaderVar& row : headerVars()) {
        if (!row.in(ver))
            continue;
        db::ResBuf v;
        switch (row.type) {
        case HeaderType::B: v = db::ResBuf(70, int(r.B())); break;
        case HeaderType::BS: v = db::ResBuf(70, int(r.BS())); break;
        case HeaderType::BSs: v = db::ResBuf(70, int(r.BSs())); break;
        case HeaderType::BL: v = db::ResBuf(90, int64_t(r.BLs())); break;
        case HeaderType::BLL: v = db::ResBuf(160, int64_t(r.BLL())); break;
        case HeaderType::BD: v = db::ResBuf(40, r.BD()); break;
        case HeaderType::RC: v = db::ResBuf(280, int(r.RC())); break;
        case HeaderType::RCs: v = db::ResBuf(70, int(r.RC())); break;
        case HeaderType::T: v = db::ResBuf(1, s.T()); break;
        case HeaderType::P3: v = db::ResBuf(10, r.BD3()); break;
        // A plane point is stored with z 0, so it has the same group code and form as the P3
        // points.
        case HeaderType::P2: {
            const ge::Point2d p = r.RD2();
            v = db::ResBuf(10, ge::Point3d(p.x, p.y, 0.0));
            break;
        }
        case HeaderType::CMC: v = db::ResBuf(62, int64_t(s.CMC().packed())); break;
        // The two numbers are whole days and milliseconds, joined into days with a fraction:
        // 43200000 ms adds 0.5.
        case HeaderType::TIME: {
            const double days = r.BL();
            const double ms = r.BL();
            v = db::ResBuf(40, days + ms / 86400000.0);
            break;
        }
        case HeaderType::H: v = db::ResBuf(340, idOf(s.Habs())); break;
        // The handle is read only to get past it.
        case HeaderType::Dictionary: s.Habs(); break;
        case HeaderType::Object:
            if (uint64_t* h = headerObject(row.object))
                *h = s.Habs();
            break;
        case HeaderType::Special: readHeaderSpecial(row.special, s); break;
        }
        // The distance from the start of the table gives the row's index, which holds only while
        // headerVars() returns the same storage on each call. A row with a name has its rank from
        // headerNames, so no -1 gets into headerRead this way.
        if (row.name && row.type != HeaderType::Dictionary && row.type != HeaderType::Special)
            headerRead.emplace_back(names.rankOfRow[size_t(&row - headerVars().data())], std::move(v));
    }
    // A few unknown shorts follow, then the CRC.

    set("DWGCODEPAGE", db::ResBuf(3, codePageName(sections.codepage).isEmpty() ? QStringLiteral("ANSI_1252")
                                                                               : codePageName(sections.codepage)));
    if (sections.maintenanceVersion >= 0)
        set("ACADMAINTVER", db::ResBuf(90, int64_t(sections.maintenanceVersion)));
    // The values go in in the order of their names; a later value of a name wins.
    std::vector<int> last(names.sorted.size(), -1);
    // Overwriting makes the choice: a rank found at entries 4 and 30 ends with 30. No two ranks
    // share an entry, so moving the values out below is done at most once for each.
    for (size_t i = 0; i < headerRead.size(); ++i)
        last[size_t(headerRead[i].first)] = int(i);
    std::vector<std::pair<QString, db::ResBuf>> vars;
    vars.reserve(headerRead.size());
    for (size_t rank = 0; rank < last.size(); ++rank)
        if (last[rank] >= 0)
            vars.emplace_back(names.sorted[rank], std::move(headerRead[size_t(last[rank])].second));
    db->setSysVarsRead(std::move(vars));
    // Names without a rank are set one by one after the bulk, in the order they were read.
    for (const auto& [name, value] : headerReadOther)
        db->setSysVar(name, value);
    headerRead.clear();
    headerReadOther.clear();
}

void DwgReader::Impl::setHeaderRead(const char* name, db::ResBuf value)
{
    // A name headerNames does not know is kept under its text instead of being dropped, so a new
    // field of its own form still arrives, only by the slower way.
    const int rank = headerNames().rankOf(name);
    if (rank >= 0)
        headerRead.emplace_back(rank, std::move(value));
    else
        headerReadOther.emplace_back(QLatin1String(name), std::move(value));
}

namespace {

// A class entry as a file writes one: names of letters, digits and a few marks, an entity
// or an object.
bool plausibleClass(const DwgClass& c, int expectedNumber)
{
    // Anything printable in ASCII passes, from the space to the tilde, in 1 to 256 characters.
    // Bits read out of step soon give a character outside that range or an absurd length.
    auto isName = [](const QString& t) {
        if (t.isEmpty() || t.size() > 256)
            return false;
        for (const QChar ch : t)
            if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
                return false;
        return true;
    };
    // The numbers have to run on without a gap, because walkObjects takes an object type minus 500
    // as a place in the list of classes.
    return c.number == expectedNumber && isName(c.dxfName) && isName(c.cppName)
           && (c.itemClassId == 0x1F2 || c.itemClassId == 0x1F3);
}

} // namespace

void DwgReader::Impl::readClasses()
{
    const QByteArray* data = sections.section(QStringLiteral("AcDb:Classes"));
    if (!data) {
        if (sections.lost(QStringLiteral("AcDb:Classes")))
            noteDamage(QStringLiteral("class section lost: objects of classes cannot be read"));
        return;
    }
    // A damaged section keeps the classes before the damage (as far as they check); objects
    // of the classes after it cannot be read and are left out, counted.
    bool checked = true;
    QString problem;
    try {
        DwgStreams s;
        // Passing checked lets the classes be read in spite of a CRC mismatch; without it the
        // mismatch would throw before the first one.
        sectionStreams(s, *data, kClassesSentinel, "AcDb:Classes", &checked);
        BitReader& r = s.dat;
        int count = -1;
        if (ver >= FileVersion::R2004) {
            const int maxNumber = r.BS();
            r.RC();
            r.RC();
            r.B();
            // Classes are numbered from 500, so a highest number of 503 means 4 classes and one
            // below 500 means none. Before 2004 no count is stored: count stays -1, and the loop
            // runs until fewer than 16 bits remain or a number below 500 turns up.
            count = maxNumber >= 500 ? maxNumber - 499 : 0;
            if (count > 10000)
                corruptSection("AcDb:Classes", "too many classes");
        }
        for (int i = 0; count < 0 ? r.remaining() >= 16 : i < count; ++i) {
            DwgClass c;
            c.number = r.BS();
            if (count < 0 && c.number < 500)
                break;
            c.proxyFlags = r.BS();
            c.appName = s.T();
            c.cppName = s.T();
            c.dxfName = s.T();
            c.wasZombie = r.B();
            c.itemClassId = r.BS();
            // These five numbers are not kept, but they have to be read to reach the next class.
            if (ver >= FileVersion::R2004) {
                r.BL();
                r.BL();
                r.BL();
                r.BL();
                r.BL();
            }
            classes.push_back(c);
        }
    } catch (const Error& e) {
        problem = sectionProblem(e, "AcDb:Classes");
    }
    if (!checked && problem.isEmpty())
        problem = QStringLiteral("corrupt section AcDb:Classes: CRC mismatch");
    if (problem.isEmpty())
        return;
    // Only a damaged section gets here; otherwise the classes are taken without this test.
    // Everything from the first entry that fails is dropped, even if later ones look right: when
    // the fourth fails, 500 to 502 remain.
    size_t good = 0;
    while (good < classes.size() && plausibleClass(classes[good], 500 + int(good)))
        ++good;
    classes.resize(good);
    noteDamage(QStringLiteral("%1: %2 classes read").arg(problem).arg(good));
    damage.skippedSections << QStringLiteral("AcDb:Classes");
}

void DwgReader::Impl::readObjectMap()
{
    const QByteArray* data = sections.section(QStringLiteral("AcDb:Handles"));
    if (!data && sections.lost(QStringLiteral("AcDb:Handles"))) {
        walkObjectMap();
        return;
    }
    if (!data)
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: object map missing"));
    const auto* p = reinterpret_cast<const uint8_t*>(data->constData());
    const size_t n = size_t(data->size());
    size_t pos = 0;
    objectMap.reserve(n / 4);
    // Each part: its size (big-endian, counting itself), handle and offset steps from 0, and a
    // checksum over both; a part of size 2 ends the map. A part that does not check is left
    // out; where the parts can no longer be followed the map ends. The objects it no longer
    // names are then looked for in the objects section.
    QString problem;
    int damagedParts = 0;
    bool ended = false;
    while (pos + 2 <= n) {
        // The size counts its own two bytes but not the checksum: a size of 10 means 8 bytes of
        // steps, the checksum at pos + 10 and the next part at pos + 12.
        const size_t secSize = size_t(p[pos]) << 8 | p[pos + 1];
        if (secSize == 2) {
            ended = true;
            break;
        }
        // With such a size there is no telling where the next part begins, so the loop ends. A
        // wrong checksum, by contrast, costs only its own part.
        if (secSize < 2 || pos + secSize + 2 > n) {
            problem = QStringLiteral("part size out of range at byte %1").arg(pos);
            break;
        }
        const uint16_t stored = uint16_t(p[pos + secSize] << 8 | p[pos + secSize + 1]);
        const size_t before = objectMap.size();
        bool partDamaged = dwgCrc16(p + pos, secSize, 0xC0C1) != stored;
        if (!partDamaged) {
            try {
                // The reader is given the bytes up to the checksum only, so the checksum is not
                // taken for a further step.
                BitReader r(p, pos + secSize);
                r.setPos(uint64_t(pos + 2) * 8);
                // Both sums start again in each part, which is why one part can be left out
                // without shifting the others. Handle steps 5 and 1 with offset steps 1000 and 60
                // give object 5 at 1000 and object 6 at 1060. An offset step may be negative, as
                // objects need not lie in handle order.
                uint64_t handle = 0;
                int64_t offset = 0;
                while (r.pos() < uint64_t(pos + secSize) * 8) {
                    handle += r.UMC();
                    // Offsets beyond any file are damage (and would overflow the running sum).
                    const int64_t step = r.MC();
                    constexpr int64_t kLimit = int64_t(1) << 40;
                    if (step > kLimit || step < -kLimit)
                        throw Error(ErrorCode::CorruptFile, QStringLiteral("offset out of range"));
                    offset += step;
                    if (offset > kLimit || offset < -kLimit)
                        throw Error(ErrorCode::CorruptFile, QStringLiteral("offset out of range"));
                    objectMap.emplace_back(handle, offset);
                }
            } catch (const Error&) {
                partDamaged = true;
            }
        }
        if (partDamaged) {
            // Entries the part added before its error are taken out again, so a part counts whole
            // or not at all.
            objectMap.resize(before);
            if (damagedParts++ == 0)
                problem = QStringLiteral("part at byte %1 damaged").arg(pos);
        }
        pos += secSize + 2;
        headStepTo(2 + qsizetype(uint64_t(pos) * kMapSteps / n));
    }
    // Running out of bytes without the closing part is damage too, even if each part so far was
    // right: objects may be missing from the list.
    if (problem.isEmpty() && !ended)
        problem = QStringLiteral("ends early at byte %1").arg(pos);
    if (problem.isEmpty())
        return;

    const size_t listed = objectMap.size();
    uint64_t lastEnd = 0;
    const std::vector<std::pair<uint64_t, int64_t>> walked = walkObjects(lastEnd);
    // set_union needs both sides sorted by handle, and walkObjects already returns its list that
    // way. For equal handles it takes the entry of the first range, so objectMap has to stand
    // first. A handle the map itself lists twice is reduced by unique to its lowest offset.
    std::sort(objectMap.begin(), objectMap.end());
    std::vector<std::pair<uint64_t, int64_t>> merged;
    merged.reserve(objectMap.size() + walked.size());
    // Where both name a handle, the map's part that checked holds.
    auto byHandle = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::set_union(objectMap.begin(), objectMap.end(), walked.begin(), walked.end(), std::back_inserter(merged),
                   byHandle);
    merged.erase(
        std::unique(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        merged.end());
    const size_t found = merged.size() - listed;
    objectMap = std::move(merged);
    noteDamage(QStringLiteral("corrupt section AcDb:Handles (%1%2): %3 objects listed in what checks, %4 more found by "
                              "walking the objects section")
                   .arg(problem)
                   .arg(damagedParts > 1 ? QStringLiteral(", %1 parts damaged").arg(damagedParts) : QString())
                   .arg(listed)
                   .arg(found));
    damage.skippedSections << QStringLiteral("AcDb:Handles");
}

// The records of the objects section follow each other (from its fifth byte from 2004 on,
// after the classes before), each its size, its data (which begins with the type and the
// object's own handle) and a checksum over both. Where a record does not check, the next one
// is looked for a little further on.
std::vector<std::pair<uint64_t, int64_t>> DwgReader::Impl::walkObjects(uint64_t& lastEnd) const
{
    std::vector<std::pair<uint64_t, int64_t>> out;
    const QByteArray* data = sections.section(QStringLiteral("AcDb:AcDbObjects"));
    if (!data)
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(data->constData());
    const uint64_t n = uint64_t(data->size());
    // The end of the record at pos and its handle; 0 when none starts there.
    auto record = [&](uint64_t pos, uint64_t& handle) -> uint64_t {
        // pos can be any byte, so what is parsed here is often no record at all, and an error
        // while reading just means that none starts there. 0 can serve as that answer because a
        // record that is found ends beyond it.
        try {
            BitReader r(p, size_t(n));
            r.setPos(pos * 8);
            const uint64_t size = r.MS();
            if (ver >= FileVersion::R2010)
                r.UMC();
            const uint64_t start = r.pos() / 8;
            // Testing size against n first keeps the sum after it from wrapping. The 2 stands for
            // the checksum behind the data.
            if (size < 4 || size > n || start + size + 2 > n)
                return 0;
            r.setEnd((start + size) * 8);
            // A type from 500 on must have its class among those read: with 2 classes 501 passes
            // and 502 does not. This turns down many wrong positions before the checksum has to be
            // worked out.
            const int type = r.OT(ver);
            // (without the classes, lost with the cut, any class number may be one)
            if (type >= 500 ? !classes.empty() && size_t(type - 500) >= classes.size() : !fixedType(type))
                return 0;
            if (ver >= FileVersion::R2000 && ver < FileVersion::R2010)
                r.RL();
            handle = r.H().value;
            // The checksum runs from the size field to the end of the data. It is the strongest
            // test of the record, since a chance match in 16 bits is about one in 65536.
            if (!handle
                || dwgCrc16(p + pos, size_t(start + size - pos), 0xC0C1)
                       != uint16_t(p[start + size] | p[start + size + 1] << 8))
                return 0;
            return start + size + 2;
        } catch (const Error&) {
            return 0;
        }
    };
    uint64_t pos = sections.objectsStart;
    lastEnd = pos;
    // The search moves on byte by byte for up to 65536 bytes past the last record found. Each
    // record found moves lastEnd and so renews that allowance; a longer gap ends the walk.
    while (pos + 4 <= n && pos < lastEnd + 65536) {
        uint64_t handle = 0;
        const uint64_t end = record(pos, handle);
        if (!end) {
            ++pos;
            continue;
        }
        // objectsBase turns a position in the section into an offset of the kind the object map
        // holds, so that both lists can be merged.
        out.emplace_back(handle, int64_t(pos) + sections.objectsBase);
        pos = lastEnd = end;
    }
    // Pairs sort by handle and then by offset, so a handle found twice keeps its lowest offset.
    // The merge in readObjectMap relies on this order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
    return out;
}

// The object map of a file cut before it: the records found by walking the objects section.
void DwgReader::Impl::walkObjectMap()
{
    // walkObjects answers a missing section with an empty list, which would pass for a drawing
    // without objects, so the section is tested first.
    if (!sections.section(QStringLiteral("AcDb:AcDbObjects")))
        throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file: object map and objects missing"));
    uint64_t lastEnd = 0;
    objectMap = walkObjects(lastEnd);
    noteDamage(QStringLiteral("object map missing: %1 objects found by walking the objects section up to byte %2")
                   .arg(objectMap.size())
                   .arg(lastEnd));
}

void DwgReader::Impl::readPreview()
{
    const QByteArray* data = sections.section(QStringLiteral("AcDb:Preview"));
    if (!data)
        return;
    const auto* p = reinterpret_cast<const uint8_t*>(data->constData());
    const size_t n = size_t(data->size());
    // A preview that does not check is left out without a note. The 21 bytes are the sentinel,
    // four bytes read over and the number of entries.
    if (n < 21 || std::memcmp(p, kPreviewSentinel, 16) != 0)
        return;
    const unsigned count = p[20];
    if (21 + size_t(count) * 9 > n)
        return;
    struct Entry {
        uint8_t code;
        uint32_t start, size;
    };
    std::vector<Entry> entries;
    uint32_t minStart = UINT32_MAX;
    for (unsigned i = 0; i < count; ++i) {
        // An entry takes nine bytes: the code, then start and size with four bytes each, the
        // lowest byte first.
        const uint8_t* e = p + 21 + i * 9;
        Entry en{e[0], uint32_t(e[1] | e[2] << 8 | e[3] << 16 | uint32_t(e[4]) << 24),
                 uint32_t(e[5] | e[6] << 8 | e[7] << 16 | uint32_t(e[8]) << 24)};
        entries.push_back(en);
        // Empty entries have no data and must not set the start. If all are empty minStart stays
        // at UINT32_MAX, but the loop below then skips each of them before using it.
        if (en.size > 0)
            minStart = std::min(minStart, en.start);
    }
    // Image data follows the directory; entry addresses count from the file start, so map
    // them relative to the first image.
    const size_t dataStart = 21 + size_t(count) * 9;
    for (const Entry& e : entries) {
        if (e.code == 1 || e.size == 0)
            continue;
        // With three entries dataStart is 21 + 27 = 48, so images starting at 5000 and 5080 in the
        // file lie at 48 and 128 here. Entries of code 1 count for minStart too, as their data
        // also takes up room, and the difference cannot fall below 0.
        const uint64_t off = dataStart + uint64_t(e.start - minStart);
        if (off + e.size > n)
            continue;
        // An image of code 3 is only a stopgap: the loop goes on after it, and a later one of code
        // 2 or 6 replaces it, while those two end the search. The code is put in front of the
        // bytes so that the stored image tells its own kind.
        if (e.code == 2 || e.code == 3 || e.code == 6) {
            QByteArray img;
            img.reserve(qsizetype(e.size) + 1);
            img.append(char(e.code));
            img.append(data->constData() + off, qsizetype(e.size));
            db->setPreviewImage(img);
            if (e.code != 3)
                break;
        }
    }
}

} // namespace cad::dwg
