#pragma once

// Point-input routines run inside a command of the real view, answered by events; the
// drawing is watched for any write while a preview shows.

#include "ViewTestSupport.h"

#include "cad/db/DatabaseReactor.h"
#include "cad/db/Entity.h"
#include "cad/ge/Extents3d.h"
#include "view/PointInput.h"

#include <QImage>
#include <QStringList>

namespace jigtest {

// Counts every open for write, append and erase of the drawing's entities.
class WriteCounter : public cad::db::DatabaseReactor {
public:
    void objectAppended(const cad::db::Database*, const cad::db::Object* o) override { count(o); }
    void objectOpenedForModify(const cad::db::Database*, const cad::db::Object* o) override { count(o); }
    void objectErased(const cad::db::Database*, const cad::db::Object* o, bool) override { count(o); }
    int writes = 0;

private:
    void count(const cad::db::Object* o)
    {
        if (dynamic_cast<const cad::db::Entity*>(o))
            ++writes;
    }
};

// Every model-space entity: handle, class, extents and visibility.
inline QStringList snapshot(const cad::db::DatabasePtr& db)
{
    QStringList out;
    auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    for (const cad::db::ObjectId& id : ms->entityIds()) {
        auto e = id.open<cad::db::Entity>(cad::db::kForRead);
        cad::ge::Extents3d ext;
        e->getGeomExtents(ext);
        out << QStringLiteral("%1 %2 %3,%4 %5,%6 %7")
                   .arg(e->getHandle().ascii(), QLatin1String(e->isA().name))
                   .arg(ext.minPoint().x, 0, 'f', 6)
                   .arg(ext.minPoint().y, 0, 'f', 6)
                   .arg(ext.maxPoint().x, 0, 'f', 6)
                   .arg(ext.maxPoint().y, 0, 'f', 6)
                   .arg(int(e->visibility()));
    }
    return out;
}

inline size_t entityCount(const cad::db::DatabasePtr& db)
{
    return db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds().size();
}

// True when a pixel near pos is not the black background.
inline bool drawnNear(const QImage& image, const QPoint& pos, int radius = 2)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = pos + QPoint(dx, dy);
            if (image.rect().contains(p) && (image.pixel(p) & 0xFFFFFF) != 0)
                return true;
        }
    return false;
}

// A window with a drawing and a command "vtjig" that runs the test's routine.
class JigFixture : public ::testing::Test {
protected:
    JigFixture()
        : command(QStringLiteral("vtjig"), 1, [this](cad::ed::CommandContext*) {
              if (body)
                  body();
          })
    {
    }
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        // Two short lines far out fix the zoom; the line the tests move lies between them.
        viewtest::addLine(db, cad::ge::Point3d(-200, 150, 0), cad::ge::Point3d(-190, 150, 0));
        viewtest::addLine(db, cad::ge::Point3d(200, -150, 0), cad::ge::Point3d(190, -150, 0));
        line = viewtest::addLine(db, cad::ge::Point3d(0, 0, 0), cad::ge::Point3d(40, 20, 0));
        w.attach(db);
        setPointInputView(w.view);
        db->addReactor(&counter);
    }
    void TearDown() override
    {
        db->removeReactor(&counter);
        setPointInputView(nullptr);
    }
    // Runs fn as a command while the steps answer its prompts.
    void run(std::function<void()> fn, std::vector<std::function<void()>> steps)
    {
        body = std::move(fn);
        w.script(std::move(steps));
        w.view->executeCommand(QStringLiteral("vtjig"), false);
        body = nullptr;
    }
    // A step that types a line and Enter.
    std::function<void()> typed(const QString& text)
    {
        return [this, text] {
            w.type(text);
            w.enter();
        };
    }
    std::function<void()> escape()
    {
        return [this] { w.escape(); };
    }
    cad::ge::Point3d lineEnd() const { return line.open<cad::db::Line>(cad::db::kForRead)->endPoint(); }
    cad::ge::Point3d lineStart() const { return line.open<cad::db::Line>(cad::db::kForRead)->startPoint(); }

    viewtest::ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId line;
    WriteCounter counter;
    std::function<void()> body;
    viewtest::ScopedCommand command;
};

} // namespace jigtest
