#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// The terminal's one rule for keys and the wheel, over every window: an event filter on the
// application, installed once at start-up, so a window added later follows it without a line of
// its own.
// - A held Return or Enter does nothing after its first press: the window system's repeats of it
//   press no button and answer no box, a confirmation or a login that opened while the key was down
//   among them. Only a key pressed while a box is shown answers it.
// - A value box (a spin, date or time box, a combo box, a slider) takes the wheel only while it
//   holds a focus the trader gave it, by a click into it or a Tab to it. A focus the program gave
//   (a tab switch, a row that moved under the pointer, a dialog's first focus) leaves the turn to
//   what lies under the box: the table or the window scrolls, as over a label.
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MRVInputPolicy(QObject *parent);

    bool filterKey(QEvent *event);
    // A press of Return or Enter that repeats the key's last release, though not marked so.
    bool isUnmarkedRepeat(const QKeyEvent *key);
    bool filterWheel(QWidget *receiver, QEvent *event);
    // True when the focus event was delivered here.
    bool focusIn(QWidget *receiver, QEvent *event);
    bool deliverWithViewsStill(QWidget *receiver, QEvent *event);

    // The value box the trader clicked into or tabbed to, while the focus stays there.
    QPointer<QWidget> m_trusted;
    // A Tab or Backtab press is being handled: the focus it moves is the trader's.
    bool m_tabPressed = false;
    bool m_delivering = false;
    // The last release of Return or Enter: which key, and its time stamp.
    int m_enterReleaseKey = 0;
    ulong m_enterReleaseStamp = 0;
};
