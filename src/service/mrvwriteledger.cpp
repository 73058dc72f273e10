/*
 * Guards the unsure and the late-stored adds with one mutex, under keys that start with the kind's
 * number, so equal record keys of different kinds stay apart.
 */
#include "service/mrvwriteledger.h"

#include <QMutexLocker>

MRVWriteLedger *MRVWriteLedger::instance()
{
    static MRVWriteLedger ledger;
    return &ledger;
}

void MRVWriteLedger::markUnsure(Kind kind, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_unsure.insert(entry(kind, key));
}

bool MRVWriteLedger::isUnsure(Kind kind, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_unsure.contains(entry(kind, key));
}

bool MRVWriteLedger::hasUnsure(Kind kind) const
{
    // The bar ends the number: without it, kind 1 would also match entries of a kind 10.
    const QString prefix = QString::number(kind) + QLatin1Char('|');
    QMutexLocker lock(&m_mutex);
    for (const QString &e : m_unsure) {
        if (e.startsWith(prefix))
            return true;
    }
    return false;
}

bool MRVWriteLedger::settle(Kind kind, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    // A kept record goes even when the key was not unsure.
    m_late.remove(entry(kind, key));
    return m_unsure.remove(entry(kind, key));
}

void MRVWriteLedger::clear()
{
    QMutexLocker lock(&m_mutex);
    m_unsure.clear();
    m_late.clear();
}
