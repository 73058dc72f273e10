/*
 * Keeps every log entry in m_entries and shows those the filter accepts as table rows. logReceived
 * stores an entry and, if accepted, notes its index in m_pending; a single queued call to
 * appendPendingRows then turns the noted indexes into rows in timed turns. Changing the filter or
 * clearing goes through rebuild, which drops the pending indexes and refills the table from
 * m_entries. Row numbers count the shown rows, so they change with the filter.
 */
#include "form/logtrace.h"

#include "custom/itemdelegate.h"
#include "manager/mrvlogmanager.h"
#include "util/mrvstartupvalues.h"

#include "ui_logtrace.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHeaderView>

namespace {

// One width per column title, in the same order; the constructor indexes this array by the title
// count.
constexpr int designedWidths[] = {60, 120, 100, 500};

// A burst from the log thread arrives as thousands of queued calls in one pass of the event loop:
// rows are added afterwards, in chunks, for at most this long per turn, so the window keeps painting
// and answering.
constexpr int appendBudgetMs = 5;
// The clock is read only between chunks, so a turn can overrun its budget by up to one chunk.
// Given enough time, 200 pending rows go in as 64, 64, 64 and 8.
constexpr int appendChunkRows = 64;

QColor levelColour(int level)
{
    switch (level) {
    case LogWarning: return QColor(22, 7, 201);
    case LogError: return QColor(255, 0, 0);
    // An invalid colour, which fillRow takes as leave the default text colour.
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
    // Set by hand because setChecked does not emit clicked, the signal that changes the filter.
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
    if (!accepts(logdata))
        return;
    // An index stays valid because m_entries only grows until clearEntries, whose rebuild empties
    // m_pending as well.
    m_pending.append(m_entries.size() - 1);
    // The flag limits a burst to one queued call: a thousand entries arriving before it runs share
    // that call.
    if (!m_appendQueued) {
        m_appendQueued = true;
        QMetaObject::invokeMethod(this, &LogTrace::appendPendingRows, Qt::QueuedConnection);
    }
}

void LogTrace::appendPendingRows()
{
    // Reset first, so that entries arriving after this turn can queue a new call. After a rebuild
    // the call may find nothing pending and then adds no rows.
    m_appendQueued = false;
    QTableWidget *table = ui->tableLogs;
    QElapsedTimer clock;
    clock.start();
    table->setUpdatesEnabled(false);
    while (m_pendingNext < m_pending.size() && !clock.hasExpired(appendBudgetMs)) {
        const int n = qMin(appendChunkRows, m_pending.size() - m_pendingNext);
        const int first = table->rowCount();
        table->setRowCount(first + n);
        // The number is the row plus one: with 128 rows present, the first new entry gets row 128
        // and number 129.
        for (int k = 0; k < n; ++k)
            fillRow(first + k, first + k + 1, m_entries.at(m_pending.at(m_pendingNext + k)));
        m_pendingNext += n;
    }
    table->setUpdatesEnabled(true);
    // The rest waits for another turn of the event loop. Used indexes stay in m_pending, with
    // m_pendingNext marking the start of the rest, and are dropped together once all are shown.
    if (m_pendingNext < m_pending.size()) {
        m_appendQueued = true;
        QMetaObject::invokeMethod(this, &LogTrace::appendPendingRows, Qt::QueuedConnection);
    } else {
        m_pending.clear();
        m_pendingNext = 0;
    }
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
    // The refill shows every accepted entry, the pending ones too.
    m_pending.clear();
    // m_appendQueued keeps its value: a call may still be queued, and it will pick up entries that
    // arrive after this refill.
    m_pendingNext = 0;
    QTableWidget *table = ui->tableLogs;
    // Counted first so that the row count is set once. Of five entries with two errors, ErrorsOnly
    // gives two rows, numbered 1 and 2.
    int count = 0;
    for (const MRVLogManagerData &e : qAsConst(m_entries))
        count += accepts(e) ? 1 : 0;
    // One repaint for the whole refill instead of one per cell.
    table->setUpdatesEnabled(false);
    table->clearContents();
    table->setRowCount(count);
    int row = 0;
    for (const MRVLogManagerData &e : qAsConst(m_entries)) {
        if (accepts(e)) {
            fillRow(row, row + 1, e);
            ++row;
        }
    }
    table->setUpdatesEnabled(true);
}

void LogTrace::setFilterMode(int mode)
{
    // A click on the button already checked lands here and saves a full refill.
    if (m_filterMode == mode)
        return;
    m_filterMode = mode;
    rebuild();
}

void LogTrace::clearEntries()
{
    // Must come before rebuild, which refills from this list; numbering then starts at 1 again.
    m_entries.clear();
    rebuild();
}
