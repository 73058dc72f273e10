#ifndef MRVSTOREDTWIN_H
#define MRVSTOREDTWIN_H

#include <QList>
#include <QSet>

// After an add the user centre did not answer in time: finds among the stored records one that the
// add stored late, so it is filed instead of added a second time. A record already filed (known) is an
// older one, however alike.
struct MRVStoredTwin
{
    // The stored record that stores the same as one of the sent ones, or null.
    template <class Record, class Same>
    static const Record *find(const QList<Record> &stored, const QSet<qint64> &known, const QList<Record> &sent,
                              Same storesTheSame)
    {
        for (const Record &r : stored) {
            if (known.contains(r.id))
                continue;
            for (const Record &s : sent) {
                if (storesTheSame(s, r))
                    return &r;
            }
        }
        return nullptr;
    }

    // The add's result as the user centre would have answered it.
    template <class Result, class Record>
    static void file(Result *result, const Record &stored)
    {
        result->statusCode = 200;
        result->code = 0;
        result->message.clear();
        result->data = stored;
    }
};

#endif // MRVSTOREDTWIN_H
