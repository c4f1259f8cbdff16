#include "view/NavigationCmd.h"

#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "view/EditorObject.h"
#include "view/RealTimeTracker.h"

#include <QObject>

namespace navigationcmd {

// Ends the tracker's step also when a prompt ends by an exception.
class StepScope {
public:
    explicit StepScope(RealTimeTracker& tracker) : m_tracker(tracker) {}
    ~StepScope() { m_tracker.reset(); }

private:
    RealTimeTracker& m_tracker;
};

} // namespace navigationcmd

cad::gs::View* NavigationCmd::activeView() const { return m_editor ? m_editor->activeView() : nullptr; }

void NavigationCmd::runDragLoop(cad::ed::CommandContext* context, cad::gs::View* view, RealTimeTracker& tracker)
{
    if (!context || !view)
        return;
    const QString prompt = QObject::tr("Press ESC or ENTER to exit.");
    tracker.reset();
    try {
        for (;;) {
            const cad::ge::Point3d first = context->getPoint(prompt, kPressOptions, nullptr, QString(), &tracker);
            navigationcmd::StepScope step(tracker);
            tracker.init(view, first);
            context->getPoint(prompt, kReleaseOptions, nullptr, QString(), &tracker);
        }
    } catch (const cad::ed::Cancel&) {
        // Also typed text and empty answers (OtherInput, EmptyInput): the loop is over.
    }
}
