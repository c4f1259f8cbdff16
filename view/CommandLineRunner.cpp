/*
 * Runs command lines one at a time and holds back what is asked for meanwhile. A request made
 * while busy is stored and the running input cancelled; scheduleWaiting later starts it from the
 * event loop through runWaiting. During a run of several words, the loop in run and the prompts
 * calling nextAnswer read from the same m_stringIO, so each word is used once, as a command or as
 * an answer.
 */
#include "view/CommandLineRunner.h"

#include "cad/Error.h"
#include "cad/db/HostAppServices.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandStack.h"
#include "cad/ed/Exceptions.h"
#include "view/CDwgViewCtrl.h"
#include "view/CmdReactor.h"
#include "view/ErrorMessage.h"

#include <QObject>
#include <QTimer>

namespace commandlinerunner {

bool isWordEnd(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

cad::db::HostAppServices* servicesOf(const cad::ed::CommandContext* context)
{
    cad::db::Database* db = context ? context->database() : nullptr;
    if (db && db->appServices())
        return db->appServices();
    return cad::db::HostAppServices::defaultServices();
}

} // namespace commandlinerunner

using namespace commandlinerunner;

// Counts a running command line.
class CommandLineRunner::Run {
public:
    explicit Run(CommandLineRunner& runner) : m_runner(runner) { ++m_runner.m_depth; }
    // The depth drops before the callback, which must find this run already over.
    ~Run()
    {
        --m_runner.m_depth;
        m_runner.m_unwound();
    }

private:
    CommandLineRunner& m_runner;
};

CommandLineRunner::CommandLineRunner(CDwgViewCtrl& view, std::function<void()> unwound)
    : m_view(view), m_unwound(std::move(unwound)), m_timerContext(new QObject)
{
}

CommandLineRunner::~CommandLineRunner() = default;

void CommandLineRunner::stop()
{
    // Deleting the context object drops timers still queued on it, and the null pointer keeps
    // scheduleWaiting from starting new ones.
    m_timerContext.reset();
    m_hasPending = false;
    m_idleActions.clear();
}

bool CommandLineRunner::busy() const { return m_depth > 0 || m_view.isPromptWaiting(); }

void CommandLineRunner::execute(const QString& commandLine, bool echo)
{
    // There is room for one waiting line, so a later request replaces an earlier one, while idle
    // actions queue up.
    if (busy()) {
        // One command at a time: what waits is cancelled first; the line runs when it has unwound.
        m_pendingLine = commandLine;
        m_pendingEcho = echo;
        m_hasPending = true;
        m_view.cancelRunningInput();
        return;
    }
    run(commandLine, echo);
}

bool CommandLineRunner::deferUntilIdle(std::function<void()> action)
{
    // False means the action was not taken over: the caller has to do the work itself.
    if (!busy())
        return false;
    m_idleActions.push_back(std::move(action));
    m_view.cancelRunningInput();
    return true;
}

void CommandLineRunner::scheduleWaiting()
{
    if ((!m_hasPending && m_idleActions.empty()) || !m_timerContext)
        return;
    // The zero timer lets the current call stack return first. A surplus timer finds nothing
    // waiting and does nothing.
    QTimer::singleShot(0, m_timerContext.get(), [this] { runWaiting(); });
}

void CommandLineRunner::runWaiting()
{
    if (busy())
        return;
    while (!m_idleActions.empty() && !busy()) {
        // Taken out of the queue before the call, because the action may itself add to the queue
        // or start a command.
        const std::function<void()> action = std::move(m_idleActions.front());
        m_idleActions.erase(m_idleActions.begin());
        action();
    }
    // Actions go before the waiting line, so a command asked for along with a change of drawing
    // runs on the new one.
    if (!m_hasPending || busy())
        return;
    m_hasPending = false;
    const QString line = m_pendingLine;
    m_pendingLine.clear();
    run(line, m_pendingEcho);
}

bool CommandLineRunner::nextAnswer(QString& word)
{
    if (!m_stringIO || m_depth == 0 || m_stringIO->isEof())
        return false;
    try {
        word = m_stringIO->getString(QString());
    } catch (const cad::ed::EmptyInput&) {
        // An empty answer still counts as one and returns true; only a cancel or the end of the
        // line gives false.
        word.clear();
    } catch (const cad::ed::Cancel&) {
        return false;
    }
    return true;
}

void CommandLineRunner::runWord(const QString& word, bool echo, CmdReactor& reactor)
{
    cad::ed::CommandContext* context = m_view.commandContext();
    if (echo)
        context->putString(CDwgViewCtrl::commandPrompt() + QLatin1Char(' ') + word);
    const QString name = word.toUpper();
    reactor.setCommandName(name);
    cad::ed::commandStack().executeCommand(name, context, cad::ed::CommandStack::kAllNames);
}

void CommandLineRunner::run(const QString& text, bool echo)
{
    // Declared first and so destroyed last, after the reactor has detached and the context is
    // released.
    Run running(*this);
    // What was typed ahead of the prompts of an earlier command does not answer this one's.
    if (m_depth == 1)
        m_view.dropTypedAhead();
    // Held for the whole run: attaching another drawing replaces the view's context.
    const cad::ed::CommandContextPtr context(m_view.commandContext());
    CmdReactor reactor(context.get(), &m_view);
    m_lastLine = text;
    try {
        if (servicesOf(context.get())->getPICKFIRST())
            context->setPickfirst(m_view.editor().workingSelectionSet());
        if (text.startsWith(QLatin1Char('('))) {
            // An expression: without an evaluator nothing happens and nothing is said.
        } else {
            qsizetype end = 0;
            while (end < text.size() && !isWordEnd(text.at(end)))
                ++end;
            if (end >= text.size()) {
                runWord(text, echo, reactor);
            } else {
                m_stringIO = cad::ed::StringIO::create(text, &m_view);
                QString previous = text.left(end);
                while (m_stringIO && !m_stringIO->isEof()) {
                    QString word;
                    try {
                        word = m_stringIO->getString(CDwgViewCtrl::commandPrompt() + QLatin1Char(' '));
                    } catch (const cad::ed::EmptyInput&) {
                        // An empty word repeats the word run before it.
                        word = previous;
                    }
                    previous = word;
                    runWord(word, echo, reactor);
                }
            }
        }
        m_view.redraw();
        // Must come before the camera is written into the drawing, or that write would count as a
        // change by the command.
        reactor.stopWatching();
        m_view.propagateViewChanges(false);
    } catch (const cad::ed::Cancel&) {
        // Escape, or the prompt could not go on: the command has been rolled back.
    } catch (const cad::Error& e) {
        m_view.putString(plannerErrorText(e, "command:"));
    } catch (const std::exception& e) {
        m_view.putString(plannerErrorText(e, "command:"));
    }
    // Done after errors too, so the unread words of a failed line do not answer later prompts.
    m_stringIO.reset();

    const cad::ed::SelectionSetPtr selection = m_view.editor().workingSelectionSet();
    const bool selected = selection && !selection->isEmpty();
    if (reactor.sawModification() || selected) {
        const QString& name = reactor.commandName();
        // The selection survives only when the last word run was SELECT or SELECTALL and PICKADD
        // is 2; with PICKADD 1 it is cleared even then.
        const bool keeps = (name.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
                            || name.compare(QLatin1String("SELECTALL"), Qt::CaseInsensitive) == 0)
                           && servicesOf(m_view.commandContext())->getPICKADD() == 2;
        if (!keeps)
            m_view.unselect();
    }
}
