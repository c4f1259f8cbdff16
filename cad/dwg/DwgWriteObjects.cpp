// Objects of an AC1021 file: framing, common data, XData, and the non-graphical objects
// (symbol tables, dictionaries, Xrecords, groups, layouts, draw order).

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/DictionaryVar.h"
#include "cad/db/DimAssoc.h"
#include "cad/db/Group.h"
#include "cad/db/Layout.h"
#include "cad/db/MLeader.h"
#include "cad/db/Material.h"
#include "cad/db/Mline.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/Scale.h"
#include "cad/db/SortentsTable.h"
#include "cad/db/Sun.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/TableStyle.h"
#include "cad/db/ViewStyles.h"
#include "cad/db/VisualStyle.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgCrc.h"
#include "cad/dwg/DwgDimStyleFields.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgUtil.h"
#include "cad/dwg/DwgWriterImpl.h"
#include "cad/dwg/DwgXrecordData.h"

namespace cad::dwg {

using db::ResBuf;

namespace dwg_write_objects {

// Builds each object as one bit-packed record, appends it to the objects section and notes its
// offset in the object map. writeObject finds the row for the object's class, and writeRecord
// opens the frame, adds the common data, runs the row's writer and closes the frame. Within a
// frame, data, texts and handles gather in dat, str and hdl, which are reused from record to
// record, so one record must be closed before the next begins. Reference lists are mostly filtered
// down to live objects first, so that the count in the data agrees with the handles that follow.
[[noreturn]] void tooLong(const QString& what)
{
    throw Error(ErrorCode::InvalidInput, QStringLiteral("cannot save: %1 is too long for a DWG file").arg(what));
}

} // namespace dwg_write_objects

using namespace dwg_write_objects;

// Keeps the order of the ids and any duplicates. Callers take both the count and the handles from
// this result; counting the unfiltered ids instead would make a reader expect handles that are not
// there.
std::vector<uint64_t> DwgWriter::Impl::liveHandles(const db::ObjectIdArray& ids) const
{
    std::vector<uint64_t> out;
    out.reserve(ids.size());
    for (const db::ObjectId& id : ids)
        if (isLive(id))
            out.push_back(id.getHandle().value());
    return out;
}

// An id counts as live when it is set, valid, not erased and not among the handles dropped from
// this save. The empty test spares the handle lookup in the usual case of nothing dropped.
bool DwgWriter::Impl::isLive(const db::ObjectId& id) const
{
    if (id.isNull() || !id.isValid() || id.isErased())
        return false;
    return dropped.empty() || !dropped.count(id.getHandle().value());
}

// ---- framing -------------------------------------------------------------------------

void DwgWriter::Impl::beginObject(int type, uint64_t handle)
{
    // The three buffers are reused, so whatever an unclosed record had gathered is lost here.
    dat.clear();
    str.clear();
    hdl.clear();
    objHandle = handle;
    objType = type;
    dat.BS(uint16_t(type));
    // The size is not known yet. Its position is kept and a zero holds the place of 32 bits until
    // endObject overwrites it.
    objSizeField = dat.pos();
    dat.RL(0);
    dat.H(0, handle);
    countInstance(type);
}

// Types from 500 on are class numbers and are counted per class; fixed types are ignored. Type 503
// has index 3, so the vector grows to four entries if it was shorter. On a worker the index is
// also logged, once for each instance.
void DwgWriter::Impl::countInstance(int type)
{
    if (type < 500)
        return;
    const size_t idx = size_t(type - 500);
    if (classInstances.size() <= idx)
        classInstances.resize(idx + 1, 0);
    ++classInstances[idx];
    if (onWorker)
        instanceLog.push_back(idx);
}

// Joins the texts to the end of the data, followed by their length in bits and a flag as the very
// last bit. A reader starts from that flag and works backwards, which is why the length comes
// after the texts. Without texts only a false flag is written. False is returned, with nothing
// written, when the texts reach 2^30 bits.
bool DwgWriter::Impl::appendStrings()
{
    if (str.pos() >= (uint64_t(1) << 30))
        return false;
    if (str.pos() > 0) {
        dat.append(str);
        const uint64_t size = str.pos();
        // A length that needs more than 15 bits takes two words, the high part first, with the top
        // bit of the last word as the mark. For 40000 bits the words are 1 and 0x8000 | 7232, as
        // 40000 = 1 * 32768 + 7232.
        if (size >= 0x8000) {
            dat.RS(uint16_t(size >> 15));
            dat.RS(uint16_t(0x8000 | (size & 0x7FFF)));
        } else {
            dat.RS(uint16_t(size));
        }
        dat.B(true);
    } else {
        dat.B(false);
    }
    return true;
}

void DwgWriter::Impl::endObject()
{
    // The texts must be joined before the size is taken, because the size counts them as part of
    // the data.
    if (!appendStrings())
        tooLong(QStringLiteral("the text of object %1").arg(db::Handle(objHandle).ascii()));
    if (dat.pos() > 0xFFFFFFFFull)
        tooLong(QStringLiteral("object %1").arg(db::Handle(objHandle).ascii()));
    // The size is in bits and leaves out the handles, which are appended only afterwards. It
    // therefore also tells a reader where the handle stream starts.
    dat.overwriteRL(objSizeField, uint32_t(dat.pos()));
    dat.append(hdl);
    const size_t bytes = dat.sizeBytes();
    // Positions are in bits, and the shift gives bytes. This relies on the objects section holding
    // whole bytes between records.
    const uint64_t offset = objects.pos() >> 3;
    objectMap.emplace_back(objHandle, objectsBase + offset);
    // The length in front counts the record alone, neither itself nor the checksum behind it.
    objects.MS(bytes);
    objects.bytes(dat.data(), bytes);
    const size_t total = size_t((objects.pos() >> 3) - offset);
    // The checksum runs over the length prefix as well as the record, so it can be computed only
    // after both are in the section.
    const uint16_t crc = dwgCrc16(objects.data() + offset, total, 0xC0C1);
    objects.RS(crc);
}

// Writes a 16-bit count and then the UTF-16 units, without a terminator. The count is of units, so
// a character outside the basic plane counts as two. A text of more than 65535 units raises an
// error before anything is written.
void DwgWriter::Impl::TU(BitWriter& w, const QString& s)
{
    if (s.size() > 0xFFFF)
        tooLong(QStringLiteral("a text of %1 characters").arg(s.size()));
    w.BS(uint16_t(s.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < s.size(); ++i)
        w.RS(uint16_t(p[i]));
}

// Texts go to the string stream, so a call may stand anywhere among the data calls as long as the
// order among the texts themselves is kept.
void DwgWriter::Impl::T(const QString& s) { TU(str, s); }

void DwgWriter::Impl::CMC(const cm::Color& c)
{
    // The index stays 0: the packed value says it all.
    dat.BS(0);
    dat.BL(c.packed());
    const bool name = !c.colorName().isEmpty();
    const bool book = !c.bookName().isEmpty();
    // Bit 1 announces a colour name and bit 2 a book name, so a colour with both gives 3. The
    // names lie in the string stream, and this byte is what tells a reader how many texts to take
    // from it.
    dat.RC(uint8_t((name ? 1 : 0) | (book ? 2 : 0)));
    if (name)
        T(c.colorName());
    if (book)
        T(c.bookName());
}

// ---- XData and common data -----------------------------------------------------------

namespace {

uint16_t utf16Unit(QChar c) { return c.unicode(); }
// The cast through uint8_t prevents sign extension: the byte 0xE9 becomes 0x00E9, not 0xFFE9.
uint16_t utf16Unit(char c) { return uint8_t(c); }

} // namespace

// Looks for the exact spelling among the names met so far, then for the upper-case name in the
// full table. An unknown name gives 0, and that result is remembered too, so appIds has to be
// filled before the first call. At most 64 spellings are kept; later ones go to the table each
// time.
uint64_t DwgWriter::Impl::appIdOf(const db::XDataAppView& app)
{
    // Objects repeat a few names: those are looked up once each as spelt.
    for (const auto& [name, handle] : appIdsAsSpelt)
        if (app.nameIs(name))
            return handle;
    const QString name = app.name();
    const uint64_t handle = appIds.value(name.toUpper());
    if (appIdsAsSpelt.size() < 64)
        appIdsAsSpelt.emplace_back(name, handle);
    return handle;
}

// Writes the XData as blocks of size, application handle and bytes, closed by a size of zero.
// eedApps, when set, replaces the object's own XData. An object without any writes only the
// closing zero.
void DwgWriter::Impl::writeEed(const db::Object* obj)
{
    for (db::XDataAppView app : eedApps ? *eedApps : obj->packedXData()) {
        if (app.nameEmpty())
            continue;
        const uint64_t appHandle = appIdOf(app);
        // Items go into blocks of at most 32767 bytes (other readers take the size as
        // signed); a larger application is split. A single larger item keeps a block of its own.
        BitWriter& block = eedBlock;
        block.clear();
        // Each block repeats the application handle, so an application split over several blocks
        // can be put together again. An empty block is not written, because its size of zero would
        // end the whole list.
        auto flush = [&]() {
            if (block.pos() == 0)
                return;
            dat.BS(uint16_t(block.sizeBytes()));
            dat.H(kHardPointer, appHandle);
            dat.bytes(block.data(), block.sizeBytes());
            block.clear();
        };
        BitWriter& item = eedItem;
        for (db::XDataItem rb : app) {
            item.clear();
            const int code = rb.restype();
            switch (code) {
            case db::kDxfXdAsciiString: {
                auto write = [&](auto s) {
                    // The limit keeps a lone text item within a 16-bit block size: 32752 units are
                    // 65504 bytes, and the code byte and two length bytes make 65507.
                    if (s.size() > 0x7FF0)
                        tooLong(QStringLiteral("the XData text of %1 characters of application %2 of object %3 (%4)")
                                    .arg(s.size())
                                    .arg(app.name(), db::Handle(objHandle).ascii(), QLatin1String(obj->isA().name)));
                    item.RC(0);
                    item.RS(uint16_t(s.size()));
                    for (auto c : s)
                        item.RS(utf16Unit(c));
                };
                if (rb.isString())
                    rb.visitString(write);
                else
                    write(QStringView(rb.getString()));
                break;
            }
            case db::kDxfXdControlString:
                item.RC(2);
                // Only a closing brace gives 1; any other control string is stored as an opening
                // one.
                item.RC(rb.stringIs(u"}") ? 1 : 0);
                break;
            case db::kDxfXdLayerName:
            case db::kDxfXdHandle: {
                uint64_t h = 0;
                // A layer given by name is turned into its handle without regard to case, and an
                // unknown name gives 0. Other forms already hold a handle.
                if (code == db::kDxfXdLayerName && rb.isString())
                    h = layerByName.value(rb.getString().toUpper());
                else
                    h = rb.getHandle().value();
                item.RC(uint8_t(code - 1000));
                // The eight bytes go highest first, unlike the little-endian integers around them:
                // handle 0x1F becomes seven zero bytes and then 1F.
                for (int i = 7; i >= 0; --i)
                    item.RC(uint8_t(h >> (8 * i)));
                break;
            }
            case db::kDxfXdBinaryChunk: {
                const QByteArray b = rb.getBinary();
                // The length is a single byte, so the data is cut into items of at most 255 bytes:
                // 600 bytes give 255, 255 and 90. The test for at == 0 lets empty data through
                // once, to leave one item of length zero.
                for (qsizetype at = 0; at < b.size() || at == 0; at += 255) {
                    const qsizetype n = std::min<qsizetype>(255, b.size() - at);
                    item.RC(4);
                    item.RC(uint8_t(n));
                    item.bytes(b.constData() + at, size_t(n));
                    if (b.isEmpty())
                        break;
                }
                break;
            }
            case 1010:
            case 1011:
            case 1012:
            case 1013:
            case 1014:
            case 1015:
            case 1016:
            case 1017:
            case 1018:
            case 1019:
                item.RC(uint8_t(code - 1000));
                item.RD3(rb.getPoint3d());
                break;
            case 1040:
            case 1041:
            case 1042:
                item.RC(uint8_t(code - 1000));
                item.RD(rb.getDouble());
                break;
            case 1070:
                item.RC(70);
                item.RS(uint16_t(int16_t(rb.getInt64())));
                break;
            case 1071:
                item.RC(71);
                item.RL(uint32_t(int32_t(rb.getInt64())));
                break;
            // This continues the loop over the items and does not merely leave the switch, so
            // nothing is appended for such a code.
            default: continue; // not an XData code
            }
            // The block is closed before the item that would overfill it, never in the middle of
            // one. With 32000 bytes gathered and an item of 1000, the 32000 go out and the item
            // starts the next block.
            if (block.sizeBytes() + item.sizeBytes() > 0x7FFF)
                flush();
            block.append(item);
        }
        flush();
    }
    dat.BS(0);
}

// The data half of what commonObjectHandles writes in handles. The reactor count and the
// dictionary flag must come from the same tests there, or a reader takes the wrong number of
// handles. The flag is inverted: true means that there is no extension dictionary.
void DwgWriter::Impl::commonObject(const db::Object* obj)
{
    writeEed(obj);
    const size_t reactors = liveHandles(obj->getPersistentReactors()).size();
    dat.BL(uint32_t(reactors));
    dat.B(!hasXdic(obj));
}

// Writes the owner, the live reactors and the extension dictionary, in that order. It must run
// before a writer adds handles of its own. An ownerOverride other than 0 replaces the object's
// owner, and an object without an owner gets a null handle.
void DwgWriter::Impl::commonObjectHandles(const db::Object* obj, uint64_t ownerOverride)
{
    H(kSoftPointer, ownerOverride ? ownerOverride : (obj->ownerId().isNull() ? 0 : obj->ownerId().getHandle().value()));
    for (uint64_t h : liveHandles(obj->getPersistentReactors()))
        H(kSoftPointer, h);
    if (hasXdic(obj))
        H(kHardOwner, obj->extensionDictionary());
}

void DwgWriter::Impl::tableRecordFlags(const QString& name, int flags)
{
    T(name);
    // Always "referenced", as the files of other programs have it: from 2007 on, other
    // readers expect a different layout for records without the bit.
    dat.B(true);
    // Bit 16 marks a record that depends on an external reference. The extra number is present
    // only for such a record, so the flag must precede it.
    const bool dependent = flags & 16;
    dat.B(dependent);
    if (dependent)
        dat.BS(0);
}

// ---- dispatch ------------------------------------------------------------------------

const DwgWriteKind* writeKindOf(const db::Object* obj)
{
    // The map is built on first use and then only read. It points at the rows themselves, so these
    // must outlive it. If a class has two rows, the first one stays, with entity rows ahead of
    // object rows.
    static const std::unordered_map<const db::ClassInfo*, const DwgWriteKind*> byClass = [] {
        std::unordered_map<const db::ClassInfo*, const DwgWriteKind*> m;
        for (std::span<const DwgWriteKind> rows : {entityWriteKinds(), objectWriteKinds()})
            for (const DwgWriteKind& k : rows)
                m.emplace(&k.desc(), &k);
        return m;
    }();
    // The match is on the exact class, not on a base class. That is why DictionaryWithDefault has
    // its own row although it shares the writer of Dictionary.
    const auto found = byClass.find(&obj->isA());
    return found != byClass.end() ? found->second : nullptr;
}

// Erased and dropped objects are passed over silently, while a class without a row stops the save
// with an error, so that no object disappears unnoticed for want of a writer.
void DwgWriter::Impl::writeObject(db::Object* obj)
{
    if (obj->isErased() || (!dropped.empty() && dropped.count(obj->getHandle().value())))
        return;
    if (auto* p = kindCast<db::ProxyEntity>(obj)) {
        const int type = p->proxyData().objectType;
        if ((type == kTypeBlock || type == kTypeEndblk) && p->proxyData().fileVersion >= 0) {
            // Markers are written with their block; a stray one is dropped.
            return;
        }
    }
    if (const DwgWriteKind* kind = writeKindOf(obj))
        writeRecord(*kind, obj);
    else
        throw Error(ErrorCode::NotImplemented,
                    QStringLiteral("cannot save %1 of class %2")
                        .arg(obj->isKindOf<db::Entity>() ? QLatin1String("entities") : QLatin1String("objects"),
                             QLatin1String(obj->isA().name)));
}

void DwgWriter::Impl::writeRecord(const DwgWriteKind& kind, db::Object* obj)
{
    // Such a writer opens and closes its own frames because it may produce several records, as
    // writeBlockRecord does for a block and its two markers.
    if (kind.type == kWriteWhole) {
        kind.write(*this, *obj);
        return;
    }
    // Class kinds have no fixed number; theirs is asked for by name, and that happens before the
    // frame opens because the number is the first field in it.
    const int type = kind.type != kWriteClass ? kind.type
                                              : classNumber(QLatin1String(kind.dxfName), QLatin1String(kind.cppName),
                                                            QLatin1String(kind.appName), kind.proxyFlags, kind.entity);
    if (kind.entity) {
        // The static cast relies on the row: entity may be true only for classes derived from
        // db::Entity.
        auto* e = static_cast<db::Entity*>(obj);
        beginEntity(type, e);
        kind.write(*this, *obj);
        endEntity(e);
    } else {
        beginObject(type, obj->getHandle().value());
        commonObject(obj);
        kind.write(*this, *obj);
        endObject();
    }
}

// ---- table controls and records ------------------------------------------------------

// A control lists its records, then the block or linetype records it holds beside them
// (model and paper space; ByBlock and ByLayer).
template <int Type>
void DwgWriter::Impl::writeTableControl(const db::SymbolTable& t)
{
    std::vector<uint64_t> beside;
    if constexpr (Type == kTypeBlockControl)
        beside = {hModelSpace, hPaperSpace};
    else if constexpr (Type == kTypeLtypeControl)
        beside = {hLtByBlock, hLtByLayer};
    std::vector<uint64_t> records;
    // The special records are left out here because they follow in a list of their own, with
    // another kind of reference. Otherwise they would be named twice.
    for (uint64_t h : liveHandles(t.recordIds(false)))
        if (std::find(beside.begin(), beside.end(), h) == beside.end())
            records.push_back(h);
    if constexpr (Type == kTypeAppidControl)
        for (const auto& [h, name] : extraAppIds)
            records.push_back(h);
    // The lookup uses the handle of the record being built, so the frame of this control must
    // already be open.
    if (const auto kept = keptTableRecords.find(objHandle); kept != keptTableRecords.end())
        for (uint64_t h : kept->second)
            if (!dropped.count(h))
                records.push_back(h);
    constexpr bool longCount =
        Type == kTypeBlockControl || Type == kTypeLayerControl || Type == kTypeStyleControl || Type == kTypeViewControl;
    // The count covers the ordinary records alone. A block table with three blocks besides model
    // and paper space writes 3 and then five handles; a reader knows of the last two from the
    // type.
    if (longCount)
        dat.BL(uint32_t(records.size()));
    else
        dat.BS(uint16_t(records.size()));
    if (Type == kTypeDimstyleControl)
        dat.RC(0);
    commonObjectHandles(&t);
    for (uint64_t h : records)
        H(kSoftOwner, h);
    for (uint64_t h : beside)
        H(kHardOwner, h);
}

// Writes the header record and then the two markers of the block. The handle lists are collected
// first, since their sizes are needed in the data long before the handles themselves.
void DwgWriter::Impl::writeBlockRecord(const db::BlockTableRecord& btr)
{
    const uint64_t handle = btr.getHandle().value();
    const std::vector<uint64_t> owned = liveHandles(btr.rawEntityIds());
    const std::vector<uint64_t> inserts = liveHandles(btr.blockReferenceIds());
    const auto found = markerTable->find(handle);
    const Markers m = found != markerTable->end() ? found->second : Markers{};
    const int flags = btr.flags();
    beginObject(kTypeBlockHeader, handle);
    commonObject(&btr);
    tableRecordFlags(btr.getName(), flags);
    dat.B(btr.isAnonymous());
    dat.B(btr.hasAttributeDefinitions());
    dat.B(btr.isFromExternalReference());
    dat.B(flags & 8);
    dat.B(false); // loaded xref
    dat.BL(uint32_t(owned.size()));
    dat.BD3(btr.origin());
    T(btr.pathName());
    // The number of inserts is given in unary: three inserts give the bytes 1, 1, 1 and the
    // closing 0.
    for (size_t i = 0; i < inserts.size(); ++i)
        dat.RC(1);
    dat.RC(0);
    T(btr.comments());
    dat.BL(uint32_t(btr.previewIcon().size()));
    dat.bytes(btr.previewIcon().constData(), size_t(btr.previewIcon().size()));
    dat.BS(uint16_t(btr.blockInsertUnits()));
    dat.B(btr.isExplodable());
    dat.RC(uint8_t(btr.blockScaling()));
    commonObjectHandles(&btr);
    H(kHardPointer, uint64_t(0)); // xref
    H(kHardOwner, m.begin);
    // The begin marker, the owned entities and the end marker frame each other in drawing order,
    // with the inserts and the layout behind them.
    for (uint64_t h : owned)
        H(kHardOwner, h);
    H(kHardOwner, m.end);
    for (uint64_t h : inserts)
        H(kSoftPointer, h);
    H(kHardPointer, btr.getLayoutId());
    endObject();
    // The markers are records of their own and clear the buffers, so the header has to be closed
    // first.
    writeMarkers(&btr);
}

void DwgWriter::Impl::writeLayer(const db::LayerTableRecord& l)
{
    tableRecordFlags(l.getName(), l.flags());
    int f = (l.isFrozen() ? 1 : 0) | (l.isOff() ? 2 : 0) | (l.VPDFLT() ? 4 : 0) | (l.isLocked() ? 8 : 0)
            | (l.isPlottable() ? 16 : 0);
    // The line weight is stored as a five-bit index above the five switches. A plottable layer
    // that is otherwise plain, with index 5, gives 16 + 5 * 32 = 176.
    f |= (lineWeightToIndex(int(l.lineWeight())) & 0x1F) << 5;
    dat.BS(uint16_t(f));
    CMC(l.color());
    commonObjectHandles(&l);
    H(kHardPointer, uint64_t(0)); // xref
    H(kHardPointer, l.plotStyleNameId());
    H(kHardPointer, l.materialId());
    H(kHardPointer, l.linetypeObjectId());
}

void DwgWriter::Impl::writeTextStyle(const db::TextStyleTableRecord& st)
{
    tableRecordFlags(st.getName(), st.flags());
    dat.B(st.isShapeFile());
    dat.B(st.isVertical());
    dat.BD(st.textSize());
    dat.BD(st.xScale());
    dat.BD(st.obliquingAngle());
    dat.RC(uint8_t(st.generationFlags()));
    dat.BD(st.priorSize());
    T(st.fileName());
    T(st.bigFontFileName());
    commonObjectHandles(&st);
    H(kHardPointer, uint64_t(0)); // xref
}

void DwgWriter::Impl::writeLinetype(const db::LinetypeTableRecord& lt)
{
    std::vector<db::LinetypeDash> dashes = lt.dashes();
    // The number of dashes is stored in one byte.
    if (dashes.size() > 255)
        tooLong(QStringLiteral("linetype %1").arg(lt.getName()));
    // The texts of the dashes go into a 512-byte area; a dash refers to its text by offset.
    QByteArray area;
    std::vector<int> shapeFlags(dashes.size(), 0);
    std::vector<int> shapeNumbers(dashes.size(), 0);
    bool hasText = false;
    for (size_t i = 0; i < dashes.size(); ++i) {
        const db::LinetypeDash& d = dashes[i];
        int sf = d.rotationIsAbsolute ? 1 : 0;
        if (!d.text.isEmpty()) {
            // A dash has either a text or a shape, and the text takes precedence. The flags are 1
            // for an absolute rotation, 2 for a text and 4 for a shape, so an absolute text gives
            // 3.
            sf |= 2;
            hasText = true;
            // For a text dash the shape number holds a byte offset into the area. With "GAS"
            // first, its three characters and terminator take 8 bytes, so the next text starts at
            // 8.
            shapeNumbers[i] = int(area.size());
            for (QChar c : d.text) {
                area.append(char(c.unicode() & 0xFF));
                area.append(char(c.unicode() >> 8));
            }
            area.append('\0');
            area.append('\0');
        } else if (d.shapeNumber != 0) {
            sf |= 4;
            shapeNumbers[i] = d.shapeNumber;
        }
        shapeFlags[i] = sf;
    }
    // The terminators count towards the limit: a single text of 255 characters takes 510 + 2 bytes
    // and just fits.
    if (area.size() > 512)
        tooLong(QStringLiteral("the texts of linetype %1").arg(lt.getName()));
    area.resize(512, '\0');
    tableRecordFlags(lt.getName(), lt.flags());
    T(lt.comments());
    dat.BD(lt.patternLength());
    dat.RC(lt.isScaledToFit() ? 'S' : 'A');
    dat.RC(uint8_t(dashes.size()));
    for (size_t i = 0; i < dashes.size(); ++i) {
        const db::LinetypeDash& d = dashes[i];
        dat.BD(d.length);
        dat.BS(uint16_t(shapeNumbers[i]));
        dat.RD(d.offset.x);
        dat.RD(d.offset.y);
        dat.BD(d.scale);
        dat.BD(d.rotation);
        dat.BS(uint16_t(shapeFlags[i]));
    }
    // The area is written at its full 512 bytes or not at all; a reader learns from flag 2 of the
    // dashes whether to expect it.
    if (hasText)
        dat.bytes(area.constData(), 512);
    commonObjectHandles(&lt);
    H(kHardPointer, uint64_t(0)); // xref
    // One handle goes out for each dash, even one without a style, because they are matched to the
    // dashes by position.
    for (const db::LinetypeDash& d : dashes)
        H(kHardPointer, d.shapeStyle);
}

// Common to views and viewports, whose records agree in these fields; a change here alters both.
void DwgWriter::Impl::writeViewHead(const db::ViewData& vd)
{
    dat.BD(vd.height);
    dat.BD(vd.width);
    dat.RD2(vd.center);
    dat.BD3(vd.target);
    dat.BD3(vd.viewDirection);
    dat.BD(vd.viewTwist);
    dat.BD(vd.lensLength);
    dat.BD(vd.frontClip);
    dat.BD(vd.backClip);
    // Only the four lowest mode bits have a place in the record, written without any compression.
    dat.bits(uint64_t(vd.viewMode) & 0xF, 4);
    dat.RC(uint8_t(vd.renderMode));
}

// The handles that views and viewports share. It must follow commonObjectHandles and precede the
// UCS handles, which the two writers add in different ways.
void DwgWriter::Impl::writeViewHandles(const db::ViewData& vd)
{
    H(kHardPointer, uint64_t(0)); // xref
    H(kSoftPointer, vd.backgroundId);
    H(kHardPointer, vd.visualStyleId);
    H(kHardOwner, uint64_t(0)); // sun
}

void DwgWriter::Impl::writeView(const db::ViewTableRecord& v)
{
    const db::ViewData& vd = v.view();
    tableRecordFlags(v.getName(), v.flags());
    writeViewHead(vd);
    dat.B(true); // default lighting
    dat.RC(1);   // lighting type
    dat.BD(0.0); // brightness
    dat.BD(0.0); // contrast
    CMC(cm::Color::fromIndex(250));
    dat.B(v.isPaperspaceView());
    dat.B(vd.ucsSaved);
    if (vd.ucsSaved) {
        dat.BD3(vd.ucsOrigin);
        dat.BD3(vd.ucsXAxis);
        dat.BD3(vd.ucsYAxis);
        dat.BD(vd.elevation);
        dat.BS(uint16_t(vd.orthographicView));
    }
    dat.B(false); // camera plottable
    commonObjectHandles(&v);
    writeViewHandles(vd);
    // These two handles exist only if the flag in the data was true, so both tests must stay the
    // same. The base UCS comes before the named one here.
    if (vd.ucsSaved) {
        H(kHardPointer, vd.baseUcsId);
        H(kHardPointer, vd.ucsId);
    }
    H(kSoftPointer, vd.liveSectionId);
}

void DwgWriter::Impl::writeUcs(const db::UCSTableRecord& u)
{
    tableRecordFlags(u.getName(), u.flags());
    dat.BD3(u.origin());
    dat.BD3(u.xAxis());
    dat.BD3(u.yAxis());
    dat.BD(u.elevation());
    dat.BS(0); // orthographic view type
    dat.BS(uint16_t(u.orthographicType()));
    commonObjectHandles(&u);
    H(kHardPointer, uint64_t(0)); // xref
    H(kHardPointer, uint64_t(0)); // base UCS
    H(kHardPointer, uint64_t(0)); // named UCS
}

void DwgWriter::Impl::writeViewportRecord(const db::ViewportTableRecord& vp)
{
    const db::ViewData& vd = vp.view();
    const auto& st = vp.settings();
    tableRecordFlags(vp.getName(), vp.flags());
    writeViewHead(vd);
    dat.B(st.defaultLighting);
    dat.RC(uint8_t(st.defaultLightingType));
    dat.BD(st.brightness);
    dat.BD(st.contrast);
    // A packed colour of 0 counts as not set and is replaced by index 250, the same colour that
    // writeView uses.
    CMC(st.ambientColor ? cm::Color::fromPacked(st.ambientColor) : cm::Color::fromIndex(250));
    dat.RD2(vp.lowerLeftCorner());
    dat.RD2(vp.upperRightCorner());
    dat.B(vd.ucsFollow);
    dat.BS(uint16_t(st.circleSides));
    dat.B(st.fastZoom);
    // Two switches share one two-bit value: 1 for visible, 2 for at the origin, 3 for both.
    dat.BB((st.ucsIconVisible ? 1 : 0) | (st.ucsIconAtOrigin ? 2 : 0));
    dat.B(st.gridOn);
    dat.RD2(ge::Point2d(st.gridIncrements.x, st.gridIncrements.y));
    dat.B(st.snapOn);
    dat.B(st.snapIsometric);
    dat.BS(uint16_t(st.snapIsoPair));
    dat.BD(st.snapAngle);
    dat.RD2(st.snapBase);
    dat.RD2(ge::Point2d(st.snapIncrements.x, st.snapIncrements.y));
    dat.B(true); // UCS per viewport
    dat.B(vd.ucsSaved);
    // Unlike in writeView, the UCS fields are written whether or not a UCS is saved.
    dat.BD3(vd.ucsOrigin);
    dat.BD3(vd.ucsXAxis);
    dat.BD3(vd.ucsYAxis);
    dat.BD(vd.elevation);
    dat.BS(uint16_t(vd.orthographicView));
    dat.BS(uint16_t(st.gridFlags));
    dat.BS(uint16_t(st.gridMajor));
    commonObjectHandles(&vp);
    writeViewHandles(vd);
    // The named UCS comes first here, the reverse of the order in writeView, and both handles are
    // always present.
    H(kHardPointer, vd.ucsId);
    H(kHardPointer, vd.baseUcsId);
}

void DwgWriter::Impl::writeRegApp(const db::RegAppTableRecord& a)
{
    tableRecordFlags(a.getName(), a.flags());
    dat.RC(0);
    commonObjectHandles(&a);
    H(kHardPointer, uint64_t(0)); // xref
}

// The field table drives the record in two passes: first the fields that lie in the data, then,
// after the common handles and the xref, those that are handles. The order of the table is
// therefore the order in the file, and moving a row changes the layout.
void DwgWriter::Impl::writeDimStyle(const db::DimStyleTableRecord& ds)
{
    // The records are written in the layout of 2007.
    constexpr FileVersion version = FileVersion::R2007;
    auto write = [&](const DimStyleField& f) {
        const ResBuf v = ds.dimVar(QLatin1String(f.name));
        switch (f.form) {
        case DimForm::None: break;
        case DimForm::B: dat.B(v.getInt64() != 0); break;
        case DimForm::RC: dat.RC(uint8_t(v.getInt64())); break;
        case DimForm::BS: dat.BSs(int(v.getInt64())); break;
        case DimForm::BD: dat.BD(v.getDouble()); break;
        case DimForm::T: T(v.getString()); break;
        case DimForm::CMC: CMC(colorOfVariable(v.getInt64())); break;
        case DimForm::H: H(kHardPointer, v.getObjectId()); break;
        }
    };
    tableRecordFlags(ds.getName(), ds.flags());
    for (const DimStyleField& f : kDimStyleFields)
        if (dimStyleDataIn(f, version))
            write(f);
    dat.B(ds.flags() & 1);
    commonObjectHandles(&ds);
    H(kHardPointer, uint64_t(0)); // xref
    for (const DimStyleField& f : kDimStyleFields)
        if (dimStyleHandleIn(f, version))
            write(f);
}

// ---- dictionaries, Xrecords, groups, layouts, draw order ----------------------------------

void DwgWriter::Impl::writeDictionary(const db::Dictionary& d)
{
    // The live entries are picked once, so that count, names and handles run in step: the third
    // name belongs to the third handle.
    std::vector<const db::Dictionary::Entry*> entries;
    for (const db::Dictionary::Entry& e : d.rawEntries())
        if (isLive(e.id))
            entries.push_back(&e);
    dat.BL(uint32_t(entries.size()));
    dat.BS(uint16_t(d.mergeStyle()));
    dat.RC(d.isTreatElementsAsHard() ? 1 : 0);
    for (const db::Dictionary::Entry* e : entries)
        T(e->name);
    commonObjectHandles(&d);
    // The whole dictionary owns its entries in one way, hard or soft, as the flag in the data
    // says.
    for (const db::Dictionary::Entry* e : entries)
        H(d.isTreatElementsAsHard() ? kHardOwner : kSoftOwner, e->id);
    // The default entry is the last handle, and only the derived class has it; the plain
    // dictionary ends with its entries.
    if (const auto* withDefault = kindCast<const db::DictionaryWithDefault>(&d))
        H(kHardPointer, withDefault->defaultId());
}

// The reference kind of an Xrecord item's group code.
static unsigned xrecordRefCode(int code)
{
    // Codes 360 to 369 own hard and 350 to 359 own soft; 340 to 349 and 390 to 399 point hard.
    // Anything else, such as 330, is a soft pointer.
    return code >= 360 && code <= 369   ? kHardOwner
           : code >= 350 && code <= 359 ? kSoftOwner
           : code >= 340 && code <= 349 ? kHardPointer
           : code >= 390 && code <= 399 ? kHardPointer
                                        : kSoftPointer;
}

// Items are first gathered in a buffer of their own, because their total size in bytes stands in
// front of them. Data already held in this layout skips the conversion, and only its references
// are collected again for the handle stream.
void DwgWriter::Impl::writeXrecord(const db::Xrecord& x)
{
    // Data kept as a file of this layout held it goes out as it came.
    if (xrecordDataIsUtf16(x.fileDataFormat())) {
        const QByteArray& bytes = x.fileData();
        dat.BL(uint32_t(bytes.size()));
        dat.bytes(bytes.constData(), size_t(bytes.size()));
        dat.BS(uint16_t(x.mergeStyle()));
        commonObjectHandles(&x);
        for (const auto& [code, h] : xrecordDataReferences(bytes, true))
            H(xrecordRefCode(code), h);
        return;
    }
    BitWriter data;
    std::vector<std::pair<unsigned, uint64_t>> refs;
    for (const ResBuf& rb : x.rbChain()) {
        const int code = rb.restype();
        // Codes 280 to 289 are forced to a single byte here, whatever the general table of codes
        // says.
        const db::ValueKind kind = code >= 280 && code <= 289 ? db::ValueKind::Int8 : db::valueKindOfCode(code);
        if (kind == db::ValueKind::None)
            continue;
        if (kind == db::ValueKind::Binary) {
            const QByteArray b = rb.getBinary();
            qsizetype at = 0;
            // The loop runs at least once, so empty data still leaves one item of length zero. 600
            // bytes give 255, 255 and 90.
            do {
                const qsizetype n = std::min<qsizetype>(255, b.size() - at);
                data.RS(uint16_t(code));
                data.RC(uint8_t(n));
                data.bytes(b.constData() + at, size_t(n));
                at += n;
                // A full last item would look as if more were to come, so an empty one closes it:
                // 510 bytes give 255, 255 and 0.
                if (n == 255 && at == b.size()) {
                    data.RS(uint16_t(code));
                    data.RC(0);
                }
            } while (at < b.size());
            continue;
        }
        if (kind == db::ValueKind::String) {
            // Long texts go as full items of 32767 characters and the rest; the reader
            // joins them.
            const QString s = rb.getString();
            const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
            qsizetype at = 0;
            do {
                // A text of 40000 units gives items of 32767 and 7233, each with the group code
                // repeated in front.
                const qsizetype n = std::min<qsizetype>(0x7FFF, s.size() - at);
                data.RS(uint16_t(int16_t(code)));
                data.RS(uint16_t(n));
                for (qsizetype i = 0; i < n; ++i)
                    data.RS(uint16_t(p[at + i]));
                at += n;
                if (n == 0x7FFF && at == s.size()) {
                    // an empty last item ends a text of whole items
                    data.RS(uint16_t(int16_t(code)));
                    data.RS(0);
                }
            } while (at < s.size());
            continue;
        }
        data.RS(uint16_t(int16_t(code)));
        switch (kind) {
        case db::ValueKind::Int8: data.RC(uint8_t(rb.getInt64())); break;
        case db::ValueKind::Point: data.RD3(rb.getPoint3d()); break;
        case db::ValueKind::Double: data.RD(rb.getDouble()); break;
        case db::ValueKind::Int16: data.RS(uint16_t(int16_t(rb.getInt64()))); break;
        case db::ValueKind::Int32: data.RL(uint32_t(int32_t(rb.getInt64()))); break;
        case db::ValueKind::Int64: data.RLL(uint64_t(rb.getInt64())); break;
        case db::ValueKind::Bool: data.RC(rb.getBool() ? 1 : 0); break;
        case db::ValueKind::Handle: data.RLL(rb.getHandle().value()); break;
        // An object id is stored twice: as a plain number among the items and as a typed reference
        // in the handle stream. A plain handle value, in the case above, gets only the number.
        case db::ValueKind::ObjectId: {
            const uint64_t h = rb.getHandle().value();
            data.RLL(h);
            refs.emplace_back(xrecordRefCode(code), h);
            break;
        }
        default: break;
        }
    }
    dat.BL(uint32_t(data.sizeBytes()));
    dat.bytes(data.data(), data.sizeBytes());
    dat.BS(uint16_t(x.mergeStyle()));
    commonObjectHandles(&x);
    // The references wait until now because the common handles must precede them in the stream.
    for (const auto& [code, h] : refs)
        H(code, h);
}

void DwgWriter::Impl::writeGroup(const db::Group& g)
{
    // Erased members drop out of the group here; the count and the handles below both use this
    // list.
    const std::vector<uint64_t> members = liveHandles(g.allEntityIds());
    T(g.description());
    dat.BS(g.isAnonymous() ? 1 : 0);
    dat.BS(g.isSelectable() ? 1 : 0);
    dat.BL(uint32_t(members.size()));
    commonObjectHandles(&g);
    for (uint64_t h : members)
        H(kHardPointer, h);
}

// The plot settings come first and the layout's own data after them, as one run of fields without
// a mark between them.
void DwgWriter::Impl::writeLayout(const db::Layout& lo)
{
    const db::PlotSettingsData& ps = lo.plotSettings();
    const db::Layout::LayoutData& ld = lo.layoutData();
    const std::vector<uint64_t> viewports = liveHandles(ld.viewportIds);
    T(ps.pageSetupName);
    T(ps.plotConfigurationName);
    dat.BS(uint16_t(ps.flags));
    dat.BD(ps.leftMargin);
    dat.BD(ps.bottomMargin);
    dat.BD(ps.rightMargin);
    dat.BD(ps.topMargin);
    dat.BD(ps.paperWidth);
    dat.BD(ps.paperHeight);
    T(ps.canonicalMediaName);
    dat.BD2(ps.plotOrigin);
    dat.BS(uint16_t(ps.paperUnits));
    dat.BS(uint16_t(ps.rotation));
    dat.BS(uint16_t(ps.plotType));
    dat.BD2(ps.windowMin);
    dat.BD2(ps.windowMax);
    dat.BD(ps.numerator);
    dat.BD(ps.denominator);
    T(ps.currentStyleSheet);
    dat.BS(uint16_t(ps.standardScaleType));
    dat.BD(ps.standardScale);
    dat.BD2(ps.paperImageOrigin);
    dat.BS(uint16_t(ps.shadePlotMode));
    dat.BS(uint16_t(ps.shadePlotResLevel));
    dat.BS(uint16_t(ps.shadePlotCustomDpi));
    T(lo.getLayoutName());
    dat.BS(uint16_t(lo.getTabOrder()));
    dat.BS(uint16_t(ld.flags));
    dat.BD3(ld.ucsOrigin);
    dat.RD2(ld.limMin);
    dat.RD2(ld.limMax);
    dat.BD3(ld.insBase);
    dat.BD3(ld.ucsXAxis);
    dat.BD3(ld.ucsYAxis);
    dat.BD(ld.elevation);
    dat.BS(uint16_t(ld.orthoType));
    dat.BD3(ld.extMin);
    dat.BD3(ld.extMax);
    dat.BL(uint32_t(viewports.size()));
    commonObjectHandles(&lo);
    H(kHardPointer, uint64_t(0)); // plot view
    H(kHardPointer, ps.shadePlotId);
    H(kSoftPointer, lo.getBlockTableRecordId());
    H(kSoftPointer, ld.viewportId);
    H(kHardPointer, ld.baseUcsId);
    H(kHardPointer, ld.namedUcsId);
    // The viewports close the handle stream, as many as the count at the end of the data
    // announced.
    for (uint64_t h : viewports)
        H(kSoftPointer, h);
}

void DwgWriter::Impl::writeSortentsTable(const db::SortentsTable& t)
{
    // Sort handle and entity are filtered as a pair, since they part ways below: the first goes
    // into the data, the second into the handle stream, and only equal positions connect them.
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    for (const auto& [sortHandle, id] : t.sortHandles())
        if (isLive(id))
            entries.emplace_back(sortHandle.value(), id.getHandle().value());
    dat.BL(uint32_t(entries.size()));
    // The sort handle is written into the data as a plain value with code 0, so it does not count
    // as a reference to an object.
    for (const auto& e : entries)
        dat.H(0, e.first);
    commonObjectHandles(&t);
    H(kSoftPointer, t.blockId());
    for (const auto& e : entries)
        H(kSoftPointer, e.second);
}

void DwgWriter::Impl::writeProxyObject(db::ProxyObject& p)
{
    // The form kept from the source file is tried first; the general proxy record is only the
    // fallback.
    if (!writeKeptObject(&p))
        writeProxy(&p, p.proxyData(), false);
    writeKeptMarkers(p.getHandle().value());
}

// ---- block markers -------------------------------------------------------------------

void DwgWriter::Impl::writeKeptMarkers(uint64_t block)
{
    // A block held as a proxy does not pass through writeBlockRecord, so its markers are written
    // from here. Markers that are not proxies are left alone, as is a handle without an entry in
    // the table.
    const auto found = markerTable->find(block);
    if (found == markerTable->end())
        return;
    for (const db::Entity* e : {found->second.beginEntity, found->second.endEntity})
        if (auto* p = kindCast<const db::ProxyEntity>(e); p && !writeKeptEntity(p))
            writeProxy(p, p->proxyData(), true);
}

// Writes the begin marker and then the end marker, each as a full record. A marker that exists as
// an entity keeps its common data; otherwise a plain one is made up. Only the begin marker carries
// the block name.
void DwgWriter::Impl::writeMarkers(const db::BlockTableRecord* btr)
{
    const uint64_t owner = btr->getHandle().value();
    const auto found = markerTable->find(owner);
    const Markers m = found != markerTable->end() ? found->second : Markers{};
    // The markers of model and paper space name their owner by the entity mode.
    const int mode = owner == hModelSpace ? 2 : owner == hPaperSpace ? 1 : 0;
    auto marker = [&](int type, uint64_t handle, const db::Entity* kept) {
        if (kept) {
            beginObject(type, handle);
            curEntMode = mode;
            commonEntity(kept);
            if (type == kTypeBlock)
                T(btr->getName());
            commonEntityHandles(kept);
            endObject();
            return;
        }
        // A marker of its own: layer "0", colour and linetype by layer.
        beginObject(type, handle);
        dat.BS(0);    // no XData
        dat.B(false); // no graphics
        dat.BB(unsigned(mode));
        dat.BL(0);   // reactors
        dat.B(true); // no extension dictionary
        dat.BS(256); // colour by layer
        dat.BD(1.0); // linetype scale
        dat.BB(0);   // linetype by layer
        dat.BB(0);   // plot style by layer
        dat.BB(0);   // material by layer
        dat.RC(0);   // shadows
        dat.BS(0);   // visible
        dat.RC(uint8_t(lineWeightToIndex(-1)));
        if (type == kTypeBlock)
            T(btr->getName());
        // Only mode 0 spells out the owner as a handle. For modes 1 and 2 the mode itself names
        // paper or model space, and an extra handle would shift the layer behind it.
        if (mode == 0)
            H(kSoftPointer, owner);
        H(kHardPointer, db->getLayerZeroId());
        endObject();
    };
    marker(kTypeBlock, m.begin, m.beginEntity);
    marker(kTypeEndblk, m.end, m.endEntity);
}

// ---- the table of object kinds ------------------------------------------------------------

namespace {

using namespace dwg_write_kinds;
using Impl = DwgWriter::Impl;

constexpr bool kObject = false;
constexpr const char* kDimAssocApp = "\"AcDbDimAssoc|Product Desc:     AcDim ARX App For Dimension"
                                     "|Company:          Autodesk, Inc.|WEB Address:      www.autodesk.com\"";

// One row for each class that can be saved as an object, joining its type or class data to its
// writer. Fixed and class rows get their frame from writeRecord, whole rows make their own. The
// control rows also instantiate writeTableControl for their type. A new object class needs a row
// here, or writeObject raises an error for it.
constexpr DwgWriteKind kObjectKinds[] = {
    fixedKind<db::BlockTable, &Impl::writeTableControl<kTypeBlockControl>>(kObject, kTypeBlockControl),
    fixedKind<db::LayerTable, &Impl::writeTableControl<kTypeLayerControl>>(kObject, kTypeLayerControl),
    fixedKind<db::TextStyleTable, &Impl::writeTableControl<kTypeStyleControl>>(kObject, kTypeStyleControl),
    fixedKind<db::LinetypeTable, &Impl::writeTableControl<kTypeLtypeControl>>(kObject, kTypeLtypeControl),
    fixedKind<db::ViewTable, &Impl::writeTableControl<kTypeViewControl>>(kObject, kTypeViewControl),
    fixedKind<db::UCSTable, &Impl::writeTableControl<kTypeUcsControl>>(kObject, kTypeUcsControl),
    fixedKind<db::ViewportTable, &Impl::writeTableControl<kTypeVportControl>>(kObject, kTypeVportControl),
    fixedKind<db::RegAppTable, &Impl::writeTableControl<kTypeAppidControl>>(kObject, kTypeAppidControl),
    fixedKind<db::DimStyleTable, &Impl::writeTableControl<kTypeDimstyleControl>>(kObject, kTypeDimstyleControl),
    wholeKind<db::BlockTableRecord, &Impl::writeBlockRecord>(kObject),
    fixedKind<db::LayerTableRecord, &Impl::writeLayer>(kObject, kTypeLayer),
    fixedKind<db::TextStyleTableRecord, &Impl::writeTextStyle>(kObject, kTypeStyle),
    fixedKind<db::LinetypeTableRecord, &Impl::writeLinetype>(kObject, kTypeLtype),
    fixedKind<db::ViewTableRecord, &Impl::writeView>(kObject, kTypeView),
    fixedKind<db::UCSTableRecord, &Impl::writeUcs>(kObject, kTypeUcs),
    fixedKind<db::ViewportTableRecord, &Impl::writeViewportRecord>(kObject, kTypeVport),
    fixedKind<db::RegAppTableRecord, &Impl::writeRegApp>(kObject, kTypeAppid),
    fixedKind<db::DimStyleTableRecord, &Impl::writeDimStyle>(kObject, kTypeDimstyle),
    fixedKind<db::Dictionary, &Impl::writeDictionary>(kObject, kTypeDictionary),
    classKind<db::DictionaryWithDefault, &Impl::writeDictionary>(kObject, "ACDBDICTIONARYWDFLT",
                                                                 "AcDbDictionaryWithDefault", kDbx, 0),
    fixedKind<db::Xrecord, &Impl::writeXrecord>(kObject, kTypeXrecord),
    fixedKind<db::Group, &Impl::writeGroup>(kObject, kTypeGroup),
    fixedKind<db::Layout, &Impl::writeLayout>(kObject, kTypeLayout),
    classKind<db::SortentsTable, &Impl::writeSortentsTable>(kObject, "SORTENTSTABLE", "AcDbSortentsTable", kDbx, 0),
    classKind<db::MLeaderStyle, &Impl::writeMLeaderStyle>(kObject, "MLEADERSTYLE", "AcDbMLeaderStyle",
                                                          "ACDB_MLEADERSTYLE_CLASS", 4095),
    classKind<db::TableStyle, &Impl::writeTableStyle>(kObject, "TABLESTYLE", "AcDbTableStyle", kDbx, 4095),
    fixedKind<db::MlineStyle, &Impl::writeMlineStyle>(kObject, kTypeMlinestyle),
    classKind<db::WipeoutVariables, &Impl::writeWipeoutVariables>(kObject, "WIPEOUTVARIABLES", "AcDbWipeoutVariables",
                                                                  "WipeOut", 0),
    fixedKind<db::PlaceHolder, &Impl::writePlaceHolder>(kObject, kTypePlaceholder),
    classKind<db::Scale, &Impl::writeScale>(kObject, "SCALE", "AcDbScale", kDbx, 1153),
    classKind<db::DictionaryVar, &Impl::writeDictionaryVar>(kObject, "DICTIONARYVAR", "AcDbDictionaryVar", kDbx, 0),
    classKind<db::DimAssoc, &Impl::writeDimAssoc>(kObject, "DIMASSOC", "AcDbDimAssoc", kDimAssocApp, 0),
    classKind<db::VisualStyle, &Impl::writeVisualStyle>(kObject, "VISUALSTYLE", "AcDbVisualStyle", kDbx, 4095),
    classKind<db::Material, &Impl::writeMaterialObject>(kObject, "MATERIAL", "AcDbMaterial", kDbx, 1153),
    classKind<db::Sun, &Impl::writeSun>(kObject, "SUN", "AcDbSun", "SCENEOE", 1153),
    classKind<db::DetailViewStyle, &Impl::writeViewStyle>(kObject, "ACDBDETAILVIEWSTYLE", "AcDbDetailViewStyle", kDbx,
                                                          1025),
    classKind<db::SectionViewStyle, &Impl::writeViewStyle>(kObject, "ACDBSECTIONVIEWSTYLE", "AcDbSectionViewStyle",
                                                           kDbx, 1025),
    wholeKind<db::ProxyObject, &Impl::writeProxyObject>(kObject),
};

} // namespace

// The span refers to a constant array with static lifetime, so pointers to its rows can be kept,
// as the map in writeKindOf does.
std::span<const DwgWriteKind> objectWriteKinds() { return kObjectKinds; }

} // namespace cad::dwg
