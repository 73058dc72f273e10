#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// The program's one application object, an offscreen QApplication made by whichever benchmark
// runs first; it lives as long as the program. A plain QCoreApplication made first would leave the
// widget benchmarks after it without painting.
inline QApplication *benchApplication()
{
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvel-bench";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// Makes the offscreen QApplication that widget benchmarks need; false, with the benchmark skipped,
// when there is another kind of application object.
inline bool guiApplication(benchmark::State &state)
{
    if (!benchApplication()) {
        state.SkipWithError("needs a QApplication; run the widget benchmarks on their own");
        return false;
    }
    return true;
}
