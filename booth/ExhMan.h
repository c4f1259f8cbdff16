#pragma once

#include "booth/ExhEntity.h"
#include "db/DbBase.h"
#include "db/DvQueryResult.h"
#include "db/TCondition.h"

#include <QList>
#include <QStringList>
#include <utility>

class Progress;

// Passes booths: "objtype" is exactly "lumo_exh", and, for a style, "_style" equals it.
class TConditionExh : public TConditionInterface {
public:
    static std::shared_ptr<TConditionExh> create(const QString& style = QString());
    bool match(const cad::db::EntityPtr& entity) override;
    // Hands the document to the inner condition first.
    void setDocument(DbDocument* doc) override;

private:
    TConditionPtr m_inner;
};

// Both pass (a null side passes); the left one is asked first.
TConditionPtr operator&&(const TConditionPtr& left, const TConditionPtr& right);

// Booth ids found by ExhMan, turned into booth values, numbers or re-created booths.
class DvQueryResultExt : public DvQueryResult {
public:
    DvQueryResultExt() = default;
    explicit DvQueryResultExt(const DvQueryResult& ids) : DvQueryResult(ids) { setDocument(ids.getDocument()); }
    explicit DvQueryResultExt(DvQueryResult&& ids) : DvQueryResult(std::move(ids)) {}

    // Each id loaded as a booth; ids that do not load are left out. With progress, each id
    // is a step; when it is cancelled, the booths loaded so far.
    QList<ExhEntity> booths(Progress* progress = nullptr) const;
    // The number-label texts, in order (booths without a readable label give none). With
    // progress, each id is a step; when it is cancelled, the numbers read so far.
    QStringList numbers(Progress* progress = nullptr) const;
    bool hasNumber(const QString& number) const;
    // Every booth written again (new ids); one walk of the drawing for the whole set. With
    // progress, each booth is a step; false when it was cancelled (the booths before stay
    // written: the caller takes its undo record back).
    bool recreateAll(bool rebuildMarks, Progress* progress = nullptr) const;
};

// The booths of the drawing of the document its caller gives. The booth style manager holds one
// (ExhStyleMan::exhMan) and hands it the document at every load. The booths it reads carry
// its document, so that what they write goes there.
class ExhMan : public DbBase {
public:
    explicit ExhMan(DbDocument* doc) { document = doc; }
    virtual ~ExhMan() = default;

    // All booths of model space (of one style when given), the extra condition asked first.
    DvQueryResultExt query(const QString& style = QString(), const TConditionPtr& extra = TConditionPtr()) const;
    // The booths among the ids, in their order, duplicates kept.
    DvQueryResultExt query(const cad::db::ObjectIdArray& ids, const QString& style = QString(),
                           const TConditionPtr& extra = TConditionPtr()) const;

    // Shows every mark of every booth, then hides each mark that runs into another booth;
    // with progress, false when it was cancelled (part of the marks written).
    bool autoHideAllMarks(Progress* progress = nullptr);
    bool autoHideMarks(const ExhEntity& booth, const QList<ExhEntity>& booths);
    bool autoHideMarks(const cad::db::ObjectId& id);
    void autoHideMarks(const QList<ExhEntity>& booths);

    // The booths that overlap another booth of the list (one inside the other, or the
    // interiors overlapping), each once, in the order ExhEntity::findOverlaps finds them.
    static QList<ExhEntity> findOverlapping(const QList<ExhEntity>& booths, Progress* progress = nullptr);
    // findOverlapping over every booth of the drawing; the booths found loaded whole. With
    // damaged, also the booths whose outline no test between booths can take (crossing
    // itself, two shells in one ring, not a number), loaded whole.
    // With progress (its total set here: the outlines read, tested, and looked at for
    // damage), nothing is found when it was cancelled.
    QList<ExhEntity> checkOverlaps(QList<ExhEntity>* damaged = nullptr, Progress* progress = nullptr) const;
    // The booths of the list whose outline PolygonTool refuses, in list order. With
    // progress, each booth is a step; when it is cancelled, those found so far.
    static QList<ExhEntity> damagedOutlines(const QList<ExhEntity>& booths, Progress* progress = nullptr);
    // The booths of ids loaded with ExhEntity::loadGeometry only (for tests between booths).
    // With progress, each id is a step; when it is cancelled, the booths read so far.
    static QList<ExhEntity> outlines(const DvQueryResult& ids, bool marks, Progress* progress = nullptr);

    enum class MergeResult { NotEnoughBooths, Failed, DamagedOutline, Merged, Cancelled };
    // Merges the booths into the first one when they all connect through shared edges
    // into one simple outline: the first booth written again with the union outline and
    // new marks, every listed booth's old reference erased. Failed leaves the drawing as it
    // was; DamagedOutline, the same, when an outline is refused (merged then receives
    // that booth). merged receives the new booth. With progress (its total set here, its
    // parts from its current part start on: the outlines checked, the booths' contacts,
    // the union, the count of the definitions' use and the writing), Cancelled when it was
    // cancelled (once writing has begun, the new booth is written
    // and old ones are partly erased: the caller takes its undo record back).
    static MergeResult mergeBooths(const QList<ExhEntity>& booths, ExhEntity* merged = nullptr,
                                   Progress* progress = nullptr);

    // Mirrors a booth about the line through two world points: the outline mirrored, the
    // booth written anew at its base point (labels placed again, new marks); the old
    // reference erased when eraseOld. The new reference's id; null when id is no booth.
    cad::db::ObjectId mirrorBooth(const cad::db::ObjectId& id, const cad::ge::Point3d& first,
                                  const cad::ge::Point3d& second, bool eraseOld) const;
    // The same with the definitions' use counted beforehand (kept up to date).
    cad::db::ObjectId mirrorBooth(const cad::db::ObjectId& id, const cad::ge::Point3d& first,
                                  const cad::ge::Point3d& second, bool eraseOld, BoothDefinitionUse* use) const;
    // mirrorBooth for each booth of ids, from the last to the first, with one count of the
    // definitions' use, taking the booths out of ids (what stays are the other objects, and
    // objects marked as booths that do not load as one); the new booths' ids. With
    // progress, two parts of ids.size() steps each: the count (a walk of model space),
    // then the booths; cancelled, it stops there (what is written stays for the caller's
    // undo record).
    cad::db::ObjectIdArray mirrorBooths(cad::db::ObjectIdArray& ids, const cad::ge::Point3d& first,
                                        const cad::ge::Point3d& second, bool eraseOld,
                                        Progress* progress = nullptr) const;

private:
    DbDocument* doc() const;
    // Each booth of given against the booths of all (the drawing's booths); use: the
    // definitions' use when already counted.
    static bool hideMarksAgainst(const QList<ExhEntity>& given, const QList<ExhEntity>& all,
                                 Progress* progress = nullptr, BoothDefinitionUse* use = nullptr);
};
