/*
 * Turns numeric codes into translated display texts through plain switches. Each switch has a
 * default, so an unlisted number still yields a readable text. The overload taking a command falls
 * back on the code's text.
 */
#include "localctp/localmanager/loccommandtexts.h"

#include "localctp/localmanager/loctradecommandbase.h"

#include <QObject>

QString locCommandResultText(int code)
{
    switch (code) {
    case 0:
        return QObject::tr("成功");
    case -1:
        return QObject::tr("账户连接状态错误");
    case -2:
        return QObject::tr("未能找到该账户");
    case -3:
        return QObject::tr("发生了未知错误");
    case -4:
        return QObject::tr("未能找到该账户的CTP对象");
    case -5:
        return QObject::tr("柜台前置没有应答");
    default:
        // Keeps the number visible: code 7 ends in ":7".
        return QObject::tr("无法识别的错误代码:%1").arg(code);
    }
}

QString locCommandResultText(const LOCTradeCommandBase &command)
{
    // A non-empty m_resultText wins whatever m_result holds, even 0.
    return command.m_resultText.isEmpty() ? locCommandResultText(command.m_result) : command.m_resultText;
}

QString locProcessUnitStatusText(int state)
{
    switch (state) {
    case 0:
        return QObject::tr("未连接");
    case 1:
        return QObject::tr("正在登录");
    case 2:
        return QObject::tr("已确认");
    case 3:
        return QObject::tr("正在断开");
    case 4:
        return QObject::tr("已断开");
    case 5:
        return QObject::tr("登录失败");
    default:
        return QObject::tr("无效状态");
    }
}

QString closeAndBackhandReturnTypeText(CloseAndBackhandReturnType type)
{
    // Switching on the int lets a value outside the enumerators reach the default.
    switch (int(type)) {
    case 0:
        return QObject::tr("操作成功");
    case 1:
        return QObject::tr("未能找到持仓数据");
    case 2:
        return QObject::tr("账户状态尚未登录");
    case 3:
        return QObject::tr("未能找到持仓");
    case 4:
        return QObject::tr("操作重复");
    default:
        return QObject::tr("无效状态");
    }
}
