/*
 * Drives MRVLedgerAdd::add with its surroundings under the test's control: a presenter answers the
 * question box, and a path made of lambdas takes the place of the requests, so each data row can
 * compare how often the trader was asked and how often the add went out. The ledger and the
 * presenter outlive a single run, so cleanup() resets both. The second test needs neither: it
 * compares the texts built for two adds that got no answer.
 */
#include "custom/mrvledgeradd.h"
#include "custom/mrvmessagebox.h"
#include "service/mrvwriteledger.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

// A dialog's add through the ledger: sent at once where nothing is unsure; where an earlier add of
// the record is unsure and not stored, the trader's answer decides whether it goes out again.
class TestLedgerAdd : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void askedOnlyWhenAnEarlierAddIsUnsure_data();
    void askedOnlyWhenAnEarlierAddIsUnsure();
    void oneUnsureTextHoweverTheAnswerWentMissing();
};

// Qt Test calls this after each data row as well. An unsure mark left behind would raise a
// question in the next row, and the presenter's lambda refers to locals of a function that has
// returned.
void TestLedgerAdd::cleanup()
{
    MRVWriteLedger::instance()->clear();
    MRVMessageBox::setPresenter(nullptr);
}

void TestLedgerAdd::askedOnlyWhenAnEarlierAddIsUnsure_data()
{
    QTest::addColumn<bool>("unsure");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("sends");
    QTest::addColumn<bool>("declined");
    // The answer is No although nobody should be asked, so a needless question could not pass as a
    // confirmed add.
    QTest::newRow("nothing unsure: sent, nobody asked") << false << int(QMessageBox::No) << 0 << 1 << false;
    QTest::newRow("unsure, the trader says no: nothing sent") << true << int(QMessageBox::No) << 1 << 0 << true;
    QTest::newRow("unsure, the trader says yes: sent once") << true << int(QMessageBox::Yes) << 1 << 1 << false;
}

void TestLedgerAdd::askedOnlyWhenAnEarlierAddIsUnsure()
{
    QFETCH(bool, unsure);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(int, sends);
    QFETCH(bool, declined);

    int asked = 0;
    QString question;
    MRVMessageBox::setPresenter([&](const MRVMessageBox::Box &box) {
        ++asked;
        question = box.text;
        return QMessageBox::StandardButton(answer);
    });
    int sent = 0;
    MRVWriteLedger::Path<QString> path;
    path.kind = MRVWriteLedger::AccountGroup;
    path.keyOf = [](const QString &name) { return name; };
    path.send = [&sent](const QString &name, QString *stored) {
        ++sent;
        *stored = name;
        MRVHttpResult ok;
        ok.statusCode = 200;
        ok.code = 0;
        return ok;
    };
    // True with an empty list means the read worked and found nothing, so it cannot settle the
    // earlier add and the question remains.
    path.readStored = [](QList<QString> *stored) {
        stored->clear(); // the earlier add is not stored (yet)
        return true;
    };
    path.isFiled = [](const QString &) { return false; };
    // The mark matches the add below in kind and key; keyOf returns the name itself, so both must
    // use the same text.
    if (unsure)
        MRVWriteLedger::instance()->markUnsure(MRVWriteLedger::AccountGroup, QStringLiteral("早盘组"));

    QWidget dialog;
    const auto added = MRVLedgerAdd::add(&dialog, path, QStringLiteral("早盘组"), QStringLiteral("添加账户组名称"),
                                         QStringLiteral("仍要再次添加吗？"));
    QCOMPARE(asked, questions);
    if (questions)
        QCOMPARE(question, QStringLiteral("仍要再次添加吗？"));
    QCOMPARE(sent, sends);
    // An empty optional stands for a refusal: in the No row has_value() is false, which equals
    // declined = true. That row has no result to look into, hence the guard below.
    QCOMPARE(!added.has_value(), declined);
    if (added)
        QVERIFY(added->isStored());
}

void TestLedgerAdd::oneUnsureTextHoweverTheAnswerWentMissing()
{
    // A time-out reads 500, a connection dropped before any answer 0: the same unanswered add.
    MRVWriteLedger::Added<QString> timedOut;
    timedOut.outcome = MRVWriteLedger::Unsure;
    timedOut.head.statusCode = 500;
    // Copied so that the outcome stays Unsure and only the status code differs.
    MRVWriteLedger::Added<QString> dropped = timedOut;
    dropped.head.statusCode = 0;
    const QString what = QStringLiteral("账户组“早盘组”");
    const QString text = MRVLedgerAdd::notStoredText(timedOut, what);
    QCOMPARE(MRVLedgerAdd::notStoredText(dropped, what), text);
    // unsureText gets only the head, without the outcome, and must still arrive at the same words.
    QCOMPARE(MRVLedgerAdd::unsureText(dropped.head, what), text);
    QVERIFY2(text.contains(QStringLiteral("可能已经保存")) && !text.contains(QStringLiteral("错误码")), qPrintable(text));
}

QTEST_MAIN(TestLedgerAdd)
#include "tst_mrvledgeradd.moc"
