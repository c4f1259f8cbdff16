#pragma once
// Host services that note how a task steps the core's progress meter.

#include "cad/db/HostAppServices.h"

#include <QStringList>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

struct MeterLog : cad::db::HostAppServices {
    const std::thread::id caller = std::this_thread::get_id();
    int starts = 0, stops = 0;
    qsizetype limit = 0, steps = 0;
    // a step from another thread, or outside progressStart..progressStop
    bool offCaller = false, stepOutsideStart = false;
    // called at every step, after it is counted
    std::function<void()> atStep;
    // each task's name, and its steps and limit when it stopped
    QStringList tasks;
    std::vector<std::pair<qsizetype, qsizetype>> stepsAtStop;

    void progressStart(const QString& what) override
    {
        ++starts;
        tasks << what;
        steps = 0;
        offCaller |= std::this_thread::get_id() != caller;
    }
    void progressSetLimit(qsizetype max) override { limit = max; }
    void progressMeter() override
    {
        ++steps;
        offCaller |= std::this_thread::get_id() != caller;
        stepOutsideStart |= starts != stops + 1;
        if (atStep)
            atStep();
    }
    void progressStop() override
    {
        ++stops;
        stepsAtStop.emplace_back(steps, limit);
    }
};
