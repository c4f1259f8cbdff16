#pragma once

#include "cad/ge/Point3d.h"
#include "view/RealTimeTracker.h"

// The real-time step of ZOOM: moving the pointer up from where the step began magnifies,
// moving it down reduces, by 1.5 times the travel in normalised view heights plus one.
class RTZoomTracker : public RealTimeTracker {
public:
    void init(cad::gs::View* view, const cad::ge::Point3d& point) override;
    void reset() override { m_view = nullptr; }
    void setValue(const cad::ge::Point3d& point) override;
    int addDrawables(cad::gs::View*) override { return 1; }
    void removeDrawables(cad::gs::View*) override {}

private:
    cad::gs::View* m_view = nullptr;
    double m_baseHeight = 0.0;
    double m_width = 0.0, m_height = 0.0;
};
