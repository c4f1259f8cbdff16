#pragma once

#include "cad/ed/SelectionSet.h"
#include "cad/ge/Point3d.h"

#include <QString>
#include <QStringList>

namespace cad::ed {

class PointTracker;
class StringTracker;

// The prompts commands ask through their command context. They run on the context's
// user-input object (BaseIO) and end by the exceptions of Exceptions.h.
//
// Keyword lists are keywords separated by blanks, for example "Base Copy Undo eXit". A typed
// text matches a keyword when it equals, without regard to case, the keyword's capital
// letters ("x" for eXit) or a beginning of the keyword that reaches its last capital letter
// ("b", "ba", "base" for Base; "ex", "exit" for eXit).
class UserIO {
public:
    virtual ~UserIO() = default;

    virtual void putString(const QString& text) = 0;
    virtual void putError(const QString& text) = 0;

    // A text. An empty answer gives defaultValue when it is not empty; otherwise, with
    // kInpThrowEmpty, it raises EmptyInput, and without it the empty text is returned.
    virtual QString getString(const QString& prompt, int options = 0, const QString& defaultValue = QString(),
                              StringTracker* tracker = nullptr) = 0;

    // A point. With a base point the prompt's tracker reports it as its base point (for
    // rubber bands and ortho), wrapping the given tracker when that defines none itself.
    // Typed text that is no point reaches the caller as OtherInput carrying the text, also when
    // it is one of the keywords: the caller interprets it (findKeyword). An empty answer with
    // kInpThrowEmpty raises EmptyInput instead.
    virtual ge::Point3d getPoint(const QString& prompt, int options = 0, const ge::Point3d* basePoint = nullptr,
                                 const QString& keywords = QString(), PointTracker* tracker = nullptr) = 0;

    // The index of the keyword typed. An empty answer gives defaultIndex when it is one of the
    // list's indices; otherwise it raises EmptyInput with kInpThrowEmpty and asks again without.
    // A text that is no keyword is reported and asked again.
    virtual int getKeyword(const QString& prompt, const QString& keywords, int defaultIndex = -1, int options = 0) = 0;

    // The selection prompt (SelectionPrompt.h): picks and windows in the view until the user
    // ends it. options are the SelectOptions bits; startSet, when given, is the set to start
    // from (it is not changed). A typed keyword of the list raises Keyword.
    virtual SelectionSetPtr select(const QString& prompt = QString(), int options = 0,
                                   const SelectionSet* startSet = nullptr, const QString& keywords = QString()) = 0;

    // The keywords of a list, in order.
    static QStringList keywordList(const QString& keywords);
    // Index of the keyword a typed text matches, -1 when none.
    static int findKeyword(const QString& keywords, const QString& text);
};

} // namespace cad::ed
