#pragma once

// A WorldDraw that records what texts, tables and dimensions emit.

#include "cad/gi/Drawable.h"
#include "cad/gi/WorldDraw.h"

#include <vector>

namespace texttest {

struct RecordedTraits : cad::gi::SubEntityTraits {
    cad::cm::Color color;
    cad::gi::FillType fill = cad::gi::kFillNever;
    cad::db::ObjectId layerId;
    void setColor(uint16_t i) override { color = cad::cm::Color::fromIndex(i); }
    void setTrueColor(const cad::cm::Color& c) override { color = c; }
    void setLayer(const cad::db::ObjectId& l) override { layerId = l; }
    void setLineType(const cad::db::ObjectId&) override {}
    void setLineTypeScale(double) override {}
    void setLineWeight(cad::db::LineWeight) override {}
    void setFillType(cad::gi::FillType f) override { fill = f; }
    void setSelectionMarker(int64_t) override {}
    cad::cm::Color trueColor() const override { return color; }
    cad::db::ObjectId layer() const override { return layerId; }
    cad::gi::FillType fillType() const override { return fill; }
};

struct RecordedPolyline {
    std::vector<cad::ge::Point3d> points;
    cad::cm::Color color;
    bool filled = false;
};

class RecordingDraw : public cad::gi::WorldDraw, public cad::gi::Geometry, public cad::gi::Context {
public:
    std::vector<cad::gi::TextRun> texts;
    std::vector<cad::cm::Color> textColors;
    std::vector<RecordedPolyline> polylines; // polylines and polygons (filled)
    std::vector<const cad::gi::Drawable*> nested;
    std::vector<cad::ge::Matrix3d> nestedTransforms;
    RecordedTraits traits;

    cad::gi::Geometry& geometry() override { return *this; }
    cad::gi::SubEntityTraits& subEntityTraits() override { return traits; }
    cad::gi::Context* context() override { return this; }
    cad::db::Database* database() const override { return nullptr; }

    void polyline(int n, const cad::ge::Point3d* p, const cad::ge::Vector3d* = nullptr, int64_t = -1) override
    {
        polylines.push_back({std::vector<cad::ge::Point3d>(p, p + n), traits.color, false});
    }
    void polygon(int n, const cad::ge::Point3d* p) override
    {
        polylines.push_back(
            {std::vector<cad::ge::Point3d>(p, p + n), traits.color, traits.fill == cad::gi::kFillAlways});
    }
    void shell(int, const int*, const cad::ge::Point3d*) override {}
    void circle(const cad::ge::Point3d&, double, const cad::ge::Vector3d&) override {}
    void circularArc(const cad::ge::Point3d&, double, const cad::ge::Vector3d&, const cad::ge::Vector3d&, double,
                     cad::gi::ArcType) override
    {
    }
    void text(const cad::gi::TextRun& run) override
    {
        texts.push_back(run);
        textColors.push_back(traits.color);
    }
    void xline(const cad::ge::Point3d&, const cad::ge::Point3d&) override {}
    void ray(const cad::ge::Point3d&, const cad::ge::Point3d&) override {}
    void draw(const cad::gi::Drawable* d) override
    {
        nested.push_back(d);
        nestedTransforms.push_back(m_xforms.empty() ? cad::ge::Matrix3d() : m_xforms.back());
        if (d)
            d->worldDraw(this);
    }
    void pushModelTransform(const cad::ge::Matrix3d& x) override
    {
        m_xforms.push_back(m_xforms.empty() ? x : m_xforms.back() * x);
    }
    void popModelTransform() override
    {
        if (!m_xforms.empty())
            m_xforms.pop_back();
    }

private:
    std::vector<cad::ge::Matrix3d> m_xforms;
};

} // namespace texttest
