#include "util/mrvquotecommandconnector.h"

#include "message/quote/mrvquotemessagebase.h"

#include <easylogging++.h>

#include <memory>

MRVQuoteCommandConnector::MRVQuoteCommandConnector(QObject *parent, bool workerMode)
    : MRVCommandConnectorBase(workerMode)
{
    // A worker-mode connector moves to its own thread, which an object with a parent cannot.
    if (!workerMode)
        setParent(parent);
}

MRVQuoteCommandConnector::~MRVQuoteCommandConnector()
{
    delete m_message;
}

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
    start(host, port, [&] {
        m_message = message;
        m_callback = std::move(callback);
    });
    return true;
}

void MRVQuoteCommandConnector::encodeMessage(MRVByteBufWriter &writer)
{
    m_message->encodeRequest(writer);
}

void MRVQuoteCommandConnector::decodeMessage(qint8 opcode, qint8 headerFlag, qint8 errorID, MRVByteBufReader &reader)
{
    m_message->decodeResponse(opcode, headerFlag, errorID, reader);
}

void MRVQuoteCommandConnector::deliver(bool withMessage, QObject *context, bool hasContext)
{
    std::shared_ptr<MRVQuoteMessageBase> message(m_message);
    m_message = nullptr;
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    if (!hasContext) {
        if (callback)
            callback(withMessage ? message.get() : nullptr);
        return;
    }
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [callback = std::move(callback), message, withMessage] {
            if (callback)
                callback(withMessage ? message.get() : nullptr);
        },
        Qt::QueuedConnection);
}
