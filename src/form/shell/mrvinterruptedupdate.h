#pragma once

#include <QString>

// The start-up's look for an update cut short. The update program journals its swap in the
// application folder and holds its lock while it runs: a journal without a live update program
// means a half-installed folder (new program, old libraries), which is rolled back before anything
// of it runs; a live update program means the folder is being replaced, and the terminal does not
// start. The process that rolled back may be the new build, its own file now replaced by the old
// one: it ends, asking for a start of the program now in place. Temporary folders that killed
// update programs left are removed whenever none runs.

class MRVInterruptedUpdate
{
public:
    enum Outcome {
        Nothing,        // no journal, no update program running (leftover folders removed)
        RolledBack,     // the interrupted swap was undone
        UpdaterRunning, // an update program holds the lock
        Failed          // a journal is left that could not be undone
    };

    // Looks and rolls back, without a word; error says what failed.
    static Outcome check(const QString &applicationDir, QString *error = nullptr);

    // As the start-up runs it: says what was found in a box. True: the start-up goes on; false: the
    // terminal ends (after a rollback the box asks to start it again).
    static bool run(const QString &applicationDir);
};
