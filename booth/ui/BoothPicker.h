#pragma once

#include "booth/ExhEntity.h"
#include "cad/db/ObjectId.h"
#include "view/PointInput.h"

#include <QList>
#include <QString>
#include <memory>

class BoothIndex;
namespace cad::gs {
class ViewPicker;
}
class DbDocument;

// Booth picks of a command, in its document and through its prompts: a click anywhere inside a booth's outline, or on what the view
// hits there, picks the booth; the booths given to keepHighlighted stay highlighted until
// the picker goes (the command ends).
class BoothPicker {
public:
    BoothPicker(DbDocument& doc, const Prompts& prompts);
    ~BoothPicker();
    BoothPicker(const BoothPicker&) = delete;
    BoothPicker& operator=(const BoothPicker&) = delete;

    enum class Result { Picked, Missed, Done, Cancelled };
    // Asks for a point. Picked: id is the booth around the point, else the object the view
    // hits there (which may be no booth); Missed: nothing there (told on the command line);
    // Done: an empty answer; Cancelled: Escape, or Cancel while the outlines are read.
    Result pick(const QString& prompt, cad::db::ObjectId* id);
    // Tells on the command line that no booth was picked.
    void tellMissed() const;
    bool isHighlighted(const cad::db::ObjectId& id) const;
    void keepHighlighted(const cad::db::ObjectId& id);
    // The booth written again under a new id (its outline unchanged): picks inside it
    // find the new one.
    void replaced(const cad::db::ObjectId& old, const cad::db::ObjectId& now);

    // The booth of the drawing whose outline holds the point; null when none. The booths'
    // outlines are read on the first call (with progress; null when it is cancelled).
    cad::db::ObjectId boothAt(const cad::ge::Point3d& point);

private:
    // Reads every booth's outline once; false when the user cancelled the reading.
    bool readOutlines();
    cad::gs::ViewPicker* viewPicker() const;

    DbDocument& m_doc;
    Prompts m_prompts;

    QList<ExhEntity> m_booths;
    std::unique_ptr<BoothIndex> m_index;
    cad::db::ObjectIdArray m_highlighted;
};
