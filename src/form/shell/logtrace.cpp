#include "form/shell/logtrace.h"

#include "custom/itemdelegate.h"
#include "service/mrvlogmanager.h"
#include "util/mrvstartupvalues.h"

#include "ui_logtrace.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QVarLengthArray>

namespace {

constexpr int designedWidths[] = {60, 120, 100, 500};

// The work between two looks at the turn's clock: rows added, rows removed, cleared entries freed.
constexpr int appendChunkRows = 64;
constexpr int dropChunkRows = 256;
constexpr int freeChunkEntries = 4096;

QColor levelColour(int level)
{
    switch (level) {
    case LogWarning: return QColor(22, 7, 201);
    case LogError: return QColor(255, 0, 0);
    default: return QColor();
    }
}

} // namespace

LogTrace::LogTrace(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::LogTrace>())
{
    ui->setupUi(this);
    QTableWidget *table = ui->tableLogs;
    table->setItemDelegate(new ItemDelegate(table));
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));

    const QStringList titles = {QStringLiteral("序号"), QStringLiteral("时刻"), QStringLiteral("日志等级"),
                                QStringLiteral("日志内容")};
    table->setColumnCount(titles.size());
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int c = 0; c < titles.size(); ++c) {
        table->setColumnWidth(c, int(designedWidths[c] * displayScale));
        auto *header = new QTableWidgetItem(titles.at(c));
        QFont font = header->font();
        font.setBold(true);
        font.setPointSize(10);
        header->setFont(font);
        table->setHorizontalHeaderItem(c, header);
    }
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setFocusPolicy(Qt::NoFocus);

    connect(MRVLogManager::getInstance(), &MRVLogManager::logReceived, this, &LogTrace::logReceived);

    ui->rdoAllLog->setChecked(true);
    m_filterMode = AllEntries;
    connect(ui->rdoAllLog, &QRadioButton::clicked, this, [this] { setFilterMode(AllEntries); });
    connect(ui->rdoErrorLog, &QRadioButton::clicked, this, [this] { setFilterMode(ErrorsOnly); });
    connect(ui->btnClearLog, &QPushButton::clicked, this, &LogTrace::clearEntries);
}

LogTrace::~LogTrace() = default;

QString LogTrace::levelText(int level)
{
    switch (level) {
    case LogRecord: return QStringLiteral("记录");
    case LogInfo: return QStringLiteral("信息");
    case LogWarning: return QStringLiteral("警告");
    case LogError: return QStringLiteral("错误");
    default: return QString();
    }
}

void LogTrace::logReceived(MRVLogManagerData logdata)
{
    m_entries.append(logdata);
    if (m_entries.size() > m_entryLimit + qMax(1, m_entryLimit / 10))
        dropOldestEntries();
    queueFillTurn();
}

void LogTrace::dropOldestEntries()
{
    const int dropped = m_entries.size() - m_entryLimit;
    if (dropped <= 0)
        return;
    // The table shows the accepted entries before m_nextEntry (none while stale rows are left, the
    // scan then starting over at 0): those of the dropped ones have the first rows.
    int rows = 0;
    for (int i = 0; i < qMin(dropped, m_nextEntry); ++i) {
        if (accepts(m_entries.at(i)))
            ++rows;
    }
    m_entries.erase(m_entries.begin(), m_entries.begin() + dropped);
    m_nextEntry = qMax(0, m_nextEntry - dropped);
    if (rows == 0)
        return;
    QTableWidget *table = ui->tableLogs;
    table->setUpdatesEnabled(false);
    table->model()->removeRows(0, rows);
    for (int r = 0; r < table->rowCount(); ++r)
        table->item(r, 0)->setText(QString::number(r + 1));
    table->setUpdatesEnabled(true);
}

void LogTrace::queueFillTurn()
{
    if (m_turnQueued)
        return;
    m_turnQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnQueued = false;
            fillTurn();
        },
        Qt::QueuedConnection);
}

void LogTrace::fillTurn()
{
    if (!isFilling())
        return;
    QTableWidget *table = ui->tableLogs;
    QElapsedTimer clock;
    clock.start();
    table->setUpdatesEnabled(false);
    QVarLengthArray<int, appendChunkRows> chunk;
    do {
        if (m_staleRows > 0) {
            // From the end: the table's item store shrinks without moving the rows before.
            const int n = qMin(dropChunkRows, m_staleRows);
            table->setRowCount(table->rowCount() - n);
            m_staleRows -= n;
            continue;
        }
        if (!m_cleared.isEmpty()) {
            const int n = qMin(freeChunkEntries, m_cleared.size());
            m_cleared.erase(m_cleared.end() - n, m_cleared.end());
            continue;
        }
        chunk.clear();
        while (m_nextEntry < m_entries.size() && chunk.size() < appendChunkRows) {
            if (accepts(m_entries.at(m_nextEntry)))
                chunk.append(m_nextEntry);
            ++m_nextEntry;
        }
        const int first = table->rowCount();
        table->setRowCount(first + chunk.size());
        for (int k = 0; k < chunk.size(); ++k)
            fillRow(first + k, first + k + 1, m_entries.at(chunk.at(k)));
    } while (isFilling() && clock.nsecsElapsed() < m_turnBudgetNs);
    table->setUpdatesEnabled(true);
    if (isFilling())
        queueFillTurn();
}

bool LogTrace::accepts(const MRVLogManagerData &entry) const
{
    return m_filterMode == AllEntries || (m_filterMode == ErrorsOnly && entry.m_level == LogError);
}

void LogTrace::fillRow(int row, int number, const MRVLogManagerData &entry)
{
    QTableWidget *table = ui->tableLogs;
    table->setItem(row, 0, new QTableWidgetItem(QString::number(number)));
    table->setItem(row, 1, new QTableWidgetItem(entry.m_time.toString(Qt::ISODateWithMs)));
    auto *level = new QTableWidgetItem(levelText(entry.m_level));
    const QColor colour = levelColour(entry.m_level);
    if (colour.isValid())
        level->setForeground(colour);
    table->setItem(row, 2, level);
    table->setItem(row, 3, new QTableWidgetItem(entry.m_text));
}

void LogTrace::rebuild()
{
    // Every row goes and the accepted entries come back in kept order, a turn's share at a time:
    // with a hundred thousand entries either half alone would hold the window for many frames. A
    // rebuild during another starts over, the new rows of the one before counting as stale.
    m_staleRows = ui->tableLogs->rowCount();
    m_nextEntry = 0;
    fillTurn();
}

void LogTrace::setFilterMode(int mode)
{
    if (m_filterMode == mode)
        return;
    m_filterMode = mode;
    rebuild();
}

void LogTrace::clearEntries()
{
    // Freed in later turns. A clear while those of the one before are still being freed has few
    // entries of its own: they go at once.
    if (m_cleared.isEmpty())
        m_cleared.swap(m_entries);
    else
        m_entries.clear();
    rebuild();
}
