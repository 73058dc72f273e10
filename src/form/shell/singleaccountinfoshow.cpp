/*
 * Fills one strip of labels from the data hub and keeps it current over three routes: the hub's
 * accountChanged signal, its direct listener calls, and the quote manager's link signals. Funds
 * from every route pass through AccountValuedFunds and showFunds(). m_accountId remembers whose
 * funds were written last, so that a quote change can value the same account again.
 */
#include "form/shell/singleaccountinfoshow.h"

#include "custom/mrvplainlabels.h"
#include "form/account/accountvaluedfunds.h"
#include "quote/mrvquotemanager.h"
#include "ui_singleaccountinfoshow.h"
#include "service/mrvbrokerinfomanager.h"
#include "util/mrvstringutil.h"

namespace {

bool clearsFunds(int status)
{
    return status == 0 || status == 4 || status == 8 || status == 9;
}

} // namespace

// Only the listener entry can be taken back by removeTraderDataListener(); the signal connections
// made here last as long as the widget.
SingleAccountInfoShow::SingleAccountInfoShow(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SingleAccountInfoShowClass)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    connect(hub, &MRVTraderDataManager::accountChanged, this, &SingleAccountInfoShow::accountChangedSlot);
    addTraderDataListener();
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    connect(quotes, &MRVQuoteManager::signalLinkDoubtChanged, this, &SingleAccountInfoShow::showValuedFundsAgain);
    connect(quotes, &MRVQuoteManager::signalStatusChanged, this, &SingleAccountInfoShow::showValuedFundsAgain);
}

void SingleAccountInfoShow::showValuedFundsAgain()
{
    // Only funds already on show: a cleared strip waits for its account's next funds.
    const MRVTraderDataManager::TraderData *data =
        MRVTraderDataManager::getInstance()->findTraderDataByAccountID(m_accountId);
    // The quanYi text doubles as the "funds on show" mark. It also stays empty when
    // showAccountInfo() suppressed a figure that is not positive, so a quote change then writes
    // nothing until accountChanged() has filled it.
    if (!data || ui->quanYi->text().isEmpty())
        return;
    showFunds(AccountValuedFunds::of(data, false));
}

void SingleAccountInfoShow::showFunds(const AccountValuedFunds &texts)
{
    ui->quanYi->setText(texts.fund);
    ui->keyongZijin->setText(texts.available);
    ui->zijinShiyonglu->setText(texts.risk);
    ui->dingshiFuying->setText(texts.positionProfit);
    // The strip marks an option value it has none of.
    ui->qiquanshizhi->setText(texts.optionValue.isEmpty() ? QStringLiteral("--") : texts.optionValue);
}

SingleAccountInfoShow::~SingleAccountInfoShow()
{
    // The hub was given this object's pointer, so the entry has to go before the object does. It
    // may already have been removed after a user-centre login.
    removeTraderDataListener();
}

void SingleAccountInfoShow::addTraderDataListener()
{
    MRVTraderDataManager::getInstance()->addListener(this);
}

void SingleAccountInfoShow::removeTraderDataListener()
{
    MRVTraderDataManager::getInstance()->removeListener(this);
}

void SingleAccountInfoShow::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // Each account overwrites the one before it, so the last of the list stays on show; an empty
    // list leaves the strip as it was.
    for (const MRVHttpAccount &account : accountList)
        showAccountInfo(account, hub->findTraderDataByAccountID(account.id));
}

void SingleAccountInfoShow::showAccountInfo(const MRVHttpAccount &account,
                                            const MRVTraderDataManager::TraderData *data)
{
    // A counter account is named with its broker: the strip is the one place that shows where the
    // single-account login went.
    m_accountId = account.id;
    // An id that the manager does not know is recognised by the returned record carrying another
    // id; the plain account name is shown then. Otherwise account "A1" at broker "X" with id
    // "0001" reads "A1  X 【0001】". The three texts go into one arg() call, so a "%1" inside a name
    // is not substituted again.
    const MRVTradeBrokerInfo broker = MRVBrokerInfoManager::getInstance()->getBrokerInfo(account.brokerid);
    ui->accountName->setText(account.brokerid.isEmpty() || broker.brokerId != account.brokerid
                                 ? account.accountName
                                 : QStringLiteral("%1  %2 【%3】").arg(account.accountName, broker.brokerName,
                                                                      broker.brokerId));
    // data is null when the hub has no entry for the account: the state is then left empty.
    ui->state->setText(data ? MRVStringUtil::getTraderStatusText(data->status) : QString());
    // The list view shows only positive figures: a preset -1.0, zero or a loss stays empty until
    // the next funds push writes it as it is.
    showFunds(AccountValuedFunds::of(data, true));
}

void SingleAccountInfoShow::clearFundsInfo()
{
    ui->quanYi->clear();
    ui->keyongZijin->clear();
    ui->zijinShiyonglu->clear();
    ui->dingshiFuying->clear();
}

// m_accountId keeps its value here; the emptied quanYi text is what stops showValuedFundsAgain()
// from bringing the figures back.
void SingleAccountInfoShow::clear()
{
    ui->accountName->clear();
    ui->state->clear();
    ui->qiquanshizhi->clear();
    clearFundsInfo();
}

// The text comes from data and the clearing from status, so the funds are cleared even when data
// is null. Status 4 clears them, for instance, and 3 leaves them.
void SingleAccountInfoShow::statusChanged(MRVTraderDataManager::TraderData *data, MRVTraderStatus status)
{
    if (data)
        ui->state->setText(MRVStringUtil::getTraderStatusText(data->status));
    if (clearsFunds(status))
        clearFundsInfo();
}

// The pushed funds and the kind are ignored: the figures are computed again from data, with zero
// and losses shown as they are. The strip also moves to whichever account the push is for, and
// later quote changes follow that one.
void SingleAccountInfoShow::accountChanged(MRVTraderDataManager::TraderData *data, const MRVAccountModel &funds,
                                           MRVTraderDataManager::AccountChangeType kind)
{
    Q_UNUSED(funds)
    Q_UNUSED(kind)
    if (!data)
        return;
    m_accountId = data->account.id;
    showFunds(AccountValuedFunds::of(data, false));
}
