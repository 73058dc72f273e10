#pragma once

// Qt's warnings of an object used from a thread that does not own it ("Timers cannot be stopped
// from another thread", "Cannot create children for a parent that is in a different thread") end
// the test process: the exit's are printed after the last test function, where a passing run
// would hide them.
#include <QString>
#include <QtGlobal>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

inline bool isThreadWarning(const QString &text)
{
    return text.contains(QLatin1String("another thread")) || text.contains(QLatin1String("different thread"))
        || text.contains(QLatin1String("is not the object's thread"));
}

// Installs the check over the handler in place (QTest's while the tests run, which puts back its
// predecessor when they end: call again then for the exit).
inline void failOnThreadWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtWarningMsg && isThreadWarning(text)) {
            std::fprintf(stderr, "FAIL: a Qt thread warning: %s\n", qPrintable(text));
            std::abort();
        }
        if (previous)
            previous(type, context, text);
    });
}

// QTEST_MAIN and QTEST_GUILESS_MAIN with thread warnings fatal while the tests run and at the exit.
#define KORVEL_TEST_MAIN_CHECKING_THREADS_WITH(TestObject, Application)                                      \
    int main(int argc, char *argv[])                                                                     \
    {                                                                                                    \
        Application app(argc, argv);                                                                     \
        TestObject tc;                                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                       \
        const int result = QTest::qExec(&tc, argc, argv);                                                \
        failOnThreadWarnings();                                                                          \
        return result;                                                                                   \
    }
#define KORVEL_TEST_MAIN_CHECKING_THREADS(TestObject) KORVEL_TEST_MAIN_CHECKING_THREADS_WITH(TestObject, QApplication)
#define KORVEL_GUILESS_TEST_MAIN_CHECKING_THREADS(TestObject)                                                \
    KORVEL_TEST_MAIN_CHECKING_THREADS_WITH(TestObject, QCoreApplication)
