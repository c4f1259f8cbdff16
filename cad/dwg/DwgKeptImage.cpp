/*
 * Turns kept IMAGE and IMAGEDEF records into an image's placement, display settings and clip, and
 * into a file name. decodeKeptImage picks the reader by DXF name and stores a result only when
 * that reader returns true. Fields are read strictly in order, as each read starts where the last
 * one ended. Errors raised while reading fields become a false return or emptied fields.
 */
#include "cad/dwg/DwgKeptImage.h"

#include "cad/Error.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgKeptRecord.h"

#include <cmath>

namespace cad::dwg {

namespace {

bool finite(const ge::Point3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

BitReader readerOf(const db::ProxyData& pd)
{
    return BitReader(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
}

} // namespace

bool readKeptImage(const db::ProxyData& pd, uint64_t handle, db::KeptImage& out)
{
    // A false return can leave out partly filled, so its contents count only on true.
    out = db::KeptImage();
    if (pd.dxfName != QLatin1String("IMAGE") || pd.ownDataBit == 0)
        return false;
    BitReader r = readerOf(pd);
    try {
        // The record may end inside its last byte: 93 bits take 12 bytes, and reading then stops
        // at 93, not 96.
        r.setEnd(std::min<uint64_t>(pd.recordBits, r.end()));
        r.setPos(pd.ownDataBit);
        r.BL(); // class version
        out.origin = r.BD3();
        out.u = r.BD3v();
        out.v = r.BD3v();
        out.width = r.RD();
        out.height = r.RD();
    } catch (const Error&) {
        return false;
    }
    // The negated form also rejects NaN sizes. The far corners are tested because finite inputs
    // can still overflow when multiplied.
    if (!(out.width > 0.0 && out.height > 0.0 && out.width < 1e9 && out.height < 1e9) || out.u.isZeroLength()
        || out.v.isZeroLength() || !finite(out.origin) || !finite(out.origin + out.u * out.width)
        || !finite(out.origin + out.v * out.height) || !finite(out.origin + out.u * out.width + out.v * out.height))
        return false;
    // The placement is already valid, so a failure from here on costs only the clip and the
    // definition.
    try {
        out.display = r.BS();
        out.clipping = r.B();
        out.brightness = r.RC();
        out.contrast = r.RC();
        out.fade = r.RC();
        // Reading this bit for an earlier version would shift every field after it.
        if (pd.fileVersion >= int(FileVersion::R2010))
            out.clipInverted = r.B();
        const unsigned kind = r.BS();
        if (kind == 1) {
            // Two opposite corners become four: (0,0) and (4,3) give (0,0), (4,0), (4,3), (0,3).
            const ge::Point2d a = r.RD2(), b = r.RD2();
            out.boundary = {a, {b.x, a.y}, b, {a.x, b.y}};
        } else {
            const uint32_t n = r.BL();
            // A point takes two 64-bit doubles. Checking first, in 64 bits, keeps a corrupt count
            // from growing the boundary.
            if (uint64_t(n) * 128 > r.remaining())
                throwCorrupt("clip boundary beyond the record");
            for (uint32_t i = 0; i < n; ++i)
                out.boundary.push_back(r.RD2());
        }
        for (const ge::Point2d& p : out.boundary)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throwCorrupt("clip boundary not finite");
        // The handles lie apart from the data, so a second reader starts at their own offset.
        BitReader h = readerOf(pd);
        h.setPos(pd.ownHandlesBit);
        out.definition = h.H().absolute(handle);
    } catch (const Error&) {
        // Cleared together, so a bad definition handle also drops a boundary that was read well.
        out.boundary.clear();
        out.clipping = false;
        out.definition = 0;
    }
    return true;
}

bool readKeptImageFile(const db::ProxyData& pd, uint64_t handle, int codePage, QString& file)
{
    file.clear();
    KeptRecordLayout l;
    if (pd.dxfName != QLatin1String("IMAGEDEF") || !keptRecordLayout(pd, handle, l))
        return false;
    try {
        BitReader r = readerOf(pd);
        if (pd.fileVersion >= int(FileVersion::R2007)) {
            // The first text of the text stream: a length, then UTF-16 characters.
            if (l.textsEnd <= l.textsBegin)
                return false;
            r.setEnd(l.textsEnd);
            r.setPos(l.textsBegin);
            const unsigned n = r.BS();
            if (uint64_t(n) * 16 > r.remaining())
                return false;
            for (unsigned i = 0; i < n; ++i)
                file.append(QChar(r.RS()));
        } else {
            r.setEnd(l.dataEnd);
            // The name follows the class version and two doubles, which must be read to reach it.
            r.setPos(l.dataBegin);
            r.BL(); // class version
            r.RD(); // size in pixels
            r.RD();
            const unsigned n = r.BS();
            if (uint64_t(n) * 8 > r.remaining())
                return false;
            QByteArray bytes;
            for (unsigned i = 0; i < n; ++i)
                bytes.append(char(r.RC()));
            DwgTextDecoder decoder(codePage);
            file = decoder.decode(bytes.constData(), size_t(bytes.size()));
        }
    } catch (const Error&) {
        file.clear();
        return false;
    }
    // A name made only of zeros ends up empty and still counts as read.
    while (!file.isEmpty() && file.back() == QChar(0))
        file.chop(1);
    return true;
}

void decodeKeptImage(db::ProxyData& pd, uint64_t handle, int codePage)
{
    // Cleared first, so a failed decode leaves no earlier result behind.
    pd.image.reset();
    pd.imageFile.reset();
    if (pd.dxfName == QLatin1String("IMAGE")) {
        db::KeptImage image;
        if (readKeptImage(pd, handle, image))
            pd.image = std::move(image);
    } else if (pd.dxfName == QLatin1String("IMAGEDEF")) {
        QString file;
        if (readKeptImageFile(pd, handle, codePage, file))
            pd.imageFile = file;
    }
}

} // namespace cad::dwg
