#include "util/mrvquotecommandconnector.h"

#include <easylogging++.h>

MRVQuoteCommandConnector::MRVQuoteCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorOf<MRVQuoteMessageBase>(workerMode)
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVQuoteCommandConnector::~MRVQuoteCommandConnector() = default;

void MRVQuoteCommandConnector::logRefusal(const QString &text) const
{
    LOG(ERROR) << text;
}
