#pragma once

#include "model/mrvlogmanagerdata.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace Ui {
class LogTrace;
}

// The in-app log: one numbered row per message addressed to the user, filtered to all entries or
// errors only. The newest entries since the last clear are kept, whatever the filter shows: a day's
// run would otherwise hold every entry and a row for each until the user clears them.
class LogTrace : public QWidget
{
    Q_OBJECT
public:
    enum FilterMode { AllEntries = 0, ErrorsOnly = 1 };
    // A burst from the log thread arrives as thousands of queued calls in one pass of the event
    // loop, and a change of filter or a clear replaces every row: rows are removed and added
    // afterwards, in chunks, for about this long per turn, so the window keeps painting. The
    // repaint after a turn costs about as much again, and a growing table's large allocation can
    // stop once for the allocator to merge freed blocks: 3 ms keeps a turn well under a frame.
    static constexpr int defaultTurnBudgetMs = 3;
    // The entries kept: the oldest go, with their rows, once there are a tenth more than this (rows
    // are renumbered then, once for the tenth rather than once an entry).
    static constexpr int defaultEntryLimit = 5000;

    explicit LogTrace(QWidget *parent = nullptr);
    ~LogTrace() override;

    // The level column's text ("记录" ... "错误"; empty for an unknown level).
    static QString levelText(int level);

    int filterMode() const { return m_filterMode; }
    int keptEntryCount() const { return m_entries.size(); }
    // Rows still to be removed or added, or cleared entries still to be freed; the view works
    // through them in later turns of the event loop.
    bool isFilling() const
    {
        return m_staleRows > 0 || m_nextEntry < m_entries.size() || !m_cleared.isEmpty();
    }
    // How long one turn may work on the rows (at least one chunk is done per turn); 0 in tests
    // makes each turn one chunk.
    void setTurnBudgetMs(int ms) { m_turnBudgetNs = qint64(ms) * 1000000; }
    // Tests make the bound small; it applies from the next entry on.
    void setEntryLimit(int entries) { m_entryLimit = qMax(1, entries); }

public slots:
    void logReceived(MRVLogManagerData logdata);

private:
    bool accepts(const MRVLogManagerData &entry) const;
    void fillRow(int row, int number, const MRVLogManagerData &entry);
    // One turn's share of the table's work: stale rows go first, then a clear's entries are freed,
    // then the accepted entries from the scan position on are added; queues the next turn while
    // work is left.
    void fillTurn();
    void queueFillTurn();
    void rebuild();
    void setFilterMode(int mode);
    void clearEntries();
    // Drops the oldest entries beyond the limit, and the rows that show them; the rows left are
    // renumbered from 1.
    void dropOldestEntries();

    std::unique_ptr<Ui::LogTrace> ui;
    int m_filterMode = AllEntries;
    QList<MRVLogManagerData> m_entries;
    // Once no stale row is left, the table shows every accepted entry before this index, in kept
    // order, and nothing else.
    int m_nextEntry = 0;
    // Rows of the filter before a rebuild, still in the table; while there are any, no row is added
    // (the table then holds only these).
    int m_staleRows = 0;
    // The entries of the last clear, freed a chunk at a time like the rows.
    QList<MRVLogManagerData> m_cleared;
    bool m_turnQueued = false;
    qint64 m_turnBudgetNs = defaultTurnBudgetMs * 1000000LL;
    int m_entryLimit = defaultEntryLimit;
};
