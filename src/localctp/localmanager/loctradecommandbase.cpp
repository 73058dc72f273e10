#include "localctp/localmanager/loctradecommandbase.h"

LOCTradeCommandBase::LOCTradeCommandBase()
    : QObject(nullptr)
{
}

// The engine's callback wrapper is owned by the command once tied to it; no wrapper exists while
// the engine has no process units.
LOCTradeCommandBase::~LOCTradeCommandBase() = default;
