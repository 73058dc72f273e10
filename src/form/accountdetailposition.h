#pragma once

#include "form/standincalls.h"
#include "model/mrvhttpaccount.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>

class FuturesRurezar;

// The positions tab "持仓" of the selected accounts. Placeholder until the account detail tabs are
// built: it has their constructor, signals and slots and records what it is asked.
class AccountDetailPosition : public QWidget, public StandInCalls
{
    Q_OBJECT
public:
    struct PositionTableData
    {
        QString m_instrumentID;
    };

    explicit AccountDetailPosition(QWidget *parent = nullptr);

    void setMainWindow(FuturesRurezar *w);
    void setAccountTab(QWidget *accountTab);
    // The selected row's record; *found false and a blank record when no row is selected.
    PositionTableData getSelectedPositionTableData(bool *found) const;

signals:
    void positionTableDataSelected(AccountDetailPosition::PositionTableData ptd);

public slots:
    void selectedAccountChanged(QList<MRVHttpAccount> accounts);

private:
    FuturesRurezar *m_mainWindow = nullptr;
    QWidget *m_accountTab = nullptr;
};

Q_DECLARE_METATYPE(AccountDetailPosition::PositionTableData)
