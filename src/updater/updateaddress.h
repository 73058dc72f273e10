#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the updater may fetch a package from: https to any host, or plain http to a loopback
// address (the simulated update server). The update notice checks the address it hands over with
// the same rule.
namespace UpdateAddress {

// The built-in package address (a build setting), used when the command line gives none.
QString defaultAddress();

// The package address of a command line (arguments without the program name): the first
// argument unchanged, or the default when there is none or it is blank.
QString fromArguments(const QStringList &arguments);

// Parses the address leniently; the result is invalid when the rule refuses it.
QUrl accepted(const QString &address);

bool isAccepted(const QString &address);

} // namespace UpdateAddress
