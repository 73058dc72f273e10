#pragma once

#include <QObject>
#include <functional>

class LOCTradeCommandBase;

// Carries a finished command back to the thread that made the request and runs the requester's
// completion there. Lives on the requesting thread; the unit emits signalCallback on its own.
class LOCCallbackWrapper : public QObject
{
    Q_OBJECT
public:
    explicit LOCCallbackWrapper(QObject *parent = nullptr);
    ~LOCCallbackWrapper() override;

    LOCTradeCommandBase *m_command = nullptr;
    std::function<void(LOCTradeCommandBase *)> m_callback;

signals:
    void signalCallback();

public slots:
    void slotCallback();
};
