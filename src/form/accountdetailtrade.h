#pragma once

#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

// The trades tab "成交". Placeholder until the account detail tabs are built.
class AccountDetailTrade : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    struct TradeTableData
    {
        QString m_instrumentID;
    };

    explicit AccountDetailTrade(QWidget *parent = nullptr);

signals:
    void tradeTableDataSelected(AccountDetailTrade::TradeTableData ttd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accounts);
};

Q_DECLARE_METATYPE(AccountDetailTrade::TradeTableData)
