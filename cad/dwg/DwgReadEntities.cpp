// Entities of a DWG file: the common entity data and the entity kinds of the core.

#include "cad/db/Arc.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/Circle.h"
#include "cad/db/Dimension.h"
#include "cad/db/Ellipse.h"
#include "cad/db/Hatch.h"
#include "cad/db/Leader.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Point.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/RayXline.h"
#include "cad/db/Solid.h"
#include "cad/db/Spline.h"
#include "cad/db/Text.h"
#include "cad/db/Viewport.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgUtil.h"

namespace cad::dwg {

using db::ObjectPtr;

namespace {
// Dimension kinds that have a class instead of a fixed type number.
constexpr int kArcDimensionKind = 0x10001;

[[noreturn]] void corruptEntity(uint64_t handle, const char* why)
{
    throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt entity %1: %2")
                                            .arg(db::Handle(handle).ascii(), QLatin1String(why)));
}
} // namespace

void DwgReader::Impl::readEntityCommon(DwgStreams& s, db::Entity* ent, DwgEntityFlags& f)
{
    BitReader& r = s.dat;
    readEed(s, ent);
    // Proxy graphics.
    if (r.B()) {
        uint64_t size = s.r2010() ? r.BLL() : r.RL();
        if (size > r.remaining() / 8)
            corruptEntity(s.handle, "graphics size out of range");
        if (auto* p = dynamic_cast<db::ProxyEntity*>(ent)) {
            db::ProxyData pd = p->proxyData();
            pd.graphics.resize(qsizetype(size));
            r.bytes(reinterpret_cast<uint8_t*>(pd.graphics.data()), size_t(size));
            p->setProxyData(pd);
        } else {
            r.skip(size * 8);
        }
    }
    if (ver <= FileVersion::R14) {
        const uint64_t bits = r.RL();
        if (objStartBit + bits > objEndBit)
            corruptEntity(s.handle, "bit size out of range");
        objHandleBit = objStartBit + bits;
        s.hdl = BitReader(r.data(), r.sizeBytes());
        s.hdl.setEnd(objEndBit);
        s.hdl.setPos(objHandleBit);
        s.hp = &s.hdl;
        s.dat.setEnd(objHandleBit);
    }
    f.entMode = r.BB();
    const uint32_t numReactors = r.BL();
    if (uint64_t(numReactors) * 8 > s.hp->remaining())
        corruptEntity(s.handle, "too many reactors");
    f.numReactors = int(numReactors);
    if (ver <= FileVersion::R14)
        f.byLayerLt = r.B();
    if (s.r2004())
        f.xdicMissing = r.B();
    if (ver <= FileVersion::R2000)
        f.noLinks = r.B();
    if (s.r2013())
        r.B(); // binary data present
    // Colour
    if (s.r2004()) {
        const unsigned raw = r.BS();
        const int index = int(raw & 0x1FF);
        const unsigned flags = raw >> 8;
        cm::Color c = colorFromIndex(index);
        if (flags & 0x20)
            ent->setTransparency(r.BL());
        if (flags & 0x40) {
            f.colorHandle = true;
            s.Habs();
        } else if (flags & 0x80) {
            const uint32_t rgb = r.BL();
            c = colorFromPacked(rgb, index);
            if ((rgb >> 24) == 0)
                c = cm::Color::fromRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        }
        QString name, book;
        if ((flags & 0x41) == 0x41)
            name = s.T();
        if ((flags & 0x42) == 0x42)
            book = s.T();
        if (!name.isEmpty() || !book.isEmpty())
            c.setNames(name, book);
        ent->setColor(c);
    } else {
        ent->setColor(colorFromIndex(int(r.BSs())));
    }
    ent->setLinetypeScale(r.BD());
    if (s.r2000()) {
        f.ltypeFlags = r.BB();
        f.plotFlags = r.BB();
    }
    if (s.r2007()) {
        f.materialFlags = r.BB();
        f.shadowFlags = r.RC();
        ent->setShadowFlags(f.shadowFlags);
    }
    if (s.r2010()) {
        f.fullVs = r.B();
        f.faceVs = r.B();
        f.edgeVs = r.B();
    }
    const int invisible = r.BS();
    ent->setVisibility((invisible & 1) ? db::kInvisible : db::kVisible);
    if (s.r2000())
        ent->setLineWeight(db::LineWeight(lineWeightFromIndex(r.RC())));
}

// A vertex that holds only its flags and position (3-D polyline and mesh vertices).
void DwgReader::Impl::readPointVertex(DwgStreams& s, db::Entity* e, DwgObjectInfo& oi, int& flags, ge::Point3d& position)
{
    DwgEntityFlags f;
    readEntityCommon(s, e, f);
    flags = s.dat.RC();
    position = s.dat.BD3();
    readEntityHandles(s, e, oi, f);
}

// Sub-entities of an insert, polyline or mesh: first and last before 2004, a list after; then SEQEND.
void DwgReader::Impl::readSubEntities(DwgStreams& s, uint64_t handle, uint32_t numOwned, const char* tooMany)
{
    SubFix sub;
    sub.parent = handle;
    if (!s.r2004()) {
        sub.first = s.Habs();
        sub.last = s.Habs();
    } else {
        if (uint64_t(numOwned) * 8 > s.hp->remaining())
            corruptEntity(handle, tooMany);
        sub.ownedList = true;
        sub.owned.reserve(numOwned);
        for (uint32_t i = 0; i < numOwned; ++i)
            sub.owned.push_back(s.Habs());
    }
    sub.seqend = s.Habs();
    subs.push_back(std::move(sub));
}

void DwgReader::Impl::readEntityHandles(DwgStreams& s, db::Entity* ent, DwgObjectInfo& oi, const DwgEntityFlags& f)
{
    oi.entMode = f.entMode;
    if (f.entMode == 0)
        oi.owner = s.Habs();
    for (int i = 0; i < f.numReactors; ++i) {
        const uint64_t h = s.Habs();
        if (h)
            ent->addPersistentReactor(idOf(h));
    }
    if (!f.xdicMissing) {
        const uint64_t x = s.Habs();
        if (x)
            ent->setExtensionDictionary(idOf(x));
    }
    if (ver <= FileVersion::R14) {
        ent->setLayer(idOf(s.Habs(), lastLayer));
        if (!f.byLayerLt)
            ent->setLinetype(idOf(s.Habs(), lastLinetype));
        else
            ent->setLinetype(idOf(hLtByLayer, lastLinetype));
    }
    if (ver <= FileVersion::R2000 && !f.noLinks) {
        oi.prev = s.Habs();
        oi.next = s.Habs();
    }
    if (s.r2000()) {
        ent->setLayer(idOf(s.Habs(), lastLayer));
        switch (f.ltypeFlags) {
        case 0: ent->setLinetype(idOf(hLtByLayer, lastLinetype)); break;
        case 1: ent->setLinetype(idOf(hLtByBlock, lastLinetype)); break;
        case 2: ent->setLinetype(idOf(hLtContinuous, lastLinetype)); break;
        default: ent->setLinetype(idOf(s.Habs(), lastLinetype)); break;
        }
    }
    if (s.r2007()) {
        if (f.materialFlags == 3)
            ent->setMaterial(idOf(s.Habs()));
        if (f.shadowFlags == 3)
            s.Habs();
    }
    if (s.r2000() && f.plotFlags == 3)
        ent->setPlotStyleName(idOf(s.Habs()));
    if (s.r2010()) {
        if (f.fullVs)
            s.Habs();
        if (f.faceVs)
            s.Habs();
        if (f.edgeVs)
            s.Habs();
    }
}

bool DwgReader::Impl::readEntity(DwgStreams& s, int type, const QString& dxfName, uint64_t handle, DwgObjectInfo& oi,
                                 ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    (void)dxfName;
    (void)handle;

    switch (type) {
    case 0x13: { // LINE
        auto e = db::Line::createObject();
        readEntityCommon(s, e.get(), f);
        ge::Point3d a, b;
        if (!s.r2000()) {
            a = r.BD3();
            b = r.BD3();
        } else {
            const bool zZero = r.B();
            a.x = r.RD();
            b.x = r.DD(a.x);
            a.y = r.RD();
            b.y = r.DD(a.y);
            if (!zZero) {
                a.z = r.RD();
                b.z = r.DD(a.z);
            }
        }
        e->setStartPoint(a);
        e->setEndPoint(b);
        e->setThickness(r.BT(ver));
        e->setNormal(r.BE(ver));
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x12: { // CIRCLE
        auto e = db::Circle::createObject();
        readEntityCommon(s, e.get(), f);
        e->setCenter(r.BD3());
        e->setRadius(r.BD());
        e->setThickness(r.BT(ver));
        e->setNormal(r.BE(ver));
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x04: // BLOCK
    case 0x05: // ENDBLK
    {
        // Markers of block definitions: their data lives with the block record.
        auto e = db::ProxyEntity::createObject();
        readEntityCommon(s, e.get(), f);
        const uint64_t ownData = s.dat.pos();
        if (type == 0x04)
            blockEntityNames[handle] = s.T();
        readEntityHandles(s, e.get(), oi, f);
        keptEntityBits = {ownData, s.hp->pos()};
        oi.marker = true;
        out = e;
        return true;
    }
    case 0x06: { // SEQEND
        auto e = db::SequenceEnd::createObject();
        readEntityCommon(s, e.get(), f);
        readEntityHandles(s, e.get(), oi, f);
        oi.marker = true;
        out = e;
        return true;
    }
    case 0x11: { // ARC
        auto e = db::Arc::createObject();
        readEntityCommon(s, e.get(), f);
        e->setCenter(r.BD3());
        e->setRadius(r.BD());
        e->setThickness(r.BT(ver));
        e->setNormal(r.BE(ver));
        e->setStartAngle(r.BD());
        e->setEndAngle(r.BD());
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x23: { // ELLIPSE
        auto e = db::Ellipse::createObject();
        readEntityCommon(s, e.get(), f);
        const ge::Point3d c = r.BD3();
        const ge::Vector3d major = r.BD3v();
        const ge::Vector3d normal = r.BD3v();
        const double ratio = r.BD();
        const double a0 = r.BD();
        const double a1 = r.BD();
        try {
            e->set(c, normal, major, ratio, a0, a1);
        } catch (const Error&) {
            e->setCenter(c); // degenerate axes: keep what can be kept
        }
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x28:   // RAY
    case 0x29: { // XLINE
        ObjectPtr<db::Entity> e;
        ge::Point3d p;
        ge::Vector3d v;
        if (type == 0x28) {
            auto ray = db::Ray::createObject();
            readEntityCommon(s, ray.get(), f);
            p = r.BD3();
            v = r.BD3v();
            ray->setBasePoint(p);
            if (v.length() > 0)
                ray->setUnitDir(v);
            e = ray;
        } else {
            auto xl = db::Xline::createObject();
            readEntityCommon(s, xl.get(), f);
            p = r.BD3();
            v = r.BD3v();
            xl->setBasePoint(p);
            if (v.length() > 0)
                xl->setUnitDir(v);
            e = xl;
        }
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x24: { // SPLINE
        auto e = db::Spline::createObject();
        readEntityCommon(s, e.get(), f);
        int scenario = int(r.BL());
        int splineFlags = 0, knotParam = 0;
        if (s.r2013()) {
            splineFlags = int(r.BL());
            knotParam = int(r.BL());
            if (splineFlags & 1)
                scenario = 2;
            if (knotParam == 15)
                scenario = 1;
        }
        const int degree = int(r.BL());
        if (scenario & 1) {
            const bool rational = r.B();
            const bool closed = r.B();
            const bool periodic = r.B();
            const double knotTol = r.BD();
            const double ctrlTol = r.BD();
            const uint32_t numKnots = r.BL();
            const uint32_t numCtrl = r.BL();
            const bool weighted = r.B();
            if (uint64_t(numKnots) * 2 + uint64_t(numCtrl) * 6 > r.remaining())
                corruptEntity(handle, "too many spline points");
            std::vector<double> knots(numKnots);
            for (double& k : knots)
                k = r.BD();
            ge::Point3dArray ctrl;
            std::vector<double> weights;
            ctrl.reserve(numCtrl);
            for (uint32_t i = 0; i < numCtrl; ++i) {
                ctrl.push_back(r.BD3());
                if (weighted)
                    weights.push_back(r.BD());
            }
            try {
                e->setNurbsData(degree, rational || weighted, closed, periodic, ctrl, knots, weights, ctrlTol, knotTol);
            } catch (const Error&) {
            }
        } else {
            const double fitTol = r.BD();
            const ge::Vector3d t0 = r.BD3v();
            const ge::Vector3d t1 = r.BD3v();
            const uint32_t numFit = r.BL();
            if (uint64_t(numFit) * 6 > r.remaining())
                corruptEntity(handle, "too many spline points");
            ge::Point3dArray fit;
            fit.reserve(numFit);
            for (uint32_t i = 0; i < numFit; ++i)
                fit.push_back(r.BD3());
            try {
                e->setFitData(fit, degree, fitTol, t0, t1);
            } catch (const Error&) {
            }
        }
        if (s.r2013()) {
            e->setSplineFlags(splineFlags);
            e->setKnotParameterization(knotParam);
        }
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x01:   // TEXT
    case 0x02:   // ATTRIB
    case 0x03: { // ATTDEF
        ObjectPtr<db::Text> e;
        ObjectPtr<db::Attribute> att;
        ObjectPtr<db::AttributeDefinition> def;
        if (type == 0x02) {
            att = db::Attribute::createObject();
            e = att;
        } else if (type == 0x03) {
            def = db::AttributeDefinition::createObject();
            e = def;
        } else {
            e = db::Text::createObject();
        }
        readEntityCommon(s, e.get(), f);
        double elevation = 0.0, oblique = 0.0, rotation = 0.0, height, widthFactor = 1.0, thickness = 0.0;
        ge::Point2d ins, align;
        ge::Vector3d normal(0.0, 0.0, 1.0);
        int generation = 0, horz = 0, vert = 0;
        QString text;
        if (!s.r2000()) {
            elevation = r.BD();
            ins = r.RD2();
            align = r.RD2();
            normal = r.BD3v();
            thickness = r.BD();
            oblique = r.BD();
            rotation = r.BD();
            height = r.BD();
            widthFactor = r.BD();
            text = s.T();
            generation = r.BS();
            horz = r.BS();
            vert = r.BS();
        } else {
            const int df = r.RC();
            if (!(df & 0x01))
                elevation = r.RD();
            ins = r.RD2();
            align = ins;
            if (!(df & 0x02))
                align = r.DD2(ins);
            normal = r.BE(ver);
            thickness = r.BT(ver);
            if (!(df & 0x04))
                oblique = r.RD();
            if (!(df & 0x08))
                rotation = r.RD();
            height = r.RD();
            if (!(df & 0x10))
                widthFactor = r.RD();
            text = s.T();
            if (!(df & 0x20))
                generation = r.BS();
            if (!(df & 0x40))
                horz = r.BS();
            if (!(df & 0x80))
                vert = r.BS();
        }
        e->setTextString(text);
        e->setNormal(normal);
        e->setPosition(ge::Point3d(ins.x, ins.y, elevation));
        e->setAlignmentPoint(ge::Point3d(align.x, align.y, elevation));
        e->setThickness(thickness);
        e->setOblique(oblique);
        e->setRotation(rotation);
        e->setHeight(height);
        e->setWidthFactor(widthFactor);
        e->setGenerationFlags(generation);
        e->setHorizontalMode(db::TextHorzMode(horz >= 0 && horz <= 5 ? horz : 0));
        e->setVerticalMode(db::TextVertMode(vert >= 0 && vert <= 3 ? vert : 0));
        if (type != 0x01) {
            if (s.r2010())
                r.RC(); // class version
            if (s.r2018()) {
                const int kind = r.RC();
                if (kind > 1) {
                    // Multi-line attributes of 2018: the text of the multi-line form, the tag
                    // and a definition's prompt end the text stream; the flags and the lock
                    // end the data, before a definition's class version. The fields of the
                    // multi-line form are not read: it keeps its text, at the attribute's place.
                    // The data ends where the text stream begins (its size before the flag
                    // that ends the data).
                    uint64_t dataEnd = objHandleBit - 1;
                    {
                        BitReader f(r.data(), r.sizeBytes());
                        f.setPos(objHandleBit - 1);
                        if (f.B() && objHandleBit >= 33) {
                            uint64_t at = objHandleBit - 17;
                            f.setPos(at);
                            uint64_t size = f.RS();
                            if (size & 0x8000) {
                                at -= 16;
                                f.setPos(at);
                                size = (size & 0x7FFF) | (uint64_t(f.RS()) << 15);
                            }
                            dataEnd = size <= at ? at - size : 0;
                        }
                    }
                    const unsigned tailBits = att ? 9 : 17;
                    if (dataEnd < r.pos() + tailBits)
                        corruptEntity(handle, "multi-line attribute too short");
                    BitReader tail = r;
                    tail.setEnd(dataEnd);
                    tail.setPos(dataEnd - tailBits);
                    const int flags = tail.RC();
                    const bool lockPosition = tail.B();
                    QStringList texts;
                    while (s.str->remaining() >= 16)
                        texts << s.T();
                    if (texts.size() < (att ? 2 : 3) || flags > 0x0F)
                        corruptEntity(handle, "multi-line attribute not understood");
                    db::MTextAttributeData m;
                    m.contents = texts.front();
                    m.location = e->position();
                    m.height = e->height();
                    if (att) {
                        att->setTag(texts.back());
                        att->setAttributeFlags(flags);
                        att->setLockPositionInBlock(lockPosition);
                        att->setMTextAttributeData(true, m);
                    } else {
                        def->setTag(texts[texts.size() - 2]);
                        def->setPrompt(texts.back());
                        def->setAttributeFlags(flags);
                        def->setLockPositionInBlock(lockPosition);
                        def->setMTextAttributeData(true, m);
                    }
                    readEntityHandles(s, e.get(), oi, f);
                    // The text style is the last handle.
                    uint64_t style = 0;
                    while (s.hp->remaining() >= 8) {
                        const uint64_t at = s.hp->pos();
                        try {
                            if (const uint64_t h = s.Habs())
                                style = h;
                        } catch (const Error&) {
                            s.hp->setPos(at);
                            break;
                        }
                    }
                    e->setTextStyle(idOf(style));
                    out = e;
                    return true;
                }
            }
            const QString tag = s.T();
            const int fieldLength = r.BS();
            const int flags = r.RC();
            bool lockPosition = false;
            if (s.r2007())
                lockPosition = r.B();
            if (att) {
                att->setTag(tag);
                att->setFieldLength(fieldLength);
                att->setAttributeFlags(flags);
                att->setLockPositionInBlock(lockPosition);
            } else {
                if (s.r2010())
                    r.RC(); // class version of the definition
                def->setTag(tag);
                def->setFieldLength(fieldLength);
                def->setAttributeFlags(flags);
                def->setLockPositionInBlock(lockPosition);
                def->setPrompt(s.T());
            }
        }
        readEntityHandles(s, e.get(), oi, f);
        e->setTextStyle(idOf(s.Habs()));
        out = e;
        return true;
    }
    case 0x2C: { // MTEXT
        auto e = db::MText::createObject();
        readEntityCommon(s, e.get(), f);
        e->setLocation(r.BD3());
        const ge::Vector3d normal = r.BD3v();
        const ge::Vector3d dir = r.BD3v();
        e->setNormal(normal);
        if (dir.length() > 0)
            e->setDirection(dir);
        e->setWidth(r.BD());
        if (s.r2007())
            e->setRectHeight(r.BD());
        e->setTextHeight(r.BD());
        const int attach = r.BS();
        e->setAttachment(db::MText::AttachmentPoint(attach >= 1 && attach <= 9 ? attach : 1));
        const int flow = r.BS();
        e->setFlowDirection(db::MText::FlowDirection(flow >= 1 && flow <= 5 ? flow : 1));
        r.BD(); // extents height
        r.BD(); // extents width
        e->setContents(s.T());
        if (s.r2000()) {
            e->setLineSpacingStyle(r.BS());
            e->setLineSpacingFactor(inRange(r.BD(), 0.25, 4.0, handle, "MTEXT", "line spacing factor"));
            r.B();
        }
        if (s.r2004()) {
            const uint32_t bg = r.BL();
            e->setBackgroundFlags(int(bg));
            if (bg & 1) {
                // Some programs write background data (dimension texts' fills) that other
                // readers pass over too: the text is kept, without the fill.
                try {
                    e->setBackgroundScaleFactor(
                        inRange(double(r.BL()), 1.0, 5.0, handle, "MTEXT", "background scale factor"));
                    e->setBackgroundFillColor(s.CMC());
                    e->setBackgroundTransparency(r.BL());
                } catch (const Error& err) {
                    notePartlyRead(QStringLiteral("object %1 (MTEXT): background fill not read (%2), left out")
                                   .arg(db::Handle(handle).ascii(), err.description()));
                    e->setBackgroundFlags(int(bg & ~1u));
                }
            }
        }
        readEntityHandles(s, e.get(), oi, f);
        e->setTextStyle(idOf(s.Habs()));
        out = e;
        return true;
    }
    case 0x07:   // INSERT
    case 0x08: { // MINSERT
        ObjectPtr<db::BlockReference> e;
        ObjectPtr<db::MInsertBlock> mi;
        if (type == 0x08) {
            mi = db::MInsertBlock::createObject();
            e = mi;
        } else {
            e = db::BlockReference::createObject();
        }
        readEntityCommon(s, e.get(), f);
        e->setPosition(r.BD3());
        ge::Scale3d sc;
        if (!s.r2000()) {
            sc.sx = r.BD();
            sc.sy = r.BD();
            sc.sz = r.BD();
        } else {
            switch (r.BB()) {
            case 3: break;
            case 1:
                sc.sx = 1.0;
                sc.sy = r.DD(1.0);
                sc.sz = r.DD(1.0);
                break;
            case 2:
                sc.sx = sc.sy = sc.sz = r.RD();
                break;
            default:
                sc.sx = r.RD();
                sc.sy = r.DD(sc.sx);
                sc.sz = r.DD(sc.sx);
                break;
            }
        }
        e->setScaleFactors(sc);
        e->setRotation(r.BD());
        e->setNormal(r.BD3v());
        const bool hasAttribs = r.B();
        uint32_t numOwned = 0;
        if (s.r2004() && hasAttribs)
            numOwned = r.BL();
        if (mi) {
            mi->setColumns(r.BS());
            mi->setRows(r.BS());
            mi->setColumnSpacing(r.BD());
            mi->setRowSpacing(r.BD());
        }
        readEntityHandles(s, e.get(), oi, f);
        e->setBlockTableRecord(idOf(s.Habs()));
        if (hasAttribs) {
            readSubEntities(s, handle, numOwned, "too many attributes");
        }
        out = e;
        return true;
    }
    case 0x0A: { // VERTEX (2D)
        auto e = db::Vertex2d::createObject();
        readEntityCommon(s, e.get(), f);
        db::Vertex2dData d;
        d.flags = r.RC();
        d.position = r.BD3();
        d.startWidth = r.BD();
        if (d.startWidth < 0) {
            d.startWidth = -d.startWidth;
            d.endWidth = d.startWidth;
        } else {
            d.endWidth = r.BD();
        }
        d.bulge = r.BD();
        if (s.r2010())
            d.identifier = int32_t(r.BL());
        d.tangent = r.BD();
        e->setData(d);
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x0B: { // VERTEX (3D)
        auto e = db::Vertex3d::createObject();
        db::Vertex3dData d;
        readPointVertex(s, e.get(), oi, d.flags, d.position);
        e->setData(d);
        out = e;
        return true;
    }
    case 0x0F:   // POLYLINE (2D)
    case 0x10: { // POLYLINE (3D)
        ObjectPtr<db::Entity> e;
        uint32_t numOwned = 0;
        if (type == 0x0F) {
            auto p = db::Polyline2d::createObject();
            readEntityCommon(s, p.get(), f);
            p->setPolyFlags(r.BS());
            const int curve = r.BS();
            p->setCurveType(db::Polyline2d::CurveType(curve == 1 || curve == 5 || curve == 6 ? curve : 0));
            const double w0 = r.BD();
            const double w1 = r.BD();
            p->setDefaultWidths(w0, w1);
            p->setThickness(r.BT(ver));
            p->setElevation(r.BD());
            p->setNormal(r.BE(ver));
            e = p;
        } else {
            auto p = db::Polyline3d::createObject();
            readEntityCommon(s, p.get(), f);
            const int curve = r.RC();
            p->setCurveType(db::Polyline3d::CurveType(curve == 5 || curve == 6 ? curve : 0));
            p->setPolyFlags(r.RC());
            e = p;
        }
        if (s.r2004())
            numOwned = r.BL();
        readEntityHandles(s, e.get(), oi, f);
        readSubEntities(s, handle, numOwned, "too many vertices");
        out = e;
        return true;
    }
    case 0x1B: { // POINT
        auto e = db::Point::createObject();
        readEntityCommon(s, e.get(), f);
        e->setPosition(r.BD3());
        e->setThickness(r.BT(ver));
        e->setNormal(r.BE(ver));
        e->setEcsRotation(r.BD());
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x1F:   // SOLID
    case 0x20: { // TRACE
        ObjectPtr<db::Solid> e = type == 0x1F ? db::Solid::createObject() : ObjectPtr<db::Solid>(db::Trace::createObject());
        readEntityCommon(s, e.get(), f);
        e->setThickness(r.BT(ver));
        const double elevation = r.BD();
        ge::Point2d c[4];
        for (auto& p : c)
            p = r.RD2();
        e->setNormal(r.BE(ver));
        for (int i = 0; i < 4; ++i)
            e->setOcsPointAt(i, ge::Point3d(c[i].x, c[i].y, elevation));
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x1C: { // 3DFACE
        auto e = db::Face::createObject();
        readEntityCommon(s, e.get(), f);
        ge::Point3d c[4];
        int invisible = 0;
        if (!s.r2000()) {
            for (auto& p : c)
                p = r.BD3();
            invisible = r.BS();
        } else {
            const bool noFlags = r.B();
            const bool zZero = r.B();
            c[0].x = r.RD();
            c[0].y = r.RD();
            c[0].z = zZero ? 0.0 : r.RD();
            for (int i = 1; i < 4; ++i) {
                c[i].x = r.DD(c[i - 1].x);
                c[i].y = r.DD(c[i - 1].y);
                c[i].z = r.DD(c[i - 1].z);
            }
            if (!noFlags)
                invisible = r.BS();
        }
        for (int i = 0; i < 4; ++i)
            e->setVertexAt(i, c[i]);
        e->setInvisibleEdgeFlags(invisible);
        readEntityHandles(s, e.get(), oi, f);
        out = e;
        return true;
    }
    case 0x22: // VIEWPORT
        return readViewport(s, handle, oi, out);
    case 0x25: // REGION
    case 0x26: // 3DSOLID
    case 0x27: // BODY
        return readModelerGeometry(s, type, handle, oi, out);
    case 0x2D: { // LEADER
        auto e = db::Leader::createObject();
        readEntityCommon(s, e.get(), f);
        r.B();
        const int annoType = r.BS();
        e->setSplined(r.BS() == 1);
        const uint32_t count = r.BL();
        if (uint64_t(count) * 3 * 2 > r.remaining())
            corruptEntity(handle, "too many leader vertices");
        ge::Point3dArray pts;
        pts.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            pts.push_back(r.BD3());
        e->setVertices(pts);
        r.BD3(); // origin of the leader's plane
        const ge::Vector3d normal = r.BD3v();
        if (!normal.isZeroLength())
            e->setNormal(normal);
        const ge::Vector3d xdir = r.BD3v();
        if (!xdir.isZeroLength())
            e->setHorizontalDirection(xdir);
        e->setBlockOffset(r.BD3v());
        if (ver >= FileVersion::R14)
            e->setAnnotationOffset(r.BD3v());
        if (!s.r2000())
            e->setDimGap(r.BD());
        // From 2010 on the annotation's box is not stored with the leader.
        if (!s.r2010()) {
            const double boxHeight = r.BD();
            const double boxWidth = r.BD();
            e->setAnnoSize(boxWidth, boxHeight);
        }
        e->setHookLineOnXDir(r.B());
        e->enableArrowHead(r.B());
        if (!s.r2000()) {
            r.BS(); // arrowhead type
            e->setArrowSize(r.BD());
            r.B();
            r.B();
            r.BS();
            r.BS(); // colour
            r.B();
            r.B();
        } else {
            r.BS();
            r.B();
            r.B();
        }
        readEntityHandles(s, e.get(), oi, f);
        const db::ObjectId annotation = idOf(s.Habs());
        const db::Leader::AnnoType kind =
            annoType >= 0 && annoType <= 2 ? db::Leader::AnnoType(annoType) : db::Leader::kNoAnno;
        e->attachAnnotation(annotation, kind);
        e->setDimensionStyle(idOf(s.Habs()));
        out = e;
        return true;
    }
    case 0x4D: // LWPOLYLINE
        return readLwPolyline(s, handle, oi, out);
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
        return readDimension(s, type, handle, oi, out);
    case 0x4E: // HATCH
        return readHatch(s, handle, oi, out);
    case 0x0C: case 0x0D: case 0x0E: case 0x1D: case 0x1E: // meshes, their points and faces
        return readMesh(s, type, handle, oi, out);
    case 0x2F: // MLINE
        return readMline(s, oi, out);
    case 0x2E: // TOLERANCE
        return readFcf(s, oi, out);
    default:
        break;
    }
    if (dxfName == QLatin1String("WIPEOUT"))
        return readWipeout(s, oi, out);
    if (dxfName == QLatin1String("LIGHT"))
        return readLight(s, oi, out);
    if (dxfName == QLatin1String("LWPOLYLINE"))
        return readLwPolyline(s, handle, oi, out);
    if (dxfName == QLatin1String("HATCH"))
        return readHatch(s, handle, oi, out);
    if (dxfName == QLatin1String("ARC_DIMENSION"))
        return readDimension(s, kArcDimensionKind, handle, oi, out);
    if (dxfName == QLatin1String("MULTILEADER") && readMLeader(s, handle, oi, out))
        return true;
    if (dxfName == QLatin1String("ACAD_TABLE") && readTable(s, handle, oi, out))
        return true;

    auto e = db::ProxyEntity::createObject();
    readEntityCommon(s, e.get(), f);
    const uint64_t ownData = s.dat.pos();
    readEntityHandles(s, e.get(), oi, f);
    keptEntityBits = {ownData, s.hp->pos()};
    out = e;
    return true;
}

bool DwgReader::Impl::readDimension(DwgStreams& s, int type, uint64_t handle, DwgObjectInfo& oi,
                                    ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    ObjectPtr<db::Dimension> e;
    switch (type) {
    case 0x14: e = db::OrdinateDimension::createObject(); break;
    case 0x15: e = db::RotatedDimension::createObject(); break;
    case 0x16: e = db::AlignedDimension::createObject(); break;
    case 0x17: e = db::Angular3PointDimension::createObject(); break;
    case 0x18: e = db::Angular2LineDimension::createObject(); break;
    case 0x19: e = db::RadialDimension::createObject(); break;
    case kArcDimensionKind: e = db::ArcDimension::createObject(); break;
    default: e = db::DiametricDimension::createObject(); break;
    }
    readEntityCommon(s, e.get(), f);
    if (s.r2010())
        r.RC(); // class version
    e->setNormal(r.BD3v());
    const ge::Point2d mid = r.RD2();
    const double elevation = r.BD();
    e->setElevation(elevation);
    const int flag1 = r.RC();
    e->setDimensionText(s.T());
    e->setTextRotation(r.BD());
    e->setHorizontalRotation(r.BD());
    r.BD3(); // insertion scale
    r.BD();  // insertion rotation
    if (s.r2000()) {
        e->setTextAttachment(r.BS());
        e->setTextLineSpacingStyle(r.BS());
        e->setTextLineSpacingFactor(r.BD());
        e->setStoredMeasurement(r.BD());
    }
    if (s.r2007()) {
        r.B();
        r.B(); // flipped arrows
        r.B();
    }
    const ge::Point2d clone = r.RD2();
    e->setDimBlockPosition(ge::Point3d(clone.x, clone.y, 0.0));
    auto at = [&](const ge::Point2d& p) { return ge::Point3d(p.x, p.y, elevation); };
    switch (type) {
    case 0x14: {
        auto* d = static_cast<db::OrdinateDimension*>(e.get());
        d->setOrigin(r.BD3());
        d->setDefiningPoint(r.BD3());
        d->setLeaderEndPoint(r.BD3());
        if (r.RC() & 1)
            d->useXAxis();
        else
            d->useYAxis();
        break;
    }
    case 0x15:
    case 0x16: {
        auto* d = static_cast<db::AlignedDimension*>(e.get());
        d->setXLine1Point(r.BD3());
        d->setXLine2Point(r.BD3());
        d->setDimLinePoint(r.BD3());
        d->setOblique(r.BD());
        if (type == 0x15)
            static_cast<db::RotatedDimension*>(d)->setRotation(r.BD());
        break;
    }
    case 0x17: {
        auto* d = static_cast<db::Angular3PointDimension*>(e.get());
        d->setArcPoint(r.BD3());
        d->setXLine1Point(r.BD3());
        d->setXLine2Point(r.BD3());
        d->setCenterPoint(r.BD3());
        break;
    }
    case 0x18: {
        auto* d = static_cast<db::Angular2LineDimension*>(e.get());
        d->setArcPoint(at(r.RD2()));
        d->setXLine1Start(r.BD3());
        d->setXLine1End(r.BD3());
        d->setXLine2Start(r.BD3());
        d->setXLine2End(r.BD3());
        break;
    }
    case 0x19: {
        auto* d = static_cast<db::RadialDimension*>(e.get());
        d->setCenter(r.BD3());
        d->setChordPoint(r.BD3());
        d->setLeaderLength(r.BD());
        break;
    }
    case kArcDimensionKind: {
        auto* d = static_cast<db::ArcDimension*>(e.get());
        d->setArcPoint(r.BD3());
        d->setXLine1Point(r.BD3());
        d->setXLine2Point(r.BD3());
        d->setCenterPoint(r.BD3());
        d->setIsPartial(r.B());
        d->setArcStartParam(r.BD());
        d->setArcEndParam(r.BD());
        d->setHasLeader(r.B());
        d->setLeader1Point(r.BD3());
        d->setLeader2Point(r.BD3());
        break;
    }
    default: {
        auto* d = static_cast<db::DiametricDimension*>(e.get());
        d->setChordPoint(r.BD3());
        d->setFarChordPoint(r.BD3());
        d->setLeaderLength(r.BD());
        break;
    }
    }
    e->setTextPosition(at(mid));
    e->setUsingDefaultTextPosition(flag1 & 1);
    e->setDimensionFlags(flag1);
    readEntityHandles(s, e.get(), oi, f);
    e->setDimensionStyle(idOf(s.Habs()));
    e->setDimBlockId(idOf(s.Habs()));
    (void)handle;
    out = e;
    return true;
}

bool DwgReader::Impl::readViewport(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    auto e = db::Viewport::createObject();
    readEntityCommon(s, e.get(), f);
    e->setCenterPoint(r.BD3());
    // Sizes and view values the core refuses (negative, zero) keep their defaults.
    const double width = r.BD();
    const double height = r.BD();
    if (width >= 0.0)
        e->setWidth(width);
    if (height >= 0.0)
        e->setHeight(height);
    uint32_t numFrozen = 0;
    if (s.r2000()) {
        e->setViewTarget(r.BD3());
        const ge::Vector3d dir = r.BD3v();
        if (!dir.isZeroLength())
            e->setViewDirection(dir);
        e->setTwistAngle(r.BD());
        const double viewHeight = r.BD();
        if (viewHeight > 0.0)
            e->setViewHeight(viewHeight);
        e->setLensLength(r.BD());
        const double front = r.BD();
        const double back = r.BD();
        e->setClipDistances(front, back);
        const double snapAngle = r.BD();
        e->setViewCenter(r.RD2());
        const ge::Point2d snapBase = r.RD2();
        const ge::Point2d snap = r.RD2();
        const ge::Point2d grid = r.RD2();
        e->setSnapAndGrid(snapBase, ge::Vector2d(snap.x, snap.y), ge::Vector2d(grid.x, grid.y), snapAngle);
        r.BS(); // circle zoom
        if (s.r2007())
            r.BS(); // grid major
        numFrozen = r.BL();
        if (uint64_t(numFrozen) * 8 > s.hp->remaining())
            corruptEntity(handle, "too many frozen layers");
        const uint32_t status = r.BL();
        e->setStatusFlags(status);
        e->setOn(!(status & 0x20000));
        e->setPlotStyleSheet(s.T());
        e->setRenderMode(r.RC());
        r.B(); // UCS at origin
        r.B(); // UCS per viewport
        const ge::Point3d origin = r.BD3();
        const ge::Vector3d xAxis = r.BD3v();
        const ge::Vector3d yAxis = r.BD3v();
        e->setUcs(origin, xAxis, yAxis);
        e->setElevation(r.BD());
        r.BS(); // orthographic UCS type
        if (s.r2004())
            r.BS(); // shade plot mode
        if (s.r2007()) {
            r.B();  // default lighting on
            r.RC(); // default lighting type
            r.BD(); // brightness
            r.BD(); // contrast
            s.CMC(); // ambient light colour
        }
    }
    readEntityHandles(s, e.get(), oi, f);
    if (!s.r2000()) {
        s.Habs(); // viewport entity header
    } else {
        db::ObjectIdArray frozen;
        frozen.reserve(numFrozen);
        for (uint32_t i = 0; i < numFrozen; ++i)
            frozen.push_back(idOf(s.Habs()));
        e->setFrozenLayers(frozen);
        e->setNonRectClipEntityId(idOf(s.Habs()));
        if (ver == FileVersion::R2000)
            s.Habs(); // viewport entity header
        const db::ObjectId named = idOf(s.Habs());
        const db::ObjectId base = idOf(s.Habs());
        e->setUcsIds(named, base);
        if (s.r2007()) {
            s.Habs(); // background
            e->setVisualStyleId(idOf(s.Habs()));
        }
    }
    out = e;
    return true;
}

bool DwgReader::Impl::readLwPolyline(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    auto e = db::Polyline::createObject();
    readEntityCommon(s, e.get(), f);
    const int flags = r.BS();
    double constWidth = 0.0;
    if (flags & 4)
        constWidth = r.BD();
    if (flags & 8)
        e->setElevation(r.BD());
    if (flags & 2)
        e->setThickness(r.BD());
    if (flags & 1)
        e->setNormal(r.BD3v());
    const uint32_t numPoints = r.BL();
    uint32_t numBulges = 0, numIds = 0, numWidths = 0;
    if (flags & 16)
        numBulges = r.BL();
    if (s.r2010() && (flags & 1024))
        numIds = r.BL();
    if (flags & 32)
        numWidths = r.BL();
    if ((uint64_t(numPoints) + numBulges + numIds + numWidths) * 2 > r.remaining())
        corruptEntity(handle, "too many polyline points");
    std::vector<db::Polyline::Vertex> v(numPoints);
    for (uint32_t i = 0; i < numPoints; ++i) {
        if (!s.r2000() || i == 0)
            v[i].point = r.RD2();
        else
            v[i].point = r.DD2(v[i - 1].point);
    }
    for (uint32_t i = 0; i < numBulges; ++i) {
        const double b = r.BD();
        if (i < numPoints)
            v[i].bulge = b;
    }
    for (uint32_t i = 0; i < numIds; ++i) {
        const int32_t id = int32_t(r.BL());
        if (i < numPoints)
            v[i].identifier = id;
    }
    for (uint32_t i = 0; i < numWidths; ++i) {
        const double w0 = r.BD();
        const double w1 = r.BD();
        if (i < numPoints) {
            v[i].startWidth = w0;
            v[i].endWidth = w1;
        }
    }
    e->setVertices(v);
    e->setClosed(flags & 512);
    e->setPlinegen(flags & 128);
    if (flags & 4)
        e->setConstantWidth(constWidth);
    readEntityHandles(s, e.get(), oi, f);
    out = e;
    return true;
}

bool DwgReader::Impl::readHatch(DwgStreams& s, uint64_t handle, DwgObjectInfo& oi, ObjectPtr<db::Object>& out)
{
    BitReader& r = s.dat;
    DwgEntityFlags f;
    auto e = db::Hatch::createObject();
    readEntityCommon(s, e.get(), f);
    bool gradient = false;
    QString gradientName;
    double gAngle = 0.0, gShift = 0.0, gTint = 0.0;
    bool gOneColor = false;
    std::vector<db::Hatch::GradientColor> gColors;
    if (s.r2004()) {
        gradient = r.BL() != 0;
        r.BL();
        gAngle = r.BD();
        gShift = r.BD();
        gOneColor = r.BL() != 0;
        gTint = r.BD();
        const uint32_t n = r.BL();
        if (uint64_t(n) * 4 > r.remaining())
            corruptEntity(handle, "too many gradient colours");
        for (uint32_t i = 0; i < n; ++i) {
            db::Hatch::GradientColor c;
            c.value = r.BD();
            c.color = s.CMC();
            gColors.push_back(c);
        }
        gradientName = s.T();
    }
    e->setElevation(r.BD());
    e->setNormal(r.BD3v());
    const QString name = s.T();
    const bool solid = r.B();
    const bool associative = r.B();
    const uint32_t numPaths = r.BL();
    if (uint64_t(numPaths) * 4 > r.remaining())
        corruptEntity(handle, "too many hatch loops");
    std::vector<db::HatchLoop> loops;
    std::vector<uint32_t> handleCounts;
    bool derived = false;
    for (uint32_t p = 0; p < numPaths; ++p) {
        db::HatchLoop loop;
        loop.type = int(r.BL());
        if (loop.type & 4)
            derived = true;
        if (!(loop.type & 2)) {
            const uint32_t numSegs = r.BL();
            if (uint64_t(numSegs) * 8 > r.remaining())
                corruptEntity(handle, "too many hatch edges");
            for (uint32_t k = 0; k < numSegs; ++k) {
                db::HatchEdge ed;
                const int t = r.RC();
                switch (t) {
                case 1:
                    ed.type = db::HatchEdge::kLine;
                    ed.start = r.RD2();
                    ed.end = r.RD2();
                    break;
                case 2:
                    ed.type = db::HatchEdge::kCirArc;
                    ed.center = r.RD2();
                    ed.radius = r.BD();
                    ed.startAngle = r.BD();
                    ed.endAngle = r.BD();
                    ed.ccw = r.B();
                    break;
                case 3: {
                    ed.type = db::HatchEdge::kEllArc;
                    ed.center = r.RD2();
                    const ge::Point2d m = r.RD2();
                    ed.majorAxis = ge::Vector2d(m.x, m.y);
                    ed.minorRatio = r.BD();
                    ed.startAngle = r.BD();
                    ed.endAngle = r.BD();
                    ed.ccw = r.B();
                    break;
                }
                case 4: {
                    ed.type = db::HatchEdge::kSpline;
                    ed.degree = int(r.BL());
                    ed.rational = r.B();
                    ed.periodic = r.B();
                    const uint32_t nk = r.BL();
                    const uint32_t nc = r.BL();
                    if ((uint64_t(nk) + nc) * 2 > r.remaining())
                        corruptEntity(handle, "too many spline points");
                    for (uint32_t i = 0; i < nk; ++i)
                        ed.knots.push_back(r.BD());
                    for (uint32_t i = 0; i < nc; ++i) {
                        ed.controlPoints.push_back(r.RD2());
                        if (ed.rational)
                            ed.weights.push_back(r.BD());
                    }
                    if (s.r2013()) {
                        const uint32_t nf = r.BL();
                        if (uint64_t(nf) * 128 > r.remaining())
                            corruptEntity(handle, "too many fit points");
                        for (uint32_t i = 0; i < nf; ++i)
                            ed.fitPoints.push_back(r.RD2());
                        if (nf) {
                            const ge::Point2d a = r.RD2();
                            const ge::Point2d b = r.RD2();
                            ed.startTangent = ge::Vector2d(a.x, a.y);
                            ed.endTangent = ge::Vector2d(b.x, b.y);
                        }
                    }
                    break;
                }
                default:
                    corruptEntity(handle, "bad hatch edge");
                }
                loop.edges.push_back(ed);
            }
        } else {
            const bool bulges = r.B();
            loop.closed = r.B();
            const uint32_t n = r.BL();
            if (uint64_t(n) * 128 > r.remaining())
                corruptEntity(handle, "too many hatch vertices");
            for (uint32_t i = 0; i < n; ++i) {
                loop.vertices.push_back(r.RD2());
                loop.bulges.push_back(bulges ? r.BD() : 0.0);
            }
            if (!bulges)
                loop.bulges.clear();
        }
        handleCounts.push_back(r.BL());
        loops.push_back(std::move(loop));
    }
    const int style = r.BS();
    const int patternType = r.BS();
    std::vector<db::HatchPatternLine> lines;
    double angle = 0.0, scale = 1.0;
    bool dbl = false;
    if (!solid) {
        angle = r.BD();
        scale = r.BD();
        dbl = r.B();
        const unsigned n = r.BS();
        for (unsigned i = 0; i < n; ++i) {
            db::HatchPatternLine l;
            l.angle = r.BD();
            l.base = r.BD2();
            const ge::Point2d o = r.BD2();
            l.offset = ge::Vector2d(o.x, o.y);
            const unsigned nd = r.BS();
            for (unsigned k = 0; k < nd; ++k)
                l.dashes.push_back(r.BD());
            lines.push_back(std::move(l));
        }
    }
    if (derived)
        e->setPixelSize(r.BD());
    const uint32_t numSeeds = r.BL();
    if (uint64_t(numSeeds) * 128 > r.remaining())
        corruptEntity(handle, "too many seed points");
    std::vector<ge::Point2d> seeds;
    for (uint32_t i = 0; i < numSeeds; ++i)
        seeds.push_back(r.RD2());
    readEntityHandles(s, e.get(), oi, f);
    for (size_t i = 0; i < loops.size(); ++i) {
        if (uint64_t(handleCounts[i]) * 8 > s.hp->remaining())
            corruptEntity(handle, "too many boundary objects");
        for (uint32_t k = 0; k < handleCounts[i]; ++k)
            loops[i].sourceIds.push_back(idOf(s.Habs()));
    }
    e->setHatchStyle(db::Hatch::HatchStyle(style >= 0 && style <= 2 ? style : 0));
    try {
        e->setPattern(db::Hatch::HatchPatternType(patternType >= 0 && patternType <= 2 ? patternType : 1), name);
    } catch (const Error&) {
    }
    if (!solid) {
        e->setPatternAngle(angle);
        e->setPatternScale(scale);
        e->setPatternDouble(dbl);
        e->setPatternDefinition(lines);
    }
    for (const db::HatchLoop& l : loops)
        e->appendLoop(l);
    e->setAssociative(associative);
    e->setSeedPoints(seeds);
    if (gradient) {
        e->setHatchObjectType(db::Hatch::kGradientObject);
        e->setGradient(gradientName, gAngle, gShift, gOneColor, gTint, gColors);
    }
    out = e;
    return true;
}

} // namespace cad::dwg
