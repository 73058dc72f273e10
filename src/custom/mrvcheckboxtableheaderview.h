#pragma once

#include <QHeaderView>
#include <QString>

// A table header that draws a check box in one section, used as the "select all" box of tables whose
// first column holds per-row check boxes. A press on that section toggles the box and reports it;
// setChecked only mirrors the rows' state and reports nothing, so that following the rows never
// loops back into them.
class MRVCheckBoxTableHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    MRVCheckBoxTableHeaderView(int checkColumn, Qt::Orientation orientation, const QString &text,
                               QWidget *parent = nullptr);

    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    QString text() const { return m_text; }

signals:
    void checkStatusChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void repaintCheckSection();

    bool m_checked = false;
    int m_checkColumn;
    QString m_text; // kept for the caller; not drawn
};
