#include "connector/mrvquotecommandconnector.h"

#include <easylogging++.h>

MRVQuoteCommandConnector::MRVQuoteCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVQuoteMessageBase>(workerMode)
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
    // Every quote command is a list or a snapshot: a long one over a slow link must not be cut.
    setBound(Bound::Silence);
}

MRVQuoteCommandConnector::~MRVQuoteCommandConnector() = default;

bool MRVQuoteCommandConnector::connectStart(const QString &host, int port, MRVQuoteMessageBase *message, Callback callback)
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
