#pragma once

#include "model/mrvlogmanagerdata.h"

#include <QList>
#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui {
class LogTrace;
}

// The in-app log: one numbered row per message addressed to the user, filtered to all entries or
// errors only. Every entry since the last clear is kept, whatever the filter shows.
class LogTrace : public QWidget
{
    Q_OBJECT
public:
    enum FilterMode { AllEntries = 0, ErrorsOnly = 1 };

    explicit LogTrace(QWidget *parent = nullptr);
    ~LogTrace() override;

    // The level column's text ("记录" ... "错误"; empty for an unknown level).
    static QString levelText(int level);

    int filterMode() const { return m_filterMode; }
    int keptEntryCount() const { return m_entries.size(); }

public slots:
    void logReceived(MRVLogManagerData logdata);

private:
    bool accepts(const MRVLogManagerData &entry) const;
    void fillRow(int row, int number, const MRVLogManagerData &entry);
    void appendPendingRows();
    void rebuild();
    void setFilterMode(int mode);
    void clearEntries();

    std::unique_ptr<Ui::LogTrace> ui;
    int m_filterMode = AllEntries;
    QList<MRVLogManagerData> m_entries;
    // Accepted entries (indexes into m_entries) not yet in the table, from m_pendingNext on.
    QVector<int> m_pending;
    int m_pendingNext = 0;
    bool m_appendQueued = false;
};
