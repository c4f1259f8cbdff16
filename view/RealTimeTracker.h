#pragma once

#include "cad/ed/InputTracker.h"
#include "cad/ge/Point3d.h"

namespace cad::gs {
class View;
}

// A tracker that changes the view's camera while a drag step runs: init() starts a step at
// the pressed point, every point after it moves the camera from where the step began, and
// reset() ends the step (points are then ignored until the next init()).
class RealTimeTracker : public cad::ed::PointTracker {
public:
    virtual void init(cad::gs::View* view, const cad::ge::Point3d& point) = 0;
    virtual void reset() = 0;
};
