#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the updater may fetch a package from: only the hosts the build names, over https, or
// over plain http when the host is a loopback address (the simulated update server). The update
// notice checks the address it hands over with the same rule.
namespace UpdateAddress {

// The built-in package address (a build setting), used when the command line gives none.
QString defaultAddress();

// The hosts the build names (build setting KORVEL_UPDATE_HOSTS, with loopback in the demo
// configuration), lower case, then those of the tests' seam.
QStringList hosts();

// True when the build is the demo configuration (build setting KORVEL_UPDATE_DEMO, which
// scripts/run selects): korvel-sim's demo key, whose private half is public, and loopback hosts are
// trusted. The update program names it in its window.
bool isDemoConfiguration();

// In-process seam for tests: hosts accepted beside the build's, such as the loopback address of a
// simulated update server. Never read from a switch or the environment.
void setExtraHosts(const QStringList &hosts);

// The package address of a command line (arguments without the program name): the first
// argument unchanged, or the default when there is none or it is blank.
QString fromArguments(const QStringList &arguments);

// Parses the address leniently; the result is invalid when the rule refuses it.
QUrl accepted(const QString &address);

bool isAccepted(const QString &address);

} // namespace UpdateAddress
