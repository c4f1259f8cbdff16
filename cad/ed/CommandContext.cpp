#include "cad/ed/CommandContext.h"

#include "cad/Error.h"
#include "cad/ed/BaseIO.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/InputTracker.h"
#include "cad/ed/SelectionPrompt.h"

#include <QObject>

namespace cad::ed {

namespace commandcontext {

// Gives a point prompt a base point: reports it and passes everything else to the tracker
// of the caller (if any).
class BasePointTracker : public PointDefTracker {
public:
    BasePointTracker(const ge::Point3d& base, PointTracker* inner) : m_base(base), m_inner(inner) {}
    ge::Point3d basePoint() const override { return m_base; }
    void setValue(const ge::Point3d& p) override
    {
        if (m_inner)
            m_inner->setValue(p);
    }
    int addDrawables(gs::View* view) override { return m_inner ? m_inner->addDrawables(view) : 0; }
    void removeDrawables(gs::View* view) override
    {
        if (m_inner)
            m_inner->removeDrawables(view);
    }

private:
    ge::Point3d m_base;
    PointTracker* m_inner;
};

} // namespace commandcontext

CommandContextPtr CommandContext::create(BaseIO* io, const db::DatabasePtr& database)
{
    return CommandContextPtr(new CommandContext(io, database));
}

CommandContext::CommandContext(BaseIO* io, const db::DatabasePtr& database) : m_io(io), m_database(database) {}

BaseIO& CommandContext::io() const
{
    if (!m_io)
        throw Error(ErrorCode::NotApplicable, QStringLiteral("No user-input object"));
    return *m_io;
}

RefPtr<RefCounted> CommandContext::arbitraryData(const QString& key) const
{
    auto it = m_data.find(key);
    return it == m_data.end() ? RefPtr<RefCounted>() : it->second;
}

void CommandContext::setArbitraryData(const QString& key, const RefPtr<RefCounted>& data)
{
    if (data)
        m_data[key] = data;
    else
        m_data.erase(key);
}

QStringList CommandContext::arbitraryDataKeys() const
{
    QStringList keys;
    for (const auto& [key, value] : m_data)
        keys << key;
    return keys;
}

void CommandContext::putString(const QString& text) { io().putString(text); }

void CommandContext::putError(const QString& text) { io().putError(text); }

QString CommandContext::getString(const QString& prompt, int options, const QString& defaultValue,
                                  StringTracker* tracker)
{
    QString text;
    try {
        text = io().getString(prompt, options, tracker);
    } catch (const EmptyInput&) {
        text.clear();
    }
    if (text.isEmpty()) {
        if (!defaultValue.isEmpty())
            return defaultValue;
        if (options & kInpThrowEmpty)
            throw EmptyInput();
    }
    return text;
}

ge::Point3d CommandContext::getPoint(const QString& prompt, int options, const ge::Point3d* basePoint,
                                     const QString& keywords, PointTracker* tracker)
{
    commandcontext::BasePointTracker withBase(basePoint ? *basePoint : PointDefTracker::kNoBasePoint, tracker);
    PointTracker* used = tracker;
    if (basePoint && !dynamic_cast<PointDefTracker*>(tracker))
        used = &withBase;
    try {
        return io().getPoint(prompt, options, used);
    } catch (const OtherInput& e) {
        if ((options & kInpThrowEmpty) && e.string().isEmpty())
            throw EmptyInput();
        throw;
    }
}

QString CommandContext::invalidKeywordMessage() { return QObject::tr("Invalid option keyword."); }

int CommandContext::getKeyword(const QString& prompt, const QString& keywords, int defaultIndex, int options)
{
    const qsizetype count = keywordList(keywords).size();
    for (;;) {
        QString text;
        try {
            text = io().getString(prompt, options, nullptr).trimmed();
        } catch (const EmptyInput&) {
            text.clear();
        }
        if (text.isEmpty()) {
            if (defaultIndex >= 0 && defaultIndex < count)
                return defaultIndex;
            if (options & kInpThrowEmpty)
                throw EmptyInput();
            continue;
        }
        const int k = findKeyword(keywords, text);
        if (k >= 0)
            return k;
        io().putError(invalidKeywordMessage());
    }
}

SelectionSetPtr CommandContext::select(const QString& prompt, int options, const SelectionSet* startSet,
                                       const QString& keywords)
{
    if (!m_picker)
        throw Error(ErrorCode::NotApplicable, QStringLiteral("No view to select in"));
    SelectionPrompt selection(io(), *m_picker, m_database);
    selection.setLastPoint(m_lastPoint);
    return selection.run(prompt, options, startSet, keywords);
}

} // namespace cad::ed
