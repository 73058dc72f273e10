#pragma once

#include "localctp/localmanager/closeandbackhandreturntype.h"

#include <QString>

class LOCTradeCommandBase;

// Texts of the local engine's codes, for log lines and message boxes.
QString locCommandResultText(int code);
// A command's result: the unit's own reason when it gave one, else its code's text.
QString locCommandResultText(const LOCTradeCommandBase &command);
QString locProcessUnitStatusText(int state);
QString closeAndBackhandReturnTypeText(CloseAndBackhandReturnType type);
