#pragma once

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <functional>

// Types text as a user does: ASCII through key presses, anything else (Chinese, full-width signs)
// as an input method commits it.
inline void typeAsAUser(QWidget *widget, const QString &text)
{
    QString run;
    const auto flushCommitted = [&] {
        if (run.isEmpty())
            return;
        QInputMethodEvent commit;
        commit.setCommitString(run);
        QApplication::sendEvent(widget, &commit);
        run.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            flushCommitted();
            QTest::keyClick(widget, c.toLatin1());
        } else {
            run += c;
        }
    }
    flushCommitted();
}

// Types ASCII text key by key with a quote drawn before each key and after the last: each wait
// returns once the window's quote follower has signalled a push (the window's own slot, connected
// before, has drawn it). The quote server must be pushing. False when a push did not come.
inline bool typeBetweenQuotes(QWidget *widget, const QString &text, QObject *follower,
                              const char *pushSignal = SIGNAL(quoteUpdated()))
{
    for (int i = 0; i <= text.size(); ++i) {
        QSignalSpy pushed(follower, pushSignal);
        if (!pushed.wait(10000))
            return false;
        if (i < text.size())
            QTest::keyClick(widget, text.at(i).toLatin1());
    }
    return true;
}

// Types ASCII text key by key, running between() after each key (a quote pushed and drawn).
inline void typeKeysWithBetween(QWidget *widget, const QString &text, const std::function<void()> &between)
{
    for (const QChar c : text) {
        QTest::keyClick(widget, c.toLatin1());
        between();
    }
}
