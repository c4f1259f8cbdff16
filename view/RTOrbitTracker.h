#pragma once

#include "cad/RefPtr.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point3d.h"
#include "view/OrbitCtrl.h"
#include "view/RealTimeTracker.h"

namespace cad::gs {
class Model;
}

// The orbit step of 3DORBIT: turns the camera about the centre of the drawing's extents.
// Where the step starts picks how: on the top or bottom knob of the orbit control about
// the view's horizontal axis, on the left or right knob about the up vector, inside the
// circle freely, outside it a roll about the viewing direction. A travel of one circle
// diameter turns 180 degrees. Every point turns from the camera of the step's start.
class RTOrbitTracker : public RealTimeTracker {
public:
    enum Mode { kHorizontalAxis = 0, kUpAxis = 1, kFree = 2, kRoll = 3 };

    RTOrbitTracker();
    ~RTOrbitTracker() override;

    void init(cad::gs::View* view, const cad::ge::Point3d& point) override;
    void reset() override { m_view = nullptr; }
    void setValue(const cad::ge::Point3d& point) override;
    // Adds the orbit control while a step runs.
    int addDrawables(cad::gs::View* view) override;
    void removeDrawables(cad::gs::View* view) override;

    int mode() const { return m_mode; }
    double circleDiameter() const { return m_diameter; }
    const cad::ge::Point3d& pivot() const { return m_pivot; }

    // The view's field in eye coordinates (about the target), min and max corners.
    static void viewFieldRect(const cad::gs::View* view, cad::ge::Point3d& low, cad::ge::Point3d& high);

private:
    double axisAngle(const cad::ge::Point3d& eyePoint) const;
    double freeAngle(const cad::ge::Point3d& eyePoint) const;
    double rollAngle(const cad::ge::Point3d& eyePoint) const;

    cad::gs::View* m_view = nullptr;
    cad::ge::Point3d m_first;
    cad::ge::Point3d m_position, m_target;
    cad::ge::Vector3d m_up, m_xAxis;
    cad::ge::Point3d m_pivot;
    cad::ge::Matrix3d m_eyeToWorld;
    cad::RefPtr<OrbitCtrl> m_ctrl;
    cad::RefPtr<cad::gs::Model> m_model;
    double m_diameter = 0.0;
    int m_mode = kFree;
};
