#pragma once

#include "model/mrvtimecondorderrule.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QVector>

class QTableWidget;

// The rows of the time-condition rule tables (the rule window's two tables and the log tab's): the
// column texts, the one-line descriptions and the product short names. A full refill writes new
// items from the cache's list; a row update rewrites the texts of one rule's row in place. Each
// row remembers its rule's id, so that actions and updates reach the rule the row shows even when
// the cache changed since the last refill.
class TimeCondRuleRows
{
public:
    enum Kind { TimeRules, RangeRules };

    TimeCondRuleRows(QTableWidget *table, Kind kind);

    QTableWidget *table() const { return m_table; }
    // When set, a row update turns a triggered clock-time rule's "已触发" red (the log tab's look).
    void setRedOnUpdate(bool on) { m_redOnUpdate = on; }

    // Rebuilds every row from the list: row i shows rule i.
    void refill(const QList<MRVTimeCondOrderRule> &rules);
    // Rewrites the texts of the row showing the rule's id from the given record; false when no row
    // shows it.
    bool updateRow(const MRVTimeCondOrderRule &rule);

    // The id of the rule a row shows (0 outside the rows) and the row showing an id (-1: none).
    qint64 ruleIdAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0; }
    int rowOf(qint64 id) const { return m_ids.indexOf(id); }
    int rowCount() const { return m_ids.size(); }

    // A stored clock time in any of the usual shapes ("09:30:00", "9:30:00", "09:30",
    // "09:30:00.000"); invalid when it is none of them.
    static QTime storedTime(const QString &text);

    static QString timeHeader(int column);
    static QString rangeHeader(int column);
    // Texts by value; an empty text for a value that has none.
    static QString priceTypeText(const MRVTimeCondOrderRule &rule);
    static QString validityText(int validTimeRange);
    static QString triggerText(int triggerState);
    static QString dayText(int yesterdayOrToday);
    static QString directionText(int tradeDirection);
    static QString offsetText(int tradeOffset);
    static QString directionOffsetWord(int tradeDirection, int tradeOffset);

    // The refill's and the update's clock-time templates differ by one blank after "合约:{1},".
    static QString refillTimeTemplate();
    static QString updateTimeTemplate();
    static QString openTemplate();
    static QString formatTimeConditionRule(QString text, const QString &instrumentId, const QString &time,
                                           int tradeDirection, int tradeOffset, int triggerMode, double triggerPrice);
    static QString formatOpenConditionRule(QString text, const QString &instrumentId, int tradeDirection,
                                           int tradeOffset, int triggerMode, double triggerPrice, int qianOrHou,
                                           int seconds);
    // Exact, case-sensitive; empty for an unknown code.
    static QString productShortName(const QString &productId);

private:
    void fillTimeRow(int row, const MRVTimeCondOrderRule &rule);
    void fillRangeRow(int row, const MRVTimeCondOrderRule &rule);
    void updateTimeRow(int row, const MRVTimeCondOrderRule &rule);
    void updateRangeRow(int row, const MRVTimeCondOrderRule &rule);

    QTableWidget *m_table;
    Kind m_kind;
    bool m_redOnUpdate = false;
    QVector<qint64> m_ids;
};
