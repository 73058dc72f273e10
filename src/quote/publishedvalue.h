#pragma once

#include <QMutex>
#include <memory>

// A value that a writer replaces whole while others read it: readers take a shared, immutable
// snapshot that stays valid for as long as they hold it, so a reload never frees or changes what a
// reader is looking at.
template<typename T>
class PublishedValue
{
public:
    PublishedValue()
        : m_value(std::make_shared<const T>())
    {
    }

    std::shared_ptr<const T> get() const
    {
        QMutexLocker lock(&m_mutex);
        return m_value;
    }

    // For the one thread that publishes: it alone replaces the value, so it may read it in place.
    const T &local() const { return *m_value; }

    // Copies the value, lets change edit the copy and publishes it as one step: a second writer
    // waits for it instead of publishing over a change it never saw (a load on the quote thread and
    // a clear, or a table filled in by hand, would otherwise lose one of the two).
    template<typename Change>
    void update(Change change)
    {
        QMutexLocker writing(&m_writeMutex);
        auto next = std::make_shared<T>(*get());
        change(*next);
        publish(std::move(next));
    }

    void publish(std::shared_ptr<const T> value)
    {
        QMutexLocker lock(&m_mutex);
        m_value.swap(value);
        // The old value is released after the lock, by whichever holder lets it go last.
        lock.unlock();
    }

private:
    mutable QMutex m_mutex;
    QMutex m_writeMutex; // held by update() from its copy to its publish
    std::shared_ptr<const T> m_value;
};
