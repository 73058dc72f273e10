/*
 * Decides which package addresses may be used. accepted() holds the whole rule: it parses the
 * address, requires its host to be in hosts(), and then judges the scheme. hosts() joins the
 * build's list with an extra list that setExtraHosts() replaces, and both reach that list under
 * one mutex.
 */
#include "updater/updateaddress.h"

#include <QHostAddress>
#include <QMutex>
#include <QStringList>

#ifndef KORVEL_UPDATE_DEFAULT_URL
#error "KORVEL_UPDATE_DEFAULT_URL is a build setting"
#endif
#ifndef KORVEL_UPDATE_HOSTS
#error "KORVEL_UPDATE_HOSTS is a build setting"
#endif
#ifndef KORVEL_UPDATE_DEMO
#error "KORVEL_UPDATE_DEMO is a build setting"
#endif

namespace {

// A function-local static is built on first use, so it is ready even for calls made during static
// initialisation.
QMutex &extraHostsMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList &extraHosts()
{
    static QStringList list;
    return list;
}

} // namespace

namespace UpdateAddress {

QString defaultAddress()
{
    return QStringLiteral(KORVEL_UPDATE_DEFAULT_URL);
}

QStringList hosts()
{
    QStringList names;
    for (const QString &host : QStringLiteral(KORVEL_UPDATE_HOSTS).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << host.trimmed().toLower();
    QMutexLocker lock(&extraHostsMutex());
    for (const QString &host : qAsConst(extraHosts()))
        names << host.trimmed().toLower();
    return names;
}

bool isDemoConfiguration()
{
    return KORVEL_UPDATE_DEMO != 0;
}

void setExtraHosts(const QStringList &hosts)
{
    QMutexLocker lock(&extraHostsMutex());
    extraHosts() = hosts;
}

QString fromArguments(const QStringList &arguments)
{
    // Blank text is only detected here; a usable argument is passed on with its spaces.
    if (arguments.isEmpty() || arguments.first().trimmed().isEmpty())
        return defaultAddress();
    return arguments.first();
}

QUrl accepted(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    // Hosts match as whole names: listing "example.com" does not admit "sub.example.com".
    if (!url.isValid() || url.host().isEmpty() || !hosts().contains(url.host().toLower()))
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return url;
    // Plain http only to an address literal on this machine: a name could resolve elsewhere.
    if (scheme == QLatin1String("http")) {
        const QHostAddress host(url.host());
        if (!host.isNull() && host.isLoopback())
            return url;
    }
    return {};
}

bool isAccepted(const QString &address)
{
    return accepted(address).isValid();
}

} // namespace UpdateAddress
