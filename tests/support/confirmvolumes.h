#pragma once

#include "custom/mrvmessagebox.h"
#include "support/typing.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QtTest>

// A volume typed key by key into a confirmation's first row (accounts at 2 and 3 lots) and
// confirmed by a click on "确定" or by Return in the box, as every volume box reads it.
namespace ConfirmVolumes {

inline void rows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn"); // else a click on "确定"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("sent"); // the first row's volume handed back; -1: refused, the dialog stays open
    for (bool byReturn : {false, true}) {
        const QString how = byReturn ? QStringLiteral(", Return") : QStringLiteral(", click");
        QTest::newRow(qPrintable("exponent" + how)) << "1e3" << byReturn << "1e3" << "共3手" << -1;
        QTest::newRow(qPrintable("comma" + how)) << "1,000" << byReturn << "1.000" << "共3手" << -1;
        QTest::newRow(qPrintable("full width" + how)) << QStringLiteral("１２") << byReturn << "12" << "共15手" << 12;
        QTest::newRow(qPrintable("digits" + how)) << "40" << byReturn << "40" << "共43手" << 40;
    }
}

// What the dialog showed after the key or click, and the boxes it raised.
struct Seen
{
    QString shown;
    QString total;
    bool leftOpen = false;
    QStringList boxes;
};

// Run from the dialog's runner: types the row's text, confirms, and closes a dialog left open.
inline int typeAndConfirm(QDialog *dialog, QSpinBox *box, QPushButton *ok, QLabel *total, Seen *seen)
{
    QFETCH(QString, typed);
    QFETCH(bool, byReturn);
    MRVMessageBox::setPresenter([seen](const MRVMessageBox::Box &b) {
        seen->boxes << b.title + ' ' + b.text;
        return QMessageBox::Ok;
    });
    dialog->show();
    box->setFocus();
    box->selectAll();
    typeAsAUser(box, typed);
    if (byReturn)
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(ok, Qt::LeftButton);
    MRVMessageBox::setPresenter({});
    seen->shown = box->text();
    seen->total = total->text();
    seen->leftOpen = dialog->isVisible();
    if (seen->leftOpen)
        dialog->reject();
    return dialog->result();
}

// The checks of a row: the text stays as shown, the total counts what would go, a text that is no
// volume is refused, and what goes is what the rows show.
inline void check(const Seen &seen, bool confirmed, const QList<int> &volumes)
{
    QFETCH(QString, shown);
    QFETCH(QString, total);
    QFETCH(int, sent);
    QCOMPARE(seen.shown, shown);
    QCOMPARE(seen.total, total);
    if (sent < 0) {
        QVERIFY(seen.leftOpen);
        QVERIFY(!confirmed);
        QCOMPARE(seen.boxes, QStringList{QStringLiteral("输入参数 请输入正确的手数")});
    } else {
        QVERIFY(confirmed);
        QVERIFY2(seen.boxes.isEmpty(), qPrintable(seen.boxes.join('|')));
        QCOMPARE(volumes, (QList<int>{sent, 3}));
    }
}

// A delay typed the same way into the first row's seconds (its timing "指定时间后"): the seconds the
// row hands back, -1 when OK refuses them.
inline void delayRows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byReturn");
    QTest::addColumn<int>("seconds");
    for (bool byReturn : {false, true}) {
        const QString how = byReturn ? QStringLiteral(", Return") : QStringLiteral(", click");
        QTest::newRow(qPrintable("comma" + how)) << "1,5" << byReturn << -1;
        QTest::newRow(qPrintable("exponent" + how)) << "1e3" << byReturn << -1;
        QTest::newRow(qPrintable("full width" + how)) << QStringLiteral("１５") << byReturn << 15;
    }
}

// The checks of a typed delay: "1,5" or "1e3" is refused with the dialog left open, never read as
// 15 or 13 seconds; full-width digits are digits.
inline void checkDelay(const Seen &seen, bool confirmed, int handedBack)
{
    QFETCH(int, seconds);
    if (seconds < 0) {
        QVERIFY(seen.leftOpen);
        QVERIFY(!confirmed);
        QCOMPARE(seen.boxes, QStringList{QStringLiteral("输入参数 请输入正确的延时秒数")});
    } else {
        QVERIFY(confirmed);
        QVERIFY2(seen.boxes.isEmpty(), qPrintable(seen.boxes.join('|')));
        QCOMPARE(handedBack, seconds);
    }
}

// What a confirmation whose rows would all send 0 lots says.
inline const char *nothingToSendBox()
{
    return "输入参数 所有账户的手数都为0，没有委托可以发出";
}

// Every row's volume typed 0 and "确定" clicked. The confirmation must say that nothing would go
// and stay open, not close as if orders had gone out: empty when it did, else what happened.
inline QString zeroInEveryRow(QDialog *dialog, const QList<QSpinBox *> &boxes, QPushButton *ok)
{
    QStringList boxesShown;
    MRVMessageBox::setPresenter([&boxesShown](const MRVMessageBox::Box &b) {
        boxesShown << b.title + ' ' + b.text;
        return QMessageBox::Ok;
    });
    dialog->show();
    for (QSpinBox *box : boxes) {
        box->setFocus();
        box->selectAll();
        typeAsAUser(box, QStringLiteral("0"));
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    MRVMessageBox::setPresenter({});
    const bool leftOpen = dialog->isVisible();
    dialog->reject();
    if (leftOpen && boxesShown == QStringList{QString::fromUtf8(nothingToSendBox())})
        return QString();
    return QStringLiteral("left open %1, boxes [%2]").arg(leftOpen).arg(boxesShown.join('|'));
}

} // namespace ConfirmVolumes
