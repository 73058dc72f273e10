#include "model/mrvhttpaccount.h"

#include <QStringBuilder>

QString MRVHttpAccount::toString() const
{
    // Secrets never reach a log line; the field names stay so that lines keep their shape. Built
    // in one allocation: a logout writes this line for every account.
    const QLatin1String masked("***");
    return QLatin1String("ID:") % QString::number(id) % QLatin1String(" userID:") % QString::number(userId)
        % QLatin1String(" clientType:") % QString::number(clientType) % QLatin1String(" accountName:")
        % accountName % QLatin1String(" accountPassword:") % masked % QLatin1String(" brokerID:") % brokerid
        % QLatin1String(" appid:") % appid % QLatin1String(" authcode:") % masked
        % QLatin1String(" productinfo:") % productinfo;
}
