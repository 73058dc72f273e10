/*
 * Drives a few custom widgets and platform helpers through Qt Test, checking clicks, tab painting,
 * scale factors, the lock file, seeded picks and message boxes. A `_data` slot fills a table, and
 * the slot of the same name runs once per row and fetches its columns. Each test builds its own
 * widgets and lock folder on the stack, but the message box presenter and the random seed are set
 * through static calls, so the tests that need them set them first. Real message boxes block their
 * caller, so the code that answers one is queued before the box is opened.
 */
#include "custom/customtabstyle.h"
#include "custom/mrvframeex.h"
#include "platform/displayscale.h"
#include "platform/randompick.h"
#include "platform/singleinstance.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include "custom/mrvmessagebox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QtTest>

namespace {

// Counts the mouse presses and releases that reach it.
class ClickCounter : public QWidget
{
public:
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

} // namespace

// The small shell widgets and the platform pieces the start-up relies on.
class TestShellWidgets : public QObject
{
    Q_OBJECT
private slots:
    void frameKeepsItsClicks();
    void frameCountsOneClickPerGesture_data();
    void frameCountsOneClickPerGesture();
    void sideTabsHaveOneSize();
    void displayScale_data();
    void displayScale();
    void singleInstanceLock();
    void seededPickRepeats();
    void confirmationBoxes();
    void enterOnConfirmations_data();
    void enterOnConfirmations();
};

// Qt hands a mouse event that a child widget ignores on to its parent. The point (20, 20) in the
// frame lies over the parent at (30, 30), so zero counts there mean the frame accepted both press
// and release.
void TestShellWidgets::frameKeepsItsClicks()
{
    ClickCounter parent;
    parent.resize(200, 200);
    auto *frame = new MRVFrameEx(&parent);
    frame->setGeometry(10, 10, 100, 100);
    // Both signals append to one list, so the comparison checks their order as well as their
    // number.
    QStringList order;
    connect(frame, &MRVFrameEx::mousePressed, this, [&order] { order << QStringLiteral("pressed"); });
    connect(frame, &MRVFrameEx::mouseClicked, this, [&order] { order << QStringLiteral("clicked"); });
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(order, (QStringList{"pressed", "clicked"}));
    QCOMPARE(parent.presses, 0);
    QCOMPARE(parent.releases, 0);
}

void TestShellWidgets::frameCountsOneClickPerGesture_data()
{
    // The left-button events the frame gets, as the window system sends them: P press, R release,
    // D the second press of a double click, each a millisecond after the one before; _ a pause
    // longer than the double-click interval.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("clicks");
    QTest::newRow("double click") << "PRDR" << 1;
    QTest::newRow("double click, then a click") << "PRDR_PR" << 2;
    QTest::newRow("triple click") << "PRDRPR" << 1;
    QTest::newRow("two clicks apart") << "PR_PR" << 2;
    // A box opened on the second press took its release.
    QTest::newRow("double click whose release was lost, then a click") << "PRD_PR" << 2;
}

void TestShellWidgets::frameCountsOneClickPerGesture()
{
    QFETCH(QString, events);
    MRVFrameEx frame;
    frame.resize(100, 100);
    QSignalSpy clicks(&frame, &MRVFrameEx::mouseClicked);
    const QPoint at(20, 20);
    // Event times are made up, so no real waiting is needed. With an interval of 400 ms, "PR_PR"
    // gives P 1001, R 1002, then a jump to 1403, P 1404 and R 1405; the presses are 403 ms apart,
    // too far for a double click.
    ulong time = 1000;
    for (const QChar e : events) {
        if (e == QLatin1Char('_')) {
            time += ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1;
            continue;
        }
        const QEvent::Type type = e == QLatin1Char('P')   ? QEvent::MouseButtonPress
                                  : e == QLatin1Char('D') ? QEvent::MouseButtonDblClick
                                                          : QEvent::MouseButtonRelease;
        // The fifth argument holds the buttons still down after the event, hence none for a
        // release.
        QMouseEvent event(type, at, frame.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(++time);
        QApplication::sendEvent(&frame, &event);
    }
    // "clicks" names the data column, not the spy. The cast matches the column's int, as the
    // comparison needs equal types.
    QTEST(int(clicks.size()), "clicks");
}

void TestShellWidgets::sideTabsHaveOneSize()
{
    QTabWidget tabs;
    tabs.setTabPosition(QTabWidget::West);
    tabs.addTab(new QWidget, QStringLiteral("账号"));
    tabs.addTab(new QWidget, QStringLiteral("一个很长很长很长的标签文字"));
    // setStyle does not take ownership, and this local is destroyed before the tabs, so the tab
    // bar is given back its default style at the end.
    CustomTabStyle style;
    tabs.tabBar()->setStyle(&style);
    tabs.resize(400, 400);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QCOMPARE(tabs.tabBar()->tabRect(0).size(), QSize(30, 70));
    QCOMPARE(tabs.tabBar()->tabRect(1).size(), QSize(30, 70));

    // The selected tab is painted white, the other light grey.
    tabs.setCurrentIndex(1);
    // The grabbed image is in device pixels while tabRect is in logical ones, so the sample point
    // is scaled: 3 logical pixels from the left edge become 6 at a ratio of 2.
    const QImage image = tabs.tabBar()->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    auto fill = [&](int index) {
        const QRect r = tabs.tabBar()->tabRect(index);
        return image.pixelColor(int((r.left() + 3) * dpr), int((r.top() + 3) * dpr));
    };
    QCOMPARE(fill(1), QColor(255, 255, 255));
    QCOMPARE(fill(0), QColor(242, 242, 242));
    tabs.tabBar()->setStyle(nullptr);
}

void TestShellWidgets::displayScale_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("scale");
    QTest::newRow("96") << 96.0 << 1.0;
    QTest::newRow("120") << 120.0 << 1.25;
    QTest::newRow("144") << 144.0 << 1.5;
    // The scale is the dpi over 96, so 120 gives 1.25; a dpi of 0 has to give 1.0, not a scale of
    // zero.
    QTest::newRow("unknown") << 0.0 << 1.0;
}

void TestShellWidgets::displayScale()
{
    QFETCH(double, dpi);
    QFETCH(double, scale);
    QCOMPARE(DisplayScale::forLogicalDpi(dpi), scale);
}

void TestShellWidgets::singleInstanceLock()
{
    // Declared first so that the folder outlives every lock object made in it.
    TestWorkspace workspace;
    SingleInstance first(SingleInstance::defaultName(), workspace.path());
    QVERIFY(first.tryAcquire());
    QVERIFY(first.lockFilePath().endsWith(QLatin1String("Tazmerel.lock")));
    {
        SingleInstance second(SingleInstance::defaultName(), workspace.path());
        QVERIFY(!second.tryAcquire());
    }
    // Checked once the refused object is destroyed: neither its attempt nor its end may cost the
    // first holder the lock.
    QVERIFY(first.isHeld());

    // A lock left by a process that ended is taken over.
    const QString stalePath = workspace.filePath(QStringLiteral("Stale.lock"));
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    // Read before waitForFinished, because QProcess reports 0 for a process that is not running.
    // Once the wait has reaped the child, the number belongs to a process that has ended.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    QFile file(stalePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(pid) + "\nKorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing flushes the buffered text to disk before the lock object reads the file.
    file.close();
    // The name "Stale" leads to Stale.lock, the file just written.
    SingleInstance recovered(QStringLiteral("Stale"), workspace.path());
    QVERIFY(recovered.tryAcquire());

    // So is a lock that names no process: empty, or holding no process id.
    for (const QByteArray &content : {QByteArray(), QByteArray("\n\n"), QByteArray("garbage\nKorvel\n")}) {
        QFile named(workspace.filePath(QStringLiteral("Unnamed.lock")));
        QVERIFY(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
        named.write(content);
        named.close();
        SingleInstance unnamed(QStringLiteral("Unnamed"), workspace.path());
        QVERIFY2(unnamed.tryAcquire(), content.constData());
        // Held now: a second terminal is refused as ever.
        SingleInstance again(QStringLiteral("Unnamed"), workspace.path());
        QVERIFY(!again.tryAcquire());
        QVERIFY(again.heldByAnother());
    }

    // Such a lock in a folder this process cannot write is never taken over, and means no second
    // terminal either.
    const QString locked = workspace.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    QFile lockedFile(locked + QStringLiteral("/Stale.lock"));
    QVERIFY(lockedFile.open(QIODevice::WriteOnly));
    lockedFile.write(QByteArray::number(pid) + "\nKorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lockedFile.close();
    // Replacing a lock file means removing and creating entries in its folder, which needs write
    // permission on the folder itself. The file therefore has to be in place before this call.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Runs on every way out, including a failed check or the skip below, and before the workspace
    // declared earlier is destroyed, so the folder is writable again by then.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    if (QFileInfo(locked).isWritable())
        QSKIP("root writes into read-only folders");
    SingleInstance blocked(QStringLiteral("Stale"), locked);
    QVERIFY(!blocked.tryAcquire());
    // tryAcquire fails here as it does against a live holder; heldByAnother tells the two apart,
    // true there and false here.
    QVERIFY(!blocked.heldByAnother());
}

void TestShellWidgets::seededPickRepeats()
{
    // With nothing to choose from the pick is -1; otherwise it lies in 0 to count - 1, here 0 to
    // 4. Seeding again with 11 has to restart the same sequence of 20 picks.
    QCOMPARE(RandomPick::index(0), -1);
    RandomPick::seed(11);
    QList<int> first;
    for (int i = 0; i < 20; ++i)
        first << RandomPick::index(5);
    RandomPick::seed(11);
    QList<int> second;
    for (int i = 0; i < 20; ++i)
        second << RandomPick::index(5);
    QCOMPARE(first, second);
    for (int v : first)
        QVERIFY(v >= 0 && v < 5);
}

// The two confirmation forms as the real boxes show them: no icon with Yes and No, and "确定" with
// "取消" (the default).
void TestShellWidgets::confirmationBoxes()
{
    MRVMessageBox::setPresenter(nullptr);
    // Starts as an icon that none of these boxes uses, so the first comparison passes only if a
    // box was really inspected.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QStringList buttons;
    QString informative;
    QPushButton *defaultButton = nullptr;
    QString defaultText;
    // Queues the answer for the next box. The zero timer fires inside the event loop the box runs,
    // when it is the active modal widget. The button is captured by value because the parameter is
    // gone by then; the locals captured by reference outlive each box. One call serves one box.
    auto answer = [&](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            informative = box->informativeText();
            buttons.clear();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            // Button order differs between platforms, so the texts are sorted by code unit, which
            // puts "取消" before "确定".
            buttons.sort();
            defaultButton = box->defaultButton();
            // The text is copied while the box is open, since the button belongs to the box.
            defaultText = defaultButton ? defaultButton->text() : QString();
            box->button(button)->click();
        });
    };
    answer(QMessageBox::Yes);
    QVERIFY(MRVMessageBox::confirmYesNo(QStringLiteral("删除"), QStringLiteral("确定要删除吗?")));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons.size(), 2);
    answer(QMessageBox::No);
    QVERIFY(!MRVMessageBox::confirmYesNo(QStringLiteral("删除"), QStringLiteral("确定要删除吗?")));

    answer(QMessageBox::Ok);
    QVERIFY(MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, QStringLiteral("平仓"), QStringLiteral("确认?"),
                                           QStringLiteral("明细")));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(informative, QStringLiteral("明细"));
    QCOMPARE(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    QCOMPARE(defaultText, QStringLiteral("取消"));
    answer(QMessageBox::Cancel);
    QVERIFY(!MRVMessageBox::confirmOkCancel(MRVMessageBox::NoIcon, QString(), QStringLiteral("删除确认")));
    // The variable still held Question from the box before, so this also shows that the second box
    // was inspected.
    QCOMPARE(icon, QMessageBox::NoIcon);
}

// Return pressed on the real boxes, where the focus lies when they open: every confirmation before
// an irreversible action backs out, a box that only informs is still answered with OK.
void TestShellWidgets::enterOnConfirmations_data()
{
    // Picks the branch of the switch in the test; "goesAhead" is the answer that pressing Return
    // must give.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("goesAhead");
    QTest::newRow("question (exit, logout, time rule delete)") << 0 << false;
    QTest::newRow("yes/no (account and group deletes)") << 1 << false;
    QTest::newRow("ok/cancel (closes, adds, reverse, clear all, broker delete)") << 2 << false;
    QTest::newRow("information") << 3 << true;
}

void TestShellWidgets::enterOnConfirmations()
{
    QFETCH(int, kind);
    QFETCH(bool, goesAhead);
    MRVMessageBox::setPresenter(nullptr);
    bool closedByKey = false;
    // Has to be armed before the switch, as the calls there return only after their box has
    // closed.
    pressReturnWhenModal<QMessageBox>(&closedByKey);
    bool answer = false;
    switch (kind) {
    case 0:
        answer = MRVMessageBox::question(QStringLiteral("退出程序"), QStringLiteral("确认退出程序吗？")) == QMessageBox::Yes;
        break;
    case 1: answer = MRVMessageBox::confirmYesNo(QStringLiteral("删除"), QStringLiteral("确定要删除该账户吗?")); break;
    case 2:
        answer = MRVMessageBox::confirmOkCancel(MRVMessageBox::Question, QStringLiteral("一键清仓"),
                                                QStringLiteral("是否确定清仓？"));
        break;
    default:
        // This box gives no choice to read, so its return counts as going ahead, and the check of
        // the key press carries the row.
        MRVMessageBox::information(QStringLiteral("提示"), QStringLiteral("完成"));
        answer = true;
        break;
    }
    // False is also the starting value of the answer, so the "backs out" rows mean something only
    // once it is known that the key closed the box.
    QVERIFY(closedByKey);
    QCOMPARE(answer, goesAhead);
}

// Creates the application object and runs the private slots. As the Q_OBJECT class is defined in a
// .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestShellWidgets)
#include "tst_shellwidgets.moc"
