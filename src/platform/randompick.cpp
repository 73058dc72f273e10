/*
 * Draws indices from one process-wide generator, whose mutex lets several threads seed it and draw
 * from a single sequence.
 */
#include "platform/randompick.h"

#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>

namespace {

struct Generator
{
    QMutex mutex;
    QRandomGenerator random{quint32(QDateTime::currentSecsSinceEpoch())};
};

Generator &generator()
{
    static Generator g;
    return g;
}

} // namespace

void RandomPick::seed(quint32 seed)
{
    Generator &g = generator();
    QMutexLocker lock(&g.mutex);
    g.random.seed(seed);
}

int RandomPick::index(int count)
{
    // An empty range draws nothing, so the sequence does not advance.
    if (count <= 0)
        return -1;
    Generator &g = generator();
    QMutexLocker lock(&g.mutex);
    return int(g.random.bounded(quint32(count)));
}
