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
        // Empty: https, plain http only to a loopback host (the simulated user centre).
        {QStringLiteral("userCenter/scheme"),    QString()},
        {QStringLiteral("userCenter/host"),      QStringLiteral("127.0.0.1")},
        {QStringLiteral("userCenter/port"),      8888},
        {QStringLiteral("loginMenu/host"),       QStringLiteral("127.0.0.1")},
        {QStringLiteral("loginMenu/port"),       10086},
        {QStringLiteral("mobileAccount/host"),   QStringLiteral("127.0.0.1")},
        {QStringLiteral("mobileAccount/port"),   80},
        // Remembering a password is opt-in: off until the login dialog writes it.
        {QStringLiteral("save_login_user_password"), 0},
        {QStringLiteral("save_login_singleaccount_password"), 0},
        {QStringLiteral("save_login_singleaccount_phone"), 0},
        {QStringLiteral("window_stay_on_top"), 0},
    };
    return table;
}

QVariant SettingsStore::defaultValue(const QString &key)
{
    return defaults().value(key);
}
