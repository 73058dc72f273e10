#pragma once

#include "model/mrvhttpaccount.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SecretStore;

// The terminal's small persistent settings: the login dialog's remembered fields and flags, the
// stay-on-top choice, and per user the accounts left running and the order confirmation's send
// timing per account. Values live in the settings store (SettingsStore); remembered passwords live
// in the secret store, never in the settings file. GUI thread only.
class MRVUserSettingManager : public QObject
{
    Q_OBJECT
public:
    // What the user is told once when the system's secret store refuses the password.
    static QString passwordNotKeptText();
    struct OrderInsertOption {
        QString key;          // the account id as text
        QString accountName;
        int timingMode = 0;   // 0 at once, 1 after the delay, 2 at a random moment within it
        int delaySeconds = 0;
    };

    static MRVUserSettingManager *instance();
    ~MRVUserSettingManager() override;

    // Replaces the secret store (tests: a MemorySecretStore); the manager owns it. Until called,
    // the desktop's keychain is used.
    void setSecretStore(std::unique_ptr<SecretStore> store);

    bool isSaveLoginUserPassword() const;
    void setSaveLoginUserPassword(bool save);
    QString getLoginUser() const;
    void setLoginUser(const QString &user);
    // In the secret store; empty when none is kept or the store is unavailable.
    QString getLoginPassword();
    // The same without waiting (a window that takes input meanwhile): done runs once the store has
    // answered, never after context is gone.
    void readLoginPasswordLater(QObject *context, std::function<void(const QString &)> done);
    // False when the secret store refused it: then only the name is remembered (logged once).
    bool setLoginPassword(const QString &password);
    // The same without waiting for the store (a window that takes input meanwhile).
    void setLoginPasswordLater(const QString &password);

    bool isSaveLoginSingleAccountPassword() const;
    void setSaveLoginSingleAccountPassword(bool save);
    QString getLoginAccount() const;
    void setLoginAccount(const QString &account);
    // The single-account password is the account's trading password: it is never kept anywhere,
    // so the getter is always empty and the setter only removes an old clear-text value.
    QString getLoginPassword1() const;
    void setLoginPassword1(const QString &password);
    QString getLoginSingleAccountBrokerId() const;
    void setLoginSingleAccountBrokerId(const QString &brokerId);

    bool isSaveLoginSingleAccountPhone() const;
    void setSaveLoginSingleAccountPhone(bool save);
    QString getLoginPhone() const;
    void setLoginPhone(const QString &phone);
    QString getLoginPhonePass();
    bool setLoginPhonePass(const QString &password);

    bool isWindowStayOnTop() const;
    void setWindowStayOnTop(bool onTop);

    QStringList getActiveAccounts(const QString &userName) const;
    // False when the store refused the list (said in the log view).
    bool setActiveAccounts(const QString &userName, const QStringList &accounts);
    // One "active_accounts" entry: name, "@", id in decimal; read back by splitting at the last "@".
    static QString activeAccountEntry(const QString &accountName, qint64 accountId);
    static bool parseActiveAccountEntry(const QString &entry, QString *accountName, qint64 *accountId);

    // The accounts the logged-in user chose to run. Read at the user's login, changed only by the
    // user's own start and stop and stored at every change, so that "退出", a kill or a crash leaves
    // them as the user set them: a stop by the automatic logout, a dropped front or the logout's own
    // stop takes no account out. Without a user (before a login, after a logout) nothing is kept.
    QStringList beginActiveAccounts(const QString &userName);
    void addActiveAccounts(const QList<MRVHttpAccount> &accounts);
    void removeActiveAccounts(const QList<MRVHttpAccount> &accounts);
    // Stores the chosen list once more (the close, "退出", the logout); false when the store
    // refused it.
    bool storeActiveAccounts();
    void endActiveAccounts();
    QStringList activeAccounts() const { return m_activeAccounts; }

    // The starts and stops the store refused (a full disk, say) are noted in a small file beside
    // the store, reserved at the login and written in place, so that a full disk still takes them.
    // The next login starts the stored list without the accounts stopped since and with those
    // started since, and names them. Entries as "active_accounts" holds them.
    struct UnsavedChoices
    {
        QStringList stopped;
        QStringList started;
        bool isEmpty() const { return stopped.isEmpty() && started.isEmpty(); }
    };
    // What beginActiveAccounts found noted from the user's earlier session.
    UnsavedChoices unsavedChoices() const { return m_unsaved; }
    // After a refused store: true when the note holds every start and stop the store lacks.
    bool unsavedChoicesNoted() const { return m_unsavedNoted; }
    static QString unsavedChoicesFileName() { return QStringLiteral("unsaved_active_accounts.txt"); }

    // The changes the user centre has not stored yet, per user and queue, journalled as they change
    // so that a kill loses none; the next login of the same user sends them.
    enum class PendingQueue { Ratios, Favourites };
    QStringList getPendingChanges(const QString &userName, PendingQueue queue) const;
    // False when the store refused the journal (said in the log view).
    bool setPendingChanges(const QString &userName, PendingQueue queue, const QStringList &entries);
    // One journal entry: the numbers in decimal, then the text (which may hold ':'), joined by ':'.
    static QString pendingChangeEntry(const QList<qint64> &numbers, const QString &text);
    // False unless the entry holds that many numbers before its text.
    static bool parsePendingChangeEntry(const QString &entry, int count, QList<qint64> *numbers, QString *text);

    QList<OrderInsertOption> loadUserOrderInsertOption(const QString &userName);
    QList<OrderInsertOption> getUserOrderInsertOptions() const { return m_orderInsertOptions; }
    void setUserOrderInsertOption(const QList<OrderInsertOption> &options);
    void saveUserOrderInsertOption(const QString &userName);
    bool removeUserOrderInsertOption(const QString &key);

private:
    MRVUserSettingManager();
    // Every write of the settings store goes through these: a refused write is said once in the
    // log view (again only after a write has gone through in between).
    bool write(const QString &key, const QVariant &value);
    bool erase(const QString &key);
    bool noteWrite(bool ok);
    SecretStore *secretStore();
    QString readSecret(const QString &key);
    bool writeSecret(const QString &key, const QString &secret);
    void noteSecretStoreFailure(const QString &error);

    std::unique_ptr<SecretStore> m_secretStore;
    bool m_secretStoreFailureLogged = false;
    QList<OrderInsertOption> m_orderInsertOptions;
    bool m_writeFailureSaid = false;
    // Writes this user's difference between the chosen and the stored list into the note.
    void noteUnsavedChoices();

    QString m_activeAccountsUser; // empty: no user's choice is kept
    QStringList m_activeAccounts;
    QStringList m_storedAccounts; // the list the store holds for the user
    QString m_unsavedPath;        // the note reserved at the login; empty when it could not be
    UnsavedChoices m_unsaved;
    bool m_unsavedNoted = false;
};
