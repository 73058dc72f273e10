#include "form/clickprice/clickpriceorder.h"

#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/mrvtypednumberbox.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "form/order/orderconfirmdialog.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "service/mrvlogmanager.h"
#include "manager/mrvorderfanout.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_clickpriceorder.h"
#include "util/mrvstringutil.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <easylogging++.h>

namespace {

const char *const openLockIcon = ":/images/images/kaisuo.png";
const char *const closedLockIcon = ":/images/images/bisuo.png";
constexpr int lockSize = 30;

// A tick box's state as the window's option members keep it: 0 ticked, 1 unticked.
void storeTick(int state, int *member)
{
    if (state == Qt::Checked)
        *member = 0;
    else if (state == Qt::Unchecked)
        *member = 1;
}

} // namespace

ClickPriceOrder::ClickPriceOrder(FuturesRurezar *mainWindow, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ClickPriceOrderClass>())
    , m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("点价报单"));
    setWindowFlags(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setMouseTracking(true);
    // The order window's range: the pop-up's 100 and more are taken as entered, not held to 99.
    ui->spnVolumeInput->setRange(1, orderWindowMaxVolume);

    m_volumeInputPopup = MRVVolumeInputPopup::attach(this, ui->spnVolumeInput, this);

    // Taken once: an instrument announced later is never typed into this window.
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModels())
        m_instrumentIDs << m.m_instrumentID;
    MRVInstrumentIDValidator::Window entry;
    entry.boxParent = this;
    entry.current = [this] { return m_resolution.id(); };
    entry.take = [this](const QString &id) { afterInstrumentSelected(id); };
    MRVInstrumentIDValidator::installOn(ui->edtInstrumentID, m_instrumentIDs, entry);

    m_clickPriceOrderListView = new MRVClickPriceOrderListView(ui->widget);
    auto *grid = new QGridLayout(ui->widget);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(m_clickPriceOrderListView);
    MRVClickPriceOrderListMainView *body = m_clickPriceOrderListView->mainView();
    connect(ui->spnVolumeInput, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [body](int v) { body->setOrderVolume(v); });
    // The ladder shows the volume a click sends, none for a text that is no volume.
    connect(MRVTypedNumberBox::install(ui->spnVolumeInput, MRVTypedNumberBox::Volume), &MRVTypedNumberBox::edited,
            this, [this, body] { body->setOrderVolume(MRVTypedNumberBox::volume(ui->spnVolumeInput)); });
    connect(body, &MRVClickPriceOrderListMainView::buyOpenOrSellOpenClicked, this,
            &ClickPriceOrder::buyOpenOrSellOpenClickedSlot);
    connect(body, &MRVClickPriceOrderListMainView::buyOpenOrSellOpenButtonClicked, this,
            &ClickPriceOrder::buyOpenOrSellOpenButtonClickedSlot);
    connect(ui->removeBuyButton, &QPushButton::clicked, this, &ClickPriceOrder::slotRemoveBuyButton);
    connect(ui->removeSellButton, &QPushButton::clicked, this, &ClickPriceOrder::slotRemoveSellButton);
    connect(ui->removeAllButton, &QPushButton::clicked, this, &ClickPriceOrder::slotRemoveAllButton);

    // Orders and cancels go out through the fan-out the order windows share; its completions name
    // the account as it was when sent.
    MRVOrderFanOut::Params params = MRVOrderFanOut::orderWindowParams();
    params.confirm = [this](const OrderConfirmInfo &info, QList<OrderConfirmAccountResult> *rows) {
        return OrderConfirmDialog::confirm(this, info, rows);
    };
    params.refuse = [this](const QString &title, const QString &text) { MRVMessageBox::critical(this, title, text); };
    // A cancel takes the road its order took.
    params.cancelNoRoadOnCloud = true;
    m_fanOut = new MRVOrderFanOut(params, this);

    reloadCheckedAccounts();

    // The quote follower keeps the subscription across losses of the quote connection, asks the
    // snapshot (with its backup) and merges the pushes; its answers reach this window only while
    // it exists.
    m_quote = new MRVInstrumentQuoteFollower(this);
    connect(m_quote, &MRVInstrumentQuoteFollower::snapshotApplied, this, &ClickPriceOrder::quoteSnapshotApplied);
    connect(m_quote, &MRVInstrumentQuoteFollower::quoteUpdated, this, &ClickPriceOrder::quotePushed);

    connect(ui->checkBox_Hedge, &QCheckBox::stateChanged, this,
            [this](int state) { storeTick(state, &m_speculationFlag); });
    connect(ui->checkBox_quickOrder, &QCheckBox::stateChanged, this,
            [this](int state) { storeTick(state, &m_confirmOrder); });
    connect(ui->checkBox_leftButtonOrderCancel, &QCheckBox::stateChanged, this,
            [this](int state) { storeTick(state, &m_rightButtonCancelOff); });

    ui->pushButton->setFixedSize(lockSize, lockSize);
    ui->pushButton->setText(QString());
    setLockIcon(QString::fromLatin1(openLockIcon));
    ui->pushButton->setFlat(true);
    ui->pushButton->setStyleSheet(QStringLiteral("border: 0px"));
    connect(ui->pushButton, &QPushButton::clicked, this, &ClickPriceOrder::toggleLock);

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &ClickPriceOrder::accountChangedSlotOrder);
    connect(hub, &MRVTraderDataManager::accountChanged, this, &ClickPriceOrder::accountChangedSlotPosition);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &ClickPriceOrder::accountUpdatedSlotOrder);
    connect(hub, &MRVTraderDataManager::accountUpdated, this, &ClickPriceOrder::accountUpdatedSlotPosition);
    hub->addListener(this);

    // The two captions read as labels. A transparent background alone leaves the style's bevel,
    // which the Fusion style fills black over the caption: the border goes too.
    const QString caption = QStringLiteral("background-color: transparent; border: none;");
    ui->pushButton_2->setStyleSheet(caption);
    ui->pushButton_3->setStyleSheet(caption);
    LOG(INFO) << tr("点价下单构造函数调用  End ....");
}

ClickPriceOrder::~ClickPriceOrder()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
}

void ClickPriceOrder::reloadCheckedAccounts()
{
    m_checkedAccounts.clear();
    for (const MRVTraderDataManager::TraderData *td : MRVTraderDataManager::getInstance()->getCheckedTraderDatas())
        m_checkedAccounts << td->account;
}

QStringList ClickPriceOrder::checkedAccountIds() const
{
    QStringList ids;
    for (const MRVHttpAccount &a : m_checkedAccounts)
        ids << QString::number(a.id);
    return ids;
}

QList<qint64> ClickPriceOrder::listedAccountIds() const
{
    QList<qint64> ids;
    for (const MRVHttpAccount &a : m_checkedAccounts)
        ids << a.id;
    return ids;
}

QList<MRVTraderDataManager::TraderData *> ClickPriceOrder::listedTraderDatas() const
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVTraderDataManager::TraderData *> list;
    for (const MRVHttpAccount &a : m_checkedAccounts) {
        if (MRVTraderDataManager::TraderData *td = hub->findTraderDataByAccountID(a.id))
            list << td;
        else
            MRVLogManager::getInstance()->addLog(LogError, m_fanOut->params().unknownAccount.arg(a.accountName));
    }
    return list;
}

void ClickPriceOrder::showForm()
{
    ui->spnVolumeInput->setValue(1);
    reloadCheckedAccounts();
    show();
    setWindowState(Qt::WindowNoState);
    raise();
}

bool ClickPriceOrder::hasLadder() const
{
    return !m_clickPriceOrderListView->mainView()->rows().isEmpty();
}

void ClickPriceOrder::setLockIcon(const QString &path)
{
    const QPixmap pixmap = QPixmap(path).scaled(lockSize, lockSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui->pushButton->setIcon(QIcon(pixmap));
    ui->pushButton->setIconSize(QSize(lockSize, lockSize));
}

void ClickPriceOrder::toggleLock()
{
    // The lock is read through the field: a disabled field takes no typed or pressed instrument.
    if (m_instrumentLocked == 0) {
        setLockIcon(QString::fromLatin1(closedLockIcon));
        ui->edtInstrumentID->setEnabled(false);
        m_instrumentLocked = 1;
    } else {
        setLockIcon(QString::fromLatin1(openLockIcon));
        ui->edtInstrumentID->setEnabled(true);
        m_instrumentLocked = 0;
    }
}

bool ClickPriceOrder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::MouseMove)
        m_volumeInputPopup->hide();
    return QWidget::eventFilter(watched, event);
}

void ClickPriceOrder::closeEvent(QCloseEvent *event)
{
    deregistInstrument();
    // Every pushed quote of every followed instrument would still reach the closed window.
    m_quote->release();
    // A closed window is never shown again: it stops listening to the main window and the hub
    // and stops repainting, so presses in the quote list no longer subscribe anything for it.
    if (m_mainWindow) {
        if (m_mainWindow->quoteArea() && m_mainWindow->quoteArea()->instrumentListView())
            disconnect(m_mainWindow->quoteArea()->instrumentListView()->mainView, nullptr, this, nullptr);
        if (m_mainWindow->accountTab())
            disconnect(m_mainWindow->accountTab(), nullptr, this, nullptr);
    }
    disconnect(MRVTraderDataManager::getInstance(), nullptr, this, nullptr);
    m_clickPriceOrderListView->mainView()->setRepaintActive(false);
    // A window that goes on close (the main window's) lets the orders of its last click still
    // going out account by account finish first: its fan-out goes with it.
    if (testAttribute(Qt::WA_DeleteOnClose) && m_fanOut->waitingAccounts() > 0) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteWhenSent();
    }
    QWidget::closeEvent(event);
}

void ClickPriceOrder::deleteWhenSent()
{
    if (m_fanOut->waitingAccounts() > 0)
        QTimer::singleShot(0, this, &ClickPriceOrder::deleteWhenSent);
    else
        deleteLater();
}

void ClickPriceOrder::deregistInstrument()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
    m_quote->stop();
    m_resolution = MRVInstrumentResolution();
    ui->edtInstrumentID->clear();
}

void ClickPriceOrder::externalCallAfterInstrumentSelectedSlot(MRVInstrumentModel model, signed char dot, int status)
{
    Q_UNUSED(dot)
    Q_UNUSED(status)
    if (!ui->edtInstrumentID->isEnabled())
        return;
    setCurrentInstrumentClikedUserInstrumentUse(model.m_instrumentID);
}

bool ClickPriceOrder::setCurrentInstrumentClikedUserInstrumentUse(const QString &instrumentId)
{
    return selectKnownInstrument(instrumentId, false);
}

bool ClickPriceOrder::setCurrentInstrument(const QString &instrumentId)
{
    return selectKnownInstrument(instrumentId, true);
}

bool ClickPriceOrder::selectKnownInstrument(const QString &instrumentId, bool locate)
{
    if (instrumentId.isEmpty())
        return false;
    if (!m_instrumentIDs.contains(instrumentId)) {
        LOG(ERROR) << tr("设定的合约id不存在:%1").arg(instrumentId);
        return false;
    }
    ui->edtInstrumentID->setText(instrumentId);
    if (locate)
        afterInstrumentSelected(instrumentId);
    else
        afterInstrumentSelected1(instrumentId);
    return true;
}

bool ClickPriceOrder::afterInstrumentSelected(const QString &instrumentId)
{
    return takeInstrument(instrumentId, true);
}

bool ClickPriceOrder::afterInstrumentSelected1(const QString &instrumentId)
{
    return takeInstrument(instrumentId, false);
}

bool ClickPriceOrder::takeInstrument(const QString &instrumentId, bool locate)
{
    if (instrumentId == m_resolution.id())
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the field shows the instrument the ladder still trades.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        ui->edtInstrumentID->setText(m_resolution.id());
        return false;
    }
    m_resolution = r;
    m_waitingForQuote = true;
    // The previous instrument's rows never stand for the new one, whatever the connection: a
    // click would send the new instrument at a price of the old ladder.
    m_clickPriceOrderListView->setPriceList({});
    // Starts the quote copy empty; subscribes and asks the snapshot now, or when the quote
    // connection is back.
    m_quote->follow(m_resolution.id());
    updateWindowTitle(m_resolution.id());
    // The markers and captions count the new instrument's orders.
    refreshOrders();
    if (locate && m_mainWindow)
        m_mainWindow->locateInstrument(m_resolution.id());
    return true;
}

void ClickPriceOrder::updateWindowTitle(const QString &instrumentId)
{
    setWindowTitle(instrumentId.isEmpty() ? tr("点价下单") : tr("点价下单%1").arg(instrumentId));
}

void ClickPriceOrder::quoteSnapshotApplied()
{
    refreshPriceLadder();
}

void ClickPriceOrder::quotePushed()
{
    // The quote link went: the follower holds no quote until a snapshot or push of the next
    // session. The rows stand on the lost quote and would show its last price and book as live:
    // they go, as at a switch of instrument, and the next session's quote builds them again.
    if (m_quote->lastQuote().m_instrumentCode.isEmpty()) {
        m_waitingForQuote = true;
        m_clickPriceOrderListView->setPriceList({});
        emit refreshClickPriceOrderQuoteSnapshotSignal(m_quote->lastQuote());
        return;
    }
    // Pushes only build a ladder the window does not have yet (the snapshot was empty, or came
    // before the connection was lost); a built ladder follows the quote by its own repaints.
    if (!hasLadder())
        refreshPriceLadder();
    else if (MRVPriceLadder::hasLadderPrice(m_quote->lastQuote(), m_resolution.isCombination()))
        m_waitingForQuote = false;
    emit refreshClickPriceOrderQuoteSnapshotSignal(m_quote->lastQuote());
}

void ClickPriceOrder::refreshPriceLadder()
{
    // A ladder needs a last price to stand around; without one the window keeps waiting.
    const QList<CilckPriceOrderModel> rows = MRVPriceLadder::buildRows(m_quote->lastQuote(), m_resolution.product,
                                                                       m_resolution.isCombination());
    if (rows.isEmpty())
        return;
    m_waitingForQuote = false;
    m_clickPriceOrderListView->setPriceList(rows);
}


void ClickPriceOrder::refreshOrders()
{
    m_clickPriceOrderListView->mainView()->setMarkers(m_resolution.id(),
                                                      m_records.markers(m_resolution.id()));
    updateRemoveBuyAndSellButtonText();
    updateRemoveAllButtonText();
}

void ClickPriceOrder::refreshPositions()
{
    m_clickPriceOrderListView->mainView()->setPositions(m_records.positions());
}

void ClickPriceOrder::updateRemoveBuyAndSellButtonText()
{
    if (m_resolution.id().isEmpty())
        return;
    const QPair<int, int> left = m_records.workingVolumes(m_resolution.id());
    ui->removeBuyButton->setText(left.first > 0 ? tr("撤买%1").arg(left.first) : tr("撤买"));
    ui->removeSellButton->setText(left.second > 0 ? tr("撤卖%1").arg(left.second) : tr("撤卖"));
}

void ClickPriceOrder::updateRemoveAllButtonText()
{
    if (m_resolution.id().isEmpty())
        return;
    const QPair<int, int> left = m_records.workingVolumes(m_resolution.id());
    const int all = left.first + left.second;
    ui->removeAllButton->setText(all > 0 ? tr("撤全部%1").arg(all) : tr("撤全部"));
}

void ClickPriceOrder::selectedAccountChangedOrder(QList<MRVHttpAccount> accountList)
{
    m_records.selectOrders(accountList);
}

void ClickPriceOrder::selectedAccountChangedPosition(QList<MRVHttpAccount> accountList)
{
    m_records.selectPositions(accountList);
}

void ClickPriceOrder::accountChangedSlotOrder(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_records.syncOrderAccounts(accountList);
    // The orders of accounts that left (a logout takes them all) leave the ladder and the captions.
    refreshOrders();
}

void ClickPriceOrder::accountChangedSlotPosition(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_records.syncPositionAccounts(accountList);
    refreshPositions();
}

void ClickPriceOrder::accountUpdatedSlotOrder(MRVHttpAccount account)
{
    m_records.updateOrderAccount(account);
}

void ClickPriceOrder::accountUpdatedSlotPosition(MRVHttpAccount account)
{
    m_records.updatePositionAccount(account);
}

void ClickPriceOrder::accountChanged(MRVTraderDataManager::TraderData *td, const MRVAccountModel &funds,
                                     MRVTraderDataManager::AccountChangeType type)
{
    Q_UNUSED(funds)
    // Only the replay to a new listener makes records; funds pushes are not followed.
    if (type == MRVTraderDataManager::AccountChangeReplay && td)
        m_records.replayAccount(*td);
}

// An account that drops holds nothing the ladder may close any more: the hub has emptied its
// positions, and the kept copy follows them.
void ClickPriceOrder::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus)
{
    PositionDetailData *record = td ? m_records.findPositionRecord(td->id.toLongLong()) : nullptr;
    if (!record)
        return;
    record->copyFromHub(*td);
    refreshPositions();
}

void ClickPriceOrder::positionChanged(MRVTraderDataManager::TraderData *td,
                                      const QList<MRVInvestorPositionModel> &list,
                                      MRVTraderDataManager::PositionChangeType type)
{
    if (td && m_records.positionChanged(*td, list, type))
        refreshPositions();
}

void ClickPriceOrder::orderChanged(MRVTraderDataManager::TraderData *td, const QList<MRVOrderModel> &list,
                                   MRVTraderDataManager::OrderChangeType type)
{
    if (td && m_records.orderChanged(*td, list, type))
        refreshOrders();
}

void ClickPriceOrder::orderError(MRVTraderDataManager::TraderData *td, TradeOrderErrorSourceType source,
                                 int errorId, QString message, const MRVOrderModel &order)
{
    Q_UNUSED(errorId)
    Q_UNUSED(message)
    if (td && m_records.orderError(*td, source, order))
        refreshOrders();
}

void ClickPriceOrder::orderAction(MRVTraderDataManager::TraderData *td, const MRVOrderModel &order)
{
    if (td && m_records.orderAction(*td, order))
        refreshOrders();
}

bool ClickPriceOrder::hasPositionInDirection(const QString &instrumentId, int direction) const
{
    return m_records.holds(listedAccountIds(), instrumentId, direction);
}

QPair<QString, QString> ClickPriceOrder::splitCombinationInstrumentID(const QString &instrumentId)
{
    return MRVClickPriceOrderListMainView::splitCombinationLegs(instrumentId);
}

void ClickPriceOrder::buyOpenOrSellOpenClickedSlot(CilckPriceOrderModel model, MousePressBttonType type)
{
    // A ladder row is a price of the followed instrument: none goes out while the field names another.
    if (!MRVInstrumentIDValidator::fieldIsCurrent(ui->edtInstrumentID))
        return;
    const QString id = model.m_instrumentID;
    const bool buy = model.m_clickSide == 0;
    if (type == MousePressBttonType(0)) {
        // Options as futures: a held opposite position is closed, else one is opened.
        const bool held = holdsOppositeOf(id, buy);
        if (buy && held)
            closeShortOrderInsert(model, TradeDirectionBuy, TradeOffsetClose);
        else if (held)
            closeLongOrderInsert(model, TradeDirectionSell, TradeOffsetClose);
        else
            openOrderInsert(model, buy ? TradeDirectionBuy : TradeDirectionSell, TradeOffsetOpen);
        return;
    }
    if (type != MousePressBttonType(1) || m_rightButtonCancelOff != 0 || m_resolution.id().isEmpty())
        return;
    const float price = model.m_price;
    const QList<ClickPriceAccountRecords::CancelTarget> targets =
        m_records.cancelTargets(m_resolution.id(), buy ? 0 : 1, &price);
    if (targets.isEmpty()) {
        MRVMessageBox::information(this, tr("是否有可撤报单"),
                                   tr("合约：%1 价格：%2 没有可撤单")
                                       .arg(m_resolution.id(), QString::number(double(price), 'g', 6)));
        return;
    }
    cancel(targets);
}

void ClickPriceOrder::buyOpenOrSellOpenButtonClickedSlot(QString text)
{
    if (!MRVInstrumentIDValidator::fieldIsCurrent(ui->edtInstrumentID))
        return;
    if (text != QStringLiteral("市买") && text != QStringLiteral("市卖"))
        return;
    const bool buy = text == QStringLiteral("市买");
    // As a row's click: a held opposite position is closed at the market, else one is opened.
    const bool held = !m_resolution.id().isEmpty() && holdsOppositeOf(m_resolution.id(), buy);
    marketOpenOrderInsert(CilckPriceOrderModel(), buy ? TradeDirectionBuy : TradeDirectionSell,
                          held ? TradeOffsetClose : TradeOffsetOpen, TradeOrderMarketPrice);
}

bool ClickPriceOrder::holdsOppositeOf(const QString &instrumentId, bool buy) const
{
    // A buy closes short positions, a sell long ones; a combination's legs each hold their side.
    if (MRVStringUtil::isCombinationInstrumentID(instrumentId)) {
        const QPair<QString, QString> legs = splitCombinationInstrumentID(instrumentId);
        return hasPositionInDirection(legs.first, buy ? 1 : 0) && hasPositionInDirection(legs.second, buy ? 0 : 1);
    }
    return hasPositionInDirection(instrumentId, buy ? 1 : 0);
}

void ClickPriceOrder::openOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                                      MRVTradeOffsetType offset)
{
    if (m_resolution.id().isEmpty()) {
        MRVMessageBox::critical(this, tr("合约错误"), tr("尚未选定合约"));
        return;
    }
    if (volumeRefused())
        return;
    if (m_confirmOrder == 1)
        reloadCheckedAccounts();
    sendLimit(row, direction, offset);
}

bool ClickPriceOrder::volumeRefused()
{
    // Every account would be sent the entered volume itself: a text that is no volume is no order.
    if (MRVTypedNumberBox::volume(ui->spnVolumeInput) > 0)
        return false;
    MRVMessageBox::critical(this, tr("手数错误"), tr("尚未选定下单手数"));
    return true;
}

MRVOrderFanOut::Order ClickPriceOrder::orderOf(MRVTradeDirectionType direction, MRVTradeOffsetType offset,
                                               double price, MRVTradeOrderType orderType) const
{
    MRVOrderFanOut::Order order;
    order.instrument = m_resolution;
    order.direction = direction;
    order.offset = offset;
    order.price = price;
    order.volume = MRVTypedNumberBox::volume(ui->spnVolumeInput);
    order.orderType = orderType;
    // "套保" marks opens only; closes go out as speculation.
    order.openHedge = m_speculationFlag == 0 ? TradeHedgeHedge : TradeHedgeSpeculation;
    return order;
}

void ClickPriceOrder::sendLimit(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                                MRVTradeOffsetType offset)
{
    m_fanOut->send(orderOf(direction, offset, double(row.m_price), TradeOrderLimitPrice), listedTraderDatas(),
                   m_confirmOrder == 1);
}

void ClickPriceOrder::marketOpenOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                                            MRVTradeOffsetType offset, MRVTradeOrderType orderType)
{
    Q_UNUSED(row)
    if (m_resolution.id().isEmpty()) {
        MRVMessageBox::critical(this, tr("合约错误"), tr("尚未选定合约"));
        return;
    }
    if (volumeRefused())
        return;
    // Always through the dialog, which shows "市价" for the price 0; the list as last loaded.
    MRVOrderFanOut::Order order = orderOf(direction, offset, 0, orderType);
    order.priceChecked = false;
    m_fanOut->send(order, listedTraderDatas(), true);
}

void ClickPriceOrder::closeLongOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                                           MRVTradeOffsetType offset)
{
    Q_UNUSED(direction)
    Q_UNUSED(offset)
    closeOrderInsert(row, TradeDirectionSell);
}

void ClickPriceOrder::closeShortOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction,
                                            MRVTradeOffsetType offset)
{
    Q_UNUSED(direction)
    Q_UNUSED(offset)
    closeOrderInsert(row, TradeDirectionBuy);
}

void ClickPriceOrder::closeOrderInsert(const CilckPriceOrderModel &row, MRVTradeDirectionType direction)
{
    if (m_waitingForQuote) {
        MRVMessageBox::critical(this, tr("等待行情"), tr("尚未收到选定合约的行情，请稍等"));
        return;
    }
    if (volumeRefused())
        return;
    // The fan-out splits a close by the account's today lots on "SHFE" and "INE".
    sendLimit(row, direction, TradeOffsetClose);
}

void ClickPriceOrder::cancel(const QList<ClickPriceAccountRecords::CancelTarget> &targets)
{
    // A long list goes out a slice per turn of the event loop, so the window keeps answering.
    m_fanOut->cancelOrders(targets);
}

void ClickPriceOrder::cancelWorking(int direction)
{
    if (m_resolution.id().isEmpty())
        return;
    cancel(m_records.cancelTargets(m_resolution.id(), direction));
}

void ClickPriceOrder::slotRemoveBuyButton()
{
    cancelWorking(0);
}

void ClickPriceOrder::slotRemoveSellButton()
{
    cancelWorking(1);
}

void ClickPriceOrder::slotRemoveAllButton()
{
    cancelWorking(ClickPriceAccountRecords::anyDirection);
}
