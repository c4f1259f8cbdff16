#pragma once

#include "cad/ed/Command.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace cad::ed {

class CommandContext;
class CommandStackReactor;

// The registry of commands, by group, and the one place commands are run from.
//
// Names compare without regard to case. A look-up among global and local names tries the
// global names of every group first, then the local names; groups are searched in the order
// they were created, commands in the order they were added.
//
// Runs may nest: a command may run another one (for example from inside a prompt); the
// reactors hear every run, inner ones included.
class CommandStack {
public:
    enum LookupFlags { kGlobalNames = 1, kLocalNames = 2, kAllNames = 3 };

    CommandStack();
    ~CommandStack();
    CommandStack(const CommandStack&) = delete;
    CommandStack& operator=(const CommandStack&) = delete;

    // Adds a command to the group it names. Raises cad::Error (DuplicateKey) when that group
    // already holds a command of the same global name, (InvalidInput) for a null command or
    // an empty global name.
    void addCommand(const CommandPtr& command);
    // Removes the command of that global name from the group; false when there is none.
    bool removeCommand(const QString& groupName, const QString& globalName);
    // Removes every command of the group; false when there is no such group.
    bool removeGroup(const QString& groupName);

    // The command of that name, or null. lookupFlags: kGlobalNames, kLocalNames or both;
    // groupName: only that group, or every group when empty.
    CommandPtr lookupCmd(const QString& name, int lookupFlags = kAllNames, const QString& groupName = QString()) const;

    // Groups in creation order, and the commands of one group in the order they were added.
    QStringList groupNames() const;
    std::vector<CommandPtr> commands(const QString& groupName) const;

    // Looks the name up and runs the command with the context:
    //   commandWillStart, execute, then commandEnded, commandCancelled (a Cancel ended it) or
    //   commandFailed (any other exception); the exception then leaves this call unchanged.
    // When no command has the name, the reactors' unknownCommand is asked in order; the first
    // command returned runs in the same way. Answers false when nothing ran.
    bool executeCommand(const QString& name, CommandContext* context, int lookupFlags = kAllNames,
                        const QString& groupName = QString());
    // Runs a command that need not be on the stack, with the same notifications.
    void runCommand(const CommandPtr& command, CommandContext* context);

    // Reactors are told in the order they were added. A reactor may be added or removed at any
    // time, also from inside a notification or a running command.
    void addReactor(CommandStackReactor* reactor);
    void removeReactor(CommandStackReactor* reactor);
    bool hasReactor(const CommandStackReactor* reactor) const;

private:
    struct Group {
        QString name;
        std::vector<CommandPtr> commands;
    };
    Group* findGroup(const QString& name);
    const Group* findGroup(const QString& name) const;
    template <class Fn>
    void notify(Fn fn);

    std::vector<Group> m_groups;
    std::vector<CommandStackReactor*> m_reactors;
};

// The process-wide command stack that the program registers its commands on.
CommandStack& commandStack();

} // namespace cad::ed
