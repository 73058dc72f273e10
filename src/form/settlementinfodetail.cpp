/*
 * Titles the settlement dialog and keeps the owner pointer for owner().
 */
#include "form/settlementinfodetail.h"

SettlementInfoDetail::SettlementInfoDetail(TabWidgetAccountAccount *owner, QWidget *parent)
    : QDialog(parent)
    , m_owner(owner)
{
    setWindowTitle(tr("结算信息"));
}
