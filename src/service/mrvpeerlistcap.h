#pragma once

#include <QList>
#include <QString>

// The most the terminal takes of a list the user centre sends. A peer may send any number; past
// these the login and every window that shows the list would stop being usable (the terminal is
// made for some 300 accounts). What is over a cap is left out and said in the log view.
class MRVPeerListCap
{
public:
    // Accounts, when the user centre sets no limit of its own (a missing or 0 maxAccount) or one
    // above this.
    static constexpr int accounts = 1000;
    // Risk templates, rules and their applications, each list.
    static constexpr int riskItems = 1000;
    static constexpr int favourites = 1000;
    // Time rules and time-range rules, each list.
    static constexpr int timeRules = 1000;
    // Account groups: every group is an entry of the account menu's group lists.
    static constexpr int accountGroups = 1000;
    // Accounts in groups: each account in each group it belongs to.
    static constexpr int groupMembers = 10000;
    // Custom brokers and relay servers, each list.
    static constexpr int servers = 1000;

    // Keeps the first cap items; true when nothing was left out.
    template<typename T>
    static bool keep(QList<T> *list, int cap, const QString &what)
    {
        if (list->size() <= cap)
            return true;
        report(list->size(), cap, what);
        list->erase(list->begin() + cap, list->end());
        return false;
    }
    // The log view's line for a list of count items of what cut to cap.
    static QString text(int count, int cap, const QString &what);

private:
    static void report(int count, int cap, const QString &what);
};
