/*
 * Builds a three by three grid of buttons and shows it under a spin box when the box's editor is
 * clicked. Each button carries its volume in a dynamic property, so one slot serves them all: it
 * reads the property of the sender and emits volumeSelected, which attach connects to the box.
 * attach also makes the panel an event filter of the box and its editor, and eventFilter opens and
 * closes the panel by what it sees there.
 */
#include "custom/mrvvolumeinputpopup.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVariant>

namespace {
const char *const volumeProperty = "USERDATA_VOLUME";
}

MRVVolumeInputPopup::MRVVolumeInputPopup(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto *layout = new QGridLayout;
    static const int presets[3][3] = {{1, 2, 3}, {5, 10, 20}, {50, 80, 100}};
    QList<QPushButton *> buttons;
    for (const auto &row : presets) {
        for (int volume : row) {
            auto *button = new QPushButton(this);
            button->setText(QString::number(volume));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            button->setMinimumSize(20, 20);
            button->setProperty(volumeProperty, volume);
            connect(button, &QPushButton::clicked, this,
                    &MRVVolumeInputPopup::volumeButtonClickedSlot);
            buttons << button;
        }
    }
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    // Row and column follow from the index: button 5, the volume 20, goes to row 5 / 3 = 1 and
    // column 5 % 3 = 2.
    for (int i = 0; i < buttons.size(); ++i)
        layout->addWidget(buttons.at(i), i / 3, i % 3);
    for (int i = 0; i < 3; ++i) {
        layout->setRowStretch(i, 1);
        layout->setColumnStretch(i, 1);
    }
    setLayout(layout);
    setAutoFillBackground(true);
}

void MRVVolumeInputPopup::showBelow(const QWidget *field)
{
    // geometry() is relative to the field's parent and move() to the panel's, so the two agree
    // when both widgets have the same parent.
    const QRect g = field->geometry();
    move(g.left(), g.bottom());
    show();
    raise();
}

void MRVVolumeInputPopup::volumeButtonClickedSlot(bool)
{
    hide();
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const int volume = button->property(volumeProperty).toInt();
    if (volume > 0)
        emit volumeSelected(volume);
}

MRVVolumeInputPopup *MRVVolumeInputPopup::attach(QWidget *window, QSpinBox *box, QObject *filter)
{
    auto *popup = new MRVVolumeInputPopup(window);
    popup->setFixedSize(120, 120);
    popup->hide();
    connect(popup, &MRVVolumeInputPopup::volumeSelected, box, &QSpinBox::setValue);
    // eventFilter compares against this pointer to tell the box's own events from the editor's.
    popup->m_field = box;
    if (QLineEdit *edit = editorOf(box))
        edit->installEventFilter(popup);
    box->installEventFilter(popup);
    window->installEventFilter(filter);
    return popup;
}

bool MRVVolumeInputPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The box holds the focus for its editor; a click on its arrows opens nothing.
    const bool box = watched == m_field;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Each press in the editor sets the flag anew, so a right press clears it and its release
        // opens nothing.
        if (!box)
            m_pressedInField = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        if (!box && m_pressedInField && m_field)
            showBelow(m_field);
        m_pressedInField = false;
        break;
    case QEvent::FocusOut:
        // Losing the focus between press and release cancels the click. With no focus widget at
        // all isAncestorOf gets null and answers false, so the panel hides then too.
        m_pressedInField = false;
        // Left for a preset the panel stays, to take the click; left for anything else (a Tab,
        // another field) it goes, and a page that shows the field again brings no panel back.
        if (!isAncestorOf(QApplication::focusWidget()))
            hide();
        break;
    case QEvent::Hide:
        m_pressedInField = false;
        hide();
        break;
    default:
        break;
    }
    // The base implementation returns false, so the box and its editor still handle their events;
    // the panel only watches.
    return QWidget::eventFilter(watched, event);
}

QLineEdit *MRVVolumeInputPopup::editorOf(const QWidget *spinBox)
{
    return spinBox ? spinBox->findChild<QLineEdit *>() : nullptr;
}
