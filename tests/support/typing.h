#pragma once

#include <QInputMethodEvent>
#include <QString>
#include <QWidget>
#include <QtTest>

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
