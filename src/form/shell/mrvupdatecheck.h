#pragma once

#include "rest/mrvhttpusercenter.h"

#include <QString>
#include <QStringList>

#include <functional>

class UpdateInfoDialog;

// The start-up's one question to the user centre for a newer version: the decision on its record
// (999, 2), the notice, and the hand-over of the package address and the announced version to the
// update program.
class MRVUpdateCheck
{
public:
    enum Decision { NoNotice, OptionalUpdate, MandatoryUpdate };

    static constexpr int handOverPauseMs = 500;

    using MasterFetch = std::function<MRVHttpMasterResult(int type1, int type2)>;
    // Starts a program detached with these arguments; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Runs the notice and returns its result (exec() unless replaced; tests answer it).
    using DialogRunner = std::function<int(UpdateInfoDialog *dialog)>;

    // The reply against the running version. A reply that failed, has no record, or a malformed
    // version on either side gives no notice; so does a package address the update program would
    // refuse (logged as an error).
    static Decision decide(const MRVHttpMasterResult &reply, const QString &runningVersion);
    // Four dot-separated numbers each. False when either side does not have exactly four parts
    // or a part holds anything but digits: such a version is refused, not read as 0.
    static bool compareVersions(const QString &newest, const QString &running, bool *newer);

    // The update program beside the terminal's own.
    static QString updaterPath();
    static bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid = nullptr);

    static void setLauncher(Launcher launcher);
    static void setDialogRunner(DialogRunner runner);
    static void setHandOverPauseMs(int ms);

    // The check as the start-up runs it. True: the start-up goes on; false: the terminal ends with
    // exit code 0 (the update program was started, or a mandatory update was refused or could not
    // be started). An update program that cannot be started is said in a box.
    static bool run(const MasterFetch &fetch);
};
