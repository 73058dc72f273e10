#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

// Nine preset volumes under an order window's volume field. A child panel of its window, not a
// popup window: the window shows it on a release in the field and hides it on a move over itself.
class MRVVolumeInputPopup : public QWidget
{
    Q_OBJECT
public:
    explicit MRVVolumeInputPopup(QWidget *parent);

    // The panel of a window's volume box: hidden, 120 x 120, a pick sets the box. The box's editor
    // and the window report their events to `filter`, which shows and hides the panel.
    static MRVVolumeInputPopup *attach(QWidget *window, QSpinBox *box, QObject *filter);
    // The line edit inside a spin box, or null.
    static QLineEdit *editorOf(const QWidget *spinBox);

    // Shows the panel under the widget (in the panel's parent's coordinates) and raises it.
    void showBelow(const QWidget *field);

signals:
    void volumeSelected(int v);

public slots:
    void volumeButtonClickedSlot(bool checked);
};
