/*
 * Finds the booths of a drawing and runs the operations that need many of them at once: overlap
 * checks, hiding edge marks, merging and mirroring. Queries give ids, which are loaded either
 * whole or as bare outlines; a BoothIndex then narrows each test to nearby booths before
 * PolygonTool decides exactly. Operations that erase booths or change shared definitions pass one
 * BoothDefinitionUse along, so that model space is walked once for a whole set. Long runs report
 * to a Progress whose total is set before the first step, and each loop stops as soon as a step is
 * refused.
 */
#include "booth/ExhMan.h"

#include "booth/BoothIndex.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/MText.h"
#include "common/Progress.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"
#include "db/DbQuery.h"
#include "db/PolygonTool.h"

#include <QDebug>
#include <QSet>
#include <deque>
#include <utility>

using namespace cad::db;
using cad::ge::Extents3d;
using cad::ge::Point3d;

namespace exhman_detail {

// The entities of the model space (the steps of counting the definitions' use).
qsizetype modelSpaceSize(const Database* db)
{
    // A null database counts as empty, which autoHideAllMarks relies on when its query finds no
    // booths.
    if (!db)
        return 0;
    ObjectPtr<BlockTableRecord> ms = db->getModelSpaceId().tryOpen<BlockTableRecord>(kForRead);
    return ms ? qsizetype(ms->rawEntityIds().size()) : 0;
}

} // namespace exhman_detail

using namespace exhman_detail;

// ---- conditions ----------------------------------------------------------------------

std::shared_ptr<TConditionExh> TConditionExh::create(const QString& style)
{
    auto c = std::make_shared<TConditionExh>();
    TConditionPtr booth = TCondition::create(QStringLiteral("objtype"), QStringLiteral("lumo_exh"));
    // The cast gives both sides the type the overloaded && takes, so this builds a combined
    // condition and does not test two pointers. The object type is asked before the style.
    c->m_inner = style.isEmpty() ? booth : booth && TConditionPtr(TCondition::create(QStringLiteral("_style"), style));
    return c;
}

bool TConditionExh::match(const EntityPtr& entity) { return TConditionInterface::matchEntity(entity, m_inner); }

void TConditionExh::setDocument(DbDocument* doc)
{
    if (m_inner)
        m_inner->setDocument(doc);
    TConditionInterface::setDocument(doc);
}

TConditionPtr operator&&(const TConditionPtr& left, const TConditionPtr& right)
{
    return TConditionAnd::create(left, right);
}

// ---- query results -------------------------------------------------------------------

QList<ExhEntity> DvQueryResultExt::booths(Progress* progress) const
{
    QList<ExhEntity> list;
    list.reserve(qsizetype(size()));
    qsizetype done = 0;
    // The step comes before the load, so a cancelled run returns only booths that were read
    // completely. Ids that do not open or load still use up a step.
    for (const ObjectId& id : *this) {
        if (progress && !progress->step(done++))
            break;
        ExhEntity booth(getDocument());
        ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead);
        if (ref && booth.loadEntity(ref))
            list.append(std::move(booth));
    }
    return list;
}

QStringList DvQueryResultExt::numbers(Progress* progress) const
{
    QStringList list;
    qsizetype done = 0;
    for (const ObjectId& id : *this) {
        if (progress && !progress->step(done++))
            break;
        bool found = false;
        const QString number = ExhEntity::numberOf(id.tryOpen<BlockReference>(kForRead), &found);
        // The flag decides, not the text: a number label that is found but blank still gives an
        // entry, so the list can hold empty strings.
        if (found)
            list.append(number);
    }
    return list;
}

// Reads the number of every id again at each call and compares exactly, letter case included. For
// several lookups, call numbers() once and search that list.
bool DvQueryResultExt::hasNumber(const QString& number) const { return numbers().contains(number); }

bool DvQueryResultExt::recreateAll(bool rebuildMarks, Progress* progress) const
{
    // front() below needs at least one id.
    if (empty())
        return true;
    // One count serves the whole loop; it is handed to recreate so that the drawing is not walked
    // again for each booth. The loop leaves the ids in this result as they were, so a caller that
    // goes on with the new booths needs a fresh query.
    BoothDefinitionUse use(front().database());
    int done = 0;
    for (const ObjectId& id : *this) {
        if (progress && !progress->step(done++))
            return false;
        ExhEntity booth(getDocument());
        ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead);
        if (!ref || !booth.loadEntity(ref))
            continue;
        // Gives up the read access before recreate writes the booth.
        ref.reset();
        booth.recreate(rebuildMarks, &use);
    }
    return true;
}

// ---- the manager ---------------------------------------------------------------------

DbDocument* ExhMan::doc() const
{
    if (!document)
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("booths without a drawing"));
    return document;
}

DvQueryResultExt ExhMan::query(const QString& style, const TConditionPtr& extra) const
{
    // The overloaded && evaluates both sides and, unlike the built-in one, has no short circuit. A
    // null extra simply passes, leaving the booth condition to decide.
    const TConditionPtr condition = extra && TConditionPtr(TConditionExh::create(style));
    return DvQueryResultExt(doc()->dbQuery()->query(condition));
}

DvQueryResultExt ExhMan::query(const ObjectIdArray& ids, const QString& style, const TConditionPtr& extra) const
{
    const TConditionPtr condition = extra && TConditionPtr(TConditionExh::create(style));
    // Ids that do not open are no booths.
    ObjectIdArray live;
    live.reserve(ids.size());
    for (const ObjectId& id : ids)
        if (id.isValid() && !id.isErased() && id.tryOpen<Entity>(kForRead))
            live.push_back(id);
    return DvQueryResultExt(doc()->dbQuery()->query(live, condition));
}

QList<ExhEntity> ExhMan::outlines(const DvQueryResult& ids, bool marks, Progress* progress)
{
    QList<ExhEntity> list;
    list.reserve(qsizetype(ids.size()));
    qsizetype done = 0;
    for (const ObjectId& id : ids) {
        if (progress && !progress->step(done++))
            break;
        ExhEntity booth(ids.getDocument());
        ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead);
        if (ref && booth.loadGeometry(ref, marks))
            list.append(std::move(booth));
    }
    return list;
}

QList<ExhEntity> ExhMan::checkOverlaps(QList<ExhEntity>* damaged, Progress* progress) const
{
    // Three parts: the outlines read, tested against each other, and looked at for damage.
    const DvQueryResult ids = query();
    const qsizetype n = qsizetype(ids.size());
    // With 100 booths and damaged given, the total is 300: outlines take steps 0 to 99, overlaps
    // 100 to 199 and damage 200 to 299. Without damaged the last part is left out and the total is
    // 200.
    if (progress)
        progress->setTotal((damaged ? 3 : 2) * n);
    const QList<ExhEntity> all = outlines(ids, false, progress);
    if (progress)
        progress->startPart(n);
    QList<ExhEntity> found = findOverlapping(all, progress);
    if (damaged) {
        if (progress)
            progress->startPart(2 * n);
        *damaged = damagedOutlines(all, progress);
    }
    // The helpers just stop early when cancelled and may hand back partial lists, so the one check
    // here discards both results together.
    if (progress && progress->cancelled()) {
        if (damaged)
            damaged->clear();
        return {};
    }
    // The booths found so far hold only their geometry. Each is replaced by one loaded from its
    // id, so that callers get the other values too.
    for (ExhEntity& b : found)
        b = ExhEntity(doc(), b.id());
    if (damaged)
        for (ExhEntity& b : *damaged)
            b = ExhEntity(doc(), b.id());
    return found;
}

QList<ExhEntity> ExhMan::damagedOutlines(const QList<ExhEntity>& booths, Progress* progress)
{
    QList<ExhEntity> damaged;
    PolygonTool tool;
    for (qsizetype i = 0; i < booths.size(); ++i) {
        if (progress && !progress->step(i))
            break;
        // Tests the world points, so the booths must have been loaded with at least their
        // geometry.
        if (!tool.isUsableOutline(booths[i].edge().worldPoints))
            damaged.append(booths[i]);
    }
    return damaged;
}

bool ExhMan::autoHideAllMarks(Progress* progress)
{
    // Four parts: the booths read, their marks shown, the definitions' use counted (a step
    // per model-space entity), then the marks hidden where they run into others. Each mark
    // is written once, with where it ends, if that changes it.
    const DvQueryResult ids = query();
    const qsizetype n = qsizetype(ids.size());
    const Database* db = ids.empty() ? nullptr : ids.front().database();
    const qsizetype entities = modelSpaceSize(db);
    // With 10 booths and 200 model-space entities the total is 230, and the parts start at 0, 10,
    // 20 and 220. If some ids do not load, a part ends early and the next startPart brings the
    // count back into line.
    if (progress)
        progress->setTotal(3 * n + entities);
    QList<ExhEntity> booths = outlines(ids, true, progress);
    if (progress && progress->cancelled())
        return false;
    if (progress)
        progress->startPart(n);
    for (qsizetype i = 0; i < booths.size(); ++i) {
        if (progress && !progress->step(i))
            return false;
        // Changes the values in memory only. The drawing is written later, when hideMarksAgainst
        // knows which marks must stay hidden.
        setLabelsVisible(booths[i].edgeMarks(), true);
    }
    if (progress)
        progress->startPart(2 * n);
    BoothDefinitionUse use(db, progress);
    if (progress && progress->cancelled())
        return false;
    if (progress)
        progress->startPart(2 * n + entities);
    // The list serves as both the booths to treat and the obstacles; hideMarksAgainst copies each
    // booth before changing it and skips the booth itself as an obstacle.
    return hideMarksAgainst(booths, booths, progress, &use);
}

bool ExhMan::autoHideMarks(const ExhEntity& booth, const QList<ExhEntity>& booths)
{
    // The parameter is const, so the marks are worked out on a copy.
    ExhEntity copy(booth);
    return copy.autoHideMarks(booths);
}

bool ExhMan::autoHideMarks(const ObjectId& id)
{
    ExhEntity booth(doc());
    ObjectPtr<BlockReference> ref = id.tryOpen<BlockReference>(kForRead);
    if (!ref || !ExhEntity::isExhEntity(ref.get()) || !booth.loadEntity(ref))
        return false;
    // The reference was needed for reading only and is released before the marks are written.
    ref.reset();
    return booth.autoHideMarks(query().booths());
}

void ExhMan::autoHideMarks(const QList<ExhEntity>& given)
{
    // The other booths are only obstacles here, so their outlines are read without marks. An empty
    // list returns before the drawing is queried.
    if (!given.isEmpty())
        hideMarksAgainst(given, outlines(query(), false));
}

// For each given booth, makes sure its definition is its own, then lets hideMarks ask about each
// mark's box through a callback that answers true when the box runs into another booth. The result
// is false only after a cancel, not when nothing had to be hidden.
bool ExhMan::hideMarksAgainst(const QList<ExhEntity>& given, const QList<ExhEntity>& all, Progress* progress,
                              BoothDefinitionUse* counted)
{
    // The index knows booths by their position in all, so a candidate j stands for all[j] and the
    // list must keep its order while the index is in use.
    const BoothIndex index(all);
    PolygonTool tool;
    std::unique_ptr<BoothDefinitionUse> own;
    BoothDefinitionUse* use = counted;
    std::vector<int> near;
    int done = 0;
    // Taken by value, because ensureOwnDefinition and hideMarks work on the booth while given is
    // const and may be the same list as all.
    for (ExhEntity booth : given) {
        if (progress && !progress->step(done++))
            return false;
        // Kept because ensureOwnDefinition can leave the booth with another id, while all still
        // lists it under this one.
        const ObjectId original = booth.id();
        // A definition shared with plain copies gets one of its own first.
        if (ObjectPtr<BlockReference> ref = booth.id().tryOpen<BlockReference>(kForRead)) {
            if (!use) {
                // Without a count from the caller, one is made at the first reference that opens
                // and then kept for the remaining booths. own holds it until the function returns.
                own = std::make_unique<BoothDefinitionUse>(ref->database());
                use = own.get();
            }
            // Marks live inside the block definition, so hiding one in a definition with two
            // references would hide it in both places.
            const bool shared = use->count(ref->blockTableRecord()) > 1;
            ref.reset();
            if (shared)
                booth.ensureOwnDefinition(use);
        }
        const ObjectId self = booth.id();
        booth.hideMarks([&](const Extents3d& box) {
            index.candidates(box, near);
            for (int j : near) {
                const ObjectId& other = all[j].id();
                // Both ids are skipped. Otherwise a booth that has just been given a new id would
                // meet its own old outline in all and hide its marks because of itself.
                if (other == self || other == original)
                    continue;
                // The candidates are only near the box; this test against the outline decides.
                if (index.overlapsBox(tool, j, box))
                    return true;
            }
            return false;
        });
    }
    return true;
}

// Tests each booth against its neighbours and collects the neighbour, not the booth itself. An
// overlapping pair comes up from both sides, so both booths get into the result. If A and C
// overlap in the list A, B, C, step 0 adds C and step 2 adds A, giving the order C, A.
QList<ExhEntity> ExhMan::findOverlapping(const QList<ExhEntity>& booths, Progress* progress)
{
    QList<ExhEntity> found;
    QSet<ObjectId> foundIds;
    const BoothIndex index(booths);
    PolygonTool tool;
    std::vector<int> near;
    for (int i = 0; i < booths.size(); ++i) {
        // An incomplete result could pass for a drawing with few overlaps, so a cancel returns
        // nothing.
        if (progress && !progress->step(i))
            return {};
        index.candidates(index.box(i), near);
        for (int j : near) {
            const ExhEntity& b = booths[j];
            // Compares ids rather than positions, so a booth listed twice does not count as
            // overlapping itself.
            if (b.id() == booths[i].id() || !index.overlaps(tool, i, j))
                continue;
            if (!foundIds.contains(b.id())) {
                foundIds.insert(b.id());
                found.append(b);
            }
        }
    }
    return found;
}

ExhMan::MergeResult ExhMan::mergeBooths(const QList<ExhEntity>& booths, ExhEntity* merged, Progress* progress)
{
    if (booths.size() < 2)
        return MergeResult::NotEnoughBooths;
    // Five parts after those the caller has counted: the outlines checked, the booths'
    // contacts, the union of their outlines, the count of the definitions' use (a step per
    // model-space entity), and the writing.
    Database* db = booths.front().id().database();
    const qsizetype n = booths.size();
    const qsizetype entities = modelSpaceSize(db);
    // The caller may have used earlier parts of the same progress. With a part start of 50, 4
    // booths and 100 entities, the total is 166 and the parts here start at 50, 54, 58, 62 and
    // 162.
    const qsizetype base = progress ? progress->partStart() : 0;
    if (progress)
        progress->setTotal(base + 4 * n + entities);
    const QList<ExhEntity> damaged = damagedOutlines(booths, progress);
    if (progress && progress->cancelled())
        return MergeResult::Cancelled;
    // Refused outlines end the merge before anything is written. Only the first one is handed
    // back, even when several are damaged.
    if (!damaged.isEmpty()) {
        if (merged)
            *merged = damaged.front();
        return MergeResult::DamagedOutline;
    }
    if (progress)
        progress->startPart(base + n);
    auto step = [&](qsizetype done) { return !progress || progress->step(done); };
    // Every booth must connect to the first through booths that meet it.
    const BoothIndex index(booths);
    PolygonTool tool;
    std::vector<char> reached(size_t(booths.size()), 0);
    std::deque<int> todo{0};
    reached[0] = 1;
    std::vector<int> near;
    qsizetype done = 0;
    while (!todo.empty()) {
        const int i = todo.front();
        todo.pop_front();
        if (!step(done++))
            return MergeResult::Cancelled;
        index.candidates(index.box(i), near);
        for (int j : near) {
            if (reached[size_t(j)])
                continue;
            if (booths[j].id() == booths[0].id() || index.meets(tool, i, j)) {
                // Marked when queued, not when taken out, so each position enters the queue at
                // most once and the steps of this part stay within n.
                reached[size_t(j)] = 1;
                todo.push_back(j);
            }
        }
    }
    // One booth left unreached means that the group falls apart, so the merge stops while the
    // drawing is still untouched.
    if (std::find(reached.begin(), reached.end(), 0) != reached.end())
        return MergeResult::Failed;
    // The merged booth starts as a copy of the first one and keeps its base point; the outline is
    // replaced below.
    ExhEntity target(booths.front());
    QList<cad::ge::Point3dArray> outlines;
    QSet<ObjectId> seen;
    for (const ExhEntity& b : booths) {
        // A booth listed twice gives its outline to the union once.
        if (seen.contains(b.id()))
            continue;
        seen.insert(b.id());
        outlines.append(b.edge().worldPoints);
    }
    if (progress)
        progress->startPart(base + 2 * n);
    const cad::ge::Point3dArray u = progress ? tool.uniteAll(outlines, step) : tool.uniteAll(outlines);
    // Asked before the empty test, so that a union cut short by a cancel is not reported as
    // Failed.
    if (progress && progress->cancelled())
        return MergeResult::Cancelled;
    if (u.empty())
        return MergeResult::Failed;
    target.edge().worldPoints = u;
    // Both point lists must describe the same outline, the local one being the world points minus
    // the base point. With the base at (100, 50), a corner at (130, 50) becomes (30, 0).
    target.edge().points = DbModify::translatePoints(-target.basePoint().asVector(), u);
    target.setHasMeger(true);
    if (progress)
        progress->startPart(base + 3 * n);
    // The last step that can be cancelled with the drawing unchanged; from createEntity on, a
    // cancel leaves written changes behind.
    BoothDefinitionUse use(db, progress);
    if (progress && progress->cancelled())
        return MergeResult::Cancelled;
    // The new booth first, then the old references (a definition used by several of them
    // goes with the last).
    if (!target.createEntity(target.basePoint(), true))
        return MergeResult::Failed;
    if (progress)
        progress->startPart(base + 3 * n + entities);
    done = 0;
    for (const ExhEntity& b : booths) {
        ExhEntity::eraseExh(b.id(), &use);
        if (!step(++done))
            return MergeResult::Cancelled;
    }
    if (merged)
        *merged = target;
    return MergeResult::Merged;
}

ObjectId ExhMan::mirrorBooth(const ObjectId& id, const Point3d& first, const Point3d& second, bool eraseOld) const
{
    // Tested before the count is made, so an id that is no booth does not cost a walk of model
    // space.
    if (!ExhEntity::isExhEntity(id))
        return ObjectId();
    BoothDefinitionUse use(id.database());
    return mirrorBooth(id, first, second, eraseOld, &use);
}

// Loads the booth, mirrors the loaded values and writes them as a new reference. The load has to
// come before the erasing, since copy() works from these values after the old reference is gone.
ObjectId ExhMan::mirrorBooth(const ObjectId& id, const Point3d& first, const Point3d& second, bool eraseOld,
                             BoothDefinitionUse* use) const
{
    ExhEntity booth(doc());
    if (!ExhEntity::isExhEntity(id) || !booth.loadEntity(id))
        return ObjectId();
    booth.mirror(first, second);
    if (eraseOld)
        ExhEntity::eraseExh(id, use);
    const ObjectId made = booth.copy();
    // Records the new reference in the shared count, so that later booths of the same batch are
    // judged by current numbers. When the new id does not open, there is nothing to add.
    if (ObjectPtr<BlockReference> ref = made.tryOpen<BlockReference>(kForRead))
        use->add(ref->blockTableRecord());
    return made;
}

ObjectIdArray ExhMan::mirrorBooths(ObjectIdArray& ids, const Point3d& first, const Point3d& second, bool eraseOld,
                                   Progress* progress) const
{
    ObjectIdArray made;
    ObjectIdArray others;
    std::unique_ptr<BoothDefinitionUse> use;
    const qsizetype part = progress ? progress->partStart() : 0;
    // Runs backwards with an unsigned counter: the test looks at k before lowering it, so the body
    // sees size - 1 down to 0 and an empty list is skipped. For three ids the steps are 0, 1 and
    // 2.
    for (size_t k = ids.size(); k-- > 0;) {
        const ObjectId& id = ids[k];
        if (progress && !progress->step(qsizetype(ids.size() - 1 - k)))
            break;
        if (ExhEntity::isExhEntity(id)) {
            // The count waits for the first booth, so a selection of other objects alone is
            // handled without walking model space.
            if (!use) {
                use = std::make_unique<BoothDefinitionUse>(id.database(), progress);
                if (progress && progress->cancelled())
                    break;
                if (progress)
                    progress->startPart(part + qsizetype(ids.size()));
            }
            const ObjectId m = mirrorBooth(id, first, second, eraseOld, use.get());
            if (m.isValid()) {
                made.push_back(m);
                continue;
            }
            // Marked as a booth but no booth reference: mirrored as the object it is.
            qWarning() << "mirror: object" << id.handle().ascii() << "is marked as a booth but does not load";
        }
        others.push_back(id);
    }
    // The others were collected from last to first, so they are put back reversed: ids a, B, c
    // with booth B leave a, c. The new ids in made stay in the order they were written, the last
    // booth first.
    ids.assign(others.rbegin(), others.rend());
    return made;
}
