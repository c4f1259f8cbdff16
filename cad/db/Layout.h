#pragma once

#include "cad/db/Object.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"

namespace cad::db {

// Plot settings of a layout, as stored in drawings.
struct PlotSettingsData {
    QString pageSetupName;
    QString plotConfigurationName;
    QString canonicalMediaName;
    QString plotViewName;
    QString currentStyleSheet;
    double leftMargin = 0.0, bottomMargin = 0.0, rightMargin = 0.0, topMargin = 0.0;
    double paperWidth = 0.0, paperHeight = 0.0;
    ge::Point2d plotOrigin;
    ge::Point2d windowMin, windowMax;
    double numerator = 1.0, denominator = 1.0;
    int flags = 0;
    int paperUnits = 0;
    int rotation = 0;
    int plotType = 0;
    int standardScaleType = 0;
    double standardScale = 1.0;
    ge::Point2d paperImageOrigin;
    int shadePlotMode = 0;
    int shadePlotResLevel = 0;
    int shadePlotCustomDpi = 0;
    ObjectId shadePlotId;
    bool operator==(const PlotSettingsData&) const = default;
};

// A layout tab: its name, order and block, with its plot settings.
class Layout : public Object {
    CAD_DB_DECLARE_MEMBERS(Layout)
public:
    const QString& getLayoutName() const { return m_name; }
    void setLayoutName(const QString& name);
    int getTabOrder() const { return m_tabOrder; }
    void setTabOrder(int order);
    ObjectId getBlockTableRecordId() const { return m_block; }
    void setBlockTableRecordId(const ObjectId& id);
    bool isModelLayout() const;

    PlotSettingsData& plotSettings() { return m_plot; }
    const PlotSettingsData& plotSettings() const { return m_plot; }
    void setPlotSettings(const PlotSettingsData& d);

    // Layout data as stored in drawings.
    struct LayoutData {
        int flags = 0;
        ge::Point2d limMin, limMax{12.0, 9.0};
        ge::Point3d insBase, extMin, extMax;
        double elevation = 0.0;
        ge::Point3d ucsOrigin;
        ge::Vector3d ucsXAxis{1.0, 0.0, 0.0}, ucsYAxis{0.0, 1.0, 0.0};
        int orthoType = 0;
        ObjectId viewportId; // last active viewport
        ObjectId namedUcsId, baseUcsId;
        ObjectIdArray viewportIds;
        bool operator==(const LayoutData&) const = default;
    };
    LayoutData& layoutData() { return m_data; }
    const LayoutData& layoutData() const { return m_data; }
    void setLayoutData(const LayoutData& d);

    void visitReferences(ReferenceVisitor& v) override;

private:
    QString m_name;
    int m_tabOrder = 0;
    ObjectId m_block;
    PlotSettingsData m_plot;
    LayoutData m_data;
};

} // namespace cad::db
