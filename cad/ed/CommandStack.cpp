#include "cad/ed/CommandStack.h"

#include "cad/Error.h"
#include "cad/ed/CommandStackReactor.h"
#include "cad/ed/Exceptions.h"

#include <algorithm>

namespace cad::ed {

namespace {

bool sameCommandName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

CommandStack::CommandStack() = default;
CommandStack::~CommandStack() = default;

CommandStack::Group* CommandStack::findGroup(const QString& name)
{
    for (Group& g : m_groups)
        if (sameCommandName(g.name, name))
            return &g;
    return nullptr;
}

const CommandStack::Group* CommandStack::findGroup(const QString& name) const
{
    return const_cast<CommandStack*>(this)->findGroup(name);
}

void CommandStack::addCommand(const CommandPtr& command)
{
    if (!command)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("Null command"));
    const QString name = command->globalName();
    if (name.isEmpty())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("Command without a name"));
    const QString groupName = command->groupName();
    Group* group = findGroup(groupName);
    if (!group) {
        m_groups.push_back(Group{groupName, {}});
        group = &m_groups.back();
    }
    for (const CommandPtr& c : group->commands)
        if (sameCommandName(c->globalName(), name))
            throw Error(ErrorCode::DuplicateKey,
                        QStringLiteral("Command \"%1\" already in group \"%2\"").arg(name, groupName));
    group->commands.push_back(command);
}

bool CommandStack::removeCommand(const QString& groupName, const QString& globalName)
{
    Group* group = findGroup(groupName);
    if (!group)
        return false;
    auto it = std::find_if(group->commands.begin(), group->commands.end(),
                           [&](const CommandPtr& c) { return sameCommandName(c->globalName(), globalName); });
    if (it == group->commands.end())
        return false;
    group->commands.erase(it);
    if (group->commands.empty())
        removeGroup(groupName);
    return true;
}

bool CommandStack::removeGroup(const QString& groupName)
{
    auto it = std::find_if(m_groups.begin(), m_groups.end(),
                           [&](const Group& g) { return sameCommandName(g.name, groupName); });
    if (it == m_groups.end())
        return false;
    m_groups.erase(it);
    return true;
}

CommandPtr CommandStack::lookupCmd(const QString& name, int lookupFlags, const QString& groupName) const
{
    if (name.isEmpty())
        return CommandPtr();
    const bool anyGroup = groupName.isEmpty();
    for (int pass = kGlobalNames; pass <= kLocalNames; pass <<= 1) {
        if (!(lookupFlags & pass))
            continue;
        for (const Group& g : m_groups) {
            if (!anyGroup && !sameCommandName(g.name, groupName))
                continue;
            for (const CommandPtr& c : g.commands) {
                const QString candidate = pass == kGlobalNames ? c->globalName() : c->localName();
                if (sameCommandName(candidate, name))
                    return c;
            }
        }
    }
    return CommandPtr();
}

QStringList CommandStack::groupNames() const
{
    QStringList names;
    for (const Group& g : m_groups)
        names << g.name;
    return names;
}

std::vector<CommandPtr> CommandStack::commands(const QString& groupName) const
{
    const Group* g = findGroup(groupName);
    return g ? g->commands : std::vector<CommandPtr>();
}

template <class Fn>
void CommandStack::notify(Fn fn)
{
    // A snapshot, so that reactors may come and go during the notification; one removed
    // meanwhile is not called.
    const std::vector<CommandStackReactor*> reactors = m_reactors;
    for (CommandStackReactor* r : reactors)
        if (hasReactor(r))
            fn(r);
}

bool CommandStack::executeCommand(const QString& name, CommandContext* context, int lookupFlags,
                                  const QString& groupName)
{
    CommandPtr command = lookupCmd(name, lookupFlags, groupName);
    if (!command) {
        const std::vector<CommandStackReactor*> reactors = m_reactors;
        for (CommandStackReactor* r : reactors) {
            if (!hasReactor(r))
                continue;
            command = r->unknownCommand(name, context);
            if (command)
                break;
        }
        if (!command)
            return false;
    }
    runCommand(command, context);
    return true;
}

void CommandStack::runCommand(const CommandPtr& command, CommandContext* context)
{
    if (!command)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("Null command"));
    const CommandPtr keep = command; // the command may be removed from the stack while it runs
    Command* cmd = keep.get();
    notify([&](CommandStackReactor* r) { r->commandWillStart(cmd, context); });
    try {
        cmd->execute(context);
    } catch (const Cancel&) {
        notify([&](CommandStackReactor* r) { r->commandCancelled(cmd, context); });
        throw;
    } catch (...) {
        notify([&](CommandStackReactor* r) { r->commandFailed(cmd, context); });
        throw;
    }
    notify([&](CommandStackReactor* r) { r->commandEnded(cmd, context); });
}

void CommandStack::addReactor(CommandStackReactor* reactor)
{
    if (reactor && !hasReactor(reactor))
        m_reactors.push_back(reactor);
}

void CommandStack::removeReactor(CommandStackReactor* reactor)
{
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

bool CommandStack::hasReactor(const CommandStackReactor* reactor) const
{
    return std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
}

CommandStack& commandStack()
{
    static CommandStack stack;
    return stack;
}

} // namespace cad::ed
