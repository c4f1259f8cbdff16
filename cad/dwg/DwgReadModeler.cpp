// REGION, 3DSOLID and BODY: the modeler body and the display data stored beside it.

#include "cad/db/ModelerGeometry.h"
#include "cad/db/Region.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

namespace {

[[noreturn]] void modelerCorrupt(uint64_t handle, const char* why)
{
    throw Error(ErrorCode::CorruptFile,
                QStringLiteral("corrupt entity %1: %2").arg(db::Handle(handle).ascii(), QLatin1String(why)));
}

// Counts are bounded by the bits left, so a hostile count cannot allocate without end.
uint32_t modelerCount(BitReader& r, uint64_t minBitsEach)
{
    const uint32_t n = r.BL();
    if (uint64_t(n) * minBitsEach > r.remaining())
        throwCorrupt("count out of range");
    return n;
}

db::ModelerWire modelerReadWire(BitReader& r, bool r2004)
{
    db::ModelerWire w;
    w.type = r.RC();
    w.selectionMarker = r.BLs();
    w.color = r2004 ? r.BL() : r.BS();
    w.acisIndex = r.BLs();
    const uint32_t n = modelerCount(r, 6);
    w.points.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        w.points.push_back(r.BD3());
    w.hasTransform = r.B();
    if (w.hasTransform) {
        w.axisX = r.BD3v();
        w.axisY = r.BD3v();
        w.axisZ = r.BD3v();
        w.translation = r.BD3v();
        w.scale = r.BD3v();
        w.hasRotation = r.B();
        w.hasReflection = r.B();
        w.hasShear = r.B();
    }
    return w;
}

QString modelerGuidText(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t* d4)
{
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(d1, 8, 16, QLatin1Char('0'))
                    .arg(d2, 4, 16, QLatin1Char('0'))
                    .arg(d3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(d4[i], 2, 16, QLatin1Char('0'));
    }
    return s + QLatin1Char('}');
}

// The display data after the body and, from 2007 on, materials and the revision GUID.
// Returns false when the bits do not end where the data ends.
bool modelerReadTail(BitReader& r, DwgStreams& s, db::ModelerGeometry* e, bool afterBody)
{
    if (afterBody)
        r.B(); // set after a stored body
    db::ModelerWireframe wf;
    wf.present = r.B();
    if (wf.present) {
        wf.point = r.BD3();
        wf.isolines = r.BL();
        wf.hasSilhouettes = r.B();
        const uint32_t nw = modelerCount(r, 20);
        for (uint32_t i = 0; i < nw; ++i)
            wf.wires.push_back(modelerReadWire(r, s.r2004()));
        if (wf.hasSilhouettes) {
            const uint32_t ns = modelerCount(r, 24);
            for (uint32_t i = 0; i < ns; ++i) {
                db::ModelerSilhouette sil;
                sil.viewportId = r.BL();
                sil.target = r.BD3();
                sil.direction = r.BD3v();
                sil.up = r.BD3v();
                sil.perspective = r.B();
                sil.hasWires = r.B();
                if (sil.hasWires) {
                    const uint32_t n = modelerCount(r, 20);
                    for (uint32_t k = 0; k < n; ++k)
                        sil.wires.push_back(modelerReadWire(r, s.r2004()));
                }
                wf.silhouettes.push_back(std::move(sil));
            }
        }
    }
    r.B(); // set at the end of the display data
    bool kept = true;
    if (s.r2007()) {
        const uint32_t materials = modelerCount(r, 4);
        if (materials) {
            // Material mappings refer to handles in the handle stream; not kept.
            kept = false;
            for (uint32_t i = 0; i < materials; ++i) {
                r.BL();
                r.BL();
            }
        }
        if (s.r2013()) {
            // Revision GUID (always stored; the flag tells whether the body has one).
            const bool hasGuid = r.B();
            const uint32_t d1 = r.BL();
            const uint16_t d2 = r.BS();
            const uint16_t d3 = r.BS();
            uint8_t d4[8];
            r.bytes(d4, 8);
            if (hasGuid)
                e->setRevisionGuid(modelerGuidText(d1, d2, d3, d4));
            // A few flag bits follow whose layout differs by kind; not needed for a save.
            e->setWireframe(wf);
            return kept && r.remaining() <= 2;
        }
    }
    e->setWireframe(wf);
    return kept && r.remaining() == 0;
}

} // namespace

void DwgReader::Impl::readModelerGeometry(DwgRecordRead& rec, db::ModelerGeometry& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    // From 2007 on the data ends where the strings (or the flag saying there are none) begin.
    const uint64_t dataEnd = s.strData.data() ? rec.stringsBegin : (r.end() ? r.end() - 1 : 0);
    const bool empty = r.B();
    if (!empty) {
        r.B();
        const int version = r.BS();
        QByteArray body;
        if (version == 1) {
            // Text in blocks, each character mirrored about 159 except controls.
            for (;;) {
                const uint32_t size = r.BL();
                if (size == 0)
                    break;
                if (uint64_t(size) * 8 > r.remaining() || uint64_t(body.size()) + size > (64u << 20))
                    modelerCorrupt(handle, "modeler data out of range");
                const qsizetype at = body.size();
                body.resize(at + qsizetype(size));
                auto* p = reinterpret_cast<uint8_t*>(body.data() + at);
                r.bytes(p, size);
                for (uint32_t i = 0; i < size; ++i)
                    if (p[i] > 32)
                        p[i] = uint8_t(159 - p[i]);
            }
            e.setModelerData(body, false, 1);
        } else if (version == 2) {
            // Binary body up to and with its end mark.
            const auto& ends = binaryModelerEnds();
            // the whole bytes that are left, up to where a mark first ends
            const uint64_t from = r.pos();
            QByteArray rest(qsizetype(r.remaining() / 8), Qt::Uninitialized);
            r.bytes(reinterpret_cast<uint8_t*>(rest.data()), size_t(rest.size()));
            qsizetype end = -1;
            for (const QByteArray& mark : ends) {
                const qsizetype at = rest.indexOf(mark);
                if (at >= 0 && (end < 0 || at + mark.size() < end))
                    end = at + mark.size();
            }
            if (end < 0)
                modelerCorrupt(handle, "modeler data without its end");
            rest.truncate(end);
            body = std::move(rest);
            r.setPos(from + uint64_t(end) * 8);
            e.setModelerData(body, true, 2);
        } else {
            modelerCorrupt(handle, "unknown modeler data version");
        }
    }
    // Display data of a layout not understood leaves the entity readable but unsaveable.
    bool understood = false;
    try {
        BitReader tail = r;
        if (s.r2007())
            tail.setEnd(std::max(tail.pos(), dataEnd));
        understood = modelerReadTail(tail, s, &e, !empty);
    } catch (const Error&) {
        e.setWireframe(db::ModelerWireframe());
    }
    e.setHasUnkeptData(!understood);
    readHandles(rec);
    if (s.r2007() && s.hp->remaining() >= 8)
        e.setHistoryId(idOf(s.Habs()));
}

const QByteArray (&binaryModelerEnds())[2]
{
    // Split where a hex escape would take the next letter.
    static const QByteArray ends[] = {QByteArrayLiteral("\x0e\x03"
                                                        "End"
                                                        "\x0e\x02"
                                                        "of"
                                                        "\x0e\x04"
                                                        "ACIS"
                                                        "\x0d\x04"
                                                        "data"),
                                      QByteArrayLiteral("\x0e\x03"
                                                        "End"
                                                        "\x0e\x02"
                                                        "of"
                                                        "\x0e\x03"
                                                        "ASM"
                                                        "\x0d\x04"
                                                        "data")};
    return ends;
}

} // namespace cad::dwg
