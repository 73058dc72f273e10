/*
 * Lets the user pick a day, asks the owning account tab for that day's or month's settlement
 * statement and shows the answer as plain text. The owner calls expectStatement before it sends a
 * query and passes answerHandler along with it. Hub pushes, cloud answers and refusals then end in
 * showText, which drops text for an account other than the expected one.
 */
#include "form/account/settlementinfodetail.h"

#include "form/account/tabwidgetaccountaccount.h"
#include "ui_settlementinfodetail.h"
#include "util/mrvexchangetime.h"

#include <easylogging++.h>

#include <QDate>
#include <QLocale>
#include <QPointer>

namespace {
// 5 March 2024 becomes "20240305"; the owner cuts a monthly query to the first six characters,
// "202403", so year and month must stay in front.
const char *const dateFormat = "yyyyMMdd";
}

SettlementInfoDetail::SettlementInfoDetail(TabWidgetAccountAccount *owner, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettlementInfoDetailClass)
    , m_owner(owner)
{
    ui->setupUi(this);
    setWindowTitle(tr("查询结算信息"));
    ui->textEdit->setReadOnly(true);
    ui->textEdit->setPlaceholderText(
        tr("为降低交易服务器压力，请在盘后（11:30-13:00    15:15-16:00   17:00-20:00   02:30-:08:00)查询，"
           "当日结算单一般在17:00以后查询。"));
    MRVTraderDataManager::getInstance()->addListener(this);

    // The date and its calendar read in Chinese, whatever the system's language.
    ui->dateEdit->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    ui->dateEdit->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    ui->dateEdit->setDate(MRVExchangeTime::now().date());
    // Set by hand because dateChanged is connected only after setDate has run; without this the
    // buttons would do nothing until the user changed the date.
    m_tradingDay = ui->dateEdit->date().toString(QLatin1String(dateFormat));
    connect(ui->dateEdit, &QDateEdit::dateChanged, this,
            [this](const QDate &date) { m_tradingDay = date.toString(QLatin1String(dateFormat)); });
    connect(ui->queryDaySettlementInfo, &QPushButton::clicked, this, [this] {
        if (!m_tradingDay.isEmpty() && m_owner)
            m_owner->querySettlementInfo(m_tradingDay, QuerySettlementInfoDaily);
    });
    connect(ui->queryMonthSettlementInfo, &QPushButton::clicked, this, [this] {
        if (!m_tradingDay.isEmpty() && m_owner)
            m_owner->querySettlementInfo(m_tradingDay, QuerySettlementInfoMonthly);
    });
}

SettlementInfoDetail::~SettlementInfoDetail()
{
    // Pairs with addListener in the constructor, so that the hub does not call a destroyed dialog.
    MRVTraderDataManager::getInstance()->removeListener(this);
}

void SettlementInfoDetail::expectStatement(qint64 accountId)
{
    m_accountId = accountId;
    ui->textEdit->clear();
}

void SettlementInfoDetail::settlementInfoReceived(MRVTraderDataManager::TraderData *data,
                                                  const LOCSettlementInfo &statement)
{
    if (data)
        showText(data->account.id, statement.m_content);
}

void SettlementInfoDetail::showSettlementInfo(qint64 accountId, const SettlementInfoData &data)
{
    showText(accountId, data.content);
}

// The answer may come after the dialog is gone, so the handler holds a QPointer and copies of its
// arguments; a refusal can still be logged then.
MRVAccountCommands::Handler SettlementInfoDetail::answerHandler(qint64 accountId, bool logFailure)
{
    QPointer<SettlementInfoDetail> self(this);
    return [self, accountId, logFailure](const MRVAccountCommandResult &result) {
        QString refusal;
        // The road's own failure comes first; a query that went through can still carry an error
        // code, and code 7 without a text reads "错误代码:7".
        if (!result.ok())
            refusal = result.message;
        else if (result.settlementInfo.errorCode != 0)
            refusal = result.settlementInfo.errorMessage.isEmpty()
                ? tr("错误代码:%1").arg(result.settlementInfo.errorCode)
                : result.settlementInfo.errorMessage;
        if (!refusal.isEmpty()) {
            if (logFailure)
                LOG(ERROR) << (result.road == MRVAccountRoad::Cloud
                                   ? QStringLiteral("远程账号查询结算信息发生错误，错误消息：%1")
                                   : QStringLiteral("本地账号查询结算信息发生错误，错误消息：%1"))
                                  .arg(refusal);
            if (self)
                self->showText(accountId, tr("查询结算信息失败：%1").arg(refusal));
            return;
        }
        if (self && result.road == MRVAccountRoad::Cloud && !result.settlementInfo.content.isEmpty())
            self->showSettlementInfo(accountId, result.settlementInfo);
    };
}

void SettlementInfoDetail::showText(qint64 accountId, const QString &text)
{
    // After a query for account 5 and then one for account 8, a late answer for 5 stops here and
    // leaves the text alone.
    if (accountId != m_accountId)
        return;
    ui->textEdit->clear();
    ui->textEdit->setPlainText(text);
}
