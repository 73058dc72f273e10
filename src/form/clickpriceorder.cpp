#include "form/clickpriceorder.h"

#include "custom/mrvinstrumentidvalidator.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvquotecategorytree.h"
#include "form/futuresrurezar.h"
#include "form/mrvmessagebox.h"
#include "form/tabwidgetaccountaccount.h"
#include "manager/mrvtraderdatamanager.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_clickpriceorder.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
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

    m_volumeInputPopup = new MRVVolumeInputPopup(this);
    m_volumeInputPopup->setMinimumSize(120, 120);
    m_volumeInputPopup->setMaximumSize(120, 120);
    m_volumeInputPopup->hide();
    connect(m_volumeInputPopup, &MRVVolumeInputPopup::volumeSelected, this,
            [this](int v) { ui->spnVolumeInput->setValue(v); });
    for (QObject *child : ui->spnVolumeInput->children()) {
        if (auto *edit = qobject_cast<QLineEdit *>(child)) {
            edit->installEventFilter(this);
            break;
        }
    }
    installEventFilter(this);

    // Taken once: an instrument announced later is never typed into this window.
    for (const MRVInstrumentModel &m : MRVQuoteInstrumentManager::getInstance()->getInstrumentModels())
        m_instrumentIDs << m.m_instrumentID;
    MRVInstrumentIDValidator::installOn(ui->edtInstrumentID, m_instrumentIDs);
    connect(ui->edtInstrumentID, &QLineEdit::editingFinished, this, &ClickPriceOrder::instrumentInputFinished);

    m_clickPriceOrderListView = new MRVClickPriceOrderListView(ui->widget);
    auto *grid = new QGridLayout(ui->widget);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->addWidget(m_clickPriceOrderListView);
    MRVClickPriceOrderListMainView *body = m_clickPriceOrderListView->mainView();
    connect(ui->spnVolumeInput, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [body](int v) { body->setOrderVolume(v); });

    loadCheckedAccounts();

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

    MRVTraderDataManager::getInstance()->addListener(this);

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

void ClickPriceOrder::loadCheckedAccounts()
{
    m_checkedAccountIds.clear();
    for (const MRVTraderDataManager::TraderData *td : MRVTraderDataManager::getInstance()->getCheckedTraderDatas())
        m_checkedAccountIds << td->id;
}

void ClickPriceOrder::showForm()
{
    ui->spnVolumeInput->setValue(1);
    loadCheckedAccounts();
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
    if (watched == this && event->type() == QEvent::MouseMove) {
        m_volumeInputPopup->hide();
    } else if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QLineEdit *>(watched)
               && qobject_cast<QSpinBox *>(watched->parent())) {
        m_volumeInputPopup->showBelow(ui->spnVolumeInput);
    }
    return QWidget::eventFilter(watched, event);
}

void ClickPriceOrder::closeEvent(QCloseEvent *event)
{
    deregistInstrument();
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
    QWidget::closeEvent(event);
}

void ClickPriceOrder::deregistInstrument()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
    m_quote->stop();
    m_instrumentModel = MRVInstrumentModel();
    m_productModel = MRVProductModel();
    ui->edtInstrumentID->clear();
}

void ClickPriceOrder::instrumentInputFinished()
{
    const QString text = ui->edtInstrumentID->text();
    if (m_instrumentIDs.contains(text)) {
        afterInstrumentSelected(text);
        return;
    }
    MRVMessageBox::information(this, tr("合约输入错误"), tr("输入的合约不存在"));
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
    if (instrumentId == m_instrumentModel.m_instrumentID)
        return true;
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(instrumentId);
    if (!r.ok) {
        // Nothing of a refused id is kept: the field shows the instrument the ladder still trades.
        MRVMessageBox::critical(this, r.refusalTitle, r.refusalText);
        ui->edtInstrumentID->setText(m_instrumentModel.m_instrumentID);
        return false;
    }
    m_instrumentModel = r.instrument;
    m_productModel = r.product;
    m_isOption = r.kind == MRVInstrumentResolution::Option;
    m_isCombination = r.isCombination();
    m_combinationProductModels = r.legProducts;
    m_combinationInstrumentModels = r.legInstruments;
    m_waitingForQuote = true;
    // The previous instrument's rows never stand for the new one, whatever the connection: a
    // click would send the new instrument at a price of the old ladder.
    m_clickPriceOrderListView->setPriceList({});
    // Starts the quote copy empty; subscribes and asks the snapshot now, or when the quote
    // connection is back.
    m_quote->follow(m_instrumentModel.m_instrumentID);
    updateWindowTitle(m_instrumentModel.m_instrumentID);
    if (locate && m_mainWindow)
        m_mainWindow->locateInstrument(m_instrumentModel.m_instrumentID);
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
    // Pushes only build a ladder the window does not have yet (the snapshot was empty, or came
    // before the connection was lost); a built ladder follows the quote by its own repaints.
    if (!hasLadder())
        refreshPriceLadder();
    else if (MRVPriceLadder::hasLadderPrice(m_quote->lastQuote(), m_isCombination))
        m_waitingForQuote = false;
    emit refreshClickPriceOrderQuoteSnapshotSignal(m_quote->lastQuote());
}

void ClickPriceOrder::refreshPriceLadder()
{
    // A ladder needs a last price to stand around; without one the window keeps waiting.
    const QList<CilckPriceOrderModel> rows = MRVPriceLadder::buildRows(m_quote->lastQuote(), m_productModel,
                                                                       m_isCombination);
    if (rows.isEmpty())
        return;
    m_waitingForQuote = false;
    m_clickPriceOrderListView->setPriceList(rows);
}

void ClickPriceOrder::selectedAccountChangedOrder(QList<MRVHttpAccount> accountList)
{
    // The ticked accounts' working orders are not followed on the ladder yet.
    Q_UNUSED(accountList)
}

void ClickPriceOrder::selectedAccountChangedPosition(QList<MRVHttpAccount> accountList)
{
    // The ticked accounts' positions are not followed on the ladder yet.
    Q_UNUSED(accountList)
}
