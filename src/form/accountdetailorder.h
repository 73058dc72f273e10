#pragma once

#include "form/accountdetailtrade.h"
#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

// The orders tab "委托". Placeholder until the account detail tabs are built.
class AccountDetailOrder : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    struct OrderTableData
    {
        QString m_instrumentID;
    };
    // The orders tab lists the trades of an order with the trades tab's rows.
    using TradeTableData = AccountDetailTrade::TradeTableData;

    explicit AccountDetailOrder(QWidget *parent = nullptr);

signals:
    void orderTableDataSelected(AccountDetailOrder::OrderTableData ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accounts);
};

Q_DECLARE_METATYPE(AccountDetailOrder::OrderTableData)
