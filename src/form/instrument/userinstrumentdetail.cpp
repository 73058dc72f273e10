/*
 * Shows the favourites in a table and keeps m_favourites parallel to it: entry n belongs to row n.
 * The favourites manager drives the content through the listener callbacks, which change the list
 * and the table together. The user's actions go the other way: a selection is looked up in the
 * quote manager and emitted, and a removal is only requested from the favourites manager.
 */
#include "form/instrument/userinstrumentdetail.h"

#include "custom/mrvmenurunner.h"
#include "form/instrument/mrvinstrumenttable.h"
#include "service/mrvlogmanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_userinstrumentdetail.h"

#include <QCursor>
#include <QMenu>
#include <easylogging++.h>

UserInstrumentDetail::UserInstrumentDetail(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::UserInstrumentDetail>())
{
    ui->setupUi(this);
    MRVInstrumentTable::setup(ui->tableInstruments, QStringLiteral("selection-background-color: rgb(255, 153, 51);"));
    connect(ui->tableInstruments, &QTableWidget::itemSelectionChanged, this,
            &UserInstrumentDetail::tableItemSelectionChangedSlot);
    // Registered after the table is set up, because the callbacks write to it.
    MRVUserInstrumentManager::instance()->addListener(this);
    m_menu = new QMenu(ui->tableInstruments);
    m_removeAction = new QAction(QStringLiteral("移除自选合约"), ui->tableInstruments);
    m_menu->addAction(m_removeAction);
    connect(m_removeAction, &QAction::triggered, this, &UserInstrumentDetail::removeUserInstrumentSlot);
    ui->tableInstruments->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableInstruments, &QTableWidget::customContextMenuRequested, this,
            &UserInstrumentDetail::instrumentTableMenuRequestedSlot);
}

// Ends the registration while the table and the list still exist, so no callback can reach a
// destroyed widget.
UserInstrumentDetail::~UserInstrumentDetail()
{
    MRVUserInstrumentManager::instance()->removeListener(this);
}

// The row must exist. Details are looked up at the time of the call, and an id the quote manager
// does not find still gets a row, showing the id and placeholders.
void UserInstrumentDetail::fillRow(int row, const QString &instrumentId)
{
    bool found = false;
    const MRVInstrumentModel m = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &found);
    if (found)
        MRVInstrumentTable::fillRow(ui->tableInstruments, row, m);
    else
        MRVInstrumentTable::fillUnknownRow(ui->tableInstruments, row, instrumentId);
}

void UserInstrumentDetail::clearUserInstrument()
{
    // Emptied before the table, so a selection change raised while the rows go fails the handler's
    // range check.
    m_favourites.clear();
    ui->tableInstruments->clearContents();
    ui->tableInstruments->setRowCount(0);
}

void UserInstrumentDetail::userInstrumentReloaded(MRVUserInstrumentManager *manager)
{
    m_favourites.clear();
    for (const MRVUserInstrumentManager::UserInstrument &u : manager->getUserInstruments())
        m_favourites << qMakePair(u.instrumentId, u.groupId);
    ui->tableInstruments->clearContents();
    ui->tableInstruments->setRowCount(m_favourites.size());
    for (int row = 0; row < m_favourites.size(); ++row)
        fillRow(row, m_favourites.at(row).first);
}

void UserInstrumentDetail::userInstrumentAdded(QString instrumentId, int groupId)
{
    m_favourites << qMakePair(instrumentId, groupId);
    // The new row goes to the end, like the entry just appended: with three favourites before,
    // both get index 3.
    const int row = ui->tableInstruments->rowCount();
    ui->tableInstruments->insertRow(row);
    fillRow(row, instrumentId);
}

void UserInstrumentDetail::userInstrumentRemoved(QString instrumentId)
{
    for (int row = 0; row < m_favourites.size(); ++row) {
        if (m_favourites.at(row).first == instrumentId) {
            ui->tableInstruments->removeRow(row);
            m_favourites.removeAt(row);
            // Only the first match goes, and the loop must stop here because the later indexes
            // have moved down by one. An id that is not listed changes nothing.
            return;
        }
    }
}

void UserInstrumentDetail::tableItemSelectionChangedSlot()
{
    const int row = MRVInstrumentTable::lastSelectedRow(ui->tableInstruments);
    if (row < 0 || row >= m_favourites.size())
        return;
    const QString id = m_favourites.at(row).first;
    bool found = false;
    const MRVInstrumentModel m = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(id, &found);
    // The signal carries a full instrument model, so a favourite without one is logged and not
    // emitted.
    if (!found) {
        LOG(ERROR) << QStringLiteral("未能找到合约%1的基本信息").arg(id);
        return;
    }
    emit userInstrumentTableDataSelected(m);
}

void UserInstrumentDetail::instrumentTableMenuRequestedSlot(QPoint)
{
    m_removeAction->setEnabled(MRVInstrumentTable::firstSelectedRow(ui->tableInstruments) >= 0);
    MRVMenuRunner::exec(m_menu, QCursor::pos());
}

void UserInstrumentDetail::removeUserInstrumentSlot(bool)
{
    const int row = MRVInstrumentTable::lastSelectedRow(ui->tableInstruments);
    if (row < 0 || row >= m_favourites.size())
        return;
    // A copy, not a reference: the entry may leave m_favourites through userInstrumentRemoved, and
    // the failure text still needs the id.
    const QString id = m_favourites.at(row).first;
    // The table is not touched here; its row goes in userInstrumentRemoved, so a failed removal
    // leaves the favourite visible.
    if (!MRVUserInstrumentManager::instance()->removeUserInstrument(id)) {
        const QString text = tr("移除自选合约失败:%1").arg(id);
        LOG(ERROR) << text;
        MRVLogManager::getInstance()->addLog(3, text);
    }
}
