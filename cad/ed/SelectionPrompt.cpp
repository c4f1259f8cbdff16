#include "cad/ed/SelectionPrompt.h"

#include "cad/db/Group.h"
#include "cad/ed/BaseIO.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/Picker.h"
#include "cad/ed/SelectionFrame.h"
#include "cad/ed/UserIO.h"

#include <QObject>
#include <algorithm>
#include <cmath>

namespace cad::ed {

namespace selectionprompt {

// Highlighting through the picker, with a reused path for whole entities.
class Highlighter {
public:
    explicit Highlighter(Picker& picker) : m_picker(picker) { m_whole.ids.resize(1); }

    void entity(const db::ObjectId& id, bool on)
    {
        m_whole.ids[0] = id;
        m_picker.highlight(m_whole, on);
    }
    void path(const SelectionPath& p, bool on) { m_picker.highlight(p, on); }

    // What shows a member as selected: its sub-entity paths when it has any, else the whole entity.
    void member(const SelectionSet& set, const db::ObjectId& id, bool on)
    {
        if (set.numSubentities(id) == 0) {
            entity(id, on);
            return;
        }
        for (const SelectionPath& p : set.subentities(id))
            path(p, on);
    }

    // Un-highlights what `from` shows and `other` does not (other may be null).
    void clearDifference(const SelectionSet& from, const SelectionSet* other)
    {
        for (const db::ObjectId& id : from.objectIds()) {
            if (from.numSubentities(id) == 0) {
                if (!other || !other->isMember(id) || other->numSubentities(id) != 0)
                    entity(id, false);
                continue;
            }
            for (const SelectionPath& p : from.subentities(id))
                if (!other || !other->isMember(p))
                    path(p, false);
        }
    }
    // Highlights what `from` shows and `other` does not.
    void showDifference(const SelectionSet& from, const SelectionSet& other)
    {
        for (const db::ObjectId& id : from.objectIds()) {
            if (from.numSubentities(id) == 0) {
                if (!other.isMember(id) || other.numSubentities(id) != 0)
                    entity(id, true);
                continue;
            }
            for (const SelectionPath& p : from.subentities(id))
                if (!other.isMember(p))
                    path(p, true);
        }
    }

private:
    Picker& m_picker;
    SelectionPath m_whole;
};

// The other members of the selectable groups the entity belongs to: they are picked with it.
db::ObjectIdArray groupMates(const db::ObjectId& id)
{
    db::ObjectIdArray mates;
    const db::ObjectPtr<db::Object> object = id.openObject();
    if (!object)
        return mates;
    for (const db::ObjectId& reactor : object->getPersistentReactors()) {
        const db::ObjectPtr<db::Group> group = reactor.tryOpen<db::Group>();
        if (!group || !group->isSelectable() || !group->has(id))
            continue;
        for (const db::ObjectId& member : group->allEntityIds())
            if (member != id && !member.isErased() && std::find(mates.begin(), mates.end(), member) == mates.end())
                mates.push_back(member);
    }
    return mates;
}

bool applyOneHit(SelectionSet& set, Highlighter& hl, const SelectionPath& hit, bool subents, bool remove);

// Adds or removes one hit; true when the set changed. An entity selected as a whole is not
// selected again in parts, nor an entity selected in parts again as a whole. With groups, a
// whole entity takes the members of its selectable groups along.
bool applyHit(SelectionSet& set, Highlighter& hl, const SelectionPath& hit, bool subents, bool remove, bool groups)
{
    if (!applyOneHit(set, hl, hit, subents, remove))
        return false;
    if (groups && !subents && !hit.topId().isNull())
        for (const db::ObjectId& mate : groupMates(hit.topId()))
            applyOneHit(set, hl, SelectionPath(db::ObjectIdArray{mate}), false, remove);
    return true;
}

bool applyOneHit(SelectionSet& set, Highlighter& hl, const SelectionPath& hit, bool subents, bool remove)
{
    const db::ObjectId top = hit.topId();
    if (top.isNull())
        return false;
    const bool member = set.isMember(top);
    const bool whole = member && set.numSubentities(top) == 0;
    if (!remove) {
        if (whole || (member && !subents))
            return false;
        if (subents) {
            if (!set.append(hit))
                return false;
            hl.path(hit, true);
        } else {
            set.append(top, hit.marker);
            hl.entity(top, true);
        }
        return true;
    }
    if (!member)
        return false;
    if (subents && !whole) {
        if (!set.isMember(hit))
            return false;
        set.remove(hit);
        hl.path(hit, false);
        return true;
    }
    hl.member(set, top, false);
    set.remove(top);
    return true;
}

bool isMemberHit(const SelectionSet& set, const SelectionPath& hit, bool subents)
{
    if (!set.isMember(hit.topId()))
        return false;
    return !subents || set.numSubentities(hit.topId()) == 0 || set.isMember(hit);
}

} // namespace selectionprompt

using namespace selectionprompt;

SelectionPrompt::SelectionPrompt(BaseIO& io, Picker& picker, const db::DatabasePtr& database)
    : m_io(io), m_picker(picker), m_database(database)
{
}

QString SelectionPrompt::defaultPrompt() { return QObject::tr("Select objects:"); }

QString SelectionPrompt::cornerPrompt() { return QObject::tr("Specify opposite corner:"); }

QString SelectionPrompt::invalidSelectionMessage() { return QObject::tr("*Invalid selection*"); }

SelectionPrompt::Answer SelectionPrompt::askPoint(const QString& prompt, const QString& keywords, ge::Point3d& point)
{
    try {
        point = m_io.getPoint(prompt, kGptNoOsnap, nullptr);
        return kPoint;
    } catch (const OtherInput& e) {
        const QString text = e.string().trimmed();
        if (text.isEmpty())
            return kEnd;
        const int k = UserIO::findKeyword(keywords, text);
        if (k >= 0)
            throw Keyword(k, UserIO::keywordList(keywords).at(k));
        m_io.putError(invalidSelectionMessage());
        return kRetry;
    } catch (const EmptyInput&) {
        return kEnd;
    }
}

SelectionPrompt::Answer SelectionPrompt::askCorner(const ge::Point3d& first, ge::Point3d& second, bool& crossing)
{
    SelectionFrame frame(&m_picker, first);
    int options = kGptNoOsnap | kGptEndDrag;
    const ge::Point2d firstOnScreen = m_picker.toScreen(first);
    for (;;) {
        try {
            second = m_io.getPoint(cornerPrompt(), options, &frame);
        } catch (const OtherInput& e) {
            if (e.string().trimmed().isEmpty())
                return kEnd;
            m_io.putError(invalidSelectionMessage());
            continue;
        } catch (const EmptyInput&) {
            return kEnd;
        }
        const ge::Point2d s = m_picker.toScreen(second);
        if (std::abs(s.x - firstOnScreen.x) < kClickTolerancePixels
            && std::abs(s.y - firstOnScreen.y) < kClickTolerancePixels) {
            options &= ~int(kGptEndDrag); // the button came up where it went down: a click
            continue;
        }
        frame.setValue(second);
        crossing = frame.isCrossing();
        return kPoint;
    }
}

SelectionSetPtr SelectionPrompt::run(const QString& prompt, int options, const SelectionSet* startSet,
                                     const QString& keywords)
{
    const bool single = options & kSelSingleEntity;
    const bool singlePass = options & kSelSinglePass;
    const bool subents = options & kSelAllowSubents;

    const SelectionSet* start = single ? nullptr : startSet;
    SelectionSetPtr set;
    if (start) {
        set = start->clone();
    } else {
        set = SelectionSet::create(m_database);
    }
    Highlighter hl(m_picker);

    QString text = prompt;
    if (text.isEmpty() && !(options & kSelNoDefaultPrompt))
        text = defaultPrompt();

    bool lastPointUsed = !(options & kSelPickLastPoint);
    try {
        for (;;) {
            ge::Point3d point;
            bool remove = options & kSelRemove;
            if (!lastPointUsed) {
                point = m_lastPoint;
                lastPointUsed = true;
            } else {
                const Answer a = askPoint(text, keywords, point);
                if (a == kEnd)
                    break;
                if (a == kRetry)
                    continue;
                if (m_io.getKeyState() & Qt::ShiftModifier)
                    remove = true;
            }

            const std::vector<SelectionPath> hits = m_picker.pickAt(point);
            if (!hits.empty()) {
                // Removing takes the topmost hit that is in the set; adding the topmost hit.
                const SelectionPath* chosen = &hits.front();
                if (remove) {
                    for (const SelectionPath& h : hits) {
                        if (isMemberHit(*set, h, subents)) {
                            chosen = &h;
                            break;
                        }
                    }
                }
                applyHit(*set, hl, *chosen, subents, remove, !single);
                if (single || singlePass)
                    break;
                continue;
            }
            if (single)
                continue;

            ge::Point3d corner;
            bool crossing = false;
            if (askCorner(point, corner, crossing) == kEnd) {
                if (singlePass)
                    break;
                continue;
            }
            const std::vector<SelectionPath> inside =
                m_picker.pickWindow(point, corner, crossing ? Picker::kCrossing : Picker::kWindow);
            for (const SelectionPath& h : inside)
                applyHit(*set, hl, h, subents, remove, true);
            if (singlePass)
                break;
        }
    } catch (...) {
        // Everything as it was: what the prompt added goes dark, what it removed lights again.
        hl.clearDifference(*set, start);
        if (start)
            hl.showDifference(*start, *set);
        throw;
    }
    if (!(options & kSelLeaveHighlighted))
        hl.clearDifference(*set, start);
    return set;
}

} // namespace cad::ed
