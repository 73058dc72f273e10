#include "fuzz/fuzzinputs.h"
#include "sim/counterfront.h"

#include <QCoreApplication>
#include <QTcpSocket>

int fuzzCounterRequests(const uint8_t *data, size_t size)
{
    // The front's request decoder and handlers on a session of their own, as if a library had
    // connected: the first byte picks a library session or the control channel; answers go to a
    // socket that is not open and are dropped.
    if (size == 0)
        return 0;
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet)
    sim::CounterFront front;
    front.setPrice(QStringLiteral("rb2505"), 3600.0, 5);
    // The front owns the socket: it deletes it with the session, or later once it closed it.
    sim::CounterFront::Session *session = front.addSession(new QTcpSocket, data[0] == 0xff);
    if (front.feed(session, QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1))))
        front.setPrice(QStringLiteral("rb2505"), 3500.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
