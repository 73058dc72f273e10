#include "util/mrvdeferreddeletion.h"

#include <QObject>

#include <utility>

namespace {
// How many the calling thread has open, and the holder of what was handed in meanwhile.
thread_local int t_depth = 0;
thread_local QObject *t_holder = nullptr;
} // namespace

MRVDeferredDeletion::MRVDeferredDeletion()
{
    ++t_depth;
}

MRVDeferredDeletion::~MRVDeferredDeletion()
{
    if (--t_depth == 0 && t_holder)
        std::exchange(t_holder, nullptr)->deleteLater();
}

void MRVDeferredDeletion::deleteLater(QObject *object)
{
    if (t_depth == 0) {
        object->deleteLater();
        return;
    }
    if (!t_holder)
        t_holder = new QObject;
    object->setParent(t_holder);
}
