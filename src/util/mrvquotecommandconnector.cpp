#include "util/mrvquotecommandconnector.h"

MRVQuoteCommandConnector::MRVQuoteCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVQuoteMessageBase>(workerMode, "util/mrvquotecommandconnector")
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVQuoteCommandConnector::~MRVQuoteCommandConnector() = default;
