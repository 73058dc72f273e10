#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <vector>

// Says in the log view (so the status bar) when accounts' links to their servers end without the
// user asking and when those accounts are connected again. The accounts reported within a short
// quiet interval share one line, so an outage of many accounts reads as one line, not one per
// account. Callable from any thread: the reports are queued to the one instance, which lives on
// the application's thread.
class MRVAccountLinkNotice : public QObject
{
    Q_OBJECT
public:
    // traderID names the account across its logins; name is what the line shows.
    static void linkDropped(const QString &traderID, const QString &name);
    // A login completed: said only for an account whose drop was said.
    static void linkUp(const QString &traderID, const QString &name);
    // The user stopped the account: its next login is no return from the outage.
    static void linkStopped(const QString &traderID);
    // An account whose drop and return a keeper already says in its own words.
    static void setSaidElsewhere(const QString &traderID, bool elsewhere);
    // Whether a keeper says the account's drop, return and retries (any thread).
    static bool isSaidElsewhere(const QString &traderID);

    // While one lives, the reports made on its thread wait and go to the notice together, in their
    // order, when the outermost one ends: a stop of hundreds of accounts woke the application's
    // thread once per account.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

private:
    MRVAccountLinkNotice();
    static MRVAccountLinkNotice *instance();
    // A report as data, not as a closure: a batch of hundreds allocated one closure each.
    struct Report
    {
        enum Kind { Dropped, Up, Stopped, SaidElsewhere, NotSaidElsewhere };
        Kind kind;
        QString traderID;
        QString name;
    };
    static void post(Report report);
    static void postAll(std::vector<Report> reports);
    // The reports of the calling thread's open batches.
    static thread_local std::vector<Report> t_batched;

    void apply(const Report &report);

    void dropped(const QString &traderID, const QString &name);
    void up(const QString &traderID, const QString &name);
    void pending();
    void flush();

    QTimer m_quiet;
    QTimer m_latest;
    QMap<QString, QString> m_droppedNow; // trader id -> name, since the last line
    QMap<QString, QString> m_backNow;
    QSet<QString> m_down;                // said dropped, not back yet
    QSet<QString> m_saidElsewhere;
};
