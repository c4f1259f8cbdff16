#pragma once

#include "cad/ge/Point3d.h"
#include "view/RealTimeTracker.h"

// The drag step of DOLLY: camera and target slide together so that the point pressed stays
// under the cursor; the view's direction and field stay.
class RTDollyTracker : public RealTimeTracker {
public:
    void init(cad::gs::View* view, const cad::ge::Point3d& point) override;
    void reset() override { m_view = nullptr; }
    void setValue(const cad::ge::Point3d& point) override;
    int addDrawables(cad::gs::View*) override { return 0; }
    void removeDrawables(cad::gs::View*) override {}

private:
    cad::gs::View* m_view = nullptr;
    cad::ge::Vector3d m_pointer;
    cad::ge::Point3d m_position;
};
