#pragma once

#include <QObject>

#include <functional>

class MRVBaseCommandResult;

// Carries a request's result back to the thread that made the request and runs the requester's
// completion function there. The requester creates it (no parent) on its own thread and stores the
// result and the completion; the worker fills m_result and calls emitCallback exactly once. The slot
// then runs on the wrapper's thread: the completion is called unless it is empty or the application
// is quitting, and the wrapper deletes itself and, with it, the result.
class MRVCallbackWrapper : public QObject
{
    Q_OBJECT
public:
    explicit MRVCallbackWrapper(QObject *parent = nullptr);
    ~MRVCallbackWrapper() override;

    // Called by the worker once the result is filled.
    void emitCallback();

    MRVBaseCommandResult *m_result = nullptr; // owned from the moment it is stored
    // Must not keep the pointer: the result is deleted with the wrapper.
    std::function<void(MRVBaseCommandResult *)> m_callback;

signals:
    void signalCallback();

public slots:
    void slotCallback();
};

Q_DECLARE_METATYPE(MRVCallbackWrapper *)
