#include "custom/mrvinputpolicy.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVarLengthArray>
#include <QWidget>

namespace {

MRVInputPolicy *&theInstance()
{
    static MRVInputPolicy *policy = nullptr;
    return policy;
}

bool isEnterKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The value box a widget belongs to (a spin box's line edit belongs to its box), inside its window.
QWidget *valueBoxOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (MRVInputPolicy::isValueBox(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

MRVInputPolicy::MRVInputPolicy(QObject *parent)
    : QObject(parent)
{
}

void MRVInputPolicy::install()
{
    if (theInstance())
        return;
    auto *app = QCoreApplication::instance();
    Q_ASSERT(app);
    theInstance() = new MRVInputPolicy(app);
    app->installEventFilter(theInstance());
    // Boxes made before the policy keep Qt's wheel focus otherwise.
    for (QWidget *w : QApplication::allWidgets()) {
        if (isValueBox(w))
            w->setFocusPolicy(Qt::FocusPolicy(w->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
    }
}

bool MRVInputPolicy::isInstalled()
{
    return theInstance() != nullptr;
}

bool MRVInputPolicy::isValueBox(const QObject *object)
{
    // A scroll bar is the very thing a turn over a box should move.
    return qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object)
        || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

bool MRVInputPolicy::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return filterKey(event);
    case QEvent::Polish:
        // Qt's boxes take the focus from a wheel turn over them (Qt::WheelFocus); the focus a
        // click or Tab gives stays theirs.
        if (isValueBox(watched)) {
            auto *box = static_cast<QWidget *>(watched);
            box->setFocusPolicy(Qt::FocusPolicy(box->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_tabPressed = false;
        if (watched->isWidgetType()) {
            if (QWidget *box = valueBoxOf(static_cast<QWidget *>(watched)))
                m_trusted = box;
        }
        return false;
    case QEvent::Wheel:
        m_tabPressed = false;
        return watched->isWidgetType() && filterWheel(static_cast<QWidget *>(watched), event);
    case QEvent::FocusIn:
        return watched->isWidgetType() && !m_delivering && focusIn(static_cast<QWidget *>(watched), event);
    default:
        return false;
    }
}

bool MRVInputPolicy::filterKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyPress)
        m_tabPressed = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    else if (event->type() == QEvent::KeyRelease)
        m_tabPressed = false;
    if (!isEnterKey(key))
        return false;
    const bool unmarkedRepeat = isUnmarkedRepeat(key);
    if (!key->isAutoRepeat() && !unmarkedRepeat)
        return false;
    // A repeat of a held Return: taken here, before a shortcut, a button or a dialog sees it. Taken
    // as an override too, so no shortcut fires on it.
    event->accept();
    return true;
}

bool MRVInputPolicy::isUnmarkedRepeat(const QKeyEvent *key)
{
    // X11 repeats a held key as a release and a press with one time stamp, and Qt marks the pair a
    // repeat only when the press is already queued as it reads the release; under load some pairs
    // arrive unmarked. The shared time stamp still tells them: no hand lifts and presses a key within
    // the same millisecond. Time stamp 0 is an event made without one (a synthetic key).
    const ulong stamp = key->timestamp();
    if (key->type() == QEvent::KeyRelease) {
        m_enterReleaseKey = key->key();
        m_enterReleaseStamp = stamp;
        return false;
    }
    // A press, or its shortcut override, which carries the press's time stamp.
    return stamp != 0 && stamp == m_enterReleaseStamp && key->key() == m_enterReleaseKey;
}

bool MRVInputPolicy::filterWheel(QWidget *receiver, QEvent *event)
{
    if (!isValueBox(receiver))
        return false;
    if (receiver == m_trusted && receiver->hasFocus())
        return false;
    // Ignored, the turn travels on to the parent: the table or the window scrolls.
    event->ignore();
    return true;
}

bool MRVInputPolicy::focusIn(QWidget *receiver, QEvent *event)
{
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    switch (reason) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        // The focus comes back to where it was (the window was left, or a box's list closed): the
        // trust stays as it was, and no list moves to show it.
        return deliverWithViewsStill(receiver, event);
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        m_trusted = valueBoxOf(receiver);
        return false;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        // Qt moves the focus of a widget it hides on as a Tab would: only a pressed Tab is the trader's.
        if (m_tabPressed) {
            // One press moves the focus once.
            m_tabPressed = false;
            m_trusted = valueBoxOf(receiver);
            return false;
        }
        break;
    default:
        break;
    }
    m_trusted = nullptr;
    return deliverWithViewsStill(receiver, event);
}

bool MRVInputPolicy::deliverWithViewsStill(QWidget *receiver, QEvent *event)
{
    // A list makes the cell of a widget in it that takes the focus its current cell and scrolls it
    // into view (now, or when the list is shown next). For the program's focus the lists stay
    // where the trader left them: the focus is delivered here with their scrolling to the current
    // cell off.
    QVarLengthArray<QPointer<QAbstractItemView>, 2> views;
    for (QWidget *w = receiver->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (view && view->hasAutoScroll())
            views.append(view);
    }
    if (views.isEmpty())
        return false;
    for (const QPointer<QAbstractItemView> &view : views)
        view->setAutoScroll(false);
    m_delivering = true;
    QCoreApplication::sendEvent(receiver, event);
    m_delivering = false;
    for (const QPointer<QAbstractItemView> &view : views) {
        if (view)
            view->setAutoScroll(true);
    }
    return true;
}
