#include "rest/mrvhttpresulttext.h"

#include <QCoreApplication>

QString MRVHttpResultText::failureText(const MRVHttpResult &result)
{
    if (result.statusCode == 500)
        return QCoreApplication::translate("QObject", "服务器端发生错误");
    if (result.statusCode != 200)
        return QCoreApplication::translate("QObject", "服务器端发生错误,错误码%1").arg(result.statusCode);
    if (!result.message.isEmpty())
        return result.message;
    return QCoreApplication::translate("QObject", "未能收到服务器端的响应");
}

QString MRVHttpResultText::readFailureText(const MRVHttpResult &result)
{
    // No reply at all (a time-out, a link dropped first) is no error of the server.
    if (result.unanswered)
        return QCoreApplication::translate("QObject", "用户中心没有应答");
    return failureText(result);
}
