#pragma once

// main() of a benchmark that needs a GUI application (real fonts), off screen unless a
// platform is given, with DWG as the drawing file format.

#include "cad/dwg/DwgIo.h"

#include <QApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#define MORVA_GUI_BENCHMARK_MAIN()                                                                                     \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QGuiApplication app(argc, argv);                                                                               \
        cad::dwg::registerDwgFileFormat();                                                                             \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }

// The same with a widget application, for benchmarks of widgets.
#define MORVA_WIDGET_BENCHMARK_MAIN()                                                                                  \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        cad::dwg::registerDwgFileFormat();                                                                             \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
