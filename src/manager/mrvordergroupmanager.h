#pragma once

#include <QObject>

// The logged-in user's order groups (orders sent together by one action, kept per trading day in the
// local store). For now only the login state it is told about: the user manager's login and logout
// drive it.
class MRVOrderGroupManager : public QObject
{
    Q_OBJECT
public:
    static MRVOrderGroupManager *instance();

    // Always true.
    bool login(qint64 userId);
    // Always false; the cached groups stay until the next login or trading start.
    bool logout();

    bool isLoggedIn() const { return m_loggedIn; }
    qint64 getUserId() const { return m_userId; }

private:
    explicit MRVOrderGroupManager(QObject *parent = nullptr);

    bool m_loggedIn = false;
    qint64 m_userId = 0;
};
