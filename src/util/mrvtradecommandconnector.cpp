#include "util/mrvtradecommandconnector.h"

#include <easylogging++.h>

MRVTradeCommandConnector::MRVTradeCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVMessageBase>(workerMode)
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVTradeCommandConnector::~MRVTradeCommandConnector() = default;

void MRVTradeCommandConnector::logRefusal(const QString &text) const
{
    LOG(ERROR) << text;
}
