#pragma once

#include "model/mrvhttpaccount.h"
#include "model/mrvriskaccountdata.h"

#include <QList>
#include <QString>

class QWidget;

// The account table's risk entries for the account of its current row: the account's stored risk
// data is read under the loading indicator, then the dialog runs modally in the form that fits. The
// table's slots pass their current row's account, or null when no row is selected.
class RiskAccountActions
{
public:
    // The work of the table's slot traderRiskDataTriggerSlot: without an account the warning
    // "编辑风控信息" / "未选中编辑对象"; otherwise the in-app log line, the look-up, and
    // RiskAccountDataDialog over tab, for new data when nothing is stored, else for the first stored
    // record. A failed look-up shows its failure under "编辑风控信息" and opens nothing: the form for
    // new data would add a second record beside the one the failed read did not bring.
    static void editRiskData(QWidget *tab, const MRVHttpAccount *account);

    // The account's stored risk data, read with the logged-in user's id and token under the loading
    // indicator over parent. False after a failed read, whose failure is shown under title.
    static bool readRiskAccountData(QWidget *parent, qint64 accountId, const QString &title,
                                    QList<MRVRiskAccountData> *records);
};
