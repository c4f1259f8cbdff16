#pragma once

#include "cad/db/BlockTable.h"
#include "cad/db/Hatch.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point3d.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class CSSItemInfo;
class DbDocument;

// One text of a booth (number, names, area, an edge mark): an MText inside the booth's
// block definition, in the booth's local coordinates. What writes is given the booth's document. The "...WidthStyle" flags say which
// of its properties the booth style gives; they are kept as XData of the MText.
class ExhLabel {
public:
    // Heights used when a style gives none that is usable.
    static constexpr double kDefaultLabelHeight = 500.0;
    static constexpr double kDefaultMarkHeight = 250.0;

    ExhLabel() = default;

    // A new MText put on the label's layer; appended to model space only when append is
    // true (id then set, null otherwise). The booth appends it to its definition itself.
    cad::db::ObjectPtr<cad::db::MText> create(DbDocument& doc, bool append);
    // Writes the label into the open MText (null left alone) and returns it.
    const cad::db::ObjectPtr<cad::db::MText>& write(DbDocument& doc,
                                                    const cad::db::ObjectPtr<cad::db::MText>& mtext) const;
    // Writes the label into its existing MText.
    void update(DbDocument& doc) const;
    // id set first; false when the object does not open as an MText.
    bool load(const cad::db::ObjectId& id);
    bool load(const cad::db::ObjectPtr<cad::db::MText>& mtext);
    // Appearance from a style item; with a valid rect also position and attachment. A
    // height that is missing or not above 0 becomes fallbackHeight; the result says so.
    bool applyStyle(const CSSItemInfo* item, const QRectF& rect, double fallbackHeight = kDefaultLabelHeight);

    bool isAllByStyle() const { return allByStyle; }
    void setAllByStyle(bool on);
    // Empty filter or "\n\n": true; otherwise the text contains the filter, letter case ignored.
    bool matches(const QString& filter) const;

    cad::db::ObjectId id;
    QString layer = QStringLiteral("0");
    QString text;
    double offx = 0.0;
    double offy = 0.0;
    QString fontName;
    bool fontNameWidthStyle = true;
    double fontHeight = 1000.0;
    bool fontHeightWidthStyle = true;
    QColor color = QColor(255, 255, 255, 255);
    bool colorWidthStyle = true;
    bool visible = true;
    bool allByStyle = true;
    cad::ge::Point3d location;
    int attachment = 7;
};

// The booth's outline: a polyline inside the definition whose last vertex repeats the first.
class ExhEdge {
public:
    ExhEdge() = default;

    // The polyline through points on the outline's layer; appended to the block when one
    // is given (id then set), to model space when append is true.
    cad::db::ObjectPtr<cad::db::Polyline> create(DbDocument& doc,
                                                 const cad::db::ObjectPtr<cad::db::BlockTableRecord>& block,
                                                 bool append);
    // Colour and linetype (when set) and the outline's XData into the open polyline.
    const cad::db::ObjectPtr<cad::db::Polyline>& write(DbDocument& doc,
                                                       const cad::db::ObjectPtr<cad::db::Polyline>& polyline) const;
    // false, nothing changed, when the object does not open as a polyline.
    bool load(const cad::db::ObjectId& id);
    bool load(const cad::db::ObjectPtr<cad::db::Polyline>& polyline);
    void applyStyle(const CSSItemInfo* item);
    void transformBy(const cad::ge::Matrix3d& xform);

    cad::db::ObjectId id;
    QString layer = QStringLiteral("lumo_edg");
    QColor color;
    bool colorWidthStyle = true;
    QString lineType;
    bool lineTypeWidthStyle = true;
    cad::ge::Point3dArray points;      // local
    cad::ge::Point3dArray worldPoints; // points + base point
};

// The booth's fill: a "SOLID" hatch over the outline, hidden for a new booth.
class ExhFill {
public:
    ExhFill() = default;

    cad::db::ObjectPtr<cad::db::Hatch> create(DbDocument& doc, const cad::db::ObjectId& boundary, bool append);
    bool load(const cad::db::ObjectId& id);
    bool load(const cad::db::ObjectPtr<cad::db::Hatch>& hatch);

    QString layer = QStringLiteral("lumo_fill");
    cad::db::ObjectId id;
    bool visible = false;
    QColor color;
};

// "m\U+00b2" for "m2"; any other unit as it stands.
QString areaUnitText(const QString& unit);
// Attachment of an edge mark for the outward side code (0 -> 6, 1 -> 4, 2 -> 8, else 2).
int markAttachment(int side);
void setLabelsVisible(QList<ExhLabel>& labels, bool visible);
// Each label's MText gets the label's visibility (MTexts that do not open are skipped);
// only MTexts whose visibility differs are written. True when any was.
bool writeLabelsVisibility(const QList<ExhLabel>& labels);
// Erases the labels' MTexts and empties the list.
void eraseLabels(QList<ExhLabel>& labels);

// The text of the object's XData key (empty when absent), without copying its XData.
QString boothXData(const cad::db::Object* obj, const QString& key);
// The key as a boolean: "", "0" and "false" (any case) are false, anything else true.
bool boothXBool(const cad::db::Object* obj, const QString& key);
// boothXData(obj, key) == text, read in place.
bool boothXDataIs(const cad::db::Object* obj, const QString& key, QStringView text);
// boothXData(obj, key).toDouble(), read in place.
double boothXDouble(const cad::db::Object* obj, const QString& key);
// Handle::fromAscii(boothXData(obj, key)), read in place; false for an empty text or one
// that is no handle.
bool boothXHandle(const cad::db::Object* obj, const QString& key, cad::db::Handle& out);
