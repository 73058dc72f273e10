#pragma once

#include <QWidget>

class QLineEdit;
class QSpinBox;

// Nine preset volumes under an order window's volume field. A child panel of its window, not a
// popup window: a click in the field (its press and its release there) shows it, and the window
// hides it on a move over itself, as does the field's focus leaving for anything but the panel or
// the field hidden with its page: only a click opens it, never a page that comes back. A release
// alone (the end of a press elsewhere, in a window that closed meanwhile) opens nothing.
class MRVVolumeInputPopup : public QWidget
{
    Q_OBJECT
public:
    explicit MRVVolumeInputPopup(QWidget *parent);

    // The panel of a window's volume box: hidden, 120 x 120, a pick sets the box. A click in the
    // box's editor shows it; the window reports its events to `filter`, which hides the panel.
    static MRVVolumeInputPopup *attach(QWidget *window, QSpinBox *box, QObject *filter);
    // The line edit inside a spin box, or null.
    static QLineEdit *editorOf(const QWidget *spinBox);

    // Shows the panel under the widget (in the panel's parent's coordinates) and raises it.
    void showBelow(const QWidget *field);

signals:
    void volumeSelected(int v);

public slots:
    void volumeButtonClickedSlot(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSpinBox *m_field = nullptr;
    bool m_pressedInField = false;
};
