#pragma once

#include <QMetaType>
#include <QString>

// The head of every user-centre result record: the HTTP status (500 after a time-out, 0 when no HTTP
// reply came), the reply's code and message. A call succeeded only when the status is 200 and the
// reply carried a code of 0; a reply without a usable code leaves code at -1.
class MRVHttpResult
{
public:
    int statusCode = -1;
    int code = -1;
    QString message;
    // No HTTP reply came (time-out, dropped link): the call may still have been carried out, so
    // this is no refusal by the server.
    bool unanswered = false;

    bool isSuccess() const { return statusCode == 200 && code == 0; }
};

Q_DECLARE_METATYPE(MRVHttpResult)
