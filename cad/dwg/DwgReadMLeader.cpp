// Multileaders and multileader styles. Their layout is the same from 2000 on, with fields
// added in 2010 (class version, per-line values, vertical attachment) and 2013 (extend to
// text). A record that does not parse to its exact end is kept as a proxy.

#include "cad/Error.h"
#include "cad/db/MLeader.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgReaderImpl.h"

namespace cad::dwg {

using db::ObjectPtr;

namespace {

// Counts of repeated parts, each at least minBits long in the rest of the data.
uint32_t mleaderCount(BitReader& r, uint32_t count, unsigned minBits)
{
    // The product is taken in 64 bits so that a huge count cannot wrap round and pass. A count of
    // 1000 at 6 bits each needs 6000 bits and throws if only 5000 remain. A zero minBits is raised
    // to 1, so the check still limits the count, while a count of zero passes even at the end of
    // the data.
    if (uint64_t(count) * std::max(minBits, 1u) > r.remaining())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("multileader count out of range"));
    return count;
}

// Reads the nested parts of a multileader and the whole of a style, field by field in stored
// order. Each read moves the shared position, so a field that is skipped, added or moved shifts
// everything after it. It owns nothing: the references must outlive it, and both callers pass the
// data stream of s as r, in the order the members are declared.
struct MLeaderParser {
    DwgReader::Impl& impl;
    DwgStreams& s;
    BitReader& r;

    // Handles are fetched through s and turned into object ids by the reader, so these calls must
    // keep their order among themselves too.
    db::ObjectId H() { return impl.idOf(s.Habs()); }

    db::MLeader::Line line()
    {
        db::MLeader::Line l;
        // A point is three bit doubles of at least 2 bits each, hence 6 bits. The count is checked
        // before reserve, so a corrupt value throws instead of asking for a vast allocation.
        const uint32_t n = mleaderCount(r, r.BL(), 3 * 2);
        l.vertices.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            l.vertices.push_back(r.BD3());
        // The 4 bits are the two longs that begin a break, the segment and the pair count, at 2
        // bits each. The pairs get their own check below.
        const uint32_t nb = mleaderCount(r, r.BL(), 4);
        for (uint32_t i = 0; i < nb; ++i) {
            db::MLeader::LineBreak b;
            b.segment = r.BL();
            const uint32_t np = mleaderCount(r, r.BL(), 6 * 2);
            for (uint32_t k = 0; k < np; ++k) {
                // The first point goes into a local because C++ does not fix the order in which
                // function arguments are evaluated. With both reads inside the call, start and end
                // could be swapped.
                const ge::Point3d a = r.BD3();
                b.pairs.emplace_back(a, r.BD3());
            }
            l.breaks.push_back(std::move(b));
        }
        l.index = int(r.BL());
        // Before 2010 these values are not stored for each line, so the fields of l keep what its
        // constructor gave them.
        if (s.r2010()) {
            l.leaderType = r.BS();
            l.color = s.CMC();
            l.linetype = H();
            // The cast brings back negative values: a stored 0xFFFFFFFF becomes -1.
            l.lineWeight = int32_t(r.BL());
            l.arrowSize = r.BD();
            l.arrowhead = H();
            l.overrideFlags = r.BL();
        }
        return l;
    }

    db::MLeader::Root root()
    {
        db::MLeader::Root t;
        t.contentValid = r.B();
        t.unknownFlag = r.B();
        t.connectionPoint = r.BD3();
        t.direction = r.BD3v();
        // Two points to a break, so at least 12 bits: 10 breaks need 120 bits left in the data.
        const uint32_t nb = mleaderCount(r, r.BL(), 6 * 2);
        for (uint32_t i = 0; i < nb; ++i) {
            const ge::Point3d a = r.BD3();
            t.breaks.emplace_back(a, r.BD3());
        }
        t.index = int(r.BL());
        t.landingDistance = r.BD();
        // 4 bits is a loose lower bound, since a line holds at least three longs. A bound that is
        // too low only rejects later, but one that is too high would refuse valid records.
        const uint32_t nl = mleaderCount(r, r.BL(), 4);
        for (uint32_t i = 0; i < nl; ++i)
            t.lines.push_back(line());
        if (s.r2010())
            t.attachmentDirection = r.BS();
        return t;
    }

    // Reads the roots, each of which reads its own lines, and then the content they point to. The
    // result is returned by value, so a throw part way hands nothing to the entity.
    db::MLeader::Context context()
    {
        db::MLeader::Context c;
        const uint32_t nr = mleaderCount(r, r.BL(), 8);
        for (uint32_t i = 0; i < nr; ++i)
            c.roots.push_back(root());
        c.scale = r.BD();
        c.contentBasePoint = r.BD3();
        c.textHeight = r.BD();
        c.arrowSize = r.BD();
        c.landingGap = r.BD();
        c.textLeftAttachment = r.BS();
        c.textRightAttachment = r.BS();
        c.textAlignment = r.BS();
        c.blockConnection = r.BS();
        c.hasText = r.B();
        // Text and block exclude each other. The block flag is stored only when the text flag is
        // clear, so reading it in both cases would shift the rest by one bit. With both flags
        // clear there is no content and reading goes on at the base point.
        if (c.hasText) {
            db::MLeader::TextContent& t = c.text;
            t.contents = s.T();
            t.normal = r.BD3v();
            t.style = H();
            t.location = r.BD3();
            t.direction = r.BD3v();
            t.rotation = r.BD();
            t.width = r.BD();
            t.height = r.BD();
            t.lineSpacingFactor = r.BD();
            t.lineSpacingStyle = r.BS();
            t.color = s.CMC();
            t.attachment = r.BS();
            t.flowDirection = r.BS();
            t.backgroundColor = s.CMC();
            t.backgroundScale = r.BD();
            t.backgroundTransparency = r.BL();
            t.backgroundOn = r.B();
            t.backgroundMask = r.B();
            t.columnType = r.BS();
            t.autoHeight = r.B();
            t.columnWidth = r.BD();
            t.columnGutter = r.BD();
            t.columnFlowReversed = r.B();
            const uint32_t n = mleaderCount(r, r.BL(), 2);
            for (uint32_t i = 0; i < n; ++i)
                t.columnSizes.push_back(r.BD());
            t.wordBreak = r.B();
            t.unknownFlag = r.B();
        } else {
            c.hasBlock = r.B();
            if (c.hasBlock) {
                db::MLeader::BlockContent& b = c.block;
                b.block = H();
                b.normal = r.BD3v();
                b.location = r.BD3();
                // The scale is stored as three doubles like a point, so it is read as one and then
                // converted.
                const ge::Point3d sc = r.BD3();
                b.scale = ge::Scale3d(sc.x, sc.y, sc.z);
                b.rotation = r.BD();
                b.color = s.CMC();
                // The sixteen matrix values are stored row by row, so the column must be the inner
                // loop.
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 4; ++col)
                        b.transform(row, col) = r.BD();
            }
        }
        c.basePoint = r.BD3();
        c.baseDirection = r.BD3v();
        c.baseVertical = r.BD3v();
        c.normalReversed = r.B();
        if (s.r2010()) {
            c.textBottomAttachment = r.BS();
            c.textTopAttachment = r.BS();
        }
        return c;
    }

    void properties(db::MLeader* e)
    {
        db::MLeader::Properties p;
        // The style handle comes first in the record and goes straight to the entity. The other
        // values gather in p and are set together at the end, so a throw in between leaves the
        // style changed but not the properties.
        e->setStyle(H());
        p.overrideFlags = r.BL();
        p.leaderType = r.BS();
        p.lineColor = s.CMC();
        p.lineType = H();
        p.lineWeight = int32_t(r.BL());
        p.landingEnabled = r.B();
        p.doglegEnabled = r.B();
        p.doglegLength = r.BD();
        p.arrowhead = H();
        p.arrowSize = r.BD();
        p.contentType = r.BS();
        p.textStyle = H();
        p.textLeftAttachment = r.BS();
        p.textRightAttachment = r.BS();
        p.textAngleType = r.BS();
        p.textAlignment = r.BS();
        p.textColor = s.CMC();
        p.textFrame = r.B();
        p.blockContent = H();
        p.blockColor = s.CMC();
        const ge::Point3d sc = r.BD3();
        p.blockScale = ge::Scale3d(sc.x, sc.y, sc.z);
        p.blockRotation = r.BD();
        p.blockConnection = r.BS();
        p.annotationScaleEnabled = r.B();
        // This list is present only before 2010. Its bound of 1 bit counts the flag alone and
        // leaves the handle out.
        if (!s.r2010()) {
            const uint32_t n = mleaderCount(r, r.BL(), 1);
            for (uint32_t i = 0; i < n; ++i) {
                db::MLeader::ArrowheadOverride a;
                a.isDefault = r.B();
                a.arrowhead = H();
                p.arrowheads.push_back(a);
            }
        }
        // The 4 bits cover the index and the width at 2 bits each; handle and text are left out of
        // the bound.
        const uint32_t nl = mleaderCount(r, r.BL(), 4);
        for (uint32_t i = 0; i < nl; ++i) {
            db::MLeader::BlockLabel b;
            b.attributeDefinition = H();
            b.text = s.T();
            b.uiIndex = r.BS();
            b.width = r.BD();
            p.blockLabels.push_back(std::move(b));
        }
        p.textDirectionNegative = r.B();
        p.ipeAlign = r.BS();
        p.justification = r.BS();
        p.scaleFactor = r.BD();
        if (s.r2010()) {
            p.attachmentDirection = r.BS();
            p.textBottomAttachment = r.BS();
            p.textTopAttachment = r.BS();
        }
        if (s.r2013())
            p.extendToText = r.B();
        e->setProperties(p);
    }

    void style(db::MLeaderStyle* st)
    {
        db::MLeaderStyle::Data d;
        // The value is dropped but must still be consumed, or the content type would be read from
        // its bits. For a multileader the caller does this before context().
        if (s.r2010())
            r.BS(); // class version
        d.contentType = r.BS();
        d.drawMLeaderOrder = r.BS();
        d.drawLeaderOrder = r.BS();
        d.maxLeaderPoints = int(r.BL());
        d.firstSegmentAngle = r.BD();
        d.secondSegmentAngle = r.BD();
        d.leaderType = r.BS();
        d.lineColor = s.CMC();
        d.lineType = H();
        d.lineWeight = int32_t(r.BL());
        d.landingEnabled = r.B();
        d.landingGap = r.BD();
        d.doglegEnabled = r.B();
        d.doglegLength = r.BD();
        d.description = s.T();
        d.arrowhead = H();
        d.arrowSize = r.BD();
        d.defaultText = s.T();
        d.textStyle = H();
        d.textLeftAttachment = r.BS();
        d.textRightAttachment = r.BS();
        d.textAngleType = r.BS();
        d.textAlignment = r.BS();
        d.textColor = s.CMC();
        d.textHeight = r.BD();
        d.textFrame = r.B();
        d.alwaysAlignTextLeft = r.B();
        d.alignSpace = r.BD();
        d.block = H();
        d.blockColor = s.CMC();
        const ge::Point3d sc = r.BD3();
        d.blockScale = ge::Scale3d(sc.x, sc.y, sc.z);
        d.blockScaleEnabled = r.B();
        d.blockRotation = r.BD();
        d.blockRotationEnabled = r.B();
        d.blockConnection = r.BS();
        d.scale = r.BD();
        d.propertyChanged = r.B();
        d.annotative = r.B();
        d.breakSize = r.BD();
        if (s.r2010()) {
            d.attachmentDirection = r.BS();
            d.textBottomAttachment = r.BS();
            d.textTopAttachment = r.BS();
        }
        if (s.r2013())
            d.extendToText = r.B();
        // Set only once everything has been read, so a throw above leaves the style's data as it
        // was.
        st->setData(d);
    }
};

// Whether the data was read exactly to its end and the strings and handles not overrun.
bool mleaderReadToEnd(const DwgStreams& s, uint64_t dataEnd)
{
    // The environment is looked up on the first call only, so setting the variable later in the
    // run has no effect.
    static const bool trace = qEnvironmentVariableIsSet("MORVA_DWG_TRACE");
    // Prints the bits left over: 5 means five were not read, -5 means reading ran five past the
    // end.
    if (trace)
        fprintf(stderr, "multileader data end %lld\n", (long long)dataEnd - (long long)s.dat.pos());
    return readToDataEnd(s, dataEnd);
}

} // namespace

// One that does not parse to its end is kept with its data (its row says so).
void DwgReader::Impl::readMLeader(DwgRecordRead& rec, db::MLeader& e)
{
    DwgStreams& s = rec.s;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readHandles(rec);
    // The parser works on the same stream object, so the version read below also moves its
    // position.
    MLeaderParser p{*this, s, s.dat};
    if (s.r2010())
        s.dat.BS(); // class version
    // The context is stored ahead of the properties, so these two calls cannot change places.
    e.setContext(p.context());
    p.properties(&e);
    // By now the entity is already filled in, so it is the throw, not the entity's state, that
    // tells the caller the record failed.
    if (!mleaderReadToEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("multileader data left over"));
}

// Follows the same steps as the entity, except that style() consumes the class version itself.
// Reading it here as well would shift every field from 2010 on.
void DwgReader::Impl::readMLeaderStyle(DwgRecordRead& rec, db::MLeaderStyle& st)
{
    DwgStreams& s = rec.s;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readHandles(rec);
    MLeaderParser p{*this, s, s.dat};
    p.style(&st);
    if (!mleaderReadToEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("multileader style data left over"));
}

} // namespace cad::dwg
