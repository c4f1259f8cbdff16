#pragma once

// A drawing view in a window of its own, 1600 x 1000 pixels of drawing above the command
// line, shown and waited for until the display maps it.

#include "view/MvDwgViewCtrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <memory>

struct ViewWindow {
    std::unique_ptr<QWidget> container;
    MvDwgViewCtrl* view = nullptr;
    bool exposed = false;

    ViewWindow()
    {
        container = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(container.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MvDwgViewCtrl(container.get());
        layout->insertWidget(0, view, 1);
        container->resize(1600, 1000 + 120);
        container->show();
        QElapsedTimer wait;
        wait.start();
        while (!(container->windowHandle() && container->windowHandle()->isExposed()) && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        exposed = container->windowHandle() && container->windowHandle()->isExposed();
    }
};
