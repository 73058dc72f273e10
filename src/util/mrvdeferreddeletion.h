#pragma once

class QObject;

// While one lives on a thread, the objects handed to deleteLater on that thread go to the event
// loop's deferred deletion together, as the children of one holder, when the outermost ends; the
// holder is deleted where each would have been. A stop of hundreds of connections posted, and so
// woke its thread, once for each socket. Without one, deleteLater is QObject::deleteLater.
class MRVDeferredDeletion
{
public:
    MRVDeferredDeletion();
    ~MRVDeferredDeletion();
    MRVDeferredDeletion(const MRVDeferredDeletion &) = delete;
    MRVDeferredDeletion &operator=(const MRVDeferredDeletion &) = delete;

    // object must be one without a parent, living on the calling thread.
    static void deleteLater(QObject *object);
};
