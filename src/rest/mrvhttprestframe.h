#pragma once

#include "util/mrvhttpresult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The one frame every user-centre call goes through: address, query, body, headers, a send on the
// calling thread through one new HTTP client (waiting, or reporting later), then the result head and
// the reply's data. Calls never throw, show or log anything; every outcome is in the reply.
class MRVHttpRestFrame
{
public:
    using Pairs = QList<QPair<QString, QString>>;

    struct Call
    {
        Call(const QString &m, const QString &p) : method(m), path(p) {}

        QString method; // "GET", "POST", "PUT" or "DELETE"
        QString path; // after the base path, e.g. "admin/login"
        QStringList segments; // appended as "/" + segment
        Pairs query; // in this order, every key and value fully escaped
        Pairs form; // a form body (secrets never travel in the address)
        QJsonValue json = QJsonValue(QJsonValue::Undefined); // an object or array sent as the body
        bool sendToken = true;
        QString token;
        bool sendHeaders = true; // a few start-up calls send no header at all
        QString baseUrl; // empty: the user centre's
    };

    struct Reply
    {
        MRVHttpResult head;
        QJsonValue data; // the reply's data, only when the call succeeded
        QMap<QString, QString> headers; // reply headers as the server spelled their names
        // The whole reply object of a status 200 reply (undefined otherwise), for the services that
        // answer outside the usual head.
        QJsonValue object;

        bool isSuccess() const { return head.isSuccess(); }
    };

    static Reply send(const Call &call);
    // Whether the last send() on this thread got an HTTP status from the user centre. Without one
    // (a time-out, a connection closed before the reply) a write may have been stored or not.
    static bool lastSendReplied();
    // The same call without waiting, for a window that must not run a local event loop: done runs on
    // the calling thread once the reply or the time-out is in, never after context is gone (the call
    // is then dropped).
    static void sendLater(const Call &call, QObject *context, std::function<void(const Reply &)> done);

    // The result head and data of a reply body received with that status (the parse step alone).
    static MRVHttpResult readHead(int status, const QString &body, QJsonValue *data, QJsonValue *object = nullptr);

    // A call that sends the token in the Authorization header.
    static Call withToken(const QString &method, const QString &path, const QString &token)
    {
        Call call(method, path);
        call.token = token;
        return call;
    }

    // A call whose data is a list of records, each object element read by read.
    template <typename Result, typename Read>
    static Result listCall(const Call &call, Read read)
    {
        return listResult<Result>(send(call), read);
    }

    // A list call without waiting (see sendLater).
    template <typename Result, typename Read>
    static void listCallLater(const Call &call, Read read, QObject *context, std::function<void(const Result &)> done)
    {
        sendLater(call, context, [read, done](const Reply &reply) { done(listResult<Result>(reply, read)); });
    }

    template <typename Result, typename Read>
    static Result listResult(const Reply &reply, Read read)
    {
        Result result = resultOf<Result>(reply);
        using Record = typename decltype(result.data)::value_type;
        result.data = readList<Record>(reply.data, read);
        return result;
    }

    // A call whose data is one record, read when the data is an object.
    template <typename Result, typename Read>
    static Result recordCall(const Call &call, Read read)
    {
        const Reply reply = send(call);
        Result result = resultOf<Result>(reply);
        if (reply.data.isObject())
            result.data = read(reply.data.toObject());
        return result;
    }

    // A result record of type R with the reply's head.
    template <typename R>
    static R resultOf(const Reply &reply)
    {
        R r;
        static_cast<MRVHttpResult &>(r) = reply.head;
        return r;
    }

    // Every object element of a data array, read in order; other elements are skipped.
    template <typename T, typename F>
    static QList<T> readList(const QJsonValue &data, F readOne)
    {
        QList<T> list;
        if (!data.isArray())
            return list;
        const QJsonArray array = data.toArray();
        for (const QJsonValue &v : array) {
            if (v.isObject())
                list.append(readOne(v.toObject()));
        }
        return list;
    }

    // The address the user centre's calls start with, ending in the base path "futurerurezar/". Read
    // from the settings "userCenter/scheme", "userCenter/host" and "userCenter/port" on first use;
    // without a scheme set, https, or http for a loopback host.
    static QString baseUrl();
    // Replaces it for the rest of the run (tests; a deployment uses the settings). Empty restores it.
    static void setBaseUrl(const QString &url);
    static QString basePath() { return QStringLiteral("futurerurezar/"); }

    // "k=v&..." with every key and value fully percent-escaped ('+', '&', '#', '%' included).
    static QByteArray encodePairs(const Pairs &pairs);
};
