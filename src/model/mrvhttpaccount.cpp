#include "model/mrvhttpaccount.h"

QString MRVHttpAccount::toString() const
{
    // Secrets never reach a log line; the field names stay so that lines keep their shape.
    const QString masked = QStringLiteral("***");
    return QStringLiteral("ID:") + QString::number(id) + QStringLiteral(" userID:")
        + QString::number(userId) + QStringLiteral(" clientType:") + QString::number(clientType)
        + QStringLiteral(" accountName:") + accountName + QStringLiteral(" accountPassword:")
        + masked + QStringLiteral(" brokerID:") + brokerid + QStringLiteral(" appid:") + appid
        + QStringLiteral(" authcode:") + masked + QStringLiteral(" productinfo:") + productinfo;
}
