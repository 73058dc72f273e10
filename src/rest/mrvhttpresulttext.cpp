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
