#pragma once

#include "cad/ed/StringIO.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CDwgViewCtrl;
class CmdReactor;
class QObject;

// Runs the command lines of a view, one at a time: echo ("Command: <text>") when asked,
// look-up without regard to case among global and local names, roll-back on cancel or
// failure, errors into the history. A line of several words runs its first word and answers
// the command's prompts with the following words; a word left over after a command ends
// runs as the next command. A line asked for while the view is busy cancels what waits and
// runs once it has unwound; so do the actions given to deferUntilIdle.
class CommandLineRunner {
public:
    // unwound is called whenever a command line has ended.
    CommandLineRunner(CDwgViewCtrl& view, std::function<void()> unwound);
    ~CommandLineRunner();
    CommandLineRunner(const CommandLineRunner&) = delete;
    CommandLineRunner& operator=(const CommandLineRunner&) = delete;

    void execute(const QString& commandLine, bool echo);
    bool deferUntilIdle(std::function<void()> action);
    // Runs what waits for the view to be idle, later from the event loop.
    void scheduleWaiting();
    // Drops the waiting line (the window closed).
    void dropPending() { m_hasPending = false; }
    // Nothing waiting runs any more (the view goes away).
    void stop();

    bool isRunning() const { return m_depth > 0; }
    const QString& lastLine() const { return m_lastLine; }
    // The next word of the running line for a prompt; false when the line has none left.
    bool nextAnswer(QString& word);

private:
    class Run;
    void run(const QString& text, bool echo);
    void runWord(const QString& word, bool echo, CmdReactor& reactor);
    void runWaiting();
    bool busy() const;

    CDwgViewCtrl& m_view;
    std::function<void()> m_unwound;
    QString m_lastLine;
    int m_depth = 0;
    cad::ed::StringIOPtr m_stringIO;
    bool m_hasPending = false;
    QString m_pendingLine;
    bool m_pendingEcho = true;
    std::vector<std::function<void()>> m_idleActions;
    std::unique_ptr<QObject> m_timerContext;
};
