/*
 * Turns an ACIS body, given as SAT text or SAB binary, into the points and edge polylines of a
 * ModelerSketch. Two readers produce the same flat list of records, so the rest of the code
 * needn't know the format. A pointer value is an index into that list, which makes the order and
 * completeness of the records matter: losing one shifts every later reference. For each edge,
 * acisSketch follows pointers to vertices and on to their points for the ends, and to a curve for
 * the shape. Damaged input ends reading early, and the records completed so far are still used.
 */
#include "cad/db/detail/AcisBody.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace cad::db::detail {

namespace {

// kind tells which member counts: ptr for Pointer, num for Number, word for Word. A ptr of -1
// refers to nothing.
struct AcisValue {
    enum Kind : uint8_t { Pointer, Number, Word };
    Kind kind = Number;
    double num = 0.0;
    int64_t ptr = -1;
    QByteArray word;
};

// Its position in the vector is the number by which other records point to it.
struct AcisRecord {
    QByteArray kind;
    std::vector<AcisValue> values;
};

// Records of a SAT text body: the header lines are skipped, each record's kind is its first
// word, "#" ends a record, "@N text" is a counted string.
std::vector<AcisRecord> acisTextRecords(const QByteArray& sat)
{
    std::vector<AcisRecord> out;
    const char* p = sat.constData();
    const char* end = p + sat.size();
    auto skipLine = [&] {
        while (p < end && *p != '\n')
            ++p;
        if (p < end)
            ++p;
    };
    // The number that opens the first line; atoi stops at the first character after it, so "700 12
    // 1 0" gives 700.
    const int version = std::atoi(QByteArray(p, int(std::min<qsizetype>(12, sat.size()))).constData());
    skipLine();
    // From version 200 on, a product line and a units line follow (no record ends there).
    for (int i = 0; version >= 200 && i < 2; ++i) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        // A '#' shows that this line already belongs to a record. Skipping it would lose that
        // record and shift all pointer indices.
        if (std::memchr(p, '#', size_t(lineEnd - p)))
            break;
        skipLine();
    }
    AcisRecord rec;
    while (p < end) {
        while (p < end && std::isspace(uchar(*p)))
            ++p;
        if (p >= end)
            break;
        const char* t = p;
        while (p < end && !std::isspace(uchar(*p)))
            ++p;
        QByteArray tok(t, int(p - t));
        if (tok == "#") {
            // A '#' without a kind before it stores nothing.
            if (!rec.kind.isEmpty())
                out.push_back(std::move(rec));
            rec = AcisRecord();
            continue;
        }
        if (tok.startsWith("End-of-"))
            break;
        // For "@5 a b c" the token is "@5"; one separator is skipped and the next five characters,
        // "a b c", are taken whole. Counting lets the text contain blanks or '#' without splitting
        // it or ending the record.
        if (tok.startsWith('@') && tok.size() > 1) {
            bool ok = false;
            const int n = tok.mid(1).toInt(&ok);
            if (ok && n >= 0) {
                if (p < end)
                    ++p;
                // A count beyond the end of the data is cut to what is left.
                const qsizetype take = std::min<qsizetype>(n, end - p);
                AcisValue v;
                v.kind = AcisValue::Word;
                v.word = QByteArray(p, int(take));
                p += take;
                if (!rec.kind.isEmpty())
                    rec.values.push_back(v);
                continue;
            }
        }
        AcisValue v;
        if (tok.startsWith('$')) {
            v.kind = AcisValue::Pointer;
            // "$12" refers to record 12, and "$-1" gives -1, the null reference.
            v.ptr = tok.mid(1).toLongLong();
        } else {
            bool ok = false;
            v.num = tok.toDouble(&ok);
            if (!ok) {
                v.kind = AcisValue::Word;
                v.word = tok;
            }
        }
        // Anything before the kind is dropped, such as the sequence number in "-0 body $-1 #": the
        // first word that starts with a letter becomes the kind.
        if (rec.kind.isEmpty()) {
            if (v.kind == AcisValue::Word && std::isalpha(uchar(tok.at(0))))
                rec.kind = tok;
            continue;
        }
        rec.values.push_back(v);
    }
    // A record still open here, without its '#', is not returned.
    return out;
}

// Records of a SAB binary body: tagged values after a fixed header; a record's kind is its
// first identifier (sub-identifiers joined with '-'), tag 0x11 ends it.
std::vector<AcisRecord> acisBinaryRecords(const QByteArray& sab)
{
    std::vector<AcisRecord> out;
    // "ACIS BinaryFile" or "ASM BinaryFile4", four numbers, then tagged values.
    const qsizetype headerSize = 15 + 16;
    // Both signatures are 15 characters long, so one header size serves for both; the 16 bytes of
    // numbers after them are skipped unread.
    if (sab.size() < headerSize || !(sab.startsWith("ACIS BinaryFile") || sab.startsWith("ASM BinaryFile4")))
        return out;
    const auto* p = reinterpret_cast<const uint8_t*>(sab.constData()) + headerSize;
    const auto* end = reinterpret_cast<const uint8_t*>(sab.constData()) + sab.size();
    // Reads n bytes, lowest first, and moves p past them: 34 12 gives 0x1234. It doesn't check the
    // end itself, so each call must follow a need() for the same number of bytes.
    auto le = [&](int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        p += n;
        return v;
    };
    auto dbl = [&] {
        const uint64_t bitsv = le(8);
        double d;
        std::memcpy(&d, &bitsv, 8);
        return d;
    };
    AcisRecord rec;
    QByteArray ident;
    bool kindDone = false;
    // Values that come before the kind is settled are dropped, as in the text reader.
    auto push = [&](AcisValue v) {
        if (kindDone)
            rec.values.push_back(std::move(v));
    };
    auto num = [&](double d) {
        AcisValue v;
        v.num = d;
        push(v);
    };
    while (p < end) {
        const uint8_t tag = *p++;
        auto need = [&](qsizetype n) { return end - p >= n; };
        // Any tag other than an identifier part also closes the kind, so a name made only of 0x0E
        // parts keeps its trailing '-'.
        if (!kindDone && tag != 0x0D && tag != 0x0E && !ident.isEmpty()) {
            rec.kind = ident;
            kindDone = true;
        }
        switch (tag) {
        case 0x02:
            if (!need(1))
                return out;
            // The narrow signed cast restores the sign: 0xFF becomes -1, not 255. The 2- and
            // 4-byte cases do the same.
            num(double(int8_t(le(1))));
            break;
        case 0x03:
            if (!need(2))
                return out;
            num(double(int16_t(le(2))));
            break;
        case 0x04:
            if (!need(4))
                return out;
            num(double(int32_t(le(4))));
            break;
        case 0x05: {
            if (!need(4))
                return out;
            const uint32_t b = uint32_t(le(4));
            float f;
            std::memcpy(&f, &b, 4);
            num(double(f));
            break;
        }
        case 0x06:
            if (!need(8))
                return out;
            num(dbl());
            break;
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x12: {
            // The tag sets the width of the length field: one byte for 0x07, two for 0x08, four
            // for 0x09 and 0x12.
            const int lenSize = tag == 0x07 ? 1 : tag == 0x08 ? 2 : 4;
            if (!need(lenSize))
                return out;
            const uint64_t n = le(lenSize);
            // The length comes from the data, so it is compared with the bytes left before the
            // copy.
            if (!need(qsizetype(std::min<uint64_t>(n, uint64_t(1) << 40))))
                return out;
            AcisValue v;
            v.kind = AcisValue::Word;
            v.word = QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
            p += n;
            push(v);
            break;
        }
        case 0x0A:
        case 0x0B: {
            AcisValue v;
            v.kind = AcisValue::Word;
            // The flags become words, so that acisSketch can test for "reversed" whichever reader
            // ran.
            v.word = tag == 0x0A ? QByteArrayLiteral("forward") : QByteArrayLiteral("reversed");
            push(v);
            break;
        }
        case 0x0C: {
            if (!need(4))
                return out;
            AcisValue v;
            v.kind = AcisValue::Pointer;
            // Read as signed, so FF FF FF FF becomes -1, the null reference.
            v.ptr = int32_t(le(4));
            push(v);
            break;
        }
        case 0x0D:
        case 0x0E: {
            if (!need(1))
                return out;
            const uint8_t n = uint8_t(le(1));
            if (!need(n))
                return out;
            const QByteArray w(reinterpret_cast<const char*>(p), n);
            p += n;
            // While the kind is open, 0x0E adds a part with a dash and 0x0D adds the last one:
            // "ellipse" and then "curve" give "ellipse-curve". Once it is closed, both tags are
            // plain words.
            if (!kindDone) {
                ident += w;
                if (tag == 0x0E)
                    ident += '-';
                if (tag == 0x0D) {
                    rec.kind = ident;
                    kindDone = true;
                    // The end marker is spelt like a kind, so it can only be recognised once the
                    // name is joined. It is not stored as a record.
                    if (rec.kind == "End-of-ACIS-data" || rec.kind == "End-of-ASM-data")
                        return out;
                }
            } else {
                AcisValue v;
                v.kind = AcisValue::Word;
                v.word = w;
                push(v);
            }
            break;
        }
        // These carry no data, so only the tag byte is passed over.
        case 0x0F:
        case 0x10: break;
        case 0x11:
            // A record of nothing but a name is kept too, because the check before the switch has
            // closed its kind by now.
            if (kindDone)
                out.push_back(std::move(rec));
            rec = AcisRecord();
            ident.clear();
            kindDone = false;
            break;
        case 0x13:
        case 0x14:
            if (!need(24))
                return out;
            // Stored as three separate numbers, giving acisGeometry the same flat list as the text
            // form.
            for (int i = 0; i < 3; ++i)
                num(dbl());
            break;
        case 0x15:
            if (!need(4))
                return out;
            num(double(le(4)));
            break;
        case 0x16:
            if (!need(16))
                return out;
            num(dbl());
            num(dbl());
            break;
        default: return out; // unknown tag: keep what was read
        }
    }
    return out;
}

// Numbers after a record's last pointer (its own geometry).
std::vector<double> acisGeometry(const AcisRecord& r)
{
    // For the values $-1 7 $3 1 2 3 the result is 1, 2, 3: the 7 lies before the last pointer.
    // Words in between are passed over, and a record without pointers gives all its numbers.
    size_t from = 0;
    for (size_t i = 0; i < r.values.size(); ++i)
        if (r.values[i].kind == AcisValue::Pointer)
            from = i + 1;
    std::vector<double> nums;
    for (size_t i = from; i < r.values.size(); ++i)
        if (r.values[i].kind == AcisValue::Number)
            nums.push_back(r.values[i].num);
    return nums;
}

// Null for -1 and for an index past the end, so callers must test the result. It points into recs,
// which must stay unchanged while it is used.
const AcisRecord* acisTarget(const std::vector<AcisRecord>& recs, const AcisValue& v)
{
    return v.ptr >= 0 && size_t(v.ptr) < recs.size() ? &recs[size_t(v.ptr)] : nullptr;
}

// Only the first "point" target counts; out is written only when true is returned.
bool acisVertexPoint(const std::vector<AcisRecord>& recs, const AcisRecord& vertex, ge::Point3d& out)
{
    for (const AcisValue& v : vertex.values) {
        if (v.kind != AcisValue::Pointer)
            continue;
        const AcisRecord* t = acisTarget(recs, v);
        if (t && t->kind == "point") {
            const std::vector<double> g = acisGeometry(*t);
            if (g.size() < 3)
                return false;
            out = ge::Point3d(g[0], g[1], g[2]);
            return true;
        }
    }
    return false;
}

// An edge on an ellipse (a circle when the ratio is 1) from start to end, sampled.
ge::Point3dArray acisEllipseEdge(const std::vector<double>& g, const ge::Point3d& s, const ge::Point3d& e,
                                 bool reversed)
{
    // Reads ten numbers without checking, so the caller must ensure g.size() >= 10: centre,
    // normal, major axis, ratio.
    const ge::Point3d c(g[0], g[1], g[2]);
    const ge::Vector3d n = ge::Vector3d(g[3], g[4], g[5]);
    const ge::Vector3d major(g[6], g[7], g[8]);
    const double ratio = g[9];
    if (n.isZeroLength() || major.isZeroLength() || !(ratio > 0.0))
        return {s, e};
    // Perpendicular to major in the plane of the ellipse, with ratio times its length: normal
    // (0,0,1), major (2,0,0) and ratio 0.5 give (0,1,0).
    const ge::Vector3d minor = n.normal().crossProduct(major) * ratio;
    if (minor.isZeroLength())
        return {s, e};
    auto angle = [&](const ge::Point3d& p) {
        const ge::Vector3d d = p - c;
        // Dividing by the squared lengths measures the point in units of each axis. That yields
        // the ellipse's parameter, which the sampling below needs, and not the plain angle, which
        // differs when the ratio isn't 1.
        return std::atan2(d.dotProduct(minor) / minor.lengthSqrd(), d.dotProduct(major) / major.lengthSqrd());
    };
    const double twoPi = 2.0 * std::numbers::pi;
    // A reversed edge runs against its curve, so the arc is measured from e to s and the samples
    // are turned round at the end.
    double a0 = angle(reversed ? e : s), a1 = angle(reversed ? s : e);
    double sweep = a1 - a0;
    // A damaged body can give points or axes that are not finite numbers.
    if (!std::isfinite(sweep))
        return {s, e};
    // Makes the sweep positive, in the direction of growing parameter: from 3.0 to -3.0 the
    // difference is -6.0, which becomes about 0.283.
    while (sweep <= 1e-12)
        sweep += twoPi;
    // Ends that coincide mean the whole ellipse; rounding could otherwise leave a tiny positive
    // sweep.
    if (s.isEqualTo(e))
        sweep = twoPi;
    // 64 segments for a full turn and proportionally fewer for an arc, but at least two, so that a
    // short arc still has a point between its ends.
    const int n64 = std::max(2, int(std::ceil(64.0 * sweep / twoPi)));
    ge::Point3dArray pts;
    // Runs to n64 inclusive, giving one more point than segments. The first and last points also
    // come from the ellipse formula, not from s and e.
    for (int i = 0; i <= n64; ++i) {
        const double a = a0 + sweep * i / n64;
        pts.push_back(c + major * std::cos(a) + minor * std::sin(a));
    }
    if (reversed)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

} // namespace

ModelerSketch acisSketch(const QByteArray& data, bool binary)
{
    ModelerSketch sk;
    const std::vector<AcisRecord> recs = binary ? acisBinaryRecords(data) : acisTextRecords(data);
    for (const AcisRecord& r : recs) {
        if (r.kind == "point") {
            const std::vector<double> g = acisGeometry(r);
            if (g.size() >= 3)
                sk.points.push_back(ge::Point3d(g[0], g[1], g[2]));
            continue;
        }
        if (r.kind != "edge")
            continue;
        std::vector<ge::Point3d> ends;
        const AcisRecord* curve = nullptr;
        // Index just after the last pointer, where the edge's direction is looked for below.
        size_t last = 0;
        for (size_t i = 0; i < r.values.size(); ++i) {
            const AcisValue& v = r.values[i];
            if (v.kind != AcisValue::Pointer)
                continue;
            last = i + 1;
            const AcisRecord* t = acisTarget(recs, v);
            ge::Point3d p;
            // The first vertex is the start and the second the end, so the pointer order matters.
            // If several curves are referenced, the last one is used.
            if (t && t->kind == "vertex" && ends.size() < 2 && acisVertexPoint(recs, *t, p))
                ends.push_back(p);
            else if (t && t->kind.endsWith("curve"))
                curve = t;
        }
        // An edge without two resolvable ends is left out.
        if (ends.size() != 2)
            continue;
        bool reversed = false;
        if (last < r.values.size()) {
            const AcisValue& s = r.values[last];
            // The direction can be the word "reversed" or the number 1; anything else, or no value
            // at all, counts as forward.
            reversed =
                (s.kind == AcisValue::Word && s.word == "reversed") || (s.kind == AcisValue::Number && s.num == 1.0);
        }
        const std::vector<double> g = curve ? acisGeometry(*curve) : std::vector<double>();
        // Only ellipses with complete geometry are sampled. Other edges become a straight line
        // between their ends, and are left out if the ends coincide, as there would be nothing to
        // draw.
        if (curve && curve->kind == "ellipse-curve" && g.size() >= 10)
            sk.edges.push_back(acisEllipseEdge(g, ends[0], ends[1], reversed));
        else if (!ends[0].isEqualTo(ends[1]))
            sk.edges.push_back({ends[0], ends[1]});
    }
    return sk;
}

} // namespace cad::db::detail
