#pragma once

#include "cad/cm/Color.h"
#include "cad/db/Object.h"

#include <QString>
#include <vector>

namespace cad::db {

// What the styles of drawing views of a model share: their description and state.
class ModelDocViewStyle : public Object {
    CAD_DB_DECLARE_ABSTRACT(ModelDocViewStyle)
public:
    const QString& description() const { return m_description; }
    void setDescription(const QString& description);
    // The name shown for the style; empty when the file holds none.
    const QString& displayName() const { return m_displayName; }
    void setDisplayName(const QString& name);
    bool isModifiedForRecompute() const { return m_modified; }
    void setModifiedForRecompute(bool modified);
    int viewStyleFlags() const { return m_viewStyleFlags; }
    void setViewStyleFlags(int flags);

protected:
    ModelDocViewStyle() = default;

private:
    QString m_description;
    QString m_displayName;
    bool m_modified = false;
    int m_viewStyleFlags = 0;
};

// How detail views show: the identifier and arrow of the detail boundary, the boundary,
// the view label and the lines connecting the boundary with the view.
struct DetailViewStyleData {
    int flags = 0;
    ObjectId identifierStyle; // text style
    cm::Color identifierColor = cm::Color::byLayer();
    double identifierHeight = 5.0;
    QString identifierExcludeCharacters;
    double identifierOffset = 0.0;
    int identifierPlacement = 0;
    ObjectId arrowSymbol; // block; none: the default arrow
    cm::Color arrowSymbolColor = cm::Color::byLayer();
    double arrowSymbolSize = 5.0;
    ObjectId boundaryLinetype;
    int boundaryLineWeight = 0;
    cm::Color boundaryLineColor = cm::Color::byLayer();
    ObjectId viewLabelTextStyle;
    cm::Color viewLabelTextColor = cm::Color::byLayer();
    double viewLabelTextHeight = 5.0;
    int viewLabelAttachment = 0;
    double viewLabelOffset = 0.0;
    int viewLabelAlignment = 0;
    QString viewLabelPattern;
    ObjectId connectionLinetype;
    int connectionLineWeight = 0;
    cm::Color connectionLineColor = cm::Color::byLayer();
    ObjectId borderLinetype;
    int borderLineWeight = 0;
    cm::Color borderLineColor = cm::Color::byLayer();
    int modelEdge = 0;
    bool operator==(const DetailViewStyleData&) const = default;
};

class DetailViewStyle : public ModelDocViewStyle {
    CAD_DB_DECLARE_MEMBERS(DetailViewStyle)
public:
    DetailViewStyle() = default;
    const DetailViewStyleData& data() const { return m_data; }
    void setData(const DetailViewStyleData& data);
    void visitReferences(ReferenceVisitor& visitor) override;

private:
    DetailViewStyleData m_data;
};

// How section views show: the identifiers and arrows of the section line, the plane, bend
// and end lines, the view label and the hatch of cut faces.
struct SectionViewStyleData {
    int flags = 0;
    ObjectId identifierStyle; // text style
    cm::Color identifierColor = cm::Color::byLayer();
    double identifierHeight = 5.0;
    ObjectId arrowStartSymbol; // blocks; none: the default arrow
    ObjectId arrowEndSymbol;
    cm::Color arrowSymbolColor = cm::Color::byLayer();
    double arrowSymbolSize = 5.0;
    QString identifierExcludeCharacters;
    double identifierOffset = 0.0;
    ObjectId planeLinetype;
    int planeLineWeight = 0;
    cm::Color planeLineColor = cm::Color::byLayer();
    ObjectId bendLinetype;
    int bendLineWeight = 0;
    cm::Color bendLineColor = cm::Color::byLayer();
    double bendLineLength = 0.0;
    double endLineLength = 0.0;
    ObjectId viewLabelTextStyle;
    cm::Color viewLabelTextColor = cm::Color::byLayer();
    double viewLabelTextHeight = 5.0;
    int viewLabelAttachment = 0;
    double viewLabelOffset = 0.0;
    int viewLabelAlignment = 0;
    QString viewLabelPattern;
    cm::Color hatchColor = cm::Color::byLayer();
    cm::Color hatchBackgroundColor = cm::Color(cm::ColorMethod::None);
    QString hatchPattern;
    double hatchScale = 1.0;
    int hatchTransparency = 0;
    bool flag1 = false; // two further switches, kept as read
    bool flag2 = false;
    int identifierPosition = 0;
    double arrowSymbolExtensionLength = 0.0;
    int arrowPosition = 0;
    double endLineOvershoot = 0.0;
    std::vector<double> hatchAngles;
    bool operator==(const SectionViewStyleData&) const = default;
};

class SectionViewStyle : public ModelDocViewStyle {
    CAD_DB_DECLARE_MEMBERS(SectionViewStyle)
public:
    SectionViewStyle() = default;
    const SectionViewStyleData& data() const { return m_data; }
    void setData(const SectionViewStyleData& data);
    void visitReferences(ReferenceVisitor& visitor) override;

private:
    SectionViewStyleData m_data;
};

} // namespace cad::db
