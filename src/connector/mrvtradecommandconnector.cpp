/*
 * Rejects a trade request with a blank host or null message before an exchange starts, and passes
 * any other to startWith.
 */
#include "connector/mrvtradecommandconnector.h"

#include <easylogging++.h>

// The bound stays at its default, Whole, so arriving reply bytes do not restart the timer as they
// do for quotes.
MRVTradeCommandConnector::MRVTradeCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVMessageBase>(workerMode)
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVTradeCommandConnector::~MRVTradeCommandConnector() = default;

bool MRVTradeCommandConnector::connectStart(const QString &host, int port, MRVMessageBase *message, Callback callback)
{
    if (host.trimmed().isEmpty()) {
        LOG(ERROR) << QStringLiteral("host值为空:") << host;
        refuse();
        return false;
    }
    if (!message) {
        LOG(ERROR) << QStringLiteral("message值为空:");
        refuse();
        return false;
    }
    return startWith(host, port, message, std::move(callback));
}
