#include "util/mrvtradecommandconnector.h"

MRVTradeCommandConnector::MRVTradeCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVMessageBase>(workerMode, "util/mrvtradecommandconnector")
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVTradeCommandConnector::~MRVTradeCommandConnector() = default;
