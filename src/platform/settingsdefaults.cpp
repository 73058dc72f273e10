#include "platform/settingsstore.h"

#include <QHash>

// Every settings key with its built-in default, in one place. Addresses that the firm's build points
// at its own hosts default to loopback here.
static const QHash<QString, QVariant> &defaults()
{
    static const QHash<QString, QVariant> table = {
        // key                                   default
        {QStringLiteral("protocol/commandTimeoutMs"), 10000},
        {QStringLiteral("quote/loginUser"), QStringLiteral("KQW")},
        {QStringLiteral("quote/loginPassword"), QStringLiteral("KQW")},
        {QStringLiteral("quoteServer/host"),     QStringLiteral("127.0.0.1")},
        {QStringLiteral("quoteServer/port"),     20000},
        {QStringLiteral("userCenter/scheme"),    QStringLiteral("http")},
        {QStringLiteral("userCenter/host"),      QStringLiteral("127.0.0.1")},
        {QStringLiteral("userCenter/port"),      8888},
        {QStringLiteral("loginMenu/host"),       QStringLiteral("127.0.0.1")},
        {QStringLiteral("loginMenu/port"),       10086},
        {QStringLiteral("mobileAccount/host"),   QStringLiteral("127.0.0.1")},
        {QStringLiteral("mobileAccount/port"),   80},
    };
    return table;
}

QVariant SettingsStore::defaultValue(const QString &key)
{
    return defaults().value(key);
}
