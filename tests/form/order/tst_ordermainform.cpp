// The stand-alone order window against the simulated quote server: its widget tree, the volume
// pop-up, how it follows instruments, the favourites menu and button, the close and reverse
// frames, and the quote side (subscriptions, snapshots with their backup, pushes, refusals).
#include "custom/mrvmenurunner.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/order/ordermainform.h"
#include "manager/mrvaccountvolumelimits.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "support/wheelinput.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "ui_orderconfirmdialog.h"
#include "ui_ordermainform.h"
#include "util/mrvstartupvalues.h"
#include "util/mrvstringutil.h"

#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QtTest>
#include <memory>

using namespace sim;

namespace {

struct Box
{
    QString title;
    QString text;
};

MRVInvestorPositionModel held(const QString &instrument, int direction, int td, int yd)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_tdPosition = td;
    p.m_ydPosition = yd;
    p.m_position = td + yd;
    return p;
}

} // namespace

class TestOrderMainForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void widgetTree();
    void aWorkingRowThePeersListLacksEnds();
    void screenshots();
    void selectedOrderRowShowsItsSelection();
    void typedInstrument_data();
    void typedInstrument();
    void disabledControlsLookDisabled();
    void volumePopup();
    void followRules_data();
    void followRules();
    void favouritesMenu();
    void favouritesButton();
    void closeFrames_data();
    void closeFrames();
    void closableVolumes();
    void confirmationOffersTheWindowsTotal();
    void totalShowsWhatIsSent();
    void stoppedAccountBlocksNoOrder();
    void wheelChangesOnlyTheFocusedBox();
    void firstFocusIsTheInstrument();
    void subscriptionMoves();
    void quickSwitchesLeaveTheLastSubscribed();
    void droppedConnectionRegistersAgain();
    void snapshotFallsBackOnce_data();
    void snapshotFallsBackOnce();
    void pushFilter();
    void windowHoldsTheNewestQuote_data();
    void windowHoldsTheNewestQuote();
    void refusalCommitsNothing();
    void logoutWhileQuotesStream();
    void deletedWithTheCaretInThePriceBox();
    void reopenedAfterLettingGoShowsNothingOfIt_data();
    void reopenedAfterLettingGoShowsNothingOfIt();

private:
    std::unique_ptr<OrderMainForm> window(const QString &id = QString());
    QStringList serverSubscriptions() const;
    int requests(quint8 command) const;
    void addReadyAccount(qint64 id, int ratio, const QList<MRVInvestorPositionModel> &positions);
    Ui::OrderMainForm *ui(OrderMainForm *w) const { return w->form(); }

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<SimPeers> m_peers;
    std::unique_ptr<QuoteMarket> m_market;
    QDateTime m_marketStart; // where every case holds the market's clock
    MRVQuoteManager *m_manager = nullptr;
    QList<Box> m_boxes;
    QList<QStringList> m_menus; // the visible entries of every menu run
    QStringList m_confirms; // what each confirmation offered: instrument, side and action
    QString m_confirmTotal;   // the last confirmation's total and its rows' volumes
    QList<int> m_confirmVolumes;
    std::function<QAction *(QMenu *)> m_pick;
};

void TestOrderMainForm::initTestCase()
{
    registerSharedMetaTypes();
    // Margin requests of the ready accounts go to the trader manager, which refuses them (-1000).
    MRVTraderManager::getInstance()->init();
    m_workspace = std::make_unique<TestWorkspace>();
    m_peers = std::make_unique<SimPeers>();
    QVERIFY(m_peers->start());
    m_market = std::make_unique<QuoteMarket>(m_peers->quote());
    m_marketStart = m_market->clock();
    // No case waits for the command time-out; a loaded machine answers late.
    m_manager = startProgramQuotes(m_peers->ports().quote, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 10000);
    QTRY_COMPARE(int(m_manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << Box{box.title, box.text};
        return QMessageBox::Ok;
    });
    // The order handlers' confirmations are read, then cancelled: these tests send nothing.
    OrderConfirmDialog::setRunner([this](OrderConfirmDialog *dialog) {
        QStringList detail = dialog->form()->lblOrderDetail->text().split(QStringLiteral("，"));
        detail.removeAt(1); // the price follows the quote
        m_confirms << detail.join(' ');
        m_confirmTotal = dialog->form()->lblOrderVolumeTotal->text();
        m_confirmVolumes.clear();
        for (int row = 0; row < dialog->rowCount(); ++row)
            m_confirmVolumes << dialog->volumeBox(row)->value();
        return int(QDialog::Rejected);
    });
    MRVMenuRunner::setChooser([this](QMenu *menu, const QPoint &) -> QAction * {
        QStringList shown;
        for (QAction *a : menu->actions()) {
            if (a->isVisible())
                shown << a->text();
        }
        m_menus << shown;
        return m_pick ? m_pick(menu) : nullptr;
    });
}

void TestOrderMainForm::init()
{
    m_boxes.clear();
    m_menus.clear();
    m_confirms.clear();
    m_pick = nullptr;
    m_peers->quote().resetHandlers();
    QVERIFY(holdMarketClock(m_peers->quote(), *m_market, m_marketStart, m_manager));
    m_peers->quote().clearScripts();
    m_peers->quoteServer().clearFault();
}

void TestOrderMainForm::cleanup()
{
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}

void TestOrderMainForm::cleanupTestCase()
{
    MRVMessageBox::setPresenter({});
    MRVMenuRunner::setChooser({});
    OrderConfirmDialog::setRunner({});
    QVERIFY(stopProgramQuotes());
}

void TestOrderMainForm::deletedWithTheCaretInThePriceBox()
{
    // The close deletes an active window whose price box holds the focus: the focus leaving the
    // box as the window goes must not reach the window's half-destroyed parts.
    auto w = window(QStringLiteral("rb2410"));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QDoubleSpinBox *box = ui(w.get())->spnPriceInput;
    QTRY_VERIFY(box->isEnabled());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, QStringLiteral("3"));
    w.reset();
}

std::unique_ptr<OrderMainForm> TestOrderMainForm::window(const QString &id)
{
    auto w = std::make_unique<OrderMainForm>(id, nullptr);
    w->showForm();
    return w;
}

QStringList TestOrderMainForm::serverSubscriptions() const
{
    return quoteServerSubscriptions(*m_peers, m_manager->getSessionId());
}

int TestOrderMainForm::requests(quint8 command) const
{
    return quoteServerRequests(*m_peers, command);
}

void TestOrderMainForm::addReadyAccount(qint64 id, int ratio, const QList<MRVInvestorPositionModel> &positions)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a;
    a.id = id;
    // Each its own real account: the fan-out sends to one record per account name and broker.
    a.accountName = QString::number(id);
    a.localRemoteType = 2;
    MRVTraderDataManager::TraderData *td = hub->addAccount(a);
    td->multiplier = ratio;
    hub->setAccountChecked(a, true);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    hub->slotTraderPositionInit(td->id, positions);
}

// A new session's whole list lacks a row's working order (the peer ended it unheard): the row
// ends; a listed one stays working. A replay of the book while the account is down changes nothing.
void TestOrderMainForm::aWorkingRowThePeersListLacksEnds()
{
    addReadyAccount(931, 100, {});
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(931);
    auto w = window();
    const auto order = [](const QString &id, int customNo) {
        MRVOrderModel o;
        o.m_orderID = id;
        o.m_instrumentCode = QStringLiteral("rb2405");
        o.volumn = 1;
        o.volumnLeft = 1;
        o.custom = customNo;
        return o;
    };
    hub->slotTraderOrderInit(td->id, {});
    for (int no : {0x5678900, 0x5678910}) {
        QVERIFY(w->addOrderListTableRow(no, td->id, QStringLiteral("a931"),
                                        MRVInstrumentResolver::resolve(QStringLiteral("rb2405")), TradeDirectionBuy,
                                        TradeOffsetOpen, 3500, 1, TradeOrderLimitPrice, TradeHedgeSpeculation,
                                        QStringLiteral("b")));
        hub->slotTraderOrderUpdate(td->id, order(QString::number(no), no), 2);
    }
    const auto status = [&w](int row) { return w->form()->tblOrder->item(row, 3)->text(); };
    QCOMPARE(status(0), MRVStringUtil::getOrderStatusText(0));
    hub->slotTraderStatusChanged(td->id, TraderStatusDisconnected);
    w->orderChanged(td, td->orders, MRVTraderDataManager::OrderChangeAll);
    QCOMPARE(status(0), MRVStringUtil::getOrderStatusText(0));
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    hub->slotTraderOrderInit(td->id, {order(QString::number(0x5678910), 0x5678910)});
    QCOMPARE(status(0), QStringLiteral("已失效"));
    QVERIFY(!w->cancelOrderTableRow(0));
    QCOMPARE(status(1), MRVStringUtil::getOrderStatusText(0));
}

void TestOrderMainForm::widgetTree()
{
    auto w = window();
    // name, class, parent (the window unless a frame holds it)
    const QStringList expected{
        "btnSelectUserInstrument QPushButton", "btnUserInstrument QPushButton", "lblProductDetail MRVFittedLabel",
        "edtInstrumentID QLineEdit", "label QLabel", "spnVolumeInput QSpinBox", "btnPriceInput QPushButton",
        "spnPriceInput MRVDoubleSpinBoxPriceEx", "btnLock QPushButton", "lblVolumeTotal QLabel", "lblMaxPrice QLabel",
        "lblMinPrice QLabel", "lblSellOne QLabel", "lblSellOneVol QLabel", "lblBuyOne QLabel", "lblBuyOneVol QLabel",
        "fastOrderCheckBox QCheckBox", "frmBuyOuter MRVFrameEx", "lblBuyPrice QLabel frmBuyOuter",
        "label_2 QLabel frmBuyOuter", "lblBuyOpenMax QLabel", "frmSellOuter MRVFrameEx",
        "lblSellPrice QLabel frmSellOuter", "label_3 QLabel frmSellOuter", "lblSellOpenMax QLabel",
        "frmCloseOuter MRVFrameEx", "lblClose QLabel frmCloseOuter", "label_4 QLabel frmCloseOuter",
        "lblLongCloseMax QLabel", "lblShortCloseMax QLabel", "frmBackhandOuter MRVFrameEx",
        "lblBackhand QLabel frmBackhandOuter", "label_5 QLabel frmBackhandOuter", "lblLongBackhandMax QLabel",
        "lblShortBackhandMax QLabel", "tblOrder QTableWidget", "btnCancelOrder QPushButton",
        "btnFollowAsOppoPrice QPushButton", "btnFollowAsQueue QPushButton", "btnContinueOrder QPushButton"};
    for (const QString &row : expected) {
        const QStringList parts = row.split(' ');
        auto *widget = w->findChild<QWidget *>(parts.at(0));
        QVERIFY2(widget, qPrintable(row));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), parts.at(1));
        QCOMPARE(widget->parentWidget()->objectName(), parts.size() > 2 ? parts.at(2) : QStringLiteral("OrderMainForm"));
    }
    QCOMPARE(w->windowTitle(), QStringLiteral("下单"));
    QCOMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共0手"));
    QVERIFY(!ui(w.get())->btnCancelOrder->isEnabled() && !ui(w.get())->btnContinueOrder->isEnabled());

    // Taller: only the order table grows; wider: the price button keeps its 60 pixels.
    w->resize(607, 516);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QList<QWidget *> others;
    for (const QString &row : expected) {
        QWidget *widget = w->findChild<QWidget *>(row.split(' ').first());
        if (widget != ui(w.get())->tblOrder)
            others << widget;
    }
    QList<int> heights;
    for (QWidget *o : others)
        heights << o->height();
    const int table = ui(w.get())->tblOrder->height();
    w->resize(900, 816);
    QTRY_COMPARE(ui(w.get())->tblOrder->height(), table + 300);
    for (int i = 0; i < others.size(); ++i)
        QCOMPARE(others.at(i)->height(), heights.at(i));
    QCOMPARE(ui(w.get())->btnPriceInput->width(), 60);
    QVERIFY(ui(w.get())->lblVolumeTotal->width() <= 200);
    QVERIFY(ui(w.get())->frmBuyOuter->height() >= 80 && ui(w.get())->frmBuyOuter->height() <= 95);
}

void TestOrderMainForm::screenshots()
{
    addReadyAccount(901, 100, {held("rb2405", 0, 3, 2)});
    auto w = window(QStringLiteral("rb2405"));
    w->resize(607, 516);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY(!w->isQuotePending());
    QTRY_VERIFY(ui(w.get())->lblSellOne->text() != QStringLiteral("卖一  ——"));
    QVERIFY(w->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ordermainform.png")));
}

void TestOrderMainForm::selectedOrderRowShowsItsSelection()
{
    auto w = window(QStringLiteral("rb2405"));
    w->resize(607, 516);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (int n : {1, 2})
        QVERIFY(w->addOrderListTableRow(n, QStringLiteral("901"), QStringLiteral("a"),
                                        MRVInstrumentResolver::resolve(QStringLiteral("rb2405")),
                                        TradeDirectionBuy, TradeOffsetOpen, 3900, 1, TradeOrderLimitPrice,
                                        TradeHedgeSpeculation, QStringLiteral("b")));
    QTableWidget *table = ui(w.get())->tblOrder;
    table->selectRow(0);
    // The left edge of each row's "账号" cell, clear of its centred text.
    const QImage image = table->viewport()->grab().toImage();
    const auto edge = [table](int row) {
        const QRect cell = table->visualItemRect(table->item(row, 1));
        return QPoint(cell.left() + 2, cell.center().y());
    };
    QCOMPARE(image.pixelColor(edge(0)), QColor(85, 255, 0)); // selected: the selection's green
    QCOMPARE(image.pixelColor(edge(1)), QColor(220, 220, 220)); // waiting, not selected
}

void TestOrderMainForm::typedInstrument_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("boxes");
    QTest::newRow("exact") << "rb2405" << "rb2405" << 0;
    QTest::newRow("other case") << "RB2405" << "rb2405" << 0;
    QTest::newRow("trailing blank") << "rb2405 " << "rb2405" << 0;
    QTest::newRow("unknown") << "zz9999" << "rb2410" << 1;
}

void TestOrderMainForm::typedInstrument()
{
    QFETCH(QString, typed);
    auto w = window(QStringLiteral("rb2410"));
    QLineEdit *edit = ui(w.get())->edtInstrumentID;
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    // Return as a user presses it: the completer's list, open while the text fits an id, takes it
    // first, closes and hands it on.
    QWidget *list = edit->completer()->popup();
    QTest::keyClick(list->isVisible() ? list : static_cast<QWidget *>(edit), Qt::Key_Return);
    QTEST(w->currentInstrumentModel().m_instrumentID, "instrument");
    // The field names the instrument followed, taken or refused.
    QTEST(edit->text(), "instrument");
    QTEST(int(m_boxes.size()), "boxes");
}

// The window's black text leaves its disabled controls grey: the buttons the window never
// enables do not look pressable.
void TestOrderMainForm::disabledControlsLookDisabled()
{
    auto w = window(QStringLiteral("rb2410"));
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    for (QPushButton *button : {ui(w.get())->btnCancelOrder, ui(w.get())->btnFollowAsOppoPrice,
                                ui(w.get())->btnFollowAsQueue, ui(w.get())->btnContinueOrder}) {
        QVERIFY(!button->isEnabled());
        const QColor live = ui(w.get())->btnSelectUserInstrument->palette().color(QPalette::Active, QPalette::ButtonText);
        const QColor shown = button->palette().color(QPalette::Disabled, QPalette::ButtonText);
        QVERIFY2(shown != live, qPrintable(button->objectName()));
    }
}

void TestOrderMainForm::volumePopup()
{
    auto w = window();
    QSpinBox *volume = ui(w.get())->spnVolumeInput;
    QLineEdit *editor = volume->findChild<QLineEdit *>();
    MRVVolumeInputPopup *popup = w->volumePopup();
    QVERIFY(popup->isHidden());
    // A release alone, the end of a press that began elsewhere (a login dialog's button, closed
    // by it), opens nothing: the panel would cover "共N手" and the estimates.
    QTest::mouseRelease(editor, Qt::LeftButton);
    QVERIFY(popup->isHidden());
    QTest::mousePress(ui(w.get())->lblVolumeTotal, Qt::LeftButton);
    QTest::mouseRelease(editor, Qt::LeftButton);
    QVERIFY(popup->isHidden());
    QTest::mouseClick(editor, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->pos(), QPoint(volume->geometry().left(), volume->geometry().bottom()));
    QCOMPARE(popup->size(), QSize(120, 120));
    popup->findChildren<QPushButton *>().at(6)->click();
    QVERIFY(popup->isHidden());
    QCOMPARE(volume->value(), 50);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共0手"));
    // A move over the window's own area hides it.
    QTest::mouseClick(editor, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &move);
    QVERIFY(popup->isHidden());
}

void TestOrderMainForm::followRules_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("volume");
    QTest::newRow("hidden") << "hidden" << "rb2410" << 7;
    QTest::newRow("minimised comes back and follows") << "minimised" << "rb2405" << 1;
    QTest::newRow("locked comes back only") << "locked" << "rb2410" << 7;
    QTest::newRow("same instrument") << "same" << "rb2410" << 7;
    QTest::newRow("listed") << "listed" << "rb2405" << 1;
    QTest::newRow("unknown id") << "unknown" << "rb2410" << 7;
}

void TestOrderMainForm::followRules()
{
    QFETCH(QString, state);
    auto w = window(QStringLiteral("rb2410"));
    ui(w.get())->spnVolumeInput->setValue(7);
    MRVInstrumentModel im;
    im.m_instrumentID = state == QLatin1String("same") ? QStringLiteral("rb2410")
        : state == QLatin1String("unknown")            ? QStringLiteral("zz9999")
                                                       : QStringLiteral("rb2405");
    if (state == QLatin1String("hidden"))
        w->hide();
    if (state == QLatin1String("minimised"))
        w->setWindowState(Qt::WindowMinimized);
    if (state == QLatin1String("locked"))
        QTest::mouseClick(ui(w.get())->btnLock, Qt::LeftButton);
    w->slotUpdateSelectedInstrument(im);
    QTEST(w->currentInstrumentModel().m_instrumentID, "instrument");
    QTEST(ui(w.get())->spnVolumeInput->value(), "volume");
    if (state == QLatin1String("minimised") || state == QLatin1String("locked"))
        QCOMPARE(w->windowState(), Qt::WindowNoState);
    QCOMPARE(w->isInstrumentLocked(), state == QLatin1String("locked"));
    // The main window's own request ignores the lock.
    QVERIFY(w->setCurrentInstrument(QStringLiteral("rb2401")));
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2401"));
    QVERIFY(!w->setCurrentInstrument(QStringLiteral("zz9999")));
    QVERIFY(!w->setCurrentInstrument(QString()));
}

void TestOrderMainForm::favouritesMenu()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    favourites->clear();
    const QStringList five{"rb2401", "rb2405", "rb2410", "cu2402", "ag2405"};
    for (const QString &id : five)
        QVERIFY(favourites->addUserInstrument(id, 1));
    auto w = window(QStringLiteral("rb2410"));
    m_pick = [](QMenu *menu) { return menu->actions().at(3); };
    QTest::mouseClick(ui(w.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_menus.last(), five);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2402"));

    for (const QString &id : five.mid(3))
        QVERIFY(favourites->removeUserInstrument(id));
    m_pick = [](QMenu *menu) { return menu->actions().at(4); }; // hidden: nothing happens
    QTest::mouseClick(ui(w.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_menus.last(), five.mid(0, 3));
    QCOMPARE(w->userInstrumentMenu()->actions().size(), 5);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2402"));
    // Locked, a pick changes nothing.
    w->setInstrumentLocked(true);
    m_pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(ui(w.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(w->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2402"));
    favourites->clear();
}

void TestOrderMainForm::favouritesButton()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    favourites->clear();
    MRVUserManager::instance()->setLoginType(SingleAccountLogin);
    auto w = window(QStringLiteral("rb2410"));
    QPushButton *button = ui(w.get())->btnSelectUserInstrument;
    auto status = [button] { return button->property("userinstrumentstatus").toInt(); };
    QCOMPARE(status(), 0);
    QCOMPARE(button->text(), QStringLiteral("添加自选"));
    button->click();
    QVERIFY(favourites->containsUserInstrument(QStringLiteral("rb2410")));
    QCOMPARE(status(), 1);
    QCOMPARE(button->text(), QStringLiteral("移除自选"));

    // Logged out, the button keeps its state.
    MRVUserManager::instance()->emitCustomLogout(SingleAccountLogin);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("rb2405")));
    QCOMPARE(status(), 1);

    MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    const QString option = MRVQuoteInstrumentManager::getInstance()->getInstrumentModels().isEmpty()
        ? QString()
        : QStringLiteral("cu2402C66000");
    QVERIFY(w->setCurrentInstrument(option));
    QCOMPARE(status(), -1);
    QCOMPARE(button->text(), QStringLiteral("——"));
    QVERIFY(!button->isEnabled());
    QVERIFY(w->setCurrentInstrument(QStringLiteral("rb2410")));
    QCOMPARE(status(), 1);
    button->click();
    QCOMPARE(status(), 0);
    QVERIFY(!favourites->containsUserInstrument(QStringLiteral("rb2410")));
}

void TestOrderMainForm::closeFrames_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QList<MRVInvestorPositionModel>>("positions");
    QTest::addColumn<QString>("closeOutcome");
    QTest::addColumn<QString>("backhandOutcome");
    const QString none = QStringLiteral("rb2405");
    QTest::newRow("no instrument") << QString() << QList<MRVInvestorPositionModel>{} << "box 合约错误 尚未选定合约"
                                   << "box 合约错误 尚未选定合约";
    QTest::newRow("nothing held") << none << QList<MRVInvestorPositionModel>{} << "box 平仓错误 选定合约没有可平仓位"
                                  << "box 反手错误 选定合约没有可反手仓位";
    QTest::newRow("long only") << none << QList<MRVInvestorPositionModel>{held("rb2405", 0, 1, 0)}
                               << "confirm rb2405 卖 平仓" << "confirm rb2405 卖 反手";
    QTest::newRow("short only") << none << QList<MRVInvestorPositionModel>{held("rb2405", 1, 0, 2)}
                                << "confirm rb2405 买 平仓" << "confirm rb2405 买 反手";
    QTest::newRow("both: the menu") << none
                                    << QList<MRVInvestorPositionModel>{held("rb2405", 0, 1, 0), held("rb2405", 1, 0, 2)}
                                    << "menu 平多仓,平空仓" << "menu 反手多仓,反手空仓";
}

void TestOrderMainForm::closeFrames()
{
    QFETCH(QString, instrument);
    QFETCH(QList<MRVInvestorPositionModel>, positions);
    addReadyAccount(911, 100, positions);
    auto w = window(instrument);
    w->resize(607, 516);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Without the first quote a close stops at its wait box, before it asks for confirmation.
    if (!instrument.isEmpty())
        QTRY_VERIFY(!w->isQuotePending());
    QPoint menuAt;
    m_pick = [&menuAt](QMenu *) {
        menuAt = QCursor::pos();
        return static_cast<QAction *>(nullptr);
    };
    auto outcome = [&](MRVFrameEx *frame) {
        m_boxes.clear();
        m_menus.clear();
        m_confirms.clear();
        QTest::mouseClick(frame, Qt::LeftButton);
        // A handler that ran asks to confirm its order first; what the dialog then does is its own
        // test's.
        if (!m_confirms.isEmpty())
            return QStringLiteral("confirm ") + m_confirms.join(',');
        if (!m_boxes.isEmpty())
            return QStringLiteral("box %1 %2").arg(m_boxes.last().title, m_boxes.last().text);
        if (!m_menus.isEmpty())
            return QStringLiteral("menu ") + m_menus.last().join(',');
        return QString();
    };
    QTEST(outcome(ui(w.get())->frmCloseOuter), "closeOutcome");
    QTEST(outcome(ui(w.get())->frmBackhandOuter), "backhandOutcome");
}

void TestOrderMainForm::closableVolumes()
{
    addReadyAccount(921, 100, {held("rb2405", 0, 3, 2)});
    addReadyAccount(922, 100, {held("rb2405", 0, 1, 0)});
    auto w = window(QStringLiteral("rb2405"));
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=6"));
    QCOMPARE(ui(w.get())->lblLongBackhandMax->text(), QStringLiteral("<=6"));
    QCOMPARE(ui(w.get())->lblShortCloseMax->text(), QStringLiteral("<=0"));
    // A trade redraws, and so does a position that comes after its trade.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTradeModel trade;
    trade.m_instrumentCode = QStringLiteral("rb2405");
    hub->slotTraderTrade(QStringLiteral("922"), trade);
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=6"));
    hub->slotTraderPositionInit(QStringLiteral("922"), {held("rb2405", 0, 4, 0)});
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=9"));
    // An account drops: its positions are no longer closable, and the labels say so at once.
    hub->slotTraderStatusChanged(QStringLiteral("922"), TraderStatusDisconnected);
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=5"));
    QCOMPARE(ui(w.get())->lblLongBackhandMax->text(), QStringLiteral("<=5"));
    hub->slotTraderStatusChanged(QStringLiteral("921"), TraderStatusDisconnected);
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=0"));
    for (const QString id : {QStringLiteral("921"), QStringLiteral("922")})
        hub->slotTraderStatusChanged(id, TraderStatusConfirmed);
    // The open maxima wait for margin rates; a combination has none and never shows a stale number.
    QCOMPARE(ui(w.get())->lblBuyOpenMax->text(), QStringLiteral("<=——"));
    QVERIFY(w->setCurrentInstrument(QStringLiteral("SP m2401&m2405")));
    QCOMPARE(ui(w.get())->lblBuyOpenMax->text(), QStringLiteral("<=——"));
    QCOMPARE(ui(w.get())->lblSellOpenMax->text(), QStringLiteral("<=——"));
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=0")); // ready accounts, no legs held
    QVERIFY(w->isCombination());
    // The accounts' shares: ratio 100 each.
    ui(w.get())->spnVolumeInput->setValue(3);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共6手"));
}

// An account's share is its ratio times the volume; one order takes at most the window's 10000 lots.
void TestOrderMainForm::confirmationOffersTheWindowsTotal()
{
    addReadyAccount(941, 150, {held("rb2405", 0, 0, 9000)});
    addReadyAccount(942, 100, {});
    MRVTraderDataManager::getInstance()->findTraderDataByAccountID(941)->account.accountName = QStringLiteral("x941");
    auto w = window(QStringLiteral("rb2405"));
    QTRY_VERIFY(!w->isQuotePending());
    QSpinBox *volume = ui(w.get())->spnVolumeInput;
    volume->setValue(6000);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共15000手"));
    QTest::mouseClick(ui(w.get())->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(m_confirms.size(), 1);
    QCOMPARE(m_confirmVolumes, (QList<int>{9000, 6000}));
    QCOMPARE(m_confirmTotal, QStringLiteral("共15000手"));

    // 12000 lots for the first account: refused before the dialog, on either side.
    m_confirms.clear();
    volume->setValue(8000);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共20000手"));
    for (MRVFrameEx *frame : {ui(w.get())->frmBuyOuter, ui(w.get())->frmSellOuter})
        QTest::mouseClick(frame, Qt::LeftButton);
    QVERIFY(m_confirms.isEmpty());
    QCOMPARE(m_boxes.size(), 2);
    for (const Box &box : qAsConst(m_boxes)) {
        QCOMPARE(box.title, QStringLiteral("手数错误"));
        QCOMPARE(box.text, QStringLiteral("下列账户按倍率计算的手数超过单笔上限10000手：x941"));
    }

    // A close offers what each account holds instead.
    m_boxes.clear();
    QTest::mouseClick(ui(w.get())->frmCloseOuter, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(m_confirmVolumes, (QList<int>{9000, 0}));
}

// A wheel turn over the price box in "对手价" or over the volume box changes neither unless the
// user is editing it: the price keeps following the market, the volume stays.
void TestOrderMainForm::wheelChangesOnlyTheFocusedBox()
{
    auto w = window(QStringLiteral("rb2405"));
    QTRY_VERIFY(!w->isQuotePending());
    QTRY_VERIFY(ui(w.get())->spnPriceInput->isEnabled());
    const QString faults = wheelStepsWithoutFocus({ui(w.get())->spnPriceInput, ui(w.get())->spnVolumeInput});
    QVERIFY2(faults.isEmpty(), qPrintable(faults));
}

// The window opens with the focus in the instrument field: a Space typed next presses no button.
void TestOrderMainForm::firstFocusIsTheInstrument()
{
    auto w = window(QStringLiteral("rb2405"));
    QApplication::setActiveWindow(w.get());
    QTRY_VERIFY(w->focusWidget());
    QCOMPARE(w->focusWidget(), ui(w.get())->edtInstrumentID);
}

// "共N手" adds up what goes out: the ratio shares through the dialog, the entered volume per account
// with "快捷下单"; a ratio edited meanwhile counts at once. The check of an order of no lots reads
// the same sum.
void TestOrderMainForm::totalShowsWhatIsSent()
{
    addReadyAccount(951, 33, {});
    addReadyAccount(952, 150, {});
    addReadyAccount(953, 275, {});
    auto w = window(QStringLiteral("rb2405"));
    QTRY_VERIFY(!w->isQuotePending());
    Ui::OrderMainForm *f = ui(w.get());
    f->spnVolumeInput->setValue(7);
    QTRY_COMPARE(f->lblVolumeTotal->text(), QStringLiteral("共31手"));
    QTest::mouseClick(f->fastOrderCheckBox, Qt::LeftButton);
    QVERIFY(f->fastOrderCheckBox->isChecked());
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共21手"));
    QTest::mouseClick(f->fastOrderCheckBox, Qt::LeftButton);
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共31手"));

    // A ratio change (the account table writes it to the hub) shows without touching the volume.
    MRVTraderDataManager::getInstance()->setAccountMultiplier(953, 100);
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共19手"));

    // A ticked account that stops has its order refused: the total leaves it out at once, and
    // counts it again once it is confirmed.
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("952"), TraderStatusDisconnected);
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共9手"));
    // The confirmation still lists it (a row per ticked account) and counts only what goes out.
    QTest::mouseClick(f->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(m_confirmVolumes.size(), 3);
    QCOMPARE(m_confirmTotal, QStringLiteral("共9手"));
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("952"), TraderStatusConfirmed);
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共19手"));

    // Shares of 0 lots: refused through the dialog, sent with "快捷下单".
    for (qint64 id : {951, 952, 953})
        MRVTraderDataManager::getInstance()->setAccountMultiplier(id, 10);
    f->spnVolumeInput->setValue(1);
    QTRY_COMPARE(f->lblVolumeTotal->text(), QStringLiteral("共0手"));
    QTest::mouseClick(f->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("尚未选定下单手数"));
    m_boxes.clear();
    QTest::mouseClick(f->fastOrderCheckBox, Qt::LeftButton);
    QCOMPARE(f->lblVolumeTotal->text(), QStringLiteral("共3手"));
    QTest::mouseClick(f->frmBuyOuter, Qt::LeftButton);
    for (const Box &box : qAsConst(m_boxes))
        QVERIFY2(box.title != QStringLiteral("手数错误"), qPrintable(box.text));
}

// The share-above-maximum refusal counts the accounts an order goes to: a stopped account with a
// large ratio blocks nobody's order.
void TestOrderMainForm::stoppedAccountBlocksNoOrder()
{
    addReadyAccount(961, 100, {});
    addReadyAccount(962, 150, {});
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("962"), TraderStatusDisconnected);
    auto w = window(QStringLiteral("rb2405"));
    QTRY_VERIFY(!w->isQuotePending());
    ui(w.get())->spnVolumeInput->setValue(8000);
    QTest::mouseClick(ui(w.get())->frmBuyOuter, Qt::LeftButton);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.isEmpty() ? QString() : m_boxes.first().text));
    QCOMPARE(m_confirms.size(), 1);

    // Started again, its share counts.
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("962"), TraderStatusConfirmed);
    QTest::mouseClick(ui(w.get())->frmBuyOuter, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("手数错误"));
    QCOMPARE(m_confirms.size(), 1);
}

void TestOrderMainForm::subscriptionMoves()
{
    auto w = window(QStringLiteral("rb2401"));
    MRVInstrumentQuoteFollower *q = w->quoteFollower();
    QTRY_VERIFY(q->isRegistered());
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("rb2401")));
    QVERIFY(w->setCurrentInstrument(QStringLiteral("rb2410")));
    QTRY_VERIFY(q->isRegistered());
    QTRY_VERIFY(!serverSubscriptions().contains(QStringLiteral("rb2401")));
    QVERIFY(serverSubscriptions().contains(QStringLiteral("rb2410")));
    QCOMPARE(w->priceMode(), 1);
    // Selecting the current instrument again changes nothing.
    const int regists = requests(QuoteCommand::Regist);
    const int fetches = requests(QuoteCommand::Fetch);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("rb2410")));
    QCOMPARE(requests(QuoteCommand::Regist), regists);
    QCOMPARE(requests(QuoteCommand::Fetch), fetches);
    // Closing gives the subscription back.
    w->close();
    QTRY_VERIFY(!serverSubscriptions().contains(QStringLiteral("rb2410")));
    QCOMPARE(w->getLastInstrument().m_instrumentID, QStringLiteral("rb2410"));
    QVERIFY(w->currentInstrumentModel().m_instrumentID.isEmpty());
}

void TestOrderMainForm::quickSwitchesLeaveTheLastSubscribed()
{
    auto w = window(QStringLiteral("ru2401"));
    QTRY_VERIFY(w->quoteFollower()->isRegistered());
    QuoteReplyScript slow;
    slow.delayMs = 300;
    m_peers->quote().setScript(QuoteCommand::Regist, slow);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ru2405")));
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ru2409")));
    QTRY_VERIFY(w->quoteFollower()->isRegistered());
    m_peers->quote().clearScripts();
    QStringList ru;
    QTRY_VERIFY_WITH_TIMEOUT((ru = serverSubscriptions().filter(QStringLiteral("ru"))) == QStringList{"ru2409"}, 5000);
    QCOMPARE(m_manager->findPushRegistData(QStringLiteral("ru2405"))->hasTraderRegist(), false);
}

void TestOrderMainForm::droppedConnectionRegistersAgain()
{
    auto w = window(QStringLiteral("ag2402"));
    QTRY_VERIFY(w->quoteFollower()->isRegistered());
    // Logins are refused until the follower is seen waiting: a quick return could pass unseen.
    m_market->setCommandError(QuoteCommand::Login, 5);
    m_market->dropLongConnections();
    QTRY_VERIFY(w->quoteFollower()->isRegistrationPending());
    m_market->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(w->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("ag2402")));
    // Chosen while the connection is down: subscribed when it returns.
    m_market->setCommandError(QuoteCommand::Login, 5);
    m_market->dropLongConnections();
    QTRY_VERIFY(w->quoteFollower()->isRegistrationPending());
    QVERIFY(w->setCurrentInstrument(QStringLiteral("ag2404")));
    m_market->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(w->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("ag2404")));
    QVERIFY(!serverSubscriptions().contains(QStringLiteral("ag2402")));
}

void TestOrderMainForm::snapshotFallsBackOnce_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error id") << "error";
    QTest::newRow("wrong first entry") << "wrong";
    QTest::newRow("refused connection") << "close";
}

void TestOrderMainForm::snapshotFallsBackOnce()
{
    QFETCH(QString, fault);
    auto w = window();
    // An earlier case's fetch still on its way (a closed window's backup) would be counted as this
    // one's; a snapshot and its backup end within two connector time-outs.
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 25000);
    if (fault == QLatin1String("error")) {
        QuoteReplyScript error;
        error.errorID = 3;
        m_peers->quote().setScript(QuoteCommand::Fetch, error);
        m_peers->quote().setScript(QuoteCommand::FetchBackup, error);
    } else if (fault == QLatin1String("wrong")) {
        m_peers->quote().setSnapshotHandler([](const QStringList &, bool, const QuoteRequestContext &) {
            SnapshotRecord r;
            r.instrumentCode = QStringLiteral("al2401");
            r.lastPrice = 19000;
            return QList<SnapshotRecord>{r};
        });
    } else {
        m_market->setCommandFault(QuoteCommand::Fetch, Fault::CloseWithoutAnswer);
    }
    // The server refuses the subscription, so no push comes: a pending quote stays pending while
    // the backup fails.
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    const int backups = requests(QuoteCommand::FetchBackup);
    QVERIFY(w->setCurrentInstrument(QStringLiteral("al2403")));
    QTRY_COMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
    if (fault != QLatin1String("close"))
        QVERIFY2(w->isQuotePending(), qPrintable(w->quoteFollower()->lastQuote().toString()));
    m_peers->quoteServer().clearFault();
}

namespace {
// What the quote server produces for one instrument in one case: its clock, the quote it holds
// when the window asks (base), then pushes in the order it sends them. A replay re-sends a quote of
// an earlier session and leaves the server's own quote as it was.
struct ServerQuotes
{
    const char *name;
    QDateTime clock;
    int base;
    QVector<int> pushes;
    QVector<bool> replay;
};

const QVector<ServerQuotes> &serverQuoteCases()
{
    static const QDate friday(2024, 3, 1);
    static const QVector<ServerQuotes> cases = {
        {"equal seconds", QDateTime(friday, QTime(10, 30, 5)), 103000, {103000, 103000}, {false, false}},
        {"across midnight", QDateTime(friday.addDays(1), QTime(0, 0, 3)), 235959, {0, 1}, {false, false}},
        {"into the night session", QDateTime(friday, QTime(21, 0, 2)), 205900, {210000, 210001}, {false, false}},
        {"a day-session replay at night", QDateTime(friday, QTime(21, 30, 3)), 213000, {150000, 213001}, {true, false}},
        {"a replay after the night's last", QDateTime(friday, QTime(21, 30, 3)), 213000, {213001, 145959}, {false, true}},
    };
    return cases;
}

// The quote the server holds after its first `pushes` pushes: the last that was not a replay.
MRVInstrumentQuoteModel serverQuoteAfter(const ServerQuotes &c, const QString &id, int pushes)
{
    int time = c.base;
    int step = 0;
    for (int i = 0; i < pushes; ++i) {
        if (!c.replay.at(i)) {
            time = c.pushes.at(i);
            step = i + 1;
        }
    }
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = id;
    q.m_updateTime = time;
    q.sell1Price = float(4000 + 10 * step);
    q.buy1Price = q.sell1Price - 1;
    q.m_lastPrice = q.sell1Price;
    return q;
}

MRVInstrumentQuoteModel pushNumber(const ServerQuotes &c, const QString &id, int i)
{
    MRVInstrumentQuoteModel q = serverQuoteAfter(c, id, i);
    if (c.replay.at(i - 1)) {
        q.m_updateTime = c.pushes.at(i - 1);
        q.sell1Price = float(3000 + i); // an old session's ask
        q.buy1Price = q.sell1Price - 1;
        q.m_lastPrice = q.sell1Price;
    }
    return q;
}
} // namespace

void TestOrderMainForm::windowHoldsTheNewestQuote_data()
{
    // Every interleaving of the window's snapshot question, its answer and the pushes: the answer
    // shows the server after `made` pushes and reaches the window after `taken` pushes.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("taken");
    for (int k = 0; k < serverQuoteCases().size(); ++k) {
        const ServerQuotes &c = serverQuoteCases().at(k);
        for (int made = 0; made <= c.pushes.size(); ++made) {
            for (int taken = 0; taken <= c.pushes.size(); ++taken)
                QTest::addRow("%s, made after %d, taken after %d", c.name, made, taken) << k << made << taken;
        }
    }
}

void TestOrderMainForm::windowHoldsTheNewestQuote()
{
    QFETCH(int, index);
    QFETCH(int, made);
    QFETCH(int, taken);
    const ServerQuotes &c = serverQuoteCases().at(index);
    const QString id = QStringLiteral("rb2405");
    // The next case's set-up holds the market's clock where it was again.
    QVERIFY(holdMarketClock(m_peers->quote(), *m_market, c.clock, m_manager));
    // The interleaving runs without an event turn: it starts with the followers told that the link
    // is live (the server shares this thread, and a stall makes the link doubtful for a while).
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isLinkLive(), 15000);
    QCoreApplication::sendPostedEvents();
    MRVInstrumentQuoteFollower::SnapshotAnswer answer;
    MRVInstrumentQuoteFollower::setSnapshotAsk(
        [&answer, &id](const QString &asked, bool backup, MRVInstrumentQuoteFollower::SnapshotAnswer a) {
            if (asked == id && !backup)
                answer = std::move(a);
        });
    const auto unhook = qScopeGuard([] { MRVInstrumentQuoteFollower::setSnapshotAsk({}); });
    auto w = window(id);
    MRVInstrumentQuoteFollower *q = w->quoteFollower();
    QSignalSpy told(q, &MRVInstrumentQuoteFollower::snapshotApplied);
    QVERIFY(answer);
    const MRVInstrumentQuoteModel snapshot = serverQuoteAfter(c, id, made);
    for (int i = 0; i <= c.pushes.size(); ++i) {
        if (i == taken)
            answer(&snapshot);
        if (i < c.pushes.size())
            q->slotInstrumentSimpleQuoteReceived(pushNumber(c, id, i + 1));
    }
    const MRVInstrumentQuoteModel newest = serverQuoteAfter(c, id, c.pushes.size());
    QCOMPARE(q->lastQuote().m_updateTime, newest.m_updateTime);
    QCOMPARE(q->lastQuote().sell1Price, newest.sell1Price);
    QCOMPARE(ui(w.get())->lblSellOne->text().section(QLatin1Char(' '), -1), QString::number(newest.sell1Price));
    QCOMPARE(ui(w.get())->lblBuyOne->text().section(QLatin1Char(' '), -1), QString::number(newest.buy1Price));
    // The window is told of the answer once, whether it or a push taken since stands: what it does
    // at the instrument's first complete quote does not hang on the order.
    QCOMPARE(told.count(), 1);
}

void TestOrderMainForm::pushFilter()
{
    // A follower that saw the connection go: it follows without subscribing, so only the offered
    // pushes reach it.
    MRVInstrumentQuoteFollower q;
    q.slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
    auto offer = [&q](const QString &code, float last) {
        MRVInstrumentQuoteModel m;
        m.m_instrumentCode = code;
        m.m_lastPrice = last;
        m.sell1Price = 68200;
        q.slotInstrumentSimpleQuoteReceived(m);
    };
    for (const QString &id : {QStringLiteral("cu2402"), QStringLiteral("SP m2401&m2405")}) {
        const bool combination = id.startsWith(QLatin1String("SP"));
        q.stop();
        q.follow(id);
        QVERIFY(q.isQuotePending());
        QVERIFY(q.isRegistrationPending());
        offer(QStringLiteral("cu2403"), 68000); // another instrument
        QVERIFY(q.isQuotePending());
        offer(id, 0);
        QCOMPARE(q.isQuotePending(), !combination);
        offer(id, MRVInstrumentQuoteModel::NoPrice);
        QCOMPARE(q.isQuotePending(), !combination);
        offer(id, 68100);
        QVERIFY(!q.isQuotePending());
        QCOMPARE(q.lastQuote().sell1Price, 68200.f);
    }
    // Following another instrument starts from an empty quote, connected or not.
    q.follow(QStringLiteral("cu2404"));
    QVERIFY(q.lastQuote().m_instrumentCode.isEmpty());
    QVERIFY(q.isQuotePending());
    q.stop();
}

void TestOrderMainForm::refusalCommitsNothing()
{
    InstrumentExData orphan;
    orphan.exchangeID = QStringLiteral("SHFE");
    orphan.productID = QStringLiteral("zz");
    orphan.instrumentID = QStringLiteral("zz2401");
    orphan.volumeMultiple = 10; // a sound record whose product is missing
    InstrumentExData spread = orphan;
    spread.productID.clear();
    spread.instrumentID = QStringLiteral("SP zz2401&yy2405");
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({orphan, spread});
    auto w = window(QStringLiteral("rb2405"));
    QTRY_VERIFY(w->quoteFollower()->isRegistered());
    const int regists = requests(QuoteCommand::Regist);
    for (const QString &id : {QStringLiteral("zz2401"), QStringLiteral("SP zz2401&yy2405")}) {
        m_boxes.clear();
        QVERIFY(!w->setCurrentInstrument(id));
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().title, QStringLiteral("合约错误"));
        QCOMPARE(w->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2405"));
        QVERIFY(!w->isCombination());
        QCOMPARE(ui(w.get())->edtInstrumentID->text(), QStringLiteral("rb2405"));
        QCOMPARE(w->quoteFollower()->instrumentId(), QStringLiteral("rb2405"));
    }
    QCOMPARE(requests(QuoteCommand::Regist), regists);
    QVERIFY(serverSubscriptions().contains(QStringLiteral("rb2405")));
}

void TestOrderMainForm::logoutWhileQuotesStream()
{
    addReadyAccount(931, 150, {held("rb2405", 0, 3, 2)});
    addReadyAccount(932, 33, {});
    auto w = window(QStringLiteral("rb2405"));
    ui(w.get())->spnVolumeInput->setValue(3);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共4手"));
    m_market->setPushIntervalMs(5);
    m_market->start();
    QTRY_VERIFY(!w->isQuotePending());
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    // The accounts are gone: every redraw reads the hub anew.
    QTest::qWait(100);
    MRVTradeModel trade;
    w->tradeChanged(nullptr, {trade}, MRVTraderDataManager::TradeChangeAdded);
    QCOMPARE(ui(w.get())->lblLongCloseMax->text(), QStringLiteral("<=0"));
    ui(w.get())->spnVolumeInput->setValue(5);
    QTRY_COMPARE(ui(w.get())->lblVolumeTotal->text(), QStringLiteral("共0手"));
    m_market->stop();
}

void TestOrderMainForm::reopenedAfterLettingGoShowsNothingOfIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reopenWith");
    for (const char *typed : {"", "3650"}) {
        for (const char *reopen : {"", "zz9999"}) {
            QTest::addRow("%s, reopened on %s", *typed ? "a typed price" : "the quote's price",
                          *reopen ? "an unknown id" : "no id")
                << QString::fromLatin1(typed) << QString::fromLatin1(reopen);
        }
    }
}

void TestOrderMainForm::reopenedAfterLettingGoShowsNothingOfIt()
{
    // Closed (as before a logout), then opened again with nothing to take: neither the instrument
    // let go nor a price of it, greyed in the price box, comes back with the window.
    QFETCH(QString, typed);
    QFETCH(QString, reopenWith);
    addReadyAccount(941, 100, {held("rb2405", 0, 3, 0)});
    m_market->setPushIntervalMs(20);
    m_market->start();
    auto w = window(QStringLiteral("rb2405"));
    const Ui::OrderMainForm *f = ui(w.get());
    QLineEdit *editor = f->spnPriceInput->findChild<QLineEdit *>();
    QTRY_VERIFY(!w->isQuotePending() && f->spnPriceInput->isEnabled());
    if (!typed.isEmpty()) {
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTRY_COMPARE(editor->text(), typed);
    }
    QCOMPARE(f->lblLongCloseMax->text(), QStringLiteral("<=3"));
    w->close();
    m_market->stop();
    QVERIFY(!w->setCurrentInstrument(reopenWith));
    w->showForm();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QStringList shown{f->edtInstrumentID->text(), editor->text(), f->lblProductDetail->text(),
                            f->lblBuyPrice->text(), f->lblBuyOpenMax->text(), f->lblSellOpenMax->text(),
                            f->lblLongCloseMax->text(), f->lblShortCloseMax->text()};
    QCOMPARE(shown, (QStringList{"", "", "——", "——", "<=——", "<=——", "<=——", "<=——"}));
    QVERIFY(!f->spnPriceInput->isEnabled());
}

QTEST_MAIN(TestOrderMainForm)
#include "tst_ordermainform.moc"
