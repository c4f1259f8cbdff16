#pragma once

#include "booth/ExhLabel.h"
#include "cad/db/BlockReference.h"
#include "cad/ge/Extents3d.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <unordered_map>

class DbDocument;
class BoothDefinitionUse;
class Progress;

// One booth of a hall plan, as a value. In the drawing a booth is a block reference in
// model space (its properties as XData) of a block definition of its own that holds the
// outline, the fill, four label texts and one length mark per edge, in coordinates
// relative to the reference's insertion point (the base point).
//
// A booth is changed through its value: load it, change it, write it again with
// recreate() (a new definition and reference; the id changes). Written in place are
// only the web id, the number text and the visibility of the marks.
//
// Every write goes to the document the value was given (by its constructor or
// setDocument); a booth is never made without one. A write to a
// document other than the drawing of the booth's reference is refused (cad::Error), so a
// booth read from one drawing is never written into another.
class ExhEntity {
public:
    explicit ExhEntity(DbDocument* doc);
    // Loads the booth of the reference; a value that does not load keeps the defaults.
    ExhEntity(DbDocument* doc, const cad::db::ObjectId& id);
    ExhEntity(std::nullptr_t) = delete;
    ExhEntity(std::nullptr_t, const cad::db::ObjectId&) = delete;

    DbDocument* document() const { return m_doc; }
    void setDocument(DbDocument* doc) { m_doc = doc; }

    const cad::db::ObjectId& id() const { return m_id; }
    void setId(const cad::db::ObjectId& id) { m_id = id; }
    const cad::ge::Point3d& basePoint() const { return m_basePoint; }
    void setBasePoint(const cad::ge::Point3d& p) { m_basePoint = p; }
    bool hasMeger() const { return m_hasMeger; }
    void setHasMeger(bool on) { m_hasMeger = on; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    // The size and a rectangular local outline from the origin.
    void setSize(double width, double height);

    const QString& webId() const { return m_webId; }
    // With write, also stores "_webId" on the existing reference at once.
    void setWebId(const QString& webId, bool write);
    const QString& layer() const { return m_layer; }
    void setLayer(const QString& layer) { m_layer = layer; }
    const QString& style() const { return m_style; }
    void setStyle(const QString& style) { m_style = style; }
    const QString& we() const { return m_we; }
    void setWe(const QString& we) { m_we = we; }

    ExhLabel& numLabel() { return m_numLabel; }
    const ExhLabel& numLabel() const { return m_numLabel; }
    ExhLabel& cnLabel() { return m_cnLabel; }
    const ExhLabel& cnLabel() const { return m_cnLabel; }
    ExhLabel& enLabel() { return m_enLabel; }
    const ExhLabel& enLabel() const { return m_enLabel; }
    ExhLabel& squLabel() { return m_squLabel; }
    const ExhLabel& squLabel() const { return m_squLabel; }
    ExhFill& fill() { return m_fill; }
    const ExhFill& fill() const { return m_fill; }
    ExhEdge& edge() { return m_edge; }
    const ExhEdge& edge() const { return m_edge; }
    QList<ExhLabel>& edgeMarks() { return m_edgeMarks; }
    const QList<ExhLabel>& edgeMarks() const { return m_edgeMarks; }
    // World extents of the outline (after create or load).
    const cad::ge::Extents3d& extents() const { return m_extents; }

    // --- writing and reading the drawing ---
    // Writes the booth as a new definition and reference at the base point; the marks
    // are computed again with rebuildMarks, otherwise written as the value holds them.
    // False (nothing written) only when the drawing refuses the definition.
    bool createEntity(const cad::ge::Point3d& basePoint, bool rebuildMarks);
    bool loadEntity(const cad::db::ObjectPtr<cad::db::BlockReference>& ref);
    // False when the id does not open as a block reference.
    bool loadEntity(const cad::db::ObjectId& id);
    // Only what the tests between booths need: id, base point, outline and, with marks,
    // the marks' ids, visibility and locations. Such a value is for reading; do not write
    // it back.
    bool loadGeometry(const cad::db::ObjectPtr<cad::db::BlockReference>& ref, bool marks = true);
    // Erases the reference and writes the booth again.
    bool recreate(bool rebuildMarks);
    bool recreate(bool rebuildMarks, BoothDefinitionUse* use);
    // A new booth from this value with marks of its own; the new reference's id.
    cad::db::ObjectId copy() const;
    // Erases the reference, and its definition when no other reference uses it. Null or
    // erased ids are ignored.
    static void eraseExh(const cad::db::ObjectId& id);
    static void eraseExh(const cad::db::ObjectId& id, BoothDefinitionUse* use);
    static bool isExhEntity(const cad::db::Object* object);
    static bool isExhEntity(const cad::db::ObjectId& id);
    static QString styleOf(const cad::db::Object* object);
    // The number label's text as loading reads it (the "_num" part, else the definition's
    // text on the number layer); found tells whether there is one.
    static QString numberOf(const cad::db::ObjectPtr<cad::db::BlockReference>& ref, bool* found = nullptr);
    // Writes the number text into its MText in place and redraws the reference.
    void updateNumLabel();
    // The same with the definitions' use counted beforehand (kept up to date).
    void updateNumLabel(BoothDefinitionUse* use);
    // Marks the reference's graphics as changed.
    void refreshReference() const;
    // Gives a reference whose definition other references share a definition of its
    // own (the booth written again) before an in-place change; false when not needed.
    bool ensureOwnDefinition();
    bool ensureOwnDefinition(BoothDefinitionUse* use);

    // --- outline ---
    // Drops vertices inside horizontal or vertical runs and turns the ring to start at a corner.
    void simplifyOutline();
    cad::ge::Extents3d localExtents() const;
    QRectF localRect() const;
    // Area in mm^2: width x height, or the outline's area once merged.
    double exhArea() const;

    // --- style and marks ---
    void applyStyle();
    void buildEdgeMarks(const cad::db::ObjectPtr<cad::db::BlockTableRecord>& block, bool rebuild);

    // --- geometry between booths (world outlines) ---
    // This outline becomes the union with the other's; false, nothing changed, when they
    // do not join into one simple outline along an edge. With apply the other booth is
    // erased and this one written again.
    bool mergeWith(const ExhEntity& other, bool apply);
    bool mergeWith(const cad::db::ObjectId& id, bool apply);
    bool mergeAll(const QList<ExhEntity>& booths, bool apply);
    // Appends each other booth overlapping this one (inside, or interiors overlapping;
    // touching does not count) to found unless found holds its id.
    bool findOverlaps(const QList<ExhEntity>& booths, QList<ExhEntity>& found) const;
    // The outline contains the extents box of the entity.
    bool containsEntity(const cad::db::ObjectId& id) const;
    // The outlines touch or overlap.
    bool isAdjacent(const ExhEntity& other) const;
    // Index of the first other booth adjacent to this one; -1 when none.
    int findTouching(const QList<ExhEntity>& booths) const;
    // Mirrors the local outline about the line through two world points.
    void mirror(const cad::ge::Point3d& first, const cad::ge::Point3d& second);
    static cad::ge::Extents3d extentsOf(const QList<ExhEntity>& booths);
    // Hides each mark that runs into another booth of the list and writes the marks'
    // visibility; a hidden mark is never shown here.
    bool autoHideMarks(const QList<ExhEntity>& booths);
    // Hides each mark whose world box the test says runs into another booth, then writes
    // the marks whose visibility changed and, when any did, redraws the reference.
    void hideMarks(const std::function<bool(const cad::ge::Extents3d&)>& runsIntoOther);

    // The translated default style name and layer prefix are data in drawings: these are
    // their fixed texts.
    static QString defaultStyleName();
    static QString layerPrefix();

    // World outline for the booth's current value (points + base point).
    void updateWorldOutline();

private:
    // The document writes go to; cad::Error when there is none or it holds another drawing.
    DbDocument& writeDocument() const;
    bool readParts(const cad::db::ObjectPtr<cad::db::BlockReference>& ref, bool labels, bool marks);
    void writeReferenceXData(const cad::db::ObjectPtr<cad::db::BlockReference>& ref) const;

    DbDocument* m_doc = nullptr;
    cad::db::ObjectId m_id;
    cad::ge::Point3d m_basePoint;
    bool m_hasMeger = false;
    double m_width = 3000.0;
    double m_height = 3000.0;
    QString m_webId;
    QString m_layer;
    QString m_style;
    QString m_we;
    ExhFill m_fill;
    ExhLabel m_numLabel;
    ExhLabel m_cnLabel;
    ExhLabel m_enLabel;
    ExhLabel m_squLabel;
    QList<ExhLabel> m_edgeMarks;
    ExhEdge m_edge;
    cad::ge::Extents3d m_extents;
};

// How many live model-space references use each block definition, counted once; batch
// operations pass it so that erasing a booth does not walk the drawing each time.
class BoothDefinitionUse {
public:
    // With progress, each model-space entity is a step; when it is cancelled the count
    // stops there (and is incomplete).
    explicit BoothDefinitionUse(const cad::db::Database* db, Progress* progress = nullptr);
    // One reference of the definition is gone; true when none is left.
    bool release(const cad::db::ObjectId& definition);
    void add(const cad::db::ObjectId& definition);
    int count(const cad::db::ObjectId& definition) const;

private:
    std::unordered_map<cad::db::ObjectId, int> m_counts;
};
