/*
 * Builds the line that says a list was cut and logs it as an error; cap fills both places where %3
 * stands.
 */
#include "service/mrvpeerlistcap.h"

#include "service/mrvlogmanager.h"

#include <QCoreApplication>

QString MRVPeerListCap::text(int count, int cap, const QString &what)
{
    return QCoreApplication::translate("QObject", "用户中心发来%1%2条，超出上限%3条，只载入前%3条")
        .arg(what)
        .arg(count)
        .arg(cap);
}

void MRVPeerListCap::report(int count, int cap, const QString &what)
{
    MRVLogManager::getInstance()->addLog(LogError, text(count, cap, what));
}
