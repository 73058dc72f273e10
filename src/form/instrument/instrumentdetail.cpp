/*
 * Shows the instrument list in a table whose row n stands for m_instruments[n], so the handlers
 * turn a selected row into an instrument by index. fill fetches the list, fillWith sorts it and
 * sizes the table, and fillSlice writes the cells, passing control back to the event loop between
 * slices. A generation counter ties the slices to their fill. Selection changes go out as a
 * signal, and the menu action hands the id to the favourites manager.
 */
#include "form/instrument/instrumentdetail.h"

#include "custom/mrvmenurunner.h"
#include "form/instrument/mrvinstrumenttable.h"
#include "service/mrvlogmanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "ui_instrumentdetail.h"

#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <easylogging++.h>

InstrumentDetail::InstrumentDetail(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::InstrumentDetail>())
{
    ui->setupUi(this);
    MRVInstrumentTable::setup(ui->tableInstruments, QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    connect(ui->tableInstruments, &QTableWidget::itemSelectionChanged, this,
            &InstrumentDetail::tableItemSelectionChangedSlot);
    fill();
    // Emitted on the quote thread; the refill runs here, and ends with the tab.
    connect(MRVQuoteInstrumentManager::getInstance(), &MRVQuoteInstrumentManager::instrumentSettingFinished, this,
            &InstrumentDetail::fill, Qt::QueuedConnection);
    m_menu = new QMenu(ui->tableInstruments);
    // The table is the parent and frees the action; QMenu::addAction does not take it over.
    m_addAction = new QAction(QStringLiteral("加入自选合约"), ui->tableInstruments);
    m_menu->addAction(m_addAction);
    connect(m_addAction, &QAction::triggered, this, &InstrumentDetail::addUserInstrumentSlot);
    ui->tableInstruments->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableInstruments, &QTableWidget::customContextMenuRequested, this,
            &InstrumentDetail::instrumentTableMenuRequestedSlot);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
InstrumentDetail::~InstrumentDetail() = default;

void InstrumentDetail::fill()
{
    fillWith(MRVQuoteInstrumentManager::getInstance()->getInstrumentModels());
}

void InstrumentDetail::fillWith(QList<MRVInstrumentModel> list)
{
    std::sort(list.begin(), list.end(), [](const MRVInstrumentModel &a, const MRVInstrumentModel &b) {
        return a.m_instrumentID < b.m_instrumentID;
    });
    // The list and the row count change at once, so a selection always names the row's instrument;
    // the cells follow slice by slice.
    m_instruments = list;
    ui->tableInstruments->setRowCount(m_instruments.size());
    m_filledRows = 0;
    // A newer fill raises the number, so a slice still queued for the older one finds a mismatch
    // and stops instead of running a second chain.
    const int generation = ++m_fillGeneration;
    fillSlice(generation);
}

void InstrumentDetail::fillSlice(int generation)
{
    if (generation != m_fillGeneration)
        return;
    // With 1200 instruments the slices end at rows 500, 1000 and 1200; the first runs inside
    // fillWith, the other two from the timer.
    const int end = qMin(m_filledRows + fillSliceRows, m_instruments.size());
    for (; m_filledRows < end; ++m_filledRows)
        MRVInstrumentTable::fillRow(ui->tableInstruments, m_filledRows, m_instruments.at(m_filledRows));
    if (isFilling())
        QTimer::singleShot(0, this, [this, generation] { fillSlice(generation); });
}

void InstrumentDetail::tableItemSelectionChangedSlot()
{
    const int row = MRVInstrumentTable::lastSelectedRow(ui->tableInstruments);
    if (row < 0 || row >= m_instruments.size())
        return;
    emit instrumentTableDataSelected(m_instruments.at(row));
}

void InstrumentDetail::instrumentTableMenuRequestedSlot(QPoint)
{
    // Without a selection the row is -1, and the menu still opens, with its action greyed out.
    const int row = MRVInstrumentTable::firstSelectedRow(ui->tableInstruments);
    if (row < 0 || row >= m_instruments.size())
        m_addAction->setEnabled(false);
    else
        m_addAction->setEnabled(
            !MRVUserInstrumentManager::instance()->containsUserInstrument(m_instruments.at(row).m_instrumentID));
    MRVMenuRunner::exec(m_menu, QCursor::pos());
}

void InstrumentDetail::addUserInstrumentSlot(bool)
{
    const int row = MRVInstrumentTable::lastSelectedRow(ui->tableInstruments);
    if (row < 0 || row >= m_instruments.size())
        return;
    // The id is copied, as the failure text below needs it after the call.
    const QString id = m_instruments.at(row).m_instrumentID;
    if (!MRVUserInstrumentManager::instance()->addUserInstrument(id, 0)) {
        const QString text = tr("添加自选合约失败:%1").arg(id);
        LOG(ERROR) << text;
        MRVLogManager::getInstance()->addLog(3, text);
    }
}
