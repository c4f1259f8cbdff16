// Multileaders and multileader styles in the layout of 2007 files.

#include "cad/db/MLeader.h"
#include "cad/dwg/DwgWriterImpl.h"

namespace cad::dwg {

namespace {

// Turns a multileader or its style into a sequence of fields that a reader must take back in the
// same order, since nothing in the record names a field. Plain values go to dat, while texts
// through T and references through H gather in streams of their own that are joined on when the
// record is closed, so order matters only among calls to the same stream. Lists are preceded by
// their count and optional parts by a flag. Both writers expect the caller to have opened the
// record and to close it afterwards.
void mleaderPoint(BitWriter& w, const ge::Point3d& p) { w.BD3(p); }
void mleaderVector(BitWriter& w, const ge::Vector3d& v) { w.BD3(ge::Point3d(v.x, v.y, v.z)); }

} // namespace

// The annotation context goes first, then the entity's own properties. Arrow size, text
// attachments and block connection occur in both parts and are taken from their own structure each
// time, so a change to one does not reach the other.
void DwgWriter::Impl::writeMLeader(const db::MLeader* e)
{
    // The common handles must head the handle stream, before the style and block references below.
    // Being in another stream, they can be issued before the data.
    commonEntityHandles(e);
    const db::MLeader::Context& c = e->context();
    dat.BL(uint32_t(c.roots.size()));
    for (const db::MLeader::Root& r : c.roots) {
        dat.B(r.contentValid);
        dat.B(r.unknownFlag);
        mleaderPoint(dat, r.connectionPoint);
        mleaderVector(dat, r.direction);
        // The count is of pairs, not of points: two breaks give a 2 followed by four points.
        dat.BL(uint32_t(r.breaks.size()));
        for (const auto& [a, b] : r.breaks) {
            mleaderPoint(dat, a);
            mleaderPoint(dat, b);
        }
        dat.BL(uint32_t(r.index));
        dat.BD(r.landingDistance);
        dat.BL(uint32_t(r.lines.size()));
        for (const db::MLeader::Line& l : r.lines) {
            dat.BL(uint32_t(l.vertices.size()));
            for (const ge::Point3d& p : l.vertices)
                mleaderPoint(dat, p);
            dat.BL(uint32_t(l.breaks.size()));
            for (const db::MLeader::LineBreak& b : l.breaks) {
                // A line break names its segment once and then carries a counted list of its own,
                // so three pairs on one segment cost one entry.
                dat.BL(b.segment);
                dat.BL(uint32_t(b.pairs.size()));
                for (const auto& [p, q] : b.pairs) {
                    mleaderPoint(dat, p);
                    mleaderPoint(dat, q);
                }
            }
            dat.BL(uint32_t(l.index));
        }
    }
    dat.BD(c.scale);
    mleaderPoint(dat, c.contentBasePoint);
    dat.BD(c.textHeight);
    dat.BD(c.arrowSize);
    dat.BD(c.landingGap);
    dat.BS(uint16_t(c.textLeftAttachment));
    dat.BS(uint16_t(c.textRightAttachment));
    dat.BS(uint16_t(c.textAlignment));
    dat.BS(uint16_t(c.blockConnection));
    dat.B(c.hasText);
    // Text takes precedence over a block. With hasText set, hasBlock is not written at all, so a
    // reader may look for that flag only after it has read false here.
    if (c.hasText) {
        const db::MLeader::TextContent& t = c.text;
        T(t.contents);
        mleaderVector(dat, t.normal);
        H(kHardPointer, t.style);
        mleaderPoint(dat, t.location);
        mleaderVector(dat, t.direction);
        dat.BD(t.rotation);
        dat.BD(t.width);
        dat.BD(t.height);
        dat.BD(t.lineSpacingFactor);
        dat.BS(uint16_t(t.lineSpacingStyle));
        CMC(t.color);
        dat.BS(uint16_t(t.attachment));
        dat.BS(uint16_t(t.flowDirection));
        CMC(t.backgroundColor);
        dat.BD(t.backgroundScale);
        dat.BL(t.backgroundTransparency);
        dat.B(t.backgroundOn);
        dat.B(t.backgroundMask);
        dat.BS(uint16_t(t.columnType));
        dat.B(t.autoHeight);
        dat.BD(t.columnWidth);
        dat.BD(t.columnGutter);
        dat.B(t.columnFlowReversed);
        dat.BL(uint32_t(t.columnSizes.size()));
        for (double d : t.columnSizes)
            dat.BD(d);
        dat.B(t.wordBreak);
        dat.B(t.unknownFlag);
    } else {
        dat.B(c.hasBlock);
        if (c.hasBlock) {
            const db::MLeader::BlockContent& b = c.block;
            H(kHardPointer, b.block);
            mleaderVector(dat, b.normal);
            mleaderPoint(dat, b.location);
            dat.BD3(ge::Point3d(b.scale.sx, b.scale.sy, b.scale.sz));
            dat.BD(b.rotation);
            CMC(b.color);
            // Sixteen doubles go out row by row: row 0 with columns 0 to 3, then row 1, and so on.
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                    dat.BD(b.transform(row, col));
        }
    }
    mleaderPoint(dat, c.basePoint);
    mleaderVector(dat, c.baseDirection);
    mleaderVector(dat, c.baseVertical);
    dat.B(c.normalReversed);

    const db::MLeader::Properties& p = e->properties();
    // The text branch and the block branch each put one handle before this one, and an empty
    // context puts none, so the position of the style handle follows from hasText and hasBlock.
    H(kHardPointer, e->style());
    dat.BL(p.overrideFlags);
    dat.BS(uint16_t(p.leaderType));
    CMC(p.lineColor);
    H(kHardPointer, p.lineType);
    dat.BL(uint32_t(p.lineWeight));
    dat.B(p.landingEnabled);
    dat.B(p.doglegEnabled);
    dat.BD(p.doglegLength);
    H(kHardPointer, p.arrowhead);
    dat.BD(p.arrowSize);
    dat.BS(uint16_t(p.contentType));
    H(kHardPointer, p.textStyle);
    dat.BS(uint16_t(p.textLeftAttachment));
    dat.BS(uint16_t(p.textRightAttachment));
    dat.BS(uint16_t(p.textAngleType));
    dat.BS(uint16_t(p.textAlignment));
    CMC(p.textColor);
    dat.B(p.textFrame);
    H(kHardPointer, p.blockContent);
    CMC(p.blockColor);
    dat.BD3(ge::Point3d(p.blockScale.sx, p.blockScale.sy, p.blockScale.sz));
    dat.BD(p.blockRotation);
    dat.BS(uint16_t(p.blockConnection));
    dat.B(p.annotationScaleEnabled);
    dat.BL(uint32_t(p.arrowheads.size()));
    // The flag lies in the data and the arrowhead in the handle stream; they are matched by
    // position alone, so a null arrowhead must still be written.
    for (const db::MLeader::ArrowheadOverride& a : p.arrowheads) {
        dat.B(a.isDefault);
        H(kHardPointer, a.arrowhead);
    }
    dat.BL(uint32_t(p.blockLabels.size()));
    // Each label is spread over three streams: definition, text, then index and width. Skipping a
    // label in one of them would shift the ones after it.
    for (const db::MLeader::BlockLabel& b : p.blockLabels) {
        H(kHardPointer, b.attributeDefinition);
        T(b.text);
        dat.BS(uint16_t(b.uiIndex));
        dat.BD(b.width);
    }
    dat.B(p.textDirectionNegative);
    dat.BS(uint16_t(p.ipeAlign));
    dat.BS(uint16_t(p.justification));
    dat.BD(p.scaleFactor);
}

void DwgWriter::Impl::writeMLeaderStyle(const db::MLeaderStyle* st)
{
    // Owner, reactors and extension dictionary come first in the handle stream, followed by line
    // type, arrowhead, text style and block in the order of the calls below.
    commonObjectHandles(st);
    const db::MLeaderStyle::Data& d = st->data();
    dat.BS(uint16_t(d.contentType));
    dat.BS(uint16_t(d.drawMLeaderOrder));
    dat.BS(uint16_t(d.drawLeaderOrder));
    dat.BL(uint32_t(d.maxLeaderPoints));
    dat.BD(d.firstSegmentAngle);
    dat.BD(d.secondSegmentAngle);
    dat.BS(uint16_t(d.leaderType));
    CMC(d.lineColor);
    H(kHardPointer, d.lineType);
    dat.BL(uint32_t(d.lineWeight));
    dat.B(d.landingEnabled);
    dat.BD(d.landingGap);
    dat.B(d.doglegEnabled);
    dat.BD(d.doglegLength);
    T(d.description);
    H(kHardPointer, d.arrowhead);
    dat.BD(d.arrowSize);
    T(d.defaultText);
    H(kHardPointer, d.textStyle);
    dat.BS(uint16_t(d.textLeftAttachment));
    dat.BS(uint16_t(d.textRightAttachment));
    dat.BS(uint16_t(d.textAngleType));
    dat.BS(uint16_t(d.textAlignment));
    CMC(d.textColor);
    dat.BD(d.textHeight);
    dat.B(d.textFrame);
    dat.B(d.alwaysAlignTextLeft);
    dat.BD(d.alignSpace);
    H(kHardPointer, d.block);
    CMC(d.blockColor);
    dat.BD3(ge::Point3d(d.blockScale.sx, d.blockScale.sy, d.blockScale.sz));
    dat.B(d.blockScaleEnabled);
    dat.BD(d.blockRotation);
    dat.B(d.blockRotationEnabled);
    dat.BS(uint16_t(d.blockConnection));
    dat.BD(d.scale);
    dat.B(d.propertyChanged);
    dat.B(d.annotative);
    dat.BD(d.breakSize);
}

} // namespace cad::dwg
