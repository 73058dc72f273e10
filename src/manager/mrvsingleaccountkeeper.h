#pragma once

#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"

#include <QObject>
#include <QTimer>

// Keeps the account of a single-account login trading. Nothing else can start it in that mode (no
// account table, no menu): when its counter front drops, the local engine logs it in again as soon
// as the front answers, and the keeper says the drop and the return; after the daily automatic
// logout the user starts it again with reconnect() once the window has passed. Only a front that
// does not answer is tried again: a login the counter refuses (password changed, account frozen)
// would be refused again, and a real counter locks the account after a few failures, so a refusal
// ends the retries, is said here and leaves reconnect() to the user. A logout or exit ends the
// following. GUI thread only.
class MRVSingleAccountKeeper : public QObject, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    explicit MRVSingleAccountKeeper(QObject *parent = nullptr);
    ~MRVSingleAccountKeeper() override;

    // Follows the account of an accepted login; end() stops following (logout, exit).
    void follow(const MRVHttpAccount &account);
    void end();
    bool following() const { return m_following; }

    // Whether the user may start the account again: followed, not running, outside the logout windows.
    bool canReconnect() const;
    // Starts the followed account again when canReconnect(); false otherwise.
    bool reconnect();

    // How often the logout window and the account's state are looked at.
    void setRetryIntervalMs(int ms) { m_retry.setInterval(ms); }

    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;

signals:
    // canReconnect() may have changed.
    void reconnectableChanged(bool reconnectable);
    // The counter refused a login of the followed account; text is its reason. Said once a refusal.
    void loginRefused(const QString &text);

private:
    void tick();
    void loginOutcome(const QString &traderId, int errorId, const QString &reason);
    void startAgain();
    void announce();
    bool isRunning() const;
    static bool insideLogoutWindow();

    MRVHttpAccount m_account;
    bool m_following = false;
    // The front dropped: the engine tries it again until the account is confirmed again.
    bool m_dropped = false;
    // The counter refused the last login: nothing is tried again until the user reconnects.
    bool m_refused = false;
    bool m_lastReconnectable = false;
    QTimer m_retry;
};
