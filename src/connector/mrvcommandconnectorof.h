#pragma once

#include "connector/mrvcommandconnectorbase.h"

#include <QMetaObject>
#include <functional>
#include <memory>
#include <utility>

// The part of a connector that depends on its message type: owning the message and the completion
// function and handing the message over once. Message is the quote or the trade frame base.
template <typename Message>
class MRVCommandConnectorOf : public MRVCommandConnectorBase
{
public:
    using Callback = std::function<void(Message *)>;

protected:
    explicit MRVCommandConnectorOf(bool workerMode)
        : MRVCommandConnectorBase(workerMode)
    {
    }
    ~MRVCommandConnectorOf() override { delete m_message; }

    // Takes over the message and the callback and starts the exchange; false when the program is
    // closing, the message left with the caller. The checks before it (and their log lines) stay
    // in each connector's connectStart, so that the lines name its source.
    bool startWith(const QString &host, int port, Message *message, Callback callback)
    {
        return start(host, port, [&] {
            m_message = message;
            m_callback = std::move(callback);
        });
    }

    void encodeMessage(MRVByteBufWriter &writer) override { m_message->encodeRequest(writer); }
    void decodeMessage(qint8 opcode, qint8 headerFlag, qint8 errorID, MRVByteBufReader &reader) override
    {
        m_message->decodeResponse(opcode, headerFlag, errorID, reader);
    }

    void deliver(bool withMessage, QObject *context, bool hasContext) override
    {
        std::shared_ptr<Message> message(m_message);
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

private:
    Message *m_message = nullptr;
    Callback m_callback;
};
