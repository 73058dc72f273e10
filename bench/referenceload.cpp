#include "referenceload.h"

#include "quote/mrvquotemanager.h"

#include <QEventLoop>
#include <QTimer>

bool loadReferenceLists(quint16 port, const std::function<void()> &whileLoaded)
{
    MRVQuoteManager manager;
    manager.setCommandTimeoutMs(60000);
    // The loop ends after the handler of the sixth list has returned (it stores the option
    // products, the option manager and the option slots after the announcement).
    QEventLoop loop;
    // The manager sets its flag once the sixth announcement's receivers have returned: the check
    // runs after it, from the event loop.
    QObject::connect(&manager, &MRVQuoteManager::signalQuoteManagerInit, &loop,
                     [&](const QString &, int counter) {
                         if (counter < 0) {
                             loop.quit();
                             return;
                         }
                         QTimer::singleShot(0, &loop, [&] {
                             if (manager.isInitFinished())
                                 loop.quit();
                         });
                     });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    manager.slotStartQuote(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    const bool loaded = manager.isInitFinished();
    if (loaded)
        whileLoaded();
    manager.slotStopQuote();
    return loaded;
}
