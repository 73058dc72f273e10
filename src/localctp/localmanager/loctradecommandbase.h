#pragma once

#include <QObject>
#include <QString>

class LOCCallbackWrapper;

// A command of the local engine as its completions receive it: the command type and the result
// code (0 success, -1 unit not confirmed, -2 no unit, -3 counter refused, -4 no counter object,
// -5 the counter does not answer).
class LOCTradeCommandBase : public QObject
{
    Q_OBJECT
public:
    LOCTradeCommandBase();
    ~LOCTradeCommandBase() override;

    int m_commandType = 57;
    int m_result = 0;
    // Why the unit refused, when it knows better than the code's text; empty otherwise.
    QString m_resultText;
    LOCCallbackWrapper *m_callbackWrapper = nullptr;
};
