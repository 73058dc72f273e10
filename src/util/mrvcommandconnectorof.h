#pragma once

#include "util/mrvcommandconnectorbase.h"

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

    // On true the connector owns itself, the message and the callback; on false (empty host or
    // null message) nothing was started and the message stays with the caller.
    bool connectStart(const QString &host, int port, Message *message, Callback callback)
    {
        if (host.trimmed().isEmpty()) {
            logRefusal(QStringLiteral("host值为空:") + host);
            refuse();
            return false;
        }
        if (!message) {
            logRefusal(QStringLiteral("message值为空:"));
            refuse();
            return false;
        }
        start(host, port, [&] {
            m_message = message;
            m_callback = std::move(callback);
        });
        return true;
    }

protected:
    explicit MRVCommandConnectorOf(bool workerMode)
        : MRVCommandConnectorBase(workerMode)
    {
    }
    ~MRVCommandConnectorOf() override { delete m_message; }

    // Logs a refused start from the concrete connector's own source file.
    virtual void logRefusal(const QString &text) const = 0;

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
