#pragma once

#include <QLatin1String>
#include <QWidget>
#include <utility>

// A widget of the form, made with its arguments and the parent last, and named so that
// its slots connect by name and tests find it.
template <class W, class... Args>
W* namedWidget(QWidget* parent, const char* name, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1String(name));
    return w;
}
