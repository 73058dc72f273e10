/*
 * Declares the calls that read, add and delete a user's favourite instruments; the two list
 * results derive from MRVHttpResult, so a caller tests the outcome and takes the list from one
 * object, while the delete returns the bare outcome.
 */
#pragma once

#include "model/mrvhttpuserinstrument.h"
#include "model/mrvuserinstrument.h"
#include "util/mrvhttpresult.h"

#include <QList>

class MRVHttpUserInstrumentResult : public MRVHttpResult
{
public:
    QList<MRVHttpUserInstrument> instruments;
};

class MRVHttpUserInstrumentAddResult : public MRVHttpResult
{
public:
    QList<MRVHttpUserInstrument> instruments;
};

// The favourites calls of the user centre.
namespace MRVHttpUserCenter {
MRVHttpUserInstrumentResult getUserInstrument(const QString &userId, const QString &token);
MRVHttpUserInstrumentAddResult addUserInstrumentList(const QList<MRVUserInstrument> &instruments,
                                                     const QString &token, qint64 userId);
MRVHttpResult deleteUserInstrumentByInstrumentId(const QString &instrumentId, qint64 userId, const QString &token);
} // namespace MRVHttpUserCenter
