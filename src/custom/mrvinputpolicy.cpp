#include "custom/mrvinputpolicy.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVarLengthArray>
#include <QWidget>

namespace {

MRVInputPolicy *&theInstance()
{
    static MRVInputPolicy *policy = nullptr;
    return policy;
}

// On a box the program opened by itself: when it showed (on the policy's clock).
const char *const unaskedShownProperty = "korvelUnaskedShownAt";

int &unaskedHoldMs()
{
    // About as long as browsers hold a prompt's buttons that opened by itself.
    static int ms = 1000;
    return ms;
}

bool isTrustedInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return event->spontaneous();
    default:
        return false;
    }
}

// Whether a repeat of the key, held over the receiver, would press, answer or toggle something
// rather than type or move. A key that answers a box or presses a button (Return, Enter, Escape,
// Space), a shortcut or mnemonic, and every key on a button or in a message box (its arrows move a
// radio's check, its letters answer) repeat nothing.
bool repeatActs(const QWidget *receiver, const QKeyEvent *key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        return true;
    default:
        break;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    return qobject_cast<const QAbstractButton *>(receiver) || qobject_cast<const QMessageBox *>(receiver->window());
}

// Where the lists and scroll areas around a widget are scrolled to: the widget moved under the pointer
// when one of them scrolled. (Its own geometry may lag a scroll until the list lays out again.)
QVector<int> scrollOffsets(const QWidget *widget)
{
    QVector<int> offsets;
    for (const QWidget *w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(w))
            offsets << area->horizontalScrollBar()->value() << area->verticalScrollBar()->value();
    }
    return offsets;
}

// A dialog the trader can type into is one a key is meant for.
bool hasTextToType(const QWidget *window)
{
    for (const QLineEdit *edit : window->findChildren<QLineEdit *>()) {
        if (!edit->isReadOnly())
            return true;
    }
    for (const QTextEdit *edit : window->findChildren<QTextEdit *>()) {
        if (!edit->isReadOnly())
            return true;
    }
    for (const QPlainTextEdit *edit : window->findChildren<QPlainTextEdit *>()) {
        if (!edit->isReadOnly())
            return true;
    }
    return false;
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
    m_clock.start();
}

void MRVInputPolicy::install()
{
    if (theInstance())
        return;
    auto *app = QCoreApplication::instance();
    Q_ASSERT(app);
    theInstance() = new MRVInputPolicy(app);
    app->installEventFilter(theInstance());
    // The loop waits only once the input it read is handled: a box opened since is not its answer.
    if (auto *dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, theInstance(),
                [policy = theInstance()] { policy->m_acting = false; });
    }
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

bool MRVInputPolicy::traderIsActing()
{
    return !theInstance() || theInstance()->m_acting;
}

int MRVInputPolicy::unaskedKeyHoldMs()
{
    return unaskedHoldMs();
}

void MRVInputPolicy::setUnaskedKeyHoldMs(int ms)
{
    unaskedHoldMs() = ms;
}

bool MRVInputPolicy::isValueBox(const QObject *object)
{
    // A scroll bar is the very thing a turn over a box should move.
    return qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object)
        || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

bool MRVInputPolicy::eventFilter(QObject *watched, QEvent *event)
{
    if (isTrustedInput(event))
        m_acting = true;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return watched->isWidgetType() && filterKey(static_cast<QWidget *>(watched), event);
    case QEvent::Show:
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            windowShown(static_cast<QWidget *>(watched));
        return false;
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
                trust(box);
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

bool MRVInputPolicy::filterKey(QWidget *receiver, QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyRelease) {
        m_tabPressed = false;
        isUnmarkedRepeat(key);
        if (!key->isAutoRepeat())
            m_lastReleaseAt = m_clock.elapsed();
        // Qt presses nothing on a marked release; an unmarked one ends the press it follows, so a
        // held Space clicks once, at its first repeat, and the presses after it are taken below.
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        m_tabPressed = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const bool repeat = key->isAutoRepeat() || isUnmarkedRepeat(key);
    if (!(repeat && repeatActs(receiver, key)) && !heldByUnaskedBox(receiver))
        return false;
    // Taken here, before a shortcut, a button or a dialog sees it; taken as an override too, so no
    // shortcut fires on it.
    if (event->type() == QEvent::KeyPress)
        m_tabPressed = false;
    event->accept();
    return true;
}

bool MRVInputPolicy::isUnmarkedRepeat(const QKeyEvent *key)
{
    // X11 repeats a held key as a release and a press with one time stamp, and Qt marks the pair a
    // repeat only when the press is already queued as it reads the release; under load most pairs
    // arrive unmarked. The shared time stamp still tells them: no hand lifts and presses a key within
    // the same millisecond. Time stamp 0 is an event made without one (a synthetic key).
    // Kept per key: another key's events may come between the two (a box the release opened).
    const ulong stamp = key->timestamp();
    if (key->type() == QEvent::KeyRelease) {
        m_releaseStamps.insert(key->key(), stamp);
        return false;
    }
    // A press, or its shortcut override, which carries the press's time stamp.
    return stamp != 0 && m_releaseStamps.value(key->key()) == stamp;
}

bool MRVInputPolicy::heldByUnaskedBox(QWidget *receiver) const
{
    const QVariant shownAt = receiver->window()->property(unaskedShownProperty);
    if (!shownAt.isValid())
        return false;
    const qint64 now = m_clock.elapsed();
    const int hold = unaskedHoldMs();
    return now - shownAt.toLongLong() < hold || (m_lastReleaseAt >= 0 && now - m_lastReleaseAt < hold);
}

void MRVInputPolicy::windowShown(QWidget *window)
{
    // Shown while the trader's own input is handled, a box is that input's answer; shown otherwise,
    // the program opened it by itself (a reply, a timer, a push) and the keys typed now are meant
    // for something else. A dialog with fields to type into is opened for them.
    const bool unasked = !m_acting
        && (qobject_cast<QMessageBox *>(window) || (qobject_cast<QDialog *>(window) && !hasTextToType(window)));
    window->setProperty(unaskedShownProperty, unasked ? QVariant(m_clock.elapsed()) : QVariant());
}

bool MRVInputPolicy::filterWheel(QWidget *receiver, QEvent *event)
{
    if (!isValueBox(receiver))
        return false;
    if (receiver == m_trusted && receiver->hasFocus()) {
        if (scrollOffsets(receiver) == m_trustedAt)
            return false;
        // Moved since the trader chose it: a list scrolled it under the pointer.
        m_trusted = nullptr;
    }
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
        return deliverThenTrust(receiver, event);
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        // Qt moves the focus of a widget it hides on as a Tab would: only a pressed Tab is the trader's.
        if (m_tabPressed) {
            // One press moves the focus once.
            m_tabPressed = false;
            return deliverThenTrust(receiver, event);
        }
        break;
    default:
        break;
    }
    m_trusted = nullptr;
    return deliverWithViewsStill(receiver, event);
}

bool MRVInputPolicy::deliverThenTrust(QWidget *receiver, QEvent *event)
{
    QWidget *box = valueBoxOf(receiver);
    if (!box) {
        m_trusted = nullptr;
        return false;
    }
    // A list scrolls the box the trader chose into view as it takes the focus: the box is trusted
    // where it lies after that.
    m_delivering = true;
    QCoreApplication::sendEvent(receiver, event);
    m_delivering = false;
    trust(box);
    // A list lays out once the focus has settled, and may scroll back then: the box is where that
    // leaves it, before any turn of the wheel can come.
    QTimer::singleShot(0, this, [this, settled = QPointer<QWidget>(box)] {
        if (settled && settled == m_trusted)
            trust(settled);
    });
    return true;
}

void MRVInputPolicy::trust(QWidget *box)
{
    m_trusted = box;
    m_trustedAt = box ? scrollOffsets(box) : QVector<int>();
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
