#pragma once

#include "sim/quotemessages.h"
#include "sim/quoteserver.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

// A snapshot handler for the simulated quote server with two sources, the snapshot's and the
// backup's last prices by instrument: a requested id its source does not know gets no record.
// seen, when given, is told every request (on the server's thread).
inline sim::QuoteServer::SnapshotHandler snapshotSources(const QMap<QString, float> &snapshot,
                                                         const QMap<QString, float> &backup,
                                                         std::function<void(const QStringList &, bool)> seen = {})
{
    return [snapshot, backup, seen](const QStringList &ids, bool isBackup, const sim::QuoteRequestContext &) {
        if (seen)
            seen(ids, isBackup);
        const QMap<QString, float> &source = isBackup ? backup : snapshot;
        QList<sim::SnapshotRecord> records;
        for (const QString &id : ids) {
            if (!source.contains(id))
                continue;
            sim::SnapshotRecord r;
            r.instrumentCode = id;
            r.updateTime = 100000;
            r.lastPrice = source.value(id);
            records.append(r);
        }
        return records;
    };
}
