/*
 * Tests the rotating banner widget, alone and inside the login dialog, against a simulated user
 * centre and a small raw server that misbehaves on purpose. Addresses go to the widget, which
 * downloads them in a thread, signals when the images are shown and offers the local files as one
 * semicolon-separated string. Indicators, style sheets and the rotation timer are then compared
 * with that list. Log lines are part of what is checked, so a message handler collects them for
 * the whole run and init() empties the list before each test.
 */
#include "custom/mrvadswidget.h"
#include "custom/mrvworkthread.h"
#include "custom/mrvmessagebox.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/userlogindialog.h"
#include "service/mrvtemporaryfilemanager.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "support/userpeer.h"

#include "ui_userlogindialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Guards the list below, because Qt calls a message handler in whichever thread logs, and
// downloads run outside the GUI thread.
QMutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// The lock covers only the append and is released before the previous handler runs. Debug and info
// texts are recorded but not passed on; warnings and worse still reach the usual output.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages << text;
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_previous(type, context, text);
}

// Returns a copy taken under the lock, so callers can search it while other threads go on logging.
QStringList messages()
{
    QMutexLocker lock(&g_messagesMutex);
    return g_messages;
}

// A web server that answers each request its own way: not at all, or with an announced body far
// over the limit.
class RawServer : public QTcpServer
{
public:
    // Silent accepts and reads a request but never answers, which forces a time-out. Oversized
    // announces 6,000,000 bytes and sends 262,144 of them, so the announced length alone exceeds
    // the limit.
    enum Mode { Silent, Oversized };
    explicit RawServer(Mode mode) : m_mode(mode)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                m_sockets << socket;
                // With the socket as context object, the handler is disconnected when the socket
                // is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (m_mode == Oversized) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 6000000\r\n\r\n");
                        socket->write(QByteArray(256 * 1024, 'x'));
                    }
                });
            }
        });
    }
    // Valid only after listen(), which picks the port when none is given.
    QString url(const QString &name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(name); }

private:
    Mode m_mode;
    QList<QTcpSocket *> m_sockets;
};

} // namespace

class TestAdsWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void bannerFromTheSimulatedUserCentre();
    void fileNames();
    void failures();
    void imageListsAndStyles();
    void stopsWhenDestroyed();
    void screenshot();

private:
    // Downloads the addresses with a widget of its own; the file list it shows.
    QStringList download(MRVAdsWidget &widget, const QStringList &urls);
    QString peerUrl(const QString &name) const { return m_peer->server.baseUrl() + QStringLiteral("static/") + name; }

    // One peer serves the whole run, while the workspace is replaced before each test.
    std::unique_ptr<UserPeer> m_peer;
    std::unique_ptr<TestWorkspace> m_workspace;
};

void TestAdsWidget::initTestCase()
{
    registerShellMetaTypes();
    // Answers message boxes with Ok, so that no modal box waits for a user who is not there.
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    g_previous = qInstallMessageHandler(recordMessage);
    m_peer = std::make_unique<UserPeer>();
    QVERIFY(m_peer->start());
}

void TestAdsWidget::init()
{
    m_workspace = std::make_unique<TestWorkspace>();
    SettingsStore::setValue(QStringLiteral("loginMenu/host"), QStringLiteral("127.0.0.1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), m_peer->server.loginMenuPort());
    // The peer outlives a single test, so a fault set by one, such as the failing login menu,
    // would otherwise carry over into the next.
    m_peer->server.clearFaults();
    QMutexLocker lock(&g_messagesMutex);
    g_messages.clear();
}

void TestAdsWidget::cleanupTestCase()
{
    // The peer goes first, so what it logs while shutting down still passes through the recorder.
    m_peer.reset();
    qInstallMessageHandler(g_previous);
}

QStringList TestAdsWidget::download(MRVAdsWidget &widget, const QStringList &urls)
{
    // The spy must exist before the download starts, or a quick signal could be missed.
    QSignalSpy shown(&widget, &MRVAdsWidget::imagesShown);
    widget.downloadImages(urls);
    if (!shown.wait(30000))
        return {QStringLiteral("<no signal>")};
    return widget.getImageNames().split(QLatin1Char(';'));
}

void TestAdsWidget::bannerFromTheSimulatedUserCentre()
{
    // The login menu failing, the dialog shows the banner of the user centre's two images.
    m_peer->server.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                            sim::UserCentreFault(sim::UserCentreFault::Status));
    UserLoginDialog dialog;
    MRVAdsWidget *ads = dialog.form()->wdgAdvertisementArea;
    // The menu and the banner are fetched once the dialog is up.
    dialog.show();
    QTRY_COMPARE(dialog.form()->topStackWidget->currentIndex(), 1);
    QCOMPARE(ads->getInterval(), 3000);
    QVERIFY(ads->rotationTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(ads->indicators().size(), 2, 30000);
    const QList<QLabel *> labels = ads->indicators();
    QCOMPARE(labels.at(0)->text(), QStringLiteral("1"));
    QCOMPARE(labels.at(1)->text(), QStringLiteral("2"));
    for (QLabel *l : labels)
        QCOMPARE(l->size(), QSize(20, 20));
    const QStringList files = ads->getImageNames().split(QLatin1Char(';'));
    QCOMPARE(QFileInfo(files.at(0)).fileName(), QStringLiteral("banner1.png"));
    QCOMPARE(QFileInfo(files.at(1)).fileName(), QStringLiteral("banner2.png"));
    QVERIFY(QFileInfo(files.at(1)).size() > 0);
    // The second image first.
    QCOMPARE(ads->getCurrentIndex(), 1);
    QCOMPARE(ads->background()->styleSheet(), QStringLiteral("QWidget#widgetBg{border-image:url(\"%1\");}").arg(files.at(1)));
    QCOMPARE(labels.at(1)->styleSheet(), QStringLiteral("QLabel{color:#FFFFFF;background:#0C7FC8;}"));
    QCOMPARE(labels.at(0)->styleSheet(), QStringLiteral("QLabel{color:#FFFFFF;background:rgba(0,0,0,40);}"));

    // Rotation at a short interval.
    ads->setInterval(50);
    QTRY_COMPARE(ads->getCurrentIndex(), 0);
    QTRY_COMPARE(ads->getCurrentIndex(), 1);

    // A click on "1" shows the first image and starts a full interval again.
    ads->setInterval(60000);
    ads->rotationTimer()->start(100);
    QTest::mouseClick(labels.at(0), Qt::LeftButton);
    QCOMPARE(ads->getCurrentIndex(), 0);
    QCOMPARE(ads->rotationTimer()->interval(), 60000);
    QVERIFY(ads->rotationTimer()->remainingTime() > 1000);
    QCOMPARE(ads->background()->styleSheet(), QStringLiteral("QWidget#widgetBg{border-image:url(\"%1\");}").arg(files.at(0)));
}

void TestAdsWidget::fileNames()
{
    MRVAdsWidget widget;
    // The name "x" serves only to learn the folder in which the manager places its files.
    const QString folder = QFileInfo(MRVTemporaryFileManager::instance()->filePath(QStringLiteral("x"))).absolutePath();
    // Five addresses give four files. The first name decodes to "../../banner1.png" and must not
    // leave the folder; the last decodes to a name with a quote, bracket, semicolon and brace,
    // which are dropped to leave "a.png".
    const QStringList files = download(widget, {peerUrl(QStringLiteral("..%2F..%2Fbanner1.png")),
                                                QStringLiteral("file:///etc/hostname"), peerUrl(QStringLiteral("banner2.png")),
                                                peerUrl(QStringLiteral("banner2.png")),
                                                peerUrl(QStringLiteral("a%22)%3B%7D.png"))});
    // The file: address is skipped; the same name twice is one file twice.
    QCOMPARE(files.size(), 4);
    for (const QString &f : files)
        QCOMPARE(QFileInfo(f).absolutePath(), folder);
    QVERIFY(QFileInfo(files.at(0)).fileName().endsWith(QStringLiteral("banner1.png")));
    QCOMPARE(files.at(1), files.at(2));
    QCOMPARE(QFileInfo(files.at(3)).fileName(), QStringLiteral("a.png"));
    // A name meant to end the rule leaves the sheet whole.
    widget.changedAds(widget.indicators().at(3));
    QCOMPARE(widget.background()->styleSheet(), QStringLiteral("QWidget#widgetBg{border-image:url(\"%1\");}").arg(files.at(3)));
    // A quote in a name set directly cannot end the quoted address either.
    widget.setImageNames(QStringLiteral("x\") QWidget{background:red}.png"));
    QCOMPARE(widget.background()->styleSheet(),
             QStringLiteral("QWidget#widgetBg{border-image:url(\"x) QWidget{background:red}.png\");}"));
}

void TestAdsWidget::failures()
{
    // Both servers are declared before the widget and so are destroyed after it; they stay
    // reachable while its download thread winds down.
    RawServer silent(RawServer::Silent);
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RawServer oversized(RawServer::Oversized);
    QVERIFY(oversized.listen(QHostAddress::LocalHost));
    MRVAdsWidget widget;
    // Shortens the wait for the silent server; the time-out message checked below repeats this
    // number.
    widget.setDownloadTimeoutMs(1500);
    const QStringList files = download(widget, {peerUrl(QStringLiteral("missing.png")), silent.url("slow.png"),
                                                oversized.url("huge.png"), peerUrl(QStringLiteral("banner1.png"))});
    // Each failure leaves an empty file that still gets its indicator.
    QCOMPARE(files.size(), 4);
    QCOMPARE(widget.indicators().size(), 4);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QFileInfo(files.at(i)).size(), 0);
    QVERIFY(QFileInfo(files.at(3)).size() > 0);
    const QStringList lines = messages();
    // Each failed address must log its error and must not log success as well, so a failure is
    // never reported both ways.
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(lines.contains(QStringLiteral("request %1 handle errors here").arg(files.at(i))), qPrintable(lines.join('\n')));
        QVERIFY(!lines.contains(QStringLiteral("request %1 NoError").arg(files.at(i))));
    }
    // The line carries the HTTP status followed by Qt's own error number, 203 for content not
    // found.
    QVERIFY(lines.contains(QStringLiteral("request %1 found error ....code: 404 %2").arg(files.at(0)).arg(int(QNetworkReply::ContentNotFoundError))));
    QVERIFY(lines.contains(QStringLiteral("timed out after 1500 ms")));
    QVERIFY(lines.contains(QStringLiteral("body over %1 bytes").arg(MRVWorkThread::maxBodyBytes)));
    QVERIFY(lines.contains(QStringLiteral("request %1 NoError").arg(files.at(3))));
}

void TestAdsWidget::imageListsAndStyles()
{
    MRVAdsWidget widget;
    QCOMPARE(widget.sizeHint(), QSize(200, 150));
    QCOMPARE(widget.minimumSizeHint(), QSize(20, 15));
    QVERIFY(widget.indicators().isEmpty());
    widget.changedAds(); // no names yet: nothing
    QVERIFY(widget.background()->styleSheet().isEmpty());

    widget.setImageNames(QStringLiteral("a.png;b.png;c.png"));
    // A new list starts at its second image. Two steps through three names then go from 1 to 2 and
    // wrap to 0.
    QCOMPARE(widget.getCurrentIndex(), 1);
    widget.changedAds();
    widget.changedAds();
    QCOMPARE(widget.getCurrentIndex(), 0);
    // The same list changes nothing.
    QList<QLabel *> before = widget.indicators();
    // Comparing the label pointers shows that the indicators were kept and not rebuilt with equal
    // contents.
    widget.setImageNames(QStringLiteral("a.png;b.png;c.png"));
    QCOMPARE(widget.indicators(), before);
    // An empty list after a full one: one indicator "1", no image.
    widget.setImageNames(QString());
    QCOMPARE(widget.indicators().size(), 1);
    QCOMPARE(widget.indicators().first()->text(), QStringLiteral("1"));
    QCOMPARE(widget.background()->styleSheet(), QStringLiteral("QWidget#widgetBg{border-image:url(\"\");}"));

    widget.setImageNames(QStringLiteral("a.png;b.png"));
    // A new size must reach indicators that already exist, not only those created later.
    widget.setBannerFixedSize(QSize(12, 8));
    for (QLabel *l : widget.indicators())
        QCOMPARE(l->size(), QSize(12, 8));
    // The minimal style drops the numbers and uses its own pair of colours, checked after the next
    // image change.
    widget.setBannerStyle(MRVAdsWidget::BannerStyle_Min);
    for (QLabel *l : widget.indicators())
        QVERIFY(l->text().isEmpty());
    widget.changedAds();
    QCOMPARE(widget.indicators().at(widget.getCurrentIndex())->styleSheet(), QStringLiteral("QLabel{background:#084279;}"));
    // With exactly two images, 1 minus the current index is the other one.
    QCOMPARE(widget.indicators().at(1 - widget.getCurrentIndex())->styleSheet(), QStringLiteral("QLabel{background:#4380A8;}"));
}

void TestAdsWidget::stopsWhenDestroyed()
{
    // Never answering keeps a download in flight, and the server outlives the widget declared in
    // the inner scope.
    RawServer silent(RawServer::Silent);
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    {
        MRVAdsWidget widget;
        widget.downloadImages({silent.url("a.png"), silent.url("b.png")});
        // Waits until the log mentions the first file, so the thread is known to be at work when
        // the widget is destroyed.
        QTRY_VERIFY(messages().join('\n').contains(QStringLiteral("a.png")));
        // Started as the last statement of the scope, so the clock measures little besides the
        // destructor.
        clock.start();
    }
    // The destructor asked the thread to stop and waited for it, well before the 5 s time-out.
    QVERIFY(clock.elapsed() < MRVWorkThread::timeoutMs);
}

void TestAdsWidget::screenshot()
{
    // A failing login menu makes the dialog fall back to the banner, as in the first banner test.
    m_peer->server.setFault(QLatin1String(sim::UserCentreServer::loginMenuPath),
                            sim::UserCentreFault(sim::UserCentreFault::Status));
    UserLoginDialog dialog;
    MRVAdsWidget *ads = dialog.form()->wdgAdvertisementArea;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Two indicators mean the downloads have arrived; grabbing earlier would save a dialog without
    // its banner.
    QTRY_COMPARE_WITH_TIMEOUT(ads->indicators().size(), 2, 30000);
    // The directory macro must expand to a string literal, because it is joined to the file name
    // at compile time.
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/login-dialog-banner.png")));
}

QTEST_MAIN(TestAdsWidget)
#include "tst_mrvadswidget.moc"
