#pragma once

#include <QWidget>

// Nine preset volumes under an order window's volume field. A child panel of its window, not a
// popup window: the window shows it on a release in the field and hides it on a move over itself.
class MRVVolumeInputPopup : public QWidget
{
    Q_OBJECT
public:
    explicit MRVVolumeInputPopup(QWidget *parent);

    // Shows the panel under the widget (in the panel's parent's coordinates) and raises it.
    void showBelow(const QWidget *field);

signals:
    void volumeSelected(int v);

public slots:
    void volumeButtonClickedSlot(bool checked);
};
