/*
 * Stands in for a drawing device and keeps each emitted primitive in a list that a test can
 * inspect. One object plays all four interface roles, so geometry calls and trait calls reach the
 * same state. Every geometry call ends in add(), which stamps the primitive with the top of the
 * transform stack and the current fill state. Nested drawables draw back into the same object, so
 * their output lands in the same list.
 */
#pragma once

#include "cad/gi/Drawable.h"
#include "cad/gi/WorldDraw.h"

#include <vector>

// A world draw that records what a drawable emits, for tests.
class RecordingDraw : public cad::gi::WorldDraw,
                      public cad::gi::Geometry,
                      public cad::gi::SubEntityTraits,
                      public cad::gi::Context {
public:
    struct Primitive {
        enum Kind { Polyline, Polygon, Shell, Circle, Arc, Text, Xline, Ray, Nested } kind;
        std::vector<cad::ge::Point3d> points;
        // Copied when the primitive is recorded, so later pushes and pops leave it unchanged. The
        // points stay in the coordinates they were given in; a test multiplies them by this matrix
        // to get world positions.
        cad::ge::Matrix3d xform; // model transform in force
        double radius = 0.0;
        bool filled = false;
    };
    std::vector<Primitive> prims;
    // Starts with one identity matrix, so back() is valid before anything is pushed.
    std::vector<cad::ge::Matrix3d> stack{cad::ge::Matrix3d()};
    cad::gi::FillType fill = cad::gi::kFillNever;
    cad::db::Database* db = nullptr;

    int count(Primitive::Kind k) const
    {
        int n = 0;
        for (const Primitive& p : prims)
            n += p.kind == k;
        return n;
    }

    // WorldDraw
    cad::gi::Geometry& geometry() override { return *this; }
    cad::gi::SubEntityTraits& subEntityTraits() override { return *this; }
    cad::gi::Context* context() override { return this; }
    double deviation(const cad::ge::Point3d&) const override { return 0.01; }
    cad::db::Database* database() const override { return db; }

    // Geometry
    void add(Primitive::Kind k, std::vector<cad::ge::Point3d> pts, double r = 0.0)
    {
        // Only kFillAlways counts as filled; any other fill type records false.
        prims.push_back({k, std::move(pts), stack.back(), r, fill == cad::gi::kFillAlways});
    }
    void polyline(int n, const cad::ge::Point3d* p, const cad::ge::Vector3d* = nullptr, int64_t = -1) override
    {
        add(Primitive::Polyline, {p, p + n});
    }
    void polygon(int n, const cad::ge::Point3d* p) override { add(Primitive::Polygon, {p, p + n}); }
    void shell(int nLoops, const int* sizes, const cad::ge::Point3d* p) override
    {
        // The loops lie one after another in p, so sizes {4, 3} copy seven points. The loop
        // boundaries are not kept.
        int total = 0;
        for (int i = 0; i < nLoops; ++i)
            total += sizes[i];
        add(Primitive::Shell, {p, p + total});
    }
    void circle(const cad::ge::Point3d& c, double r, const cad::ge::Vector3d&) override
    {
        add(Primitive::Circle, {c}, r);
    }
    void circularArc(const cad::ge::Point3d& c, double r, const cad::ge::Vector3d&, const cad::ge::Vector3d&, double,
                     cad::gi::ArcType = cad::gi::kOpenArc) override
    {
        add(Primitive::Arc, {c}, r);
    }
    void text(const cad::gi::TextRun& run) override { add(Primitive::Text, {run.origin}); }
    void xline(const cad::ge::Point3d& a, const cad::ge::Point3d& b) override { add(Primitive::Xline, {a, b}); }
    void ray(const cad::ge::Point3d& a, const cad::ge::Point3d& b) override { add(Primitive::Ray, {a, b}); }
    void draw(const cad::gi::Drawable* d) override
    {
        // The marker goes in before the nested drawable's own primitives and carries the transform
        // in force at the call.
        add(Primitive::Nested, {});
        d->worldDraw(this);
    }
    // The new matrix is multiplied on the right, so a point passes through the innermost transform
    // first. Each push needs its own pop, or the identity at the bottom is lost.
    void pushModelTransform(const cad::ge::Matrix3d& m) override { stack.push_back(stack.back() * m); }
    void popModelTransform() override { stack.pop_back(); }

    // SubEntityTraits
    void setColor(uint16_t) override {}
    void setTrueColor(const cad::cm::Color&) override {}
    void setLayer(const cad::db::ObjectId&) override {}
    void setLineType(const cad::db::ObjectId&) override {}
    void setLineTypeScale(double) override {}
    void setLineWeight(cad::db::LineWeight) override {}
    void setFillType(cad::gi::FillType f) override { fill = f; }
    void setSelectionMarker(int64_t) override {}
    cad::cm::Color trueColor() const override { return {}; }
    cad::db::ObjectId layer() const override { return {}; }
    cad::gi::FillType fillType() const override { return fill; }
};
