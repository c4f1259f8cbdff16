#pragma once

#include <QtGlobal>

// Progress of a long loop as the code running it tells it (the booth model, say). What the
// user sees of it is up to the object the caller passes (the UI passes a dialog); code
// given none reports nothing. Work in parts shares one object: each part starts with
// startPart and counts its own steps from 0.
class Progress {
public:
    virtual ~Progress() = default;

    // done items of the current part are finished; false once the user has cancelled.
    // Cheap when called for every item.
    virtual bool step(qsizetype done) = 0;
    // The steps of the parts still to come are counted from first on.
    virtual void startPart(qsizetype first) = 0;
    virtual qsizetype partStart() const = 0;
    // The whole work has that many steps.
    virtual void setTotal(qsizetype total) = 0;
    // The work is over.
    virtual void finish() = 0;
    virtual bool cancelled() const = 0;
};
