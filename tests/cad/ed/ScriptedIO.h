#pragma once

// A user-input object for headless tests: answers prompts from a queue of scripted events
// the way the view does (picks, typed text, Enter, Escape, cursor moves for trackers) and
// records what the prompts showed.

#include "cad/ed/BaseIO.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/InputTracker.h"
#include "cad/ed/SelectionFrame.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <stdexcept>

namespace edtest {

struct Event {
    enum Kind { Pick, Move, Text, Escape };
    Kind kind;
    cad::ge::Point3d point;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

inline Event pick(double x, double y, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return Event{Event::Pick, cad::ge::Point3d(x, y, 0), QString(), m};
}
inline Event shiftPick(double x, double y) { return pick(x, y, Qt::ShiftModifier); }
inline Event move(double x, double y)
{
    return Event{Event::Move, cad::ge::Point3d(x, y, 0), QString(), Qt::NoModifier};
}
inline Event text(const QString& t) { return Event{Event::Text, cad::ge::Point3d(), t, Qt::NoModifier}; }
inline Event enter() { return text(QString()); }
inline Event escape() { return Event{Event::Escape, cad::ge::Point3d(), QString(), Qt::NoModifier}; }

// Raised when a prompt finds the script used up: a test that asks more than it scripted.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("script exhausted") {}
};

class ScriptedIO : public cad::ed::BaseIO {
public:
    std::deque<Event> events;
    QStringList history; // putString and putError, in order
    QStringList prompts; // every prompt asked (point and string)
    std::vector<int> pointOptions;
    // Per point prompt: what kind of tracker it had ("none", "frame", "base", "point"), the
    // base point of a point-def tracker, and whether a selection frame was crossing when the
    // prompt was answered.
    QStringList trackerKinds;
    std::vector<std::optional<cad::ge::Point3d>> basePoints;
    std::vector<bool> frameCrossing;
    int trackerDrawables = 0; // what the last tracker answered to addDrawables

    void script(std::initializer_list<Event> list) { events.insert(events.end(), list); }

    QString getString(const QString& prompt, int, cad::ed::StringTracker* tracker) override
    {
        prompts << prompt;
        for (;;) {
            const Event e = next();
            if (e.kind == Event::Escape)
                throw cad::ed::Cancel();
            if (e.kind == Event::Text) {
                if (tracker)
                    tracker->setValue(e.text);
                return e.text;
            }
            // picks and moves do not answer a string prompt
        }
    }

    void putString(const QString& t) override { history << t; }
    void putError(const QString& t) override { history << QStringLiteral("error: ") + t; }

    cad::ge::Point3d getPoint(const QString& prompt, int options, cad::ed::PointTracker* tracker) override
    {
        prompts << prompt;
        pointOptions.push_back(options);
        auto* frame = dynamic_cast<cad::ed::SelectionFrame*>(tracker);
        auto* def = dynamic_cast<cad::ed::PointDefTracker*>(tracker);
        trackerKinds << (!tracker ? "none" : frame ? "frame" : def ? "base" : "point");
        basePoints.push_back(def ? std::optional(def->basePoint()) : std::nullopt);
        struct Answered {
            ScriptedIO* io;
            cad::ed::SelectionFrame* frame;
            ~Answered()
            {
                if (frame)
                    io->frameCrossing.push_back(frame->isCrossing());
            }
        } answered{this, frame};
        // The prompt scope of the view: drawables in at the start, out at the end.
        struct Scope {
            cad::ed::PointTracker* t;
            ~Scope()
            {
                if (t)
                    t->removeDrawables(nullptr);
            }
        } scope{tracker};
        if (tracker) {
            trackerDrawables = tracker->addDrawables(nullptr);
            if (def)
                tracker->setValue(def->basePoint());
        }
        for (;;) {
            const Event e = next();
            m_keys = e.modifiers;
            switch (e.kind) {
            case Event::Move:
                if (tracker)
                    tracker->setValue(e.point);
                continue;
            case Event::Pick:
                if (tracker)
                    tracker->setValue(e.point);
                return e.point;
            case Event::Escape: throw cad::ed::Cancel();
            case Event::Text: {
                static const QRegularExpression xyz(
                    QStringLiteral("^(\\d+(?:\\.\\d+)?),(\\d+(?:\\.\\d+)?)(?:,(\\d+(?:\\.\\d+)?))?$"));
                const auto m = xyz.match(e.text);
                if (m.hasMatch())
                    return cad::ge::Point3d(m.captured(1).toDouble(), m.captured(2).toDouble(),
                                            m.captured(3).isEmpty() ? 0.0 : m.captured(3).toDouble());
                throw cad::ed::OtherInput(e.text);
            }
            }
        }
    }

    Qt::KeyboardModifiers getKeyState() const override { return m_keys; }

private:
    Event next()
    {
        if (events.empty())
            throw ScriptExhausted();
        Event e = events.front();
        events.pop_front();
        return e;
    }
    Qt::KeyboardModifiers m_keys = Qt::NoModifier;
};

} // namespace edtest
