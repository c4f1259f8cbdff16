#include "view/UndoProgressDialog.h"

#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "widgets/LoopProgress.h"

#include <QObject>

#include <memory>
#include <optional>

namespace {

class UndoProgressDialog : public cad::db::UndoProgress {
public:
    void begin(Kind kind, size_t total) override
    {
        // An undo started while one runs (by a reactor) belongs to the outer one.
        if (m_depth++ > 0)
            return;
        const QString label = kind == Kind::Redo ? QObject::tr("Redoing...") : QObject::tr("Undoing...");
        m_entries = qsizetype(total);
        m_progress = std::make_unique<LoopProgress>(label, m_entries);
        m_hold.emplace();
    }
    void step(size_t done) override
    {
        if (m_depth == 1 && m_progress)
            m_progress->step(qsizetype(done));
    }
    void end() override
    {
        if (--m_depth > 0)
            return;
        drawInParts();
        // The view draws now, while the dialog may still be up.
        m_hold.reset();
        m_progress.reset();
    }

private:
    void drawInParts()
    {
        if (!m_hold || !m_progress)
            return;
        constexpr size_t kPart = 500;
        const size_t changed = m_hold->prepare(0);
        m_progress->startPart(m_entries);
        m_progress->setTotal(m_entries + qsizetype(changed));
        for (size_t left = changed; left > 0;) {
            m_progress->step(qsizetype(changed - left));
            const size_t now = m_hold->prepare(kPart);
            // None done: the view does the rest when it draws.
            if (now >= left)
                break;
            left = now;
        }
    }
    int m_depth = 0;
    qsizetype m_entries = 0;
    std::unique_ptr<LoopProgress> m_progress;
    std::optional<AppContext::SceneHold> m_hold;
};

} // namespace

void installUndoProgressDialog()
{
    static UndoProgressDialog dialog;
    cad::db::Database::setUndoProgress(&dialog);
}
