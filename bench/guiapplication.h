#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// Makes the offscreen QApplication that widget benchmarks need (it lives as long as the program);
// false, with the benchmark skipped, when an earlier benchmark made a plain QCoreApplication.
inline bool guiApplication(benchmark::State &state)
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvel-bench";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        state.SkipWithError("needs a QApplication; run the widget benchmarks on their own");
        return false;
    }
    return true;
}
