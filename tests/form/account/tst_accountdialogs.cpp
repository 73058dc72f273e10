// The account dialogs against the simulated user centre and the simulated trade server's broker
// list: the custom broker dialog's front rules and saves, the broker picker's tabs, clicks and custom
// deletes, and the account dialog's validation, reply handling and what it stores.
#include "form/account/accountinputdialog.h"
#include "form/account/brokerselectdialog.h"
#include "form/account/custombrokerdialog.h"
#include "custom/mrvmessagebox.h"
#include "form/account/newaccountgroup.h"
#include "form/shell/shellmetatypes.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "manager/simthread.h"
#include "support/modaldriver.h"
#include "support/wheelinput.h"
#include "support/userpeer.h"
#include "rest/httpclient.h"
#include "rest/mrvhttpaccountgroup.h"
#include "rest/mrvhttpusercenter.h"
#include "util/mrvlogging.h"

#include "ui_accountinputdialog.h"
#include "ui_brokerselectdialog.h"
#include "ui_custombrokerdialog.h"
#include "ui_newaccountgroup.h"

#include <QImage>
#include <QListWidget>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using sim::UserCentreFault;
// addColumn and QFETCH need a metatype for their column type, so the enum is declared here to
// serve as a data column in the delete and save fault tests.
Q_DECLARE_METATYPE(UserCentreFault::Kind)

namespace {

const QString front = QStringLiteral("tcp://127.0.0.1:41205");

// value1 is the code and value2 its caption for a server type; for a trade server the pair holds
// host and port. Relay types are given by code alone, which leaves value2 empty.
MRVHttpMaster master(const QString &v1, const QString &v2 = QString())
{
    MRVHttpMaster m;
    m.value1 = v1;
    m.value2 = v2;
    return m;
}

sim::SimBroker simBroker(const QString &id, const QString &name, const QString &group)
{
    sim::SimBroker b;
    b.brokerId = id;
    b.brokerName = name;
    b.defGroup = group;
    b.counterType = group;
    b.frontAddresses = QStringList{front};
    return b;
}

// The texts of a table's cells, row by row, "" for an empty cell.
QStringList tableTexts(const QTableWidget *table)
{
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        // item() returns null for a cell that was not filled, which counts as empty here. A table
        // of four columns with a letter and one broker therefore reads “Y|永川期货||”, with two bars
        // at the end for the two empty cells.
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Finds the table by type among the page's children, so it returns null for a page without one.
// Tabs are addressed by position: 0 is 顶点, 1 易达, 2 期货公司 and 3 自定义, following the order in
// useMasterData.
QTableWidget *tabTable(BrokerSelectDialog &picker, int tab)
{
    return picker.form()->tabBroker->widget(tab)->findChild<QTableWidget *>();
}

// Null means that no cell holds exactly this text. The delete test uses that to see that a row has
// gone; code that clicks the result needs the text to be in the table.
QTableWidgetItem *findCell(QTableWidget *table, const QString &text)
{
    const auto found = table->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}


// The lines of text a widget draws: bands of rows with ink, apart by blank rows.
int drawnLines(QWidget *w)
{
    // The top left pixel stands for the background, so that corner must be free of text. A row
    // counts as inked at its first differing pixel.
    const QImage image = w->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixel(x, y) != background;
        // Adds 1 only where an inked row follows a blank one. Ink in rows 3 to 12 and 18 to 27,
        // for example, raises the count at row 3 and at row 18 and gives 2.
        lines += inked && !inLine;
        inLine = inked;
    }
    return lines;
}

} // namespace

// The slots run in declaration order and share one user centre, one simulated trade server and the
// application's singleton managers. init rebuilds the cached custom brokers and clears the
// recorded boxes and requests, and cleanup empties the account hub, but records stored in the user
// centre survive from test to test. Tests therefore undo such changes where later ones depend on
// them, as with account 2's broker 9999.
class TestAccountDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void frontRules_data();
    void frontRules();
    void duplicateAndEleventhFront();
    void customBrokerReturnPressesTheFocusedButtonOrOk();
    void customBrokerAddAndEdit();
    void wheelChangesOnlyTheFocusedBox();
    void customBrokerSaveFailureKeepsTheDialog();

    void pickerTabsAndRows();
    void pickerClicks();
    void customDelete_data();
    void customDelete();
    void pickerWithoutCustomCode();
    void customBrokerWithoutPinyinIsListed();

    void accountValidation();
    void accountUserCentreFaults_data();
    void accountUserCentreFaults();
    void addPutsTheStoredRecordIntoTheHub();
    void editKeepsAnUnknownBroker();
    void editKeepsTheCustomBrokerId();
    void relayTypeCase_data();
    void relayTypeCase();
    void addRunsThePicker();
    void secondRecordOfOneAccountIsRefused();
    void untouchedFieldsGoBackAsStored();
    void aRetriedAddStoresOneRecord();
    void newAccountGroup();

    void screenshots();

private:
    void useMasterData(bool withCustom);
    // The user's stored account of that id, read back from the user centre.
    MRVHttpAccount storedAccount(qint64 id);
    // A custom broker added through the user centre, in the cache as well.
    MRVHttpCustomBroker addStoredCustomBroker(const QString &name, const QString &brokerId);
    QStringList boxTexts() const;

    std::unique_ptr<UserPeer> m_peer;
    SimThread m_sim;
    QList<MRVMessageBox::Box> m_boxes;
    // What the presenter returns as the pressed button. A test changes it before the click that
    // opens a box; init sets it back to Ok.
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

void TestAccountDialogs::initTestCase()
{
    registerShellMetaTypes();
    initLogging(0, nullptr);
    // Message boxes are recorded and answered at once instead of being opened, so a click that
    // leads to one returns without a user. The lambda captures this, which is why cleanupTestCase
    // takes the presenter away again.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << box;
        return m_answer;
    });
    m_peer = std::make_unique<UserPeer>();
    QVERIFY(m_peer->start());
    // The list covers the picker's layout cases: four DEZ brokers share the letter H and overflow
    // one row, AQBMNDS_1 appears under both VAVUDU and QS to show where it is renamed, and the RH
    // and JYS brokers have no tab of their own.
    m_sim.startPeers([](sim::SimPeers &p) {
        p.brokerList().setBrokers({
            simBroker("9999", "华岳期货", "DEZ"), simBroker("0011", "海澄期货", "DEZ"),
            simBroker("0022", "华岚期货", "DEZ"), simBroker("0033", "弘远期货", "DEZ"),
            simBroker("0059", "永川期货", "DEZ"), simBroker("1001", "AQBMNDS_1", "VAVUDU"),
            simBroker("1002", "AQBMNDS_2", "VAVUDU"), simBroker("4040", "银杉期货", "VAVUDU"),
            simBroker("8888", "国岭君和", "QS"), simBroker("2001", "AQBMNDS_1", "QS"),
            simBroker("7070", "南屿期货", "RH"), simBroker("3030", "东澜期货", "JYS"),
        });
    });
    // Has to follow startPeers, because the trade server entry takes the port the simulated server
    // runs on. The broker manager is initialised after it, with that entry in place.
    useMasterData(true);
    MRVBrokerInfoManager *brokers = MRVBrokerInfoManager::getInstance();
    brokers->setWaitTimes(5000, 10);
    brokers->reloadKnownGroups();
    QVERIFY(brokers->initBrokerInfo());
    MRVTraderDataManager::getInstance()->initConnections();
    QVERIFY(MRVUserManager::instance()->login(UserPeer::userIdValue, QStringLiteral("demo"), m_peer->token,
                                              QString()));
    MRVUserManager::instance()->stopRefreshTimer();
}

void TestAccountDialogs::useMasterData(bool withCustom)
{
    MRVMasterDataManager *md = MRVMasterDataManager::instance();
    // The function is called again with another choice, so the old entries go first; otherwise
    // CUSTOM would still be there after a call with false.
    md->clear();
    QList<MRVHttpMaster> types{master("DEZ", "顶点"), master("VAVUDU", "易达"), master("QS", "期货公司"),
                               master("RH", "融航"), master("JYS", "交易所")};
    if (withCustom)
        types << master("CUSTOM", "自定义");
    md->addCtpServerTypes(types);
    // RH is the one relay type here, which decides whether the account dialog offers and stores a
    // relay for a picked broker.
    md->addRelayCtpServerTypes({master("RH")});
    md->addTradeServers({master("127.0.0.1", QString::number(m_sim.tradePort()))});
}

void TestAccountDialogs::init()
{
    m_boxes.clear();
    m_answer = QMessageBox::Ok;
    // Faults and logged requests left by an earlier test would spoil this one: several tests
    // compare the log's request counts with 0 or with a count taken earlier.
    m_peer->server.clearFaults();
    m_peer->server.clearRequestLog();
    // Several tests delete their custom brokers through MRVHttpUserCenter directly, which leaves
    // them in the manager's cache. Reading the list again here brings the cache back to what is
    // stored.
    const MRVHttpCustomBrokerListResult brokers = MRVHttpUserCenter::getCustomBroker(m_peer->userId(), m_peer->token);
    QVERIFY(brokers.isSuccess());
    MRVUserManager::instance()->setCustomBrokers(brokers.data);
    // accountValidation lowers the limit to 1, so it is raised again here for the tests that add
    // accounts.
    MRVUserManager::instance()->setMaxAccount(20);
}

void TestAccountDialogs::cleanup()
{
    // Runs after a failed test too. A failing check returns from the test at once, so the hub and
    // the shortened HTTP time-out are reset here and not left to the test body.
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
}

void TestAccountDialogs::cleanupTestCase()
{
    MRVUserManager::instance()->logout();
    MRVMessageBox::setPresenter(nullptr);
    m_peer.reset();
}

MRVHttpAccount TestAccountDialogs::storedAccount(qint64 id)
{
    // Fetches the list anew on each call, so the result shows what was stored and not what the hub
    // or the dialog holds. An id that is not found gives a default-built record, so a caller has
    // to check the id or another field of the result.
    const MRVHttpAccountListResult list = MRVHttpUserCenter::getAccount(m_peer->userId(), m_peer->token);
    for (const MRVHttpAccount &a : list.data) {
        if (a.id == id)
            return a;
    }
    return MRVHttpAccount();
}

MRVHttpCustomBroker TestAccountDialogs::addStoredCustomBroker(const QString &name, const QString &brokerId)
{
    MRVHttpCustomBroker b;
    b.userId = UserPeer::userIdValue;
    b.serverName = name;
    b.brokerId = brokerId;
    b.serverType = QStringLiteral("QS");
    b.tradeAddress = QStringLiteral("127.0.0.1:41205");
    const MRVHttpCustomBrokerResult added = MRVHttpUserCenter::addCustomBroker(b, m_peer->token);
    // The cache takes the record only when the user centre accepted it. The caller gets added.data
    // either way and checks that its id is above 0 before going on.
    if (added.isSuccess())
        MRVUserManager::instance()->addCustomBroker(added.data);
    return added.data;
}

// One entry per box as “title/text”, for example “添加错误/名称重复”. The informative text is left out, so
// a test that needs it reads m_boxes itself.
QStringList TestAccountDialogs::boxTexts() const
{
    QStringList texts;
    for (const MRVMessageBox::Box &b : m_boxes)
        texts << b.title + QLatin1Char('/') + b.text;
    return texts;
}

// ---- custom broker dialog ----

void TestAccountDialogs::frontRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("port 80") << "192.168.1.10:80" << true;
    // Octets and ports differ in how they treat a leading zero: 01 passes as an octet, while 080
    // is refused as a port. A lone 0 is accepted as a port.
    QTest::newRow("octet 01, port 0") << "01.2.3.4:0" << true;
    QTest::newRow("highest port") << "255.255.255.255:65535" << true;
    QTest::newRow("port 080") << "192.168.1.10:080" << false;
    QTest::newRow("port 65536") << "192.168.1.10:65536" << false;
    QTest::newRow("octet 256") << "256.1.1.1:80" << false;
    QTest::newRow("three octets") << "1.1.1:80" << false;
    QTest::newRow("no port") << "1.1.1.1" << false;
}

void TestAccountDialogs::frontRules()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    CustomBrokerDialog dialog(nullptr);
    Ui::CustomBrokerDialog *ui = dialog.form();
    ui->edtTradeServer->setText(typed);
    QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
    if (accepted) {
        QVERIFY2(m_boxes.isEmpty(), qPrintable(boxTexts().join(',')));
        QCOMPARE(ui->cboTradeServer->count(), 1);
        QCOMPARE(ui->cboTradeServer->itemData(0).toString(), typed);
        // The first front is current without being copied back into the cleared edit.
        QCOMPARE(ui->cboTradeServer->currentIndex(), 0);
        QVERIFY(ui->edtTradeServer->text().isEmpty());
    } else {
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("交易前置输入错误/交易前置输入格式必须为 IP:端口号 形式")});
        QCOMPARE(ui->cboTradeServer->count(), 0);
    }
    // A host name cannot even be typed; passed in directly it is refused all the same.
    QVERIFY(!CustomBrokerDialog::isFrontAddress(QStringLiteral("front.example.com:80")));
}

// Return in a field means "确定"; on a focused button it presses that button: "添加" adds the
// typed front, "取消" cancels.
void TestAccountDialogs::customBrokerReturnPressesTheFocusedButtonOrOk()
{
    // Pairs the object name of the widget that has the focus with the buttons expected to be
    // pressed when Return is hit there.
    const QList<QPair<QString, QStringList>> cases{
        {"edtTradeServer", {"okButton"}},
        {"edtBrokerID", {"okButton"}},
        {"cancelButton", {"cancelButton"}},
        {"btnTradeServerAdd", {"btnTradeServerAdd"}},
    };
    for (const auto &c : cases) {
        CustomBrokerDialog dialog(nullptr);
        Ui::CustomBrokerDialog *ui = dialog.form();
        ui->edtTradeServer->setText(QStringLiteral("10.0.0.1:41205"));
        QCOMPARE(returnPresses(&dialog, dialog.findChild<QWidget *>(c.first)), c.second);
        // The typed front reaches the list in one case, when Return lands on “添加”. With the focus
        // in the front's own field Return goes to OK, and the list stays empty.
        QCOMPARE(ui->cboTradeServer->count(), c.first == QLatin1String("btnTradeServerAdd") ? 1 : 0);
    }
}

// A notch over an unfocused combo box of the broker and account dialogs leaves its entry: the
// counter type, the front shown for editing, the account's trade server.
void TestAccountDialogs::wheelChangesOnlyTheFocusedBox()
{
    CustomBrokerDialog broker(nullptr);
    Ui::CustomBrokerDialog *b = broker.form();
    broker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&broker));
    for (int i = 1; i <= 3; ++i) {
        b->edtTradeServer->setText(QStringLiteral("10.0.0.%1:41205").arg(i));
        QTest::mouseClick(b->btnTradeServerAdd, Qt::LeftButton);
    }
    QVERIFY(b->cboBrokerType->count() > 1);
    QCOMPARE(b->cboTradeServer->count(), 3);
    QString faults = wheelStepsWithoutFocus({b->cboBrokerType, b->cboTradeServer});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));

    AccountInputDialog account({}, nullptr);
    QComboBox *servers = account.form()->cboBrokerDetail;
    for (int i = 0; i < 3; ++i)
        servers->addItem(QStringLiteral("前置%1").arg(i));
    account.show();
    QVERIFY(QTest::qWaitForWindowExposed(&account));
    faults = wheelStepsWithoutFocus({servers});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

void TestAccountDialogs::duplicateAndEleventhFront()
{
    CustomBrokerDialog dialog(nullptr);
    Ui::CustomBrokerDialog *ui = dialog.form();
    auto add = [ui](const QString &text) {
        ui->edtTradeServer->setText(text);
        QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
    };
    QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("交易前置输入错误/交易前置输入为空")});
    m_boxes.clear();
    for (int i = 1; i <= 10; ++i)
        add(QStringLiteral("10.0.0.%1:41205").arg(i));
    QCOMPARE(ui->cboTradeServer->count(), 10);
    // Adding does not move the selection: the first front is still current after ten adds.
    QCOMPARE(ui->cboTradeServer->currentIndex(), 0);
    QVERIFY(m_boxes.isEmpty());

    add(QStringLiteral("10.0.0.3:41205"));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("交易前置输入错误/交易前置输入重复")});
    // A duplicate stays in the edit to be corrected, whereas the eleventh front below is cleared
    // from it together with the refusal.
    QCOMPARE(ui->edtTradeServer->text(), QStringLiteral("10.0.0.3:41205"));
    m_boxes.clear();
    add(QStringLiteral("10.0.0.11:41205"));
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("交易前置数量过多/交易前置数量最大为10，无法添加")});
    QCOMPARE(ui->cboTradeServer->count(), 10);
    QVERIFY(ui->edtTradeServer->text().isEmpty());

    // Deleting asks "确定"/"取消"; the shown front's edit is cleared with it, a refusal keeps it.
    m_boxes.clear();
    // Index 2 is the third front added, 10.0.0.3. Choosing it copies the address into the edit,
    // which the delete below has to undo.
    ui->cboTradeServer->setCurrentIndex(2);
    QCOMPARE(ui->edtTradeServer->text(), QStringLiteral("10.0.0.3:41205"));
    m_answer = QMessageBox::Cancel;
    QTest::mouseClick(ui->btnTradeServerDelete, Qt::LeftButton);
    QCOMPARE(ui->cboTradeServer->count(), 10);
    m_answer = QMessageBox::Ok;
    QTest::mouseClick(ui->btnTradeServerDelete, Qt::LeftButton);
    // One box for the refused delete and one for the confirmed one; the second is examined in
    // full.
    QCOMPARE(m_boxes.size(), 2);
    const MRVMessageBox::Box confirm = m_boxes.last();
    QCOMPARE(confirm.kind, MRVMessageBox::NoIcon);
    QCOMPARE(confirm.text, QStringLiteral("删除确认"));
    QCOMPARE(confirm.informativeText, QStringLiteral("确认删除以下地址?\n10.0.0.3:41205"));
    QVERIFY(confirm.chineseOkCancel);
    QCOMPARE(confirm.defaultButton, QMessageBox::Cancel);
    QCOMPARE(ui->cboTradeServer->count(), 9);
    QVERIFY(ui->cboTradeServer->findText(QStringLiteral("10.0.0.3:41205")) < 0);
    // Checks that the deleted address is gone rather than that the edit is empty, so another front
    // may be shown in its place.
    QVERIFY(ui->edtTradeServer->text() != QStringLiteral("10.0.0.3:41205"));
}

void TestAccountDialogs::customBrokerAddAndEdit()
{
    MRVUserManager *users = MRVUserManager::instance();
    qint64 newId = 0;
    {
        CustomBrokerDialog dialog(nullptr);
        Ui::CustomBrokerDialog *ui = dialog.form();
        // CUSTOM is never offered as a type.
        QCOMPARE(ui->cboBrokerType->count(), 5);
        QCOMPARE(ui->cboBrokerType->findData(QStringLiteral("CUSTOM")), -1);
        dialog.loadCustomBroker();
        // The blanks around the name must not be stored; the search by exact name further down
        // finds the broker only if they were trimmed.
        ui->edtBrokerServerName->setText(QStringLiteral("  新柜台 "));
        ui->edtBrokerID->setText(QStringLiteral("6060"));
        ui->cboBrokerType->setCurrentIndex(ui->cboBrokerType->findData(QStringLiteral("QS")));
        // OK with no front in the list is refused with a box. The dialog stays usable, and the
        // same object goes on to a good save.
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("交易前置输入错误/交易前置尚未添加")});
        m_boxes.clear();
        ui->edtTradeServer->setText(QStringLiteral("127.0.0.1:41205"));
        QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
        ui->edtTradeServer->setText(QStringLiteral("127.0.0.2:41206"));
        QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("添加成功/自定义服务器添加成功")});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_peer->server.requestLog().join('\n').contains(QStringLiteral("custombroker/add")));
        // The id is given out by the user centre, so the new broker is found by name in the cache.
        // If it is missing, newId stays 0 and the check after the loop fails.
        for (const MRVHttpCustomBroker &b : users->getCustomBrokers()) {
            if (b.serverName == QStringLiteral("新柜台"))
                newId = b.id;
        }
        QVERIFY(newId > 3);
        const MRVHttpCustomBroker cached = users->findCustomBroker(newId);
        QCOMPARE(cached.brokerId, QStringLiteral("6060"));
        QCOMPARE(cached.serverType, QStringLiteral("QS"));
        // The fronts are joined with commas in the order they were added.
        QCOMPARE(cached.tradeAddress, QStringLiteral("127.0.0.1:41205,127.0.0.2:41206"));
    }

    // An edit of a broker whose ID carries a prefix shows the ID alone and keeps the prefix.
    MRVHttpCustomBroker prefixed = users->findCustomBroker(newId);
    // The part before the comma is the prefix. It is written straight to the user centre, so the
    // manager's cache still has plain 6060 when the dialog opens.
    prefixed.brokerId = QStringLiteral("HQ,6060");
    QVERIFY(MRVHttpUserCenter::updateCustomBroker(prefixed, m_peer->token).isSuccess());
    m_boxes.clear();
    {
        CustomBrokerDialog dialog(nullptr);
        Ui::CustomBrokerDialog *ui = dialog.form();
        // editMode and customBroker have to be set before loadCustomBroker, which fills the fields
        // from them.
        dialog.editMode = 1;
        dialog.customBroker = prefixed;
        dialog.loadCustomBroker();
        QCOMPARE(ui->edtBrokerID->text(), QStringLiteral("6060"));
        QCOMPARE(ui->cboBrokerType->currentData().toString(), QStringLiteral("QS"));
        QCOMPARE(ui->cboTradeServer->count(), 2);
        QCOMPARE(ui->edtTradeServer->text(), QStringLiteral("127.0.0.1:41205"));
        // ID and type both change. The save puts the prefix back before the new ID, turning 6061
        // into “HQ,6061”, as the checks on the cache and on the stored list show.
        ui->edtBrokerID->setText(QStringLiteral("6061"));
        ui->cboBrokerType->setCurrentIndex(ui->cboBrokerType->findData(QStringLiteral("DEZ")));
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("修改成功/自定义服务器修改成功")});
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(users->findCustomBroker(newId).brokerId, QStringLiteral("HQ,6061"));
    QCOMPARE(users->findCustomBroker(newId).serverType, QStringLiteral("DEZ"));
    const MRVHttpCustomBrokerListResult stored = MRVHttpUserCenter::getCustomBroker(m_peer->userId(), m_peer->token);
    // Without this flag the loop would pass when the broker is missing from the stored list
    // altogether.
    bool found = false;
    for (const MRVHttpCustomBroker &b : stored.data) {
        if (b.id == newId) {
            found = true;
            QCOMPARE(b.brokerId, QStringLiteral("HQ,6061"));
        }
    }
    QVERIFY(found);
    QVERIFY(MRVHttpUserCenter::deleteCustomBroker(newId, m_peer->token).isSuccess());
}

void TestAccountDialogs::customBrokerSaveFailureKeepsTheDialog()
{
    const int cached = MRVUserManager::instance()->getCustomBrokers().size();
    UserCentreFault fault(UserCentreFault::CodeWithMessage);
    fault.message = QStringLiteral("名称重复");
    // The fault's own message appears in the box; a bare HTTP error status, as in the update
    // below, gives a general text instead.
    m_peer->server.setFault(QStringLiteral("custombroker/add"), fault);
    CustomBrokerDialog dialog(nullptr);
    Ui::CustomBrokerDialog *ui = dialog.form();
    ui->edtBrokerServerName->setText(QStringLiteral("x"));
    ui->edtBrokerID->setText(QStringLiteral("1"));
    ui->edtTradeServer->setText(QStringLiteral("1.1.1.1:1"));
    QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("添加错误/名称重复")});
    // Rejected is 0, also the result of a dialog that was not closed yet, so this says that the
    // failed save did not accept it.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(MRVUserManager::instance()->getCustomBrokers().size(), cached);

    m_boxes.clear();
    m_peer->server.setFault(QStringLiteral("custombroker/update"), UserCentreFault(UserCentreFault::Status));
    // Turns the same dialog into an edit of broker 1 without loading it, so the fields still hold
    // “x” and “1”. The cached name stays 模拟柜台, since the refused update must not reach the cache.
    dialog.editMode = 1;
    dialog.customBroker = MRVUserManager::instance()->findCustomBroker(1);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{QStringLiteral("修改错误/服务器端发生错误")});
    QCOMPARE(MRVUserManager::instance()->findCustomBroker(1).serverName, QStringLiteral("模拟柜台"));
}

// ---- broker picker ----

void TestAccountDialogs::pickerTabsAndRows()
{
    BrokerSelectDialog picker(nullptr);
    Ui::BrokerSelectDialog *ui = picker.form();
    // Six server types give four tabs: RH and JYS get none, and their brokers are listed under
    // 自定义.
    QCOMPARE(ui->tabBroker->count(), 4);
    QStringList captions;
    for (int i = 0; i < ui->tabBroker->count(); ++i)
        captions << ui->tabBroker->tabText(i);
    QCOMPARE(captions, QStringList({"顶点", "易达", "期货公司", "自定义"}));
    QCOMPARE(ui->tabBroker->currentIndex(), 0);
    QVERIFY(!ui->okButton->isEnabled());

    // Four brokers of one letter take two rows, the fourth in column 1 of the second.
    QCOMPARE(tableTexts(tabTable(picker, 0)),
             QStringList({"H|华岚期货|华岳期货|弘远期货", "|海澄期货||", "Y|永川期货||"}));
    // The kind of a cell is kept in its UserRole data; a click on a letter cell must have no
    // effect, which pickerClicks checks.
    QCOMPARE(tabTable(picker, 0)->item(0, 0)->data(Qt::UserRole).toInt(), int(BrokerSelectDialog::LetterCell));
    QCOMPARE(tabTable(picker, 0)->item(0, 1)->data(Qt::UserRole).toInt(), int(BrokerSelectDialog::BrokerCell));
    // The competition brokers are renamed in the VAVUDU tab only.
    QCOMPARE(tableTexts(tabTable(picker, 1)), QStringList({"A|期报模拟大赛_1|期报模拟大赛_2|", "Y|银杉期货||"}));
    QCOMPARE(tableTexts(tabTable(picker, 2)), QStringList({"A|AQBMNDS_1||", "G|国岭君和||"}));
    // The user's own brokers, then the RH and JYS brokers.
    QCOMPARE(picker.customTableWidget(), tabTable(picker, 3));
    // The groups follow one another and are not sorted as a whole: the user's brokers B and M,
    // then RH with N, then JYS with D, so N comes before D.
    QCOMPARE(tableTexts(tabTable(picker, 3)), QStringList({"B|备用柜台||", "M|模拟柜台||", "N|南屿期货||", "D|东澜期货||"}));
}

void TestAccountDialogs::pickerClicks()
{
    BrokerSelectDialog picker(nullptr);
    Ui::BrokerSelectDialog *ui = picker.form();
    QTableWidget *dez = tabTable(picker, 0);
    // Emits the table's signal directly, so neither a mouse position nor a visible window is
    // needed. Cell (0, 0) is the letter H.
    dez->itemClicked(dez->item(0, 0));
    QCOMPARE(ui->lstBrokerDetail->count(), 0);
    QVERIFY(!ui->okButton->isEnabled());
    QVERIFY(picker.selectedBroker.name.isEmpty());

    dez->itemClicked(findCell(dez, QStringLiteral("华岳期货")));
    QCOMPARE(ui->lstBrokerDetail->count(), 1);
    QCOMPARE(ui->lstBrokerDetail->item(0)->text(), QStringLiteral("华岳期货  【9999】"));
    QVERIFY(ui->okButton->isEnabled());
    QCOMPARE(picker.selectedBroker.name, QStringLiteral("华岳期货"));
    QCOMPARE(picker.selectedEntry.brokerId, QStringLiteral("9999"));
    // The tab's brokers in table order, for the login dialog.
    QStringList ids;
    // Table order runs along the rows: 华岚, 华岳 and 弘远 fill the first row, 海澄 wraps to the second
    // and 永川 stands under Y, which gives 0022, 9999, 0033, 0011, 0059.
    for (const MRVTradeBrokerInfo &b : picker.groupBrokers)
        ids << b.brokerId;
    QCOMPARE(ids, QStringList({"0022", "9999", "0033", "0011", "0059"}));

    // A letter click after a choice changes nothing either.
    dez->itemClicked(dez->item(2, 0));
    QCOMPARE(picker.selectedEntry.brokerId, QStringLiteral("9999"));
    QVERIFY(ui->okButton->isEnabled());

    QTableWidget *vavudu = tabTable(picker, 1);
    // The broker is found by its renamed text. The choice carries that text as its name, while the
    // ID 1002 is unchanged.
    vavudu->itemClicked(findCell(vavudu, QStringLiteral("期报模拟大赛_2")));
    QCOMPARE(picker.selectedBroker.name, QStringLiteral("期报模拟大赛_2"));
    QCOMPARE(picker.selectedEntry.brokerId, QStringLiteral("1002"));

    // RH and JYS brokers are listed under CUSTOM, but are not the user's to edit or delete.
    QTableWidget *custom = tabTable(picker, 3);
    custom->itemClicked(findCell(custom, QStringLiteral("南屿期货")));
    QCOMPARE(picker.selectedEntry.brokerId, QStringLiteral("7070"));
    // Both buttons answer with a box that asks for a custom broker, since the chosen entry belongs
    // to RH.
    QTest::mouseClick(ui->btnCustomServerUpdate, Qt::LeftButton);
    QTest::mouseClick(ui->btnCustomServerDelete, Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList({"数据错误/请选择希望修改的自定义服务器", "数据错误/请选择希望删除的自定义服务器"}));

    // OK returns the choice; Cancel returns Rejected even with a choice.
    whenModal<BrokerSelectDialog>([](BrokerSelectDialog *d) { d->form()->cancelButton->click(); });
    QCOMPARE(picker.exec(), int(QDialog::Rejected));
    // Set up before exec, which does not return until the picker is closed. The choice made above
    // outlived the cancelled run and is returned now.
    whenModal<BrokerSelectDialog>([](BrokerSelectDialog *d) { d->form()->okButton->click(); });
    QCOMPARE(picker.exec(), int(QDialog::Accepted));
    QCOMPARE(picker.selectedEntry.brokerId, QStringLiteral("7070"));
}

void TestAccountDialogs::customDelete_data()
{
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("box");
    QTest::newRow("accepted") << UserCentreFault::None << 0 << "删除账户/账户删除成功";
    QTest::newRow("200 with message") << UserCentreFault::CodeWithMessage << 0 << "删除账户/未能删除数据库中的账户";
    QTest::newRow("200 without message") << UserCentreFault::CodeWithoutMessage << 0
                                         << "删除账户/未能收到服务器端的响应";
    // A status of 500 has a text of its own; for 404 the code is added to it.
    QTest::newRow("500") << UserCentreFault::Status << 500 << "删除账户/服务器端发生错误";
    QTest::newRow("404") << UserCentreFault::Status << 404 << "删除账户/服务器端发生错误,错误码404";
}

void TestAccountDialogs::customDelete()
{
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, box);
    // A broker of its own for each row, so that a delete that goes through does not take one that
    // other tests use.
    const MRVHttpCustomBroker doomed = addStoredCustomBroker(QStringLiteral("待删柜台"), QStringLiteral("5151"));
    QVERIFY(doomed.id > 0);
    UserCentreFault fault(kind);
    fault.status = status;
    // Set after the broker was added and on the delete request alone, so just the step under test
    // fails.
    m_peer->server.setFault(QStringLiteral("custombroker/delete"), fault);

    BrokerSelectDialog picker(nullptr);
    Ui::BrokerSelectDialog *ui = picker.form();
    QTableWidget *custom = picker.customTableWidget();
    custom->itemClicked(findCell(custom, QStringLiteral("待删柜台")));
    QCOMPARE(picker.selectedEntry.customBrokerId, doomed.id);
    // An account on the broker: the user is warned first, and "否" deletes nothing.
    MRVHttpAccount user;
    // This account exists in the hub alone. It refers to the broker by customBrokerId, and its
    // name 90095 is what the warning lists.
    user.id = 995;
    user.accountName = QStringLiteral("90095");
    user.customBrokerId = doomed.id;
    user.localRemoteType = 2;
    MRVTraderDataManager::getInstance()->addAccount(user);
    m_answer = QMessageBox::No;
    QTest::mouseClick(ui->btnCustomServerDelete, Qt::LeftButton);
    QCOMPARE(boxTexts(), QStringList{"删除自定义服务器/以下账户使用此服务器，删除后将无法启动：90095\n确定删除吗？"});
    // The broker is still in the cache after “否”, and the single box shows that no outcome was
    // reported after the warning.
    QCOMPARE(MRVUserManager::instance()->findCustomBroker(doomed.id).id, doomed.id);
    m_boxes.clear();
    m_answer = QMessageBox::Yes;
    QTest::mouseClick(ui->btnCustomServerDelete, Qt::LeftButton);
    // The second click brings the warning again and then the outcome. The warning is dropped so
    // that the outcome can be compared alone.
    m_boxes.removeFirst();
    QCOMPARE(boxTexts(), QStringList{box});
    const bool deleted = kind == UserCentreFault::None;
    // findCustomBroker gives a record with id 0 when there is no such broker. After a failed
    // delete the cache, the table cell, the detail line and the OK button must be as before.
    QCOMPARE(MRVUserManager::instance()->findCustomBroker(doomed.id).id, deleted ? 0 : doomed.id);
    QCOMPARE(findCell(custom, QStringLiteral("待删柜台")) == nullptr, deleted);
    QCOMPARE(ui->lstBrokerDetail->count(), deleted ? 0 : 1);
    QCOMPARE(ui->okButton->isEnabled(), !deleted);
    if (deleted) {
        // The entry still names the deleted broker: a second delete finds nothing to delete.
        m_boxes.clear();
        QTest::mouseClick(ui->btnCustomServerDelete, Qt::LeftButton);
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("数据错误/未能获取自定义服务器数据")});
    } else {
        // The fault has to go first, or this clean-up would be refused just like the delete under
        // test.
        m_peer->server.clearFaults();
        QVERIFY(MRVHttpUserCenter::deleteCustomBroker(doomed.id, m_peer->token).isSuccess());
    }
}

void TestAccountDialogs::pickerWithoutCustomCode()
{
    useMasterData(false);
    {
        BrokerSelectDialog picker(nullptr);
        // Without the CUSTOM type there is no tab for the user's brokers, yet adding one must
        // still work although there is no table to refresh.
        QCOMPARE(picker.form()->tabBroker->count(), 3);
        QVERIFY(!picker.customTableWidget());
        qint64 added = 0;
        // Runs inside the modal dialog that the click on the add button opens, so it has to be in
        // place before that click. The flag added proves that the dialog really came up.
        whenModal<CustomBrokerDialog>([&added](CustomBrokerDialog *d) {
            Ui::CustomBrokerDialog *ui = d->form();
            ui->edtBrokerServerName->setText(QStringLiteral("无表柜台"));
            ui->edtBrokerID->setText(QStringLiteral("5252"));
            ui->edtTradeServer->setText(QStringLiteral("127.0.0.1:41205"));
            ui->btnTradeServerAdd->click();
            ui->okButton->click();
            added = 1;
        });
        QTest::mouseClick(picker.form()->btnCustomServerAdd, Qt::LeftButton);
        QCOMPARE(added, qint64(1));
        QCOMPARE(boxTexts(), QStringList{QStringLiteral("添加成功/自定义服务器添加成功")});
    }
    // init does not touch the master data, so CUSTOM is put back here for the tests that follow.
    useMasterData(true);
    for (const MRVHttpCustomBroker &b : MRVUserManager::instance()->getCustomBrokers()) {
        if (b.serverName == QStringLiteral("无表柜台"))
            QVERIFY(MRVHttpUserCenter::deleteCustomBroker(b.id, m_peer->token).isSuccess());
    }
}

// ---- account dialog ----

void TestAccountDialogs::customBrokerWithoutPinyinIsListed()
{
    const MRVHttpCustomBroker stars = addStoredCustomBroker(QStringLiteral("★★★"), QStringLiteral("6262"));
    QVERIFY(stars.id > 0);
    {
        BrokerSelectDialog picker(nullptr);
        // A name that yields no letter is filed under “#”, after the user's lettered brokers and
        // before those of RH and JYS.
        QCOMPARE(tableTexts(picker.customTableWidget()),
                 QStringList({"B|备用柜台||", "M|模拟柜台||", "#|★★★||", "N|南屿期货||", "D|东澜期货||"}));
    }
    QVERIFY(MRVHttpUserCenter::deleteCustomBroker(stars.id, m_peer->token).isSuccess());
}

void TestAccountDialogs::accountValidation()
{
    AccountInputDialog dialog({}, nullptr);
    Ui::AccountInputDialog *ui = dialog.form();
    QVERIFY(ui->lblErrorMessage->text().isEmpty());
    // The first broker of the list is preselected; 云端 is the default road.
    QCOMPARE(ui->lblBrokerName->text(), QStringLiteral("华岚期货"));
    QCOMPARE(ui->cboBrokerDetail->currentText(), QStringLiteral("华岚期货  【0022】"));
    QVERIFY(ui->rdoRemoteLogin->isChecked());
    QCOMPARE(ui->cboRelayServer->count(), 0);

    // Blanks alone count as no account. No password has been entered yet either, but the account
    // is checked first, so the message is about the account.
    ui->edtAccount->setText(QStringLiteral("   "));
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("请输入资金账号"));
    ui->edtAccount->setText(QStringLiteral("90001"));
    ui->edtPassword->setText(QStringLiteral("  "));
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("请输入资金密码"));
    ui->edtPassword->setText(QStringLiteral("pw"));
    // The local road's counter takes 12 characters of account: a longer one is refused, not cut.
    ui->rdoLocalLogin->setChecked(true);
    ui->edtAccount->clear();
    // Thirteen characters, one above the local limit, typed key by key so that the field's own
    // limits apply as they would for a user.
    QTest::keyClicks(ui->edtAccount, QStringLiteral("1234567890123"));
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("本地端的交易账号最长12个字符"));
    // The long account stays in the field. On the remote road its length is accepted, so the next
    // press gets as far as the check of the account limit.
    ui->rdoRemoteLogin->setChecked(true);
    // One account held against a limit of one: no room for another.
    MRVHttpAccount held;
    held.id = 991;
    held.accountName = QStringLiteral("held");
    held.localRemoteType = 2;
    MRVTraderDataManager::getInstance()->addAccountInit({held}, {});
    MRVUserManager::instance()->setMaxAccount(1);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("您的账户数已经达到上限"));
    QVERIFY(!m_peer->server.requestLog().join('\n').contains(QStringLiteral("account/add")));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestAccountDialogs::accountUserCentreFaults_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<UserCentreFault::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    // Runs the same faults against add and edit, with the road's name in the row title. The {name}
    // mark in a label is replaced by the account name in the test, because that name differs per
    // row.
    for (const bool edit : {false, true}) {
        const char *road = edit ? "edit " : "add ";
        QTest::newRow(qPrintable(QString(road) + "200 with message"))
            << edit << UserCentreFault::CodeWithMessage << 0 << "服务器内部错误";
        QTest::newRow(qPrintable(QString(road) + "200 without message"))
            << edit << UserCentreFault::CodeWithoutMessage << 0 << "未能收到服务器端的响应";
        QTest::newRow(qPrintable(QString(road) + "500")) << edit << UserCentreFault::Status << 500 << "服务器端发生错误";
        // An add without an answer may yet be stored: the dialog says so.
        QTest::newRow(qPrintable(QString(road) + "late"))
            << edit << UserCentreFault::Delay << 0
            << (edit ? "服务器端发生错误" : "服务器端发生错误，账户{name}可能已经保存，再次添加时会先核对");
        QTest::newRow(qPrintable(QString(road) + "404"))
            << edit << UserCentreFault::Status << 404 << "服务器端发生错误,错误码404";
    }
}

void TestAccountDialogs::accountUserCentreFaults()
{
    QFETCH(bool, edit);
    QFETCH(UserCentreFault::Kind, kind);
    QFETCH(int, status);
    QFETCH(QString, label);
    UserCentreFault fault(kind);
    fault.status = status;
    const MRVHttpAccount fixture = storedAccount(1);
    QCOMPARE(fixture.id, qint64(1));
    MRVTraderDataManager::getInstance()->addAccount(fixture);
    // Taken after account 1 is in the hub, so a failed add or edit must leave it at the same
    // number.
    const int accounts = MRVTraderDataManager::getInstance()->getAccountCount();

    std::unique_ptr<AccountInputDialog> dialog =
        edit ? std::make_unique<AccountInputDialog>(QList<MRVHttpRelayServer>(), fixture, nullptr)
             : std::make_unique<AccountInputDialog>(QList<MRVHttpRelayServer>(), nullptr);
    dialog->show();
    Ui::AccountInputDialog *ui = dialog->form();
    // A name of its own per row: a late add of an earlier row is stored, and a read-back would find it.
    static int rows = 0;
    // Gives 91001 for the first row, 91002 for the second and so on; the counter is static and so
    // lives across the data rows.
    const QString name = QStringLiteral("9100%1").arg(++rows);
    ui->edtAccount->setText(name);
    ui->edtPassword->setText(QStringLiteral("pw"));
    // The client's 5 s time-out, shortened; the reply comes later still.
    fault.delayMs = 3000;
    // The delay of 3000 ms is three times this limit, so the client gives up first and the dialog
    // sees no answer.
    Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
    const QString path = edit ? QStringLiteral("account/update") : QStringLiteral("account/add");
    // Counted before the click. For the delayed rows the wait below ends once one more request of
    // this path is in the log.
    const int served = m_peer->server.requestLog().filter(path).size();
    m_peer->server.setFault(path, fault);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    Corvash::Http::HttpClient::setDefaultTimeoutMs(Corvash::Http::HttpClient::defaultTimeoutMs);
    m_peer->server.clearFaults();
    // A late request is still stored after its time-out: let it land here, not in a later test.
    if (fault.kind == UserCentreFault::Delay)
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->server.requestLog().filter(path).size(), served + 1, 15000);
    QCOMPARE(ui->lblErrorMessage->text(), label.replace(QStringLiteral("{name}"), name));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(ui->edtAccount->text(), name);
    QCOMPARE(MRVTraderDataManager::getInstance()->getAccountCount(), accounts);
    QVERIFY(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(1));
    // A late update may still have been stored with the new name, but the hub keeps the old one
    // because the dialog did not get a good answer.
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(1)->account.accountName,
             fixture.accountName);
    QVERIFY(m_boxes.isEmpty());
}

void TestAccountDialogs::addPutsTheStoredRecordIntoTheHub()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QSignalSpy changed(hub, &MRVTraderDataManager::accountChanged);
    AccountInputDialog dialog(MRVHttpUserCenter::getRelayServer(m_peer->userId(), m_peer->token).data, nullptr);
    Ui::AccountInputDialog *ui = dialog.form();
    QCOMPARE(ui->cboRelayServer->count(), 1);
    // Blanks are put around account, password and memo to show which are trimmed: account and memo
    // are, the password is not.
    ui->edtAccount->setText(QStringLiteral(" 90003 "));
    ui->edtPassword->setText(QStringLiteral(" pw "));
    ui->edtMemo->setText(QStringLiteral(" 新账户 "));
    ui->rdoLocalLogin->setChecked(true);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QString());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(hub->getAccountCount(), 1);
    const MRVHttpAccount inHub = hub->getAllAccounts().first();
    QVERIFY(inHub.id > 9); // the user centre's new id, not the 0 the dialog sent
    QCOMPARE(inHub.accountName, QStringLiteral("90003"));

    // The password is stored as typed, the other texts trimmed; an edit shows and keeps it.
    const MRVHttpAccount stored = storedAccount(inHub.id);
    QCOMPARE(stored.accountPassword, QStringLiteral(" pw "));
    QCOMPARE(stored.memo, QStringLiteral("新账户"));
    QCOMPARE(stored.brokerid, QStringLiteral("0022"));
    // 1 stands for the local road chosen above, and the edit dialog opened on this record shows
    // that road again.
    QCOMPARE(int(stored.localRemoteType), 1);
    QCOMPARE(stored.relayServerId, qint64(0)); // DEZ is no relay type
    {
        AccountInputDialog edit({}, stored, nullptr);
        QCOMPARE(edit.form()->edtPassword->text(), QStringLiteral(" pw "));
        QVERIFY(edit.form()->rdoLocalLogin->isChecked());
        edit.form()->edtMemo->setText(QStringLiteral("改过"));
        QTest::mouseClick(edit.form()->okButton, Qt::LeftButton);
        QCOMPARE(edit.result(), int(QDialog::Accepted));
    }
    QCOMPARE(storedAccount(inHub.id).accountPassword, QStringLiteral(" pw "));
    QCOMPARE(hub->findTraderDataByAccountID(inHub.id)->account.memo, QStringLiteral("改过"));
    QVERIFY(MRVHttpUserCenter::deleteAccountPlain(inHub.id, m_peer->token).isSuccess());
}

void TestAccountDialogs::editKeepsAnUnknownBroker()
{
    // Account 2 is a cloud account behind relay 1; its broker is not in the list (any more).
    MRVHttpAccount account = storedAccount(2);
    QCOMPARE(account.relayServerId, qint64(1));
    // 5555 belongs to none of the simulated brokers. The changed record goes to both the user
    // centre and the hub before the dialog opens on it.
    account.brokerid = QStringLiteral("5555");
    QVERIFY(MRVHttpUserCenter::updateAccount(account, m_peer->token).isSuccess());
    MRVTraderDataManager::getInstance()->addAccount(account);
    {
        AccountInputDialog dialog(MRVHttpUserCenter::getRelayServer(m_peer->userId(), m_peer->token).data, account,
                                  nullptr);
        Ui::AccountInputDialog *ui = dialog.form();
        QCOMPARE(ui->cboBrokerDetail->count(), 1);
        // With no known name to show, the entry is the bare broker ID, and saving without a new
        // choice writes it back.
        QCOMPARE(ui->cboBrokerDetail->currentText(), QStringLiteral("5555"));
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    MRVHttpAccount stored = storedAccount(2);
    QCOMPARE(stored.brokerid, QStringLiteral("5555"));
    QCOMPARE(stored.customBrokerId, qint64(0));
    QCOMPARE(stored.relayServerId, qint64(1));
    // Picking another broker replaces it.
    {
        // No relay servers are passed in this time, and QS is no relay type either, so the new
        // broker is stored with relay 0 in place of 1.
        AccountInputDialog dialog({}, stored, nullptr);
        whenModal<BrokerSelectDialog>([](BrokerSelectDialog *picker) {
            QTableWidget *qs = tabTable(*picker, 2);
            qs->itemClicked(findCell(qs, QStringLiteral("国岭君和")));
            picker->form()->okButton->click();
        });
        QTest::mouseClick(dialog.form()->btnSelectBroker, Qt::LeftButton);
        QCOMPARE(dialog.form()->lblBrokerName->text(), QStringLiteral("国岭君和"));
        QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    stored = storedAccount(2);
    QCOMPARE(stored.brokerid, QStringLiteral("8888"));
    QCOMPARE(stored.relayServerId, qint64(0));

    // A stored record without any broker leaves nothing to keep: the dialog says what is missing at
    // once and again on 确定, and stores nothing until a server is picked.
    {
        MRVHttpAccount bare = stored;
        bare.brokerid.clear();
        AccountInputDialog dialog({}, bare, nullptr);
        Ui::AccountInputDialog *ui = dialog.form();
        QCOMPARE(ui->cboBrokerDetail->count(), 0);
        QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("账户的交易服务器已不存在，请重新选择交易服务器"));
        // This test has already sent updates, so the number of requests is compared and not the
        // mere absence of one.
        const int updates = m_peer->server.requestLog().filter(QStringLiteral("account/update")).size();
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("请选择交易服务器"));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_peer->server.requestLog().filter(QStringLiteral("account/update")).size(), updates);
    }
    // Account 2 goes back to broker 9999 and relay 1; secondRecordOfOneAccountIsRefused checks for
    // that broker ID.
    stored.brokerid = QStringLiteral("9999");
    stored.relayServerId = 1;
    QVERIFY(MRVHttpUserCenter::updateAccount(stored, m_peer->token).isSuccess());
}

void TestAccountDialogs::editKeepsTheCustomBrokerId()
{
    // Account 5 runs on custom broker 1 (broker ID 7777); another custom broker, sorted first,
    // shares the broker ID.
    const MRVHttpCustomBroker twin = addStoredCustomBroker(QStringLiteral("Alpha柜台"), QStringLiteral("7777"));
    QVERIFY(twin.id > 0);
    const MRVHttpAccount account = storedAccount(5);
    QCOMPARE(account.customBrokerId, qint64(1));
    MRVTraderDataManager::getInstance()->addAccount(account);
    {
        AccountInputDialog dialog({}, account, nullptr);
        // A search by broker ID 7777 would meet the twin first and show “Alpha柜台”. The name 模拟柜台
        // shows that customBrokerId decides.
        QCOMPARE(dialog.form()->lblBrokerName->text(), QStringLiteral("模拟柜台"));
        QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    MRVHttpAccount stored = storedAccount(5);
    QCOMPARE(stored.customBrokerId, qint64(1));
    QCOMPARE(stored.brokerid, QStringLiteral("7777"));

    // Its own custom broker gone, the account is not moved to the twin that shares the broker ID: the
    // stored broker stays, shown by its ID, until the user picks another.
    stored.customBrokerId = 99;
    // No custom broker has id 99, which is what the account looks like after its own broker was
    // deleted.
    QVERIFY(MRVHttpUserCenter::updateAccount(stored, m_peer->token).isSuccess());
    MRVTraderDataManager::getInstance()->updateAccount(stored);
    {
        AccountInputDialog dialog({}, stored, nullptr);
        QCOMPARE(dialog.form()->cboBrokerDetail->count(), 1);
        QCOMPARE(dialog.form()->cboBrokerDetail->currentText(), QStringLiteral("7777"));
        QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    stored = storedAccount(5);
    // Saving keeps both the id that leads nowhere and the broker ID; neither 0 nor the twin's id
    // takes its place.
    QCOMPARE(stored.customBrokerId, qint64(99));
    QCOMPARE(stored.brokerid, QStringLiteral("7777"));
    // Account 5 gets its own custom broker back before the twin is deleted, so the fixtures are as
    // they were.
    stored.customBrokerId = 1;
    QVERIFY(MRVHttpUserCenter::updateAccount(stored, m_peer->token).isSuccess());
    QVERIFY(MRVHttpUserCenter::deleteCustomBroker(twin.id, m_peer->token).isSuccess());
}

void TestAccountDialogs::relayTypeCase_data()
{
    QTest::addColumn<QString>("defGroup");
    QTest::addColumn<bool>("relay");
    QTest::newRow("listed type") << "RH" << true;
    // The relay list in the master data says “RH”; the lower-case form must match it too.
    QTest::newRow("lower-case entry") << "rh" << true;
    QTest::newRow("other type") << "QS" << false;
}

void TestAccountDialogs::relayTypeCase()
{
    QFETCH(QString, defGroup);
    QFETCH(bool, relay);
    AccountInputDialog dialog(MRVHttpUserCenter::getRelayServer(m_peer->userId(), m_peer->token).data, nullptr);
    Ui::AccountInputDialog *ui = dialog.form();
    // A copy of the RH broker 7070 with just its defGroup replaced, so the three rows differ in
    // nothing but the type.
    MRVTradeBrokerInfo entry = MRVBrokerInfoManager::getInstance()->getBrokerInfo(QStringLiteral("7070"));
    entry.defGroup = defGroup;
    // Stands in for a choice in the picker: the name with its one entry, and that entry as the
    // selected one.
    dialog.setBrokerInfo(MRVBrokerInfoManager::BrokerInfoByName{entry.brokerName, {entry}}, entry);
    QCOMPARE(ui->cboRelayServer->isEnabled(), relay);
    // The stored relay follows the entry's type, not the combo's enabled state.
    ui->cboRelayServer->setEnabled(!relay);
    ui->edtAccount->setText(QStringLiteral("90004"));
    ui->edtPassword->setText(QStringLiteral("pw"));
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // cleanup empties the hub after each test, so the first account is the one just added.
    const MRVHttpAccount inHub = MRVTraderDataManager::getInstance()->getAllAccounts().first();
    QCOMPARE(storedAccount(inHub.id).relayServerId, relay ? qint64(1) : qint64(0));
    // Each row stores 90004 at broker 7070, so a record left behind would make the next add a
    // duplicate.
    QVERIFY(MRVHttpUserCenter::deleteAccountPlain(inHub.id, m_peer->token).isSuccess());
}

void TestAccountDialogs::addRunsThePicker()
{
    AccountInputDialog dialog({}, nullptr);
    whenModal<BrokerSelectDialog>([](BrokerSelectDialog *picker) { picker->form()->cancelButton->click(); });
    QTest::mouseClick(dialog.form()->btnSelectBroker, Qt::LeftButton);
    QCOMPARE(dialog.form()->lblBrokerName->text(), QStringLiteral("华岚期货"));
    whenModal<BrokerSelectDialog>([](BrokerSelectDialog *picker) {
        QTableWidget *custom = picker->customTableWidget();
        custom->itemClicked(findCell(custom, QStringLiteral("备用柜台")));
        picker->form()->okButton->click();
    });
    QTest::mouseClick(dialog.form()->btnSelectBroker, Qt::LeftButton);
    QCOMPARE(dialog.form()->lblBrokerName->text(), QStringLiteral("备用柜台"));
    QCOMPARE(dialog.form()->cboBrokerDetail->currentText(), QStringLiteral("备用柜台  【7778】"));
    // The entry behind the text carries the custom broker's id, which tells it from another broker
    // with the same broker ID.
    QCOMPARE(dialog.form()->cboBrokerDetail->currentData().value<MRVTradeBrokerInfo>().customBrokerId, qint64(2));
}

void TestAccountDialogs::secondRecordOfOneAccountIsRefused()
{
    // Accounts 1 and 2 are both at broker 9999 (account 1's name is what earlier edits left).
    const MRVHttpAccount first = storedAccount(1);
    const MRVHttpAccount second = storedAccount(2);
    QCOMPARE(first.brokerid, QStringLiteral("9999"));
    QCOMPARE(second.brokerid, QStringLiteral("9999"));
    MRVTraderDataManager::getInstance()->addAccountInit({first, second}, {});
    const QString refused = QStringLiteral("该账户已存在：期货公司9999的交易账号%1已在账户列表中，同一资金账户只能有一条记录")
                                .arg(first.accountName);
    // init emptied the log, so 0 below means that the dialog refused the account without asking
    // the user centre.
    const auto requests = [this](const char *path) {
        return m_peer->server.requestLog().filter(QLatin1String(path)).size();
    };
    {
        AccountInputDialog edit({}, second, nullptr);
        edit.show();
        Ui::AccountInputDialog *ui = edit.form();
        // Account 2 takes over account 1's name. With the same broker 9999 that would make two
        // records of one account.
        ui->edtAccount->clear();
        QTest::keyClicks(ui->edtAccount, first.accountName);
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(ui->lblErrorMessage->text(), refused);
        QCoreApplication::processEvents(); // the layout follows the message first
        QVERIFY(edit.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/account-dialog-second-record.png")));
        // Wider than the dialog: shown whole over two lines, not cut at the edge.
        QCOMPARE(drawnLines(ui->lblErrorMessage), 2);
        QCOMPARE(edit.result(), int(QDialog::Rejected));
        QCOMPARE(requests("account/update"), 0);
    }
    {
        AccountInputDialog add({}, nullptr);
        add.show();
        // The add dialog starts on 华岚期货 (0022), which is not the broker of the first record. 华岳期货
        // has to be picked to get to broker 9999 and the clash.
        whenModal<BrokerSelectDialog>([](BrokerSelectDialog *picker) {
            QTableWidget *dez = tabTable(*picker, 0);
            dez->itemClicked(findCell(dez, QStringLiteral("华岳期货")));
            picker->form()->okButton->click();
        });
        QTest::mouseClick(add.form()->btnSelectBroker, Qt::LeftButton);
        QTest::keyClicks(add.form()->edtAccount, first.accountName);
        QTest::keyClicks(add.form()->edtPassword, QStringLiteral("pw"));
        QTest::mouseClick(add.form()->okButton, Qt::LeftButton);
        QCOMPARE(add.form()->lblErrorMessage->text(), refused);
        QCOMPARE(requests("account/add"), 0);
    }
    QCOMPARE(storedAccount(2).accountName, second.accountName);
    QCOMPARE(MRVTraderDataManager::getInstance()->getAccountCount(), 2);

    // The user centre's update refuses it too, as its add does.
    MRVHttpAccount twin = second;
    // Sent past the dialog, straight to the user centre, whose reply carries the shorter message
    // without broker and account.
    twin.accountName = first.accountName;
    const MRVHttpResult update = MRVHttpUserCenter::updateAccount(twin, m_peer->token);
    QVERIFY(!update.isSuccess());
    QCOMPARE(update.message, QStringLiteral("该账户已存在"));
    QCOMPARE(storedAccount(2).accountName, second.accountName);
}

void TestAccountDialogs::untouchedFieldsGoBackAsStored()
{
    // A password longer than the field's 20 characters, and texts with blanks at their ends.
    MRVHttpAccount account = storedAccount(3);
    const MRVHttpAccount original = account;
    const QString longPassword = QStringLiteral("Abcdefghij0123456789-xyz!%");
    QCOMPARE(longPassword.size(), 26);
    account.accountPassword = longPassword;
    account.appid = QStringLiteral(" app ");
    QVERIFY(MRVHttpUserCenter::updateAccount(account, m_peer->token).isSuccess());
    MRVTraderDataManager::getInstance()->addAccount(account);
    {
        AccountInputDialog edit({}, account, nullptr);
        edit.show();
        Ui::AccountInputDialog *ui = edit.form();
        QCOMPARE(ui->edtPassword->text(), longPassword);
        // The memo is the one field touched. The save must hand back the password and the appid as
        // they were stored, not as the fields might cut or trim them.
        ui->edtMemo->clear();
        QTest::keyClicks(ui->edtMemo, QStringLiteral("memo only"));
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(edit.result(), int(QDialog::Accepted));
    }
    const MRVHttpAccount stored = storedAccount(3);
    QCOMPARE(stored.accountPassword, longPassword);
    QCOMPARE(stored.appid, QStringLiteral(" app "));
    QCOMPARE(stored.memo, QStringLiteral("memo only"));
    QCOMPARE(MRVTraderDataManager::getInstance()->findTraderDataByAccountID(3)->account.accountPassword, longPassword);
    QVERIFY(MRVHttpUserCenter::updateAccount(original, m_peer->token).isSuccess());
}

// Each add's first answer comes after the client's time-out, and the user centre stores the record
// after the dialog's read-back; the user presses OK again: the stored record is filed, not doubled.
void TestAccountDialogs::aRetriedAddStoresOneRecord()
{
    // Counts in the user centre's own database, past the HTTP interface. A query that fails gives
    // -1, which cannot be taken for 0 or 1 records.
    const auto count = [this](const QString &sql) {
        int n = -1;
        m_peer->server.withDatabase([&](QSqlDatabase &db) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                n = q.value(0).toInt();
        });
        return n;
    };
    // Delays the next request of the path by 2500 ms with a client limit of 1000 ms, so the first
    // press times out. With times at 1 the second press gets a normal answer. The short limit
    // stays until cleanup.
    const auto lateOnce = [this](const char *path) {
        UserCentreFault late(UserCentreFault::Delay);
        late.delayMs = 2500;
        late.times = 1;
        Corvash::Http::HttpClient::setDefaultTimeoutMs(1000);
        m_peer->server.setFault(QLatin1String(path), late);
    };

    // An account.
    {
        AccountInputDialog dialog({}, nullptr);
        dialog.show();
        QTest::keyClicks(dialog.form()->edtAccount, QStringLiteral("90077"));
        QTest::keyClicks(dialog.form()->edtPassword, QStringLiteral("pw"));
        lateOnce("account/add");
        QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
        QCOMPARE(dialog.form()->lblErrorMessage->text(),
                 QStringLiteral("服务器端发生错误，账户90077可能已经保存，再次添加时会先核对"));
        // Waits until the delayed add has been stored. Pressing OK earlier could find no record
        // yet and send a second add.
        QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM uc_account WHERE accountName = '90077'"), 1, 10000);
        // This press finds the stored account and accepts the dialog; the count after the block is
        // still 1.
        QTest::mouseClick(dialog.form()->okButton, Qt::LeftButton);
        QCOMPARE(dialog.form()->lblErrorMessage->text(), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM uc_account WHERE accountName = '90077'"), 1);
    // The hub must hold the account once too, under the id of the stored record, which the delete
    // below uses.
    const QList<MRVHttpAccount> held = MRVTraderDataManager::getInstance()->getAllAccounts();
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().accountName, QStringLiteral("90077"));
    QVERIFY(MRVHttpUserCenter::deleteAccountPlain(held.first().id, m_peer->token).isSuccess());

    // An account group.
    {
        NewAccountGroup dialog(nullptr);
        dialog.show();
        dialog.form()->accountGroupName->setText(QStringLiteral("重试组")); // keyClicks types Latin-1 only
        lateOnce("accountgroup/add");
        QTest::mouseClick(dialog.form()->accountGroupOK, Qt::LeftButton);
        QCOMPARE(dialog.form()->lblErrorMessage->text(),
                 QStringLiteral("服务器端发生错误，账户组“重试组”可能已经保存，再次添加时会先核对"));
        QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM uc_account_group WHERE accountGroupName = '重试组'"), 1,
                                  10000);
        QTest::mouseClick(dialog.form()->accountGroupOK, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM uc_account_group WHERE accountGroupName = '重试组'"), 1);
    const MRVAccountGroupField group = MRVUserAccountGroupManager::instance()->getAccountGroupFieldList().last();
    QCOMPARE(group.accountGroupName, QStringLiteral("重试组"));
    QVERIFY(MRVHttpAccountGroup::deleteAccountGroup(group.id, m_peer->token).isSuccess());

    // A custom broker.
    {
        CustomBrokerDialog dialog(nullptr);
        dialog.show();
        Ui::CustomBrokerDialog *ui = dialog.form();
        dialog.loadCustomBroker();
        ui->edtBrokerServerName->setText(QStringLiteral("重试柜台")); // keyClicks types Latin-1 only
        QTest::keyClicks(ui->edtBrokerID, QStringLiteral("6161"));
        QTest::keyClicks(ui->edtTradeServer, QStringLiteral("127.0.0.1:41205"));
        QTest::mouseClick(ui->btnTradeServerAdd, Qt::LeftButton);
        lateOnce("custombroker/add");
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        // This dialog reports in a message box, where the other two use a label.
        QCOMPARE(boxTexts(), QStringList{"添加错误/服务器端发生错误，服务器“重试柜台”可能已经保存，再次添加时会先核对"});
        QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM uc_custom_broker WHERE serverName = '重试柜台'"), 1,
                                  10000);
        QTest::mouseClick(ui->okButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM uc_custom_broker WHERE serverName = '重试柜台'"), 1);
    qint64 brokerId = 0;
    // Keeps the id of the broker with this name and leaves the value alone for the others; 0 after
    // the loop means it was not found.
    for (const MRVHttpCustomBroker &b : MRVUserManager::instance()->getCustomBrokers())
        brokerId = b.serverName == QStringLiteral("重试柜台") ? b.id : brokerId;
    QVERIFY(brokerId > 0);
    QVERIFY(MRVHttpUserCenter::deleteCustomBroker(brokerId, m_peer->token).isSuccess());
}

void TestAccountDialogs::newAccountGroup()
{
    MRVUserAccountGroupManager *groups = MRVUserAccountGroupManager::instance();
    const int cached = groups->getAccountGroupFieldList().size();
    NewAccountGroup dialog(nullptr);
    Ui::NewAccountGroupClass *ui = dialog.form();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("新增账户组"));
    QVERIFY(ui->lblErrorMessage->text().isEmpty());
    ui->accountGroupName->setText(QStringLiteral("   "));
    QTest::mouseClick(ui->accountGroupOK, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("账户组名称不能为空"));

    // The failed save leaves the dialog open with the typed name, so the next press tries the same
    // text again without the fault.
    m_peer->server.setFault(QStringLiteral("accountgroup/add"), UserCentreFault(UserCentreFault::Status));
    ui->accountGroupName->setText(QStringLiteral(" 日内组 "));
    QTest::mouseClick(ui->accountGroupOK, Qt::LeftButton);
    QCOMPARE(ui->lblErrorMessage->text(), QStringLiteral("服务器端发生错误"));
    QCOMPARE(groups->getAccountGroupFieldList().size(), cached);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    m_peer->server.clearFaults();
    QTest::mouseClick(ui->accountGroupOK, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(groups->getAccountGroupFieldList().size(), cached + 1);
    const MRVAccountGroupField added = groups->getAccountGroupFieldList().last();
    QCOMPARE(added.accountGroupName, QStringLiteral("日内组"));
    QVERIFY(added.id > 0);
    QCOMPARE(added.userId, qint64(UserPeer::userIdValue)); // the logged-in user's
    bool stored = false;
    // Looks the group up in a new answer from the user centre, so that a group added to the cache
    // alone would be noticed.
    for (const MRVAccountGroupField &g :
         MRVHttpAccountGroup::getAccountGroupField(m_peer->userId(), m_peer->token).groups)
        stored = stored || (g.id == added.id && g.accountGroupName == added.accountGroupName);
    QVERIFY(stored);
    QVERIFY(MRVHttpAccountGroup::deleteAccountGroup(added.id, m_peer->token).isSuccess());
}

void TestAccountDialogs::screenshots()
{
    const QList<MRVHttpRelayServer> relays = MRVHttpUserCenter::getRelayServer(m_peer->userId(), m_peer->token).data;
    // A failing QVERIFY returns from the lambda and not from the test: the failure is recorded,
    // and the remaining dialogs are still captured. KORVEL_SCREENSHOT_DIR must be a string
    // literal, as it is joined with the file name pattern at compile time.
    auto shoot = [](QWidget *w, const char *name) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
    };
    {
        AccountInputDialog add(relays, nullptr);
        add.form()->edtAccount->setText(QStringLiteral("90005"));
        add.showErrorMessage(QStringLiteral("请输入资金密码"));
        shoot(&add, "account-dialog-add");
    }
    {
        AccountInputDialog edit(relays, storedAccount(2), nullptr);
        shoot(&edit, "account-dialog-edit");
    }
    {
        BrokerSelectDialog picker(nullptr);
        QTableWidget *dez = tabTable(picker, 0);
        // A choice is made first, so the picture has a filled detail list and an enabled OK
        // button.
        dez->itemClicked(findCell(dez, QStringLiteral("华岳期货")));
        shoot(&picker, "broker-picker");
    }
    {
        CustomBrokerDialog custom(nullptr);
        custom.editMode = 1;
        custom.customBroker = MRVUserManager::instance()->findCustomBroker(1);
        custom.loadCustomBroker();
        shoot(&custom, "custom-broker-dialog");
    }
    {
        NewAccountGroup group(nullptr);
        group.form()->accountGroupName->setText(QStringLiteral("日内组"));
        shoot(&group, "new-account-group");
    }
}

// The dialogs are widgets, so a QApplication is needed. The moc include below is required because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
