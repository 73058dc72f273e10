#pragma once

#include <QBrush>
#include <QColor>
#include <QPair>
#include <QVector>

// One brush per colour for a refill's cells: a brush made per cell costs an allocation each, and a
// refill paints some twenty thousand.
class MRVTableBrushes
{
public:
    const QBrush &of(const QColor &colour)
    {
        for (const auto &b : qAsConst(m_brushes)) {
            if (b.first == colour)
                return b.second;
        }
        m_brushes.append({colour, QBrush(colour)});
        return m_brushes.last().second;
    }

private:
    QVector<QPair<QColor, QBrush>> m_brushes;
};
