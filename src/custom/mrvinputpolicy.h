#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

class QKeyEvent;
class QWidget;

// The terminal's one rule for keys and the wheel, over every window: an event filter on the
// application, installed once at start-up, so a window added later follows it without a line of
// its own.
// - A held key does nothing after its first press: the window system's repeats of it, marked or
//   not, press no button, answer no box and toggle nothing, a confirmation or a login that opened
//   while the key was down among them. Only a key pressed while a box is shown answers it. Repeats
//   still type into a text or value box and move through a list, as a held key is meant to.
// - A box the program opens by itself (a message box or a dialog with nothing to type into, shown
//   while no input of the trader's is being handled) takes no key within a moment of showing, nor
//   one that comes with typing: keys meant for another field do not answer it.
// - A value box (a spin, date or time box, a combo box, a slider) takes the wheel only while it
//   holds a focus the trader gave it, by a click into it or a Tab to it, and has not moved since:
//   a list that scrolled it under the pointer hands the turn on. A focus the program gave (a tab
//   switch, a row that moved under the pointer, a dialog's first focus) leaves the turn to what
//   lies under the box: the table or the window scrolls, as over a label.
// - The program's focus moves no list: a box inside a table that takes it from the program leaves
//   the table where the trader scrolled it.
class MRVInputPolicy : public QObject
{
    Q_OBJECT
public:
    // Idempotent; the policy lives as long as the application object.
    static void install();
    static bool isInstalled();

    // Whether a widget is one whose value the wheel turns.
    static bool isValueBox(const QObject *object);

    // Whether an input of the trader's is being handled now: a box opened meanwhile answers it.
    // True without the policy, which alone can tell.
    static bool traderIsActing();
    // How long a box the program opened by itself ignores keys after it shows and after each key.
    static int unaskedKeyHoldMs();
    static void setUnaskedKeyHoldMs(int ms);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MRVInputPolicy(QObject *parent);

    bool filterKey(QWidget *receiver, QEvent *event);
    // A press that repeats the key's last release, though not marked so.
    bool isUnmarkedRepeat(const QKeyEvent *key);
    // Whether a box the program opened by itself holds the key back.
    bool heldByUnaskedBox(QWidget *receiver) const;
    void windowShown(QWidget *window);
    bool filterWheel(QWidget *receiver, QEvent *event);
    // True when the focus event was delivered here.
    bool focusIn(QWidget *receiver, QEvent *event);
    bool deliverWithViewsStill(QWidget *receiver, QEvent *event);
    bool deliverThenTrust(QWidget *receiver, QEvent *event);

    void trust(QWidget *box);

    // The value box the trader clicked into or tabbed to, while the focus stays there, and where
    // how the lists around it were scrolled then.
    QPointer<QWidget> m_trusted;
    QVector<int> m_trustedAt;
    // A Tab or Backtab press is being handled: the focus it moves is the trader's.
    bool m_tabPressed = false;
    bool m_delivering = false;
    // The time stamp of each key's last release.
    QHash<int, ulong> m_releaseStamps;
    // Since the event loop last waited, an input of the trader's arrived.
    bool m_acting = false;
    QElapsedTimer m_clock;
    // On m_clock: the last key release.
    qint64 m_lastReleaseAt = -1;
};
