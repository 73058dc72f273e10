/*
 * Drives the start-up update notice and the recovery after an interrupted update, from the bare
 * decision over a reply up to a real child process. initTestCase replaces the message box
 * presenter, the launcher and the dialog runner with recorders; a test scripts the user's answer
 * in m_answer, calls MRVUpdateCheck::run and then reads m_boxes, m_launches and m_dialogs. init
 * empties those records before each test but does not reinstall the hooks, so a test that swaps a
 * hook has to put the recorder back. The last two tests work on an installation in a temporary
 * folder and compare snapshots taken around MRVInterruptedUpdate::run.
 */
#include "custom/mrvmessagebox.h"
#include "form/shell/mrvinterruptedupdate.h"
#include "form/shell/mrvupdatecheck.h"
#include "form/shell/updateinfodialog.h"
#include "platform/programversion.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"
#include "util/mrvfileversion.h"
#include "rest/mrvhttpusercenter.h"
#include "updater/packageinstaller.h"
#include "updater/updateaddress.h"
#include "updatefixture.h"

#include "ui_updateinfodialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// The defaults describe an acceptable optional update, so a test that spoils one field knows which
// field caused the outcome. value1 carries the version, value2 the package address, value3 the
// notes and value4 the mandatory flag.
MRVHttpMasterResult reply(const QString &newest, const QString &address = UpdateAddress::defaultAddress(),
                          const QString &mandatory = QStringLiteral("0"))
{
    MRVHttpMasterResult r;
    r.statusCode = 200;
    r.code = 0;
    MRVHttpMaster m;
    // The same pair that acceptStartsTheUpdater expects run to ask for and that
    // simulatedUserCentre passes to getMaster.
    m.type1 = 999;
    m.type2 = 2;
    m.value1 = newest;
    m.value2 = address;
    m.value3 = QStringLiteral("修复了若干问题");
    m.value4 = mandatory;
    r.data = {m};
    return r;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void versions_data();
    void versions();
    void mandatoryFlag_data();
    void mandatoryFlag();
    void packageAddress_data();
    void packageAddress();
    void failedReplies();
    void dialogForm();
    void acceptStartsTheUpdater();
    void updaterThatCannotStart();
    void refusing();
    void realLauncherStartsTheUpdater();
    void simulatedUserCentre();
    void screenshot();
    void notesAreText();
    void longNotesGoOnOverLines();
    void interruptedUpdateAtStart();
    void killedDownloadLeavesNoFolder();

private:
    // Compared with the real version of the running test program in the tests that go through run,
    // so the leading 99 has to stay above that version's first part.
    QString newer() const { return QStringLiteral("99.0.0.0"); }

    std::unique_ptr<TestWorkspace> m_workspace;
    QList<MRVMessageBox::Box> m_boxes;
    // Program and arguments of each start the recording launcher was asked for, in order. Nothing
    // is really started.
    QList<QPair<QString, QStringList>> m_launches;
    int m_dialogs = 0;
    // Stands in for the user: it gets the dialog that run has filled, and its return value becomes
    // the dialog's result. It must be set before run is called; init sets a refusal.
    std::function<int(UpdateInfoDialog *)> m_answer;
};

void TestUpdateCheck::initTestCase()
{
    // The simulated update servers listen on loopback, which only the demo configuration names.
    UpdateAddress::setExtraHosts({QStringLiteral("127.0.0.1")});
    // Answering Ok at once keeps a modal box from blocking the test. The lambda captures this and
    // stays installed for the whole run.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return QMessageBox::Ok;
    });
    // Returning true reports a successful start, so run takes its hand-over path without a process
    // being created.
    MRVUpdateCheck::setLauncher([this](const QString &program, const QStringList &arguments) {
        m_launches << qMakePair(program, arguments);
        return true;
    });
    // The dialog is handed to m_answer instead of being executed, so its labels and flags can be
    // inspected without a nested event loop.
    MRVUpdateCheck::setDialogRunner([this](UpdateInfoDialog *dialog) {
        ++m_dialogs;
        return m_answer(dialog);
    });
    MRVUpdateCheck::setHandOverPauseMs(10);
    // The tests through run compare against this program's own version. Without one they would end
    // in no notice, as the "running unknown" row shows, and fail far from the cause.
    QVERIFY(!getFileVersion(QCoreApplication::applicationFilePath()).isEmpty());
}

void TestUpdateCheck::init()
{
    m_workspace = std::make_unique<TestWorkspace>();
    m_boxes.clear();
    m_launches.clear();
    m_dialogs = 0;
    m_answer = [](UpdateInfoDialog *) { return int(QDialog::Rejected); };
}

void TestUpdateCheck::cleanup()
{
    m_workspace.reset();
}

void TestUpdateCheck::versions_data()
{
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("notice");
    QTest::newRow("newer build") << "1.1.1.80" << "1.1.1.72" << true;
    QTest::newRow("same") << "1.1.1.80" << "1.1.1.80" << false;
    QTest::newRow("second part decides") << "1.2.0.0" << "1.1.9.9" << true;
    QTest::newRow("older") << "1.0.9.9" << "1.1.0.0" << false;
    QTest::newRow("three parts") << "1.1.1" << "1.1.1.72" << false;
    // Reading only the first four parts would compare 72 with 7 and give a notice; the fifth part
    // makes the whole version unusable instead.
    QTest::newRow("five parts") << "1.1.1.72.1" << "1.1.1.7" << false;
    // As numbers 072 and 72 are equal, so no notice is due however the zero is treated.
    QTest::newRow("leading zero") << "1.1.1.072" << "1.1.1.72" << false;
    QTest::newRow("running malformed") << "2.0.0.0" << "1.0.0" << false;
    QTest::newRow("running unknown") << "2.0.0.0" << "" << false;
    // A part with anything but digits is refused, not read as 0.
    QTest::newRow("not a number") << "1.1.x.1" << "1.1.0.0" << false;
    // A conversion that tolerates a plus sign would read 81 here and beat 80.
    QTest::newRow("sign") << "1.1.1.+81" << "1.1.1.80" << false;
    QTest::newRow("blank") << "1.1.1. 81" << "1.1.1.80" << false;
    QTest::newRow("empty part") << "1.1..81" << "1.0.0.0" << false;
    QTest::newRow("running not a number") << "2.0.0.0" << "1.0.0.x" << false;
}

void TestUpdateCheck::versions()
{
    QFETCH(QString, newest);
    QFETCH(QString, running);
    QFETCH(bool, notice);
    QCOMPARE(MRVUpdateCheck::decide(reply(newest), running) != MRVUpdateCheck::NoNotice, notice);
    // An older version marked mandatory is still no notice.
    QCOMPARE(MRVUpdateCheck::decide(reply(newest, UpdateAddress::defaultAddress(), QStringLiteral("1")),
                                    running)
                 != MRVUpdateCheck::NoNotice,
             notice);
}

// Only the text "1" makes an update mandatory. An empty or unknown flag falls back to optional, so
// a garbled value does not shut the user out. The decision travels as int, which needs no metatype
// declaration for the enum.
void TestUpdateCheck::mandatoryFlag_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("decision");
    QTest::newRow("1") << "1" << int(MRVUpdateCheck::MandatoryUpdate);
    QTest::newRow("0") << "0" << int(MRVUpdateCheck::OptionalUpdate);
    QTest::newRow("empty") << "" << int(MRVUpdateCheck::OptionalUpdate);
    QTest::newRow("abc") << "abc" << int(MRVUpdateCheck::OptionalUpdate);
}

void TestUpdateCheck::mandatoryFlag()
{
    QFETCH(QString, flag);
    QFETCH(int, decision);
    QCOMPARE(int(MRVUpdateCheck::decide(reply("2.0.0.0", UpdateAddress::defaultAddress(), flag), "1.0.0.0")),
             decision);
}

void TestUpdateCheck::packageAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("notice");
    // Taken from the build's own default address, so the rows stay right when that address
    // changes.
    const QString firmsHost = QUrl(UpdateAddress::defaultAddress()).host();
    QTest::newRow("https") << "https://" + firmsHost + "/p.zip" << true;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/p.zip" << true;
    // The host is an accepted one, as the first row shows, so it is the missing encryption that
    // rules this address out.
    QTest::newRow("http the firm's host") << "http://" + firmsHost + "/p.zip" << false;
    // Only the hosts the build names serve packages.
    QTest::newRow("https another host") << "https://update.example.com/p.zip" << false;
    // The host is allowed here as well; the scheme alone decides.
    QTest::newRow("ftp") << "ftp://127.0.0.1/p.zip" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateCheck::packageAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, notice);
    QCOMPARE(MRVUpdateCheck::decide(reply("2.0.0.0", address), "1.0.0.0") != MRVUpdateCheck::NoNotice, notice);
}

void TestUpdateCheck::failedReplies()
{
    MRVHttpMasterResult status = reply("2.0.0.0");
    status.statusCode = 500;
    MRVHttpMasterResult code = reply("2.0.0.0");
    code.code = 3;
    MRVHttpMasterResult none = reply("2.0.0.0");
    none.data.clear();
    for (const MRVHttpMasterResult &r : {status, code, none}) {
        QCOMPARE(MRVUpdateCheck::decide(r, "1.0.0.0"), MRVUpdateCheck::NoNotice);
        QVERIFY(MRVUpdateCheck::run([r](int, int) { return r; }));
    }
    QCOMPARE(m_dialogs, 0);
}

void TestUpdateCheck::dialogForm()
{
    UpdateInfoDialog dialog;
    Ui::UpdateInfoDialog *ui = dialog.form();
    QCOMPARE(dialog.objectName(), QStringLiteral("UpdateInfoDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("版本更新"));
    QCOMPARE(dialog.size(), QSize(562, 352));
    QCOMPARE(dialog.minimumSize(), QSize(562, 352));
    QCOMPARE(dialog.maximumSize(), QSize(562, 352));
    QVERIFY(!dialog.acceptDrops());
    struct Expected
    {
        QWidget *widget;
        QRect geometry;
        int pointSize;
        bool bold;
        QString text;
    };
    // The texts are the form's placeholders, so this table has to be checked before setUpdateInfo
    // replaces them.
    const QList<Expected> widgets = {
        {ui->label, {40, 60, 71, 21}, 11, true, "当前版本:"},
        {ui->label_2, {310, 60, 71, 21}, 11, true, "最新版本:"},
        {ui->lblCurrentVersion, {130, 60, 111, 21}, 11, false, "当前程序版本"},
        {ui->lblLatestVersion, {400, 60, 111, 21}, 11, false, "最新程序版本"},
        {ui->label_3, {40, 120, 71, 21}, 11, true, "更新内容:"},
        {ui->lblUpdateContent, {130, 120, 361, 131}, 11, false,
         "<html><head/><body><p>更新内容:</p><p>更新内容更新内容</p><p><br/></p></body></html>"},
        {ui->cancelButton, {410, 290, 121, 31}, 17, false, "取消更新"},
        {ui->okButton, {260, 290, 121, 31}, 17, false, "确定更新"},
    };
    for (const Expected &e : widgets) {
        QCOMPARE(e.widget->geometry(), e.geometry);
        QCOMPARE(e.widget->font().pointSize(), e.pointSize);
        QCOMPARE(e.widget->font().bold(), e.bold);
        // The table may hold only labels and buttons: for another kind of widget the second cast
        // would give null and be dereferenced.
        const QString text = qobject_cast<QLabel *>(e.widget) ? qobject_cast<QLabel *>(e.widget)->text()
                                                              : qobject_cast<QPushButton *>(e.widget)->text();
        QCOMPARE(text, e.text);
    }
    QCOMPARE(ui->lblUpdateContent->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    dialog.setUpdateInfo("1.0.0.0", "2.0.0.0", "notes");
    QCOMPARE(ui->lblCurrentVersion->text(), QStringLiteral("1.0.0.0"));
    QCOMPARE(ui->lblLatestVersion->text(), QStringLiteral("2.0.0.0"));
    QCOMPARE(ui->lblUpdateContent->text(), QStringLiteral("notes"));

    // The buttons and Escape answer the dialog.
    QTimer::singleShot(0, &dialog, [ui] { ui->okButton->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // The press is queued before exec because exec blocks; the zero timer fires inside the
    // dialog's own event loop. The same dialog is executed three times, each run setting its
    // result anew.
    QTimer::singleShot(0, &dialog, [ui] { ui->cancelButton->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

// Follows an accepted notice from end to end: run fetches the record, fills the dialog, passes
// address and version to the launcher and returns false, which ends this start so that the update
// program can take over.
void TestUpdateCheck::acceptStartsTheUpdater()
{
    // The blank, the question mark and the ampersand show that the address reaches the launcher as
    // one unaltered argument, not split or encoded by a shell.
    const QString address = QStringLiteral("http://127.0.0.1:9/update package.zip?a=1&b=2");
    const QString running = getFileVersion(QCoreApplication::applicationFilePath());
    m_answer = [&](UpdateInfoDialog *dialog) {
        // On failure QCOMPARE leaves the enclosing function with a plain return, which a lambda
        // returning int cannot do. The inner void lambda takes that return, and the dialog is
        // still answered.
        [&] {
            QCOMPARE(dialog->parent(), nullptr);
            // Exactly the title bar without buttons (a window without parent is a window).
            QCOMPARE(dialog->windowFlags(), Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
            QCOMPARE(dialog->form()->lblCurrentVersion->text(), running);
            QCOMPARE(dialog->form()->lblLatestVersion->text(), newer());
            QCOMPARE(dialog->form()->lblUpdateContent->text(), QStringLiteral("修复了若干问题"));
        }();
        return int(QDialog::Accepted);
    };
    // Any other pair gets a reply without a record, which means no notice, so asking for the wrong
    // one makes this check fail.
    QVERIFY(!MRVUpdateCheck::run([&](int type1, int type2) {
        return type1 == 999 && type2 == 2 ? reply(newer(), address, "1") : MRVHttpMasterResult();
    }));
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_launches.size(), 1);
    // The update program is looked for beside the running program, not through the search path.
    QCOMPARE(m_launches.first().first, QCoreApplication::applicationDirPath() + QStringLiteral("/Updater"));
    // The announced version goes with the address: the update program installs only that one.
    QCOMPARE(m_launches.first().second, (QStringList{address, newer()}));
    QVERIFY(m_boxes.isEmpty());

}

void TestUpdateCheck::updaterThatCannotStart()
{
    m_answer = [](UpdateInfoDialog *) { return int(QDialog::Accepted); };
    MRVUpdateCheck::setLauncher([](const QString &, const QStringList &) { return false; });
    // The launcher hook outlives this test and init does not set it, so the guard restores the
    // recorder even when a failed check returns early.
    const auto restore = qScopeGuard([this] {
        MRVUpdateCheck::setLauncher([this](const QString &program, const QStringList &arguments) {
            m_launches << qMakePair(program, arguments);
            return true;
        });
    });
    // Optional: said, and the start-up goes on with the running version.
    QVERIFY(MRVUpdateCheck::run([&](int, int) { return reply(newer()); }));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Warning);
    QCOMPARE(m_boxes.first().title, QStringLiteral("更新失败"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("无法启动更新程序，将继续使用当前版本"));
    // Mandatory: said, and the terminal ends.
    m_boxes.clear();
    // The failure is the same as above, but the mandatory flag turns the result from true to false
    // and the warning into a critical box.
    QVERIFY(!MRVUpdateCheck::run([&](int, int) { return reply(newer(), UpdateAddress::defaultAddress(), "1"); }));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
    QCOMPARE(m_boxes.first().text, QStringLiteral("无法启动更新程序，此版本必须更新后才能继续使用"));
}

void TestUpdateCheck::refusing()
{
    // Mandatory: the warning, then the end.
    QVERIFY(!MRVUpdateCheck::run([&](int, int) { return reply(newer(), UpdateAddress::defaultAddress(), "1"); }));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Warning);
    QCOMPARE(m_boxes.first().title, QStringLiteral("强制升级"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("您必须安装此更新才能继续使用"));
    // Optional: the start-up goes on.
    for (const QString flag : {"0", "", "abc"}) {
        m_boxes.clear();
        QVERIFY(MRVUpdateCheck::run([&](int, int) { return reply(newer(), UpdateAddress::defaultAddress(), flag); }));
        QVERIFY(m_boxes.isEmpty());
    }
    // Covers the mandatory refusal and the three optional ones together, since nothing has cleared
    // the list after init.
    QVERIFY(m_launches.isEmpty());
}

void TestUpdateCheck::realLauncherStartsTheUpdater()
{
    // A copy of the update program (as built, accepting loopback) in a folder of its own, asked for
    // a package at a listener here: its request shows it was started with the address and version.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("Updater"));
    // The copy keeps the executable permission of its source. loopback-updater has to lie beside
    // the test program.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/loopback-updater"), copy));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("http://127.0.0.1:%1/probe-package.zip").arg(listener.serverPort());
    // Filled by startDetached. The detached child is not tied to an object here, so the test ends
    // it by this id once its request has been read.
    qint64 pid = 0;
    // Called directly, because the launcher hook only records.
    QVERIFY(MRVUpdateCheck::startDetached(copy, {address, newer()}, &pid));
    QVERIFY(pid > 0);
    // The event loop of the retry macro may already have accepted the connection, and
    // waitForNewConnection would then wait for a further one, so pending connections are looked at
    // first.
    QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections() || listener.waitForNewConnection(100), 60000);
    QTcpSocket *socket = listener.nextPendingConnection();
    QByteArray request;
    // Each retry appends what has arrived since the last one. The first line break is enough, as
    // only the request line is compared.
    QTRY_VERIFY_WITH_TIMEOUT((request += socket->readAll()).contains("\r\n"), 30000);
    ::kill(pid_t(pid), SIGKILL);
    // The signed manifest beside the package is asked for first.
    QVERIFY2(request.startsWith("GET /probe-package.zip.sig HTTP/1.1"), request.constData());
    // It writes its log beside itself: the copy ran from the temporary folder.
    QTRY_VERIFY(QFile::exists(folder.filePath(QStringLiteral("update.txt"))));
}

void TestUpdateCheck::simulatedUserCentre()
{
    UserPeer peer;
    QVERIFY(peer.start());
    const QString running = getFileVersion(QCoreApplication::applicationFilePath());
    // The fixture's record announces 0.0.0.0: nothing newer.
    const MRVHttpMasterResult r = MRVHttpUserCenter::getMaster(999, 2);
    QCOMPARE(r.statusCode, 200);
    QCOMPARE(r.data.size(), 1);
    QCOMPARE(MRVUpdateCheck::decide(r, running), MRVUpdateCheck::NoNotice);
    QVERIFY(MRVUpdateCheck::run(MRVHttpUserCenter::getMaster));
    // A failing user centre must not hold up the start: an HTTP error and then an error code with
    // a message both let run return true, without a dialog or a box.
    peer.server.setFault(QStringLiteral("master/getMaster"), sim::UserCentreFault(sim::UserCentreFault::Status));
    QVERIFY(MRVUpdateCheck::run(MRVHttpUserCenter::getMaster));
    peer.server.setFault(QStringLiteral("master/getMaster"),
                         sim::UserCentreFault(sim::UserCentreFault::CodeWithMessage));
    QVERIFY(MRVUpdateCheck::run(MRVHttpUserCenter::getMaster));
    QCOMPARE(m_dialogs, 0);
    QVERIFY(m_boxes.isEmpty());
}

void TestUpdateCheck::screenshot()
{
    UpdateInfoDialog dialog;
    dialog.setUpdateInfo(QStringLiteral("1.0.0.0"), QStringLiteral("1.1.0.0"),
                         QStringLiteral("<p>更新内容:</p><p>修复了若干问题，改进了行情刷新</p>"));
    // Set before show, because changing the flags of a visible window hides it.
    dialog.setWindowFlags(Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/update-notice.png")));
}

void TestUpdateCheck::notesAreText()
{
    // Rich text would read the file an <img> names: a large image makes the label tall.
    QTemporaryDir folder;
    // At 400 pixels a rendered picture would push the size hint far over the limit of 100 checked
    // below, while a few lines of plain text stay under it.
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = folder.filePath(QStringLiteral("picture.png"));
    QVERIFY(picture.save(file));
    const QString notes = QStringLiteral("<img src=\"%1\"><b>修复</b>").arg(file);
    UpdateInfoDialog dialog;
    // The version gets the tag as well as the notes, since both labels show text that comes from
    // the reply.
    dialog.setUpdateInfo(QStringLiteral("1.0.0.0"), QStringLiteral("<img src=\"%1\">").arg(file), notes);
    for (QLabel *label : {dialog.form()->lblUpdateContent, dialog.form()->lblLatestVersion}) {
        QCOMPARE(label->text().left(5), QStringLiteral("<img "));
        QVERIFY2(label->sizeHint().height() < 100, qPrintable(QString::number(label->sizeHint().height())));
    }
}

// Notes longer than the label is wide go on over its further lines instead of ending at its edge.
void TestUpdateCheck::longNotesGoOnOverLines()
{
    const QString notes = QStringLiteral("修复了若干问题，改进了行情刷新，条件单确认框的合计按所填手数计算，"
                                         "更新程序只安装签名的更新包，中断的更新在下次启动时恢复原来的版本");
    UpdateInfoDialog dialog;
    dialog.setUpdateInfo(QStringLiteral("1.0.0.0"), QStringLiteral("1.1.0.0"), notes);
    QLabel *label = dialog.form()->lblUpdateContent;
    const QFontMetrics metrics(label->font());
    // Precondition of the test: a text wider than two label widths needs at least three lines,
    // otherwise the height found below would prove nothing.
    QVERIFY(metrics.horizontalAdvance(notes) > 2 * label->width());
    // The drawn text reaches down past its second line.
    const QImage image = label->grab().toImage();
    // The text is aligned to the top left, so the bottom right pixel serves as background.
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                lowest = y;
        }
    }
    // With a line spacing of 18, for instance, the first two lines fill rows 0 to 35, so a lowest
    // row above 36 means a third line was drawn. If nothing is drawn, lowest stays -1 and the
    // check fails.
    QVERIFY2(lowest > 2 * metrics.lineSpacing(), qPrintable(QString::number(lowest)));
}

void TestUpdateCheck::interruptedUpdateAtStart()
{
    using namespace updatefixture;
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    // An install stopped right after the new Korvel went in, beside the old libraries: .config
    // in, Korvel out, the new Korvel in.
    QVERIFY(interruptSwap(app.path(), 3));
    const auto halfway = snapshot(app.path());
    // Makes sure the fixture really stopped halfway, with the new program in place; otherwise the
    // roll-back below would have nothing to undo.
    QCOMPARE(halfway.value("Korvel").data, goodEntries().at(0).data);

    {
        // An update program still at work: the terminal does not start and touches nothing.
        QLockFile updater(app.filePath(PackageInstaller::lockName()));
        // Does not wait for the lock. It is held until the end of this block, where the destructor
        // releases it, so the next run finds no update program at work.
        QVERIFY(updater.tryLock(0));
        QVERIFY(!MRVInterruptedUpdate::run(app.path()));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().kind, MRVMessageBox::Critical);
        QCOMPARE(m_boxes.first().title, QStringLiteral("正在更新"));
        QCOMPARE(snapshot(app.path()).value("Korvel"), halfway.value("Korvel"));
    }
    // None left: the start rolls the swap back first, says so and ends, since this process may be
    // the new build the rollback took away.
    m_boxes.clear();
    QVERIFY(!MRVInterruptedUpdate::run(app.path()));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, MRVMessageBox::Information);
    QCOMPARE(m_boxes.first().text, QStringLiteral("上次更新被中断，已恢复原来的版本，请重新启动程序"));
    QCOMPARE(snapshot(app.path()), before);
    // Nothing left to do at the next start.
    m_boxes.clear();
    // The third start returns true: the roll-back has removed what marked the swap as unfinished,
    // so the user is not asked to restart again and again.
    QVERIFY(MRVInterruptedUpdate::run(app.path()));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(snapshot(app.path()), before);
}

void TestUpdateCheck::killedDownloadLeavesNoFolder()
{
    using namespace updatefixture;
    QTemporaryDir app;
    makeInstallation(app.path());
    const auto before = snapshot(app.path());
    // As an update program killed during its download leaves it: its folder with part of the
    // package, and its lock, but no journal.
    const QString left = app.filePath(".update-AbC123");
    QVERIFY(QDir().mkpath(left));
    QFile part(left + "/update.zip");
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(QByteArray(4096, 'x'));
    part.close();
    {
        // While an update program runs, its folder is its own.
        QLockFile updater(app.filePath(PackageInstaller::lockName()));
        QVERIFY(updater.tryLock(0));
        QVERIFY(!MRVInterruptedUpdate::run(app.path()));
        QVERIFY(QFileInfo::exists(part.fileName()));
    }
    // The refused start above showed its box; the rounds below must show none.
    m_boxes.clear();
    // One round with the lock file of a killed process and one without a lock file. The folder is
    // created anew in each, because the first round's run removes it.
    for (const bool killedLock : {true, false}) {
        QVERIFY(QDir().mkpath(left));
        if (killedLock) {
            QFile stale(app.filePath(PackageInstaller::lockName()));
            QVERIFY(stale.open(QIODevice::WriteOnly));
            // The layout QLockFile uses: process id, program name, host name. The id is far above
            // those a system hands out, and the host has to be this one because QLockFile checks
            // the process only for its own machine; the lock then counts as stale.
            stale.write("999999999\nUpdater\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        // Unlike after an interrupted swap, the start goes on without a box: a download changes no
        // installed file, so there is nothing to restore.
        QVERIFY(MRVInterruptedUpdate::run(app.path()));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(snapshot(app.path()), before);
        QVERIFY(!QFileInfo::exists(left));
    }
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
