/*
 * Turns a click in the drawing view into an object id for a command that works on booths. A pick
 * first asks the view what lies under the point, and only when that is no booth does it search the
 * booths' outlines, which are read once and indexed by their boxes. The booth list and the index
 * share positions, so the list must keep its order and length after the reading. Highlights set
 * along the way are recorded and taken off by the destructor.
 */
#include "booth/ui/BoothPicker.h"

#include "booth/BoothIndex.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/ed/SelectionSet.h"
#include "cad/gs/ViewPicker.h"
#include "db/PolygonTool.h"
#include "view/CDwgViewCtrl.h"
#include "view/PointInput.h"
#include "widgets/DialogProgress.h"

#include <QObject>
#include <algorithm>

using cad::db::ObjectId;

BoothPicker::BoothPicker(DbDocument& doc, const Prompts& prompts) : m_doc(doc), m_prompts(prompts) {}

cad::gs::ViewPicker* BoothPicker::viewPicker() const
{
    CDwgViewCtrl* view = m_prompts.view();
    return view ? view->picker() : nullptr;
}

BoothPicker::~BoothPicker()
{
    cad::gs::ViewPicker* picker = viewPicker();
    if (!picker)
        return;
    // Only ids that still stand are touched: the command may have erased a highlighted booth by
    // now.
    for (const ObjectId& id : m_highlighted)
        if (id.isValid() && !id.isErased())
            picker->highlight(cad::ed::SelectionPath({id}), false);
    if (CDwgViewCtrl* view = m_prompts.view())
        view->redraw();
}

BoothPicker::Result BoothPicker::pick(const QString& prompt, ObjectId* id)
{
    cad::ge::Point3d point;
    for (;;) {
        QString text;
        // Negative is a cancelled prompt, 0 a point, above 0 a text answer.
        const int r = m_prompts.pointOrText(prompt, &point, &text);
        if (r < 0)
            return Result::Cancelled;
        if (r == 0)
            break;
        if (text.isEmpty() || text == QLatin1String("\n"))
            return Result::Done;
        // Other text asks again.
    }
    // What the view hits at the point (an outline, a label, another object) comes first.
    ObjectId hit;
    if (cad::gs::ViewPicker* picker = viewPicker()) {
        const std::vector<cad::ed::SelectionPath> hits = picker->pickAt(point);
        for (const cad::ed::SelectionPath& h : hits)
            if (ExhEntity::isExhEntity(h.topId())) {
                hit = h.topId();
                break;
            }
        // Kept as a fallback: a booth outline around the point replaces it below. Otherwise it is
        // returned as Picked, so callers test the id themselves, as runMergeExh does.
        if (hit.isNull() && !hits.empty())
            hit = hits.front().topId();
    }
    if (hit.isNull() || !ExhEntity::isExhEntity(hit)) {
        // Cancel while the outlines are read ends the picks as Escape does.
        if (!readOutlines())
            return Result::Cancelled;
        if (const ObjectId inside = boothAt(point); inside.isValid())
            hit = inside;
    }
    if (hit.isNull()) {
        tellMissed();
        return Result::Missed;
    }
    *id = hit;
    return Result::Picked;
}

void BoothPicker::tellMissed() const
{
    if (CDwgViewCtrl* view = m_prompts.view())
        view->appendHistory(QObject::tr("no booth there; pick inside a booth"));
}

bool BoothPicker::isHighlighted(const ObjectId& id) const
{
    return std::find(m_highlighted.begin(), m_highlighted.end(), id) != m_highlighted.end();
}

bool BoothPicker::readOutlines()
{
    if (m_index)
        return true;
    const DvQueryResult ids = ExhMan(&m_doc).query();
    DialogProgress progress(QObject::tr("reading booths..."), qsizetype(ids.size()), nullptr, true);
    QList<ExhEntity> booths = ExhMan::outlines(ids, false, &progress);
    if (progress.cancelled())
        return false;
    // Both members are set only after a full reading, so a cancelled one leaves m_index null and
    // the next call reads again.
    m_booths = std::move(booths);
    m_index = std::make_unique<BoothIndex>(m_booths);
    return true;
}

ObjectId BoothPicker::boothAt(const cad::ge::Point3d& point)
{
    if (!readOutlines())
        return ObjectId();
    std::vector<int> near;
    // A box of no size at the point finds the booths by their boxes; containsPoint then tests the
    // real outline.
    m_index->candidates(cad::ge::Extents3d(point, point), near);
    PolygonTool tool;
    // The innermost booth: the smallest box that holds the point.
    ObjectId found;
    double area = 0;
    for (int i : near) {
        const ExhEntity& b = m_booths[i];
        if (!b.id().isValid() || b.id().isErased() || !tool.containsPoint(b.edge().worldPoints, point.x, point.y))
            continue;
        const cad::ge::Extents3d& box = m_index->box(i);
        const double a = (box.maxPoint().x - box.minPoint().x) * (box.maxPoint().y - box.minPoint().y);
        // With a 6000 x 3000 booth inside one of 12000 x 9000, 18 million beats 108 million. Equal
        // areas keep the first one found.
        if (found.isNull() || a < area) {
            found = b.id();
            area = a;
        }
    }
    return found;
}

void BoothPicker::keepHighlighted(const ObjectId& id)
{
    if (!id.isValid())
        return;
    m_highlighted.push_back(id);
    if (cad::gs::ViewPicker* picker = viewPicker())
        picker->highlight(cad::ed::SelectionPath({id}), true);
    if (CDwgViewCtrl* view = m_prompts.view())
        view->redraw();
}

void BoothPicker::replaced(const ObjectId& old, const ObjectId& now)
{
    if (old == now)
        return;
    // The index goes by position and box, so only the id changes. Before the outlines are read the
    // list is empty, and the later reading takes its ids from the drawing.
    for (ExhEntity& b : m_booths)
        if (b.id() == old)
            b.setId(now);
}
