#pragma once

#include <QSignalBlocker>
#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>
#include <QVector>

// Items of the previous fill, handed out again in the order they were taken: a refill then makes
// and frees no items (each an allocation of its own and of its values), and an item mostly gets
// back the text it had, which it keeps without a change.
class MRVTableItemPool
{
public:
    // Takes every item out of the table. The model stays silent: the caller resets it next.
    void takeAll(QTableWidget *table)
    {
        const QSignalBlocker quiet(table->model());
        m_items.reserve(table->rowCount() * table->columnCount());
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (QTableWidgetItem *item = table->takeItem(r, c))
                    m_items.append(item);
            }
        }
    }

    // An item with the text and nothing else of what a fill may have put on it.
    QTableWidgetItem *item(const QString &text)
    {
        if (m_next == m_items.size())
            return new QTableWidgetItem(text);
        QTableWidgetItem *item = m_items.at(m_next++);
        item->setText(text);
        for (int role : {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole}) {
            if (item->data(role).isValid())
                item->setData(role, QVariant());
        }
        return item;
    }

    ~MRVTableItemPool()
    {
        for (int i = m_next; i < m_items.size(); ++i)
            delete m_items.at(i);
    }

private:
    QVector<QTableWidgetItem *> m_items;
    int m_next = 0;
};
