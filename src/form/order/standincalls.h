#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// What a placeholder window was asked to do, in order, as "name(argument)": the windows of later
// work are placeholders with their final signals and slots, and the main window's wiring is checked
// against these records.
class StandInCalls
{
public:
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

protected:
    void recordCall(const QString &name, const QVariant &argument = QVariant())
    {
        m_calls.append(argument.isValid() ? QStringLiteral("%1(%2)").arg(name, argument.toString()) : name);
    }

private:
    QStringList m_calls;
};
