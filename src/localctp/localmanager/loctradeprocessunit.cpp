#include "localctp/localmanager/loctradeprocessunit.h"

LOCTradeProcessUnit::LOCTradeProcessUnit(QObject *parent)
    : QObject(parent)
{
}

bool LOCTradeProcessUnit::stopProcessUnit()
{
    return isStopped();
}
