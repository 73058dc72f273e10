/*
 * Sends the favourites calls to the user centre: each function fills a Call with verb, path and
 * token, sends it through the REST frame and shapes the Reply into its result. The read and the
 * add take the outcome from resultOf and then the list from reply.data through readList, without
 * testing for success in between. The delete returns the reply's head alone, so its caller learns
 * the outcome and gets no list.
 */
#include "rest/mrvhttpusercenterinstrument.h"

#include "rest/mrvhttprestframe.h"
#include "util/mrvhttpvaluereader.h"

#include <QJsonArray>

using R = MRVHttpValueReader;

MRVHttpUserInstrumentResult MRVHttpUserCenter::getUserInstrument(const QString &userId, const QString &token)
{
    MRVHttpRestFrame::Call call(QStringLiteral("GET"), QStringLiteral("userinstrument/getUserInstrument"));
    call.segments << userId;
    call.token = token;
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(call);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpUserInstrumentResult>(reply);
    // This reader takes instrumentId through readText and valid through readInt, where the add
    // below uses readString and readWhole; compare those readers before sharing one lambda between
    // the two calls.
    result.instruments = MRVHttpRestFrame::readList<MRVHttpUserInstrument>(reply.data, [](const QJsonObject &o) {
        MRVHttpUserInstrument i;
        i.id = R::readInt64(o, QStringLiteral("id"));
        i.userId = R::readInt64(o, QStringLiteral("userId"));
        i.instrumentId = R::readText(o, QStringLiteral("instrumentId"));
        i.groupId = int(R::readWhole(o, QStringLiteral("groupId")));
        i.valid = R::readInt(o, QStringLiteral("valid"));
        return i;
    });
    return result;
}

MRVHttpUserInstrumentAddResult MRVHttpUserCenter::addUserInstrumentList(
    const QList<MRVUserInstrument> &instruments, const QString &token, qint64 userId)
{
    QJsonArray body;
    for (const auto &i : instruments) {
        // The id goes out as a JSON number held in a double, which is exact for whole numbers up
        // to 2^53 (9007199254740992). Each entry is sent with valid 1, and an empty instruments
        // list still makes the call, with an empty array.
        body.append(QJsonObject{{QStringLiteral("userId"), double(userId)},
                                {QStringLiteral("instrumentId"), i.instrumentId},
                                {QStringLiteral("groupId"), i.groupId},
                                {QStringLiteral("valid"), 1}});
    }
    MRVHttpRestFrame::Call call(QStringLiteral("POST"), QStringLiteral("userinstrument/addList"));
    call.json = body;
    call.token = token;
    const MRVHttpRestFrame::Reply reply = MRVHttpRestFrame::send(call);
    auto result = MRVHttpRestFrame::resultOf<MRVHttpUserInstrumentAddResult>(reply);
    result.instruments = MRVHttpRestFrame::readList<MRVHttpUserInstrument>(reply.data, [](const QJsonObject &o) {
        MRVHttpUserInstrument i;
        i.id = R::readInt64(o, QStringLiteral("id"));
        i.userId = R::readInt64(o, QStringLiteral("userId"));
        i.instrumentId = R::readString(o, QStringLiteral("instrumentId"));
        i.groupId = int(R::readWhole(o, QStringLiteral("groupId")));
        i.valid = int(R::readWhole(o, QStringLiteral("valid")));
        return i;
    });
    return result;
}

MRVHttpResult MRVHttpUserCenter::deleteUserInstrumentByInstrumentId(const QString &instrumentId, qint64 userId,
                                                                    const QString &token)
{
    MRVHttpRestFrame::Call call(QStringLiteral("DELETE"), QStringLiteral("userinstrument/deleteByInstrumentID"));
    // Both values travel as query parameters, unlike the read, which puts the user id into the
    // path as a segment.
    call.query << qMakePair(QStringLiteral("instrumentId"), instrumentId)
               << qMakePair(QStringLiteral("userId"), QString::number(userId));
    call.token = token;
    return MRVHttpRestFrame::send(call).head;
}
