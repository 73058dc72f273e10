#pragma once

#include "message/settlementinfodata.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "manager/mrvaccountcommands.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class SettlementInfoDetailClass;
}

class TabWidgetAccountAccount;

// Shows one settlement statement as plain text: the statement of the account last asked for. A
// local account's statement arrives through the data hub, a cloud account's in its query's answer;
// statements of other accounts (another window's query, a late answer) are not shown.
class SettlementInfoDetail : public QDialog, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    SettlementInfoDetail(TabWidgetAccountAccount *owner, QWidget *parent);
    ~SettlementInfoDetail() override;

    TabWidgetAccountAccount *owner() const { return m_owner; }
    QString tradingDay() const { return m_tradingDay; }

    // A query for this account is being sent: its statement is the one to show; the text of the
    // previous one goes, so that a failed query does not leave a stale statement on show.
    void expectStatement(qint64 accountId);
    qint64 expectedAccountId() const { return m_accountId; }

    void settlementInfoReceived(MRVTraderDataManager::TraderData *data, const LOCSettlementInfo &statement) override;
    // A cloud account's statement from its query's answer.
    void showSettlementInfo(qint64 accountId, const SettlementInfoData &data);
    // What answers a statement query sent for the account, on either road: a refusal (the road's or
    // the counter's and server's, with its text) is said in the dialog and logged when logFailure
    // is set; a cloud account's statement is shown, a local one's arrives through the data hub.
    MRVAccountCommands::Handler answerHandler(qint64 accountId, bool logFailure);

private:
    void showText(qint64 accountId, const QString &text);

    std::unique_ptr<Ui::SettlementInfoDetailClass> ui;
    TabWidgetAccountAccount *m_owner = nullptr;
    QString m_tradingDay; // yyyyMMdd
    qint64 m_accountId = -1; // none asked yet
};
