/*
 * Reads and writes the terminal's remembered settings: plain values go to the settings store,
 * login secrets to a secret store that is by default the system keychain. Most plain writes pass
 * through write or erase and so through noteWrite, which tells the user about a damaged or
 * unwritable settings file. The list of running accounts has a session: beginActiveAccounts opens
 * it for one user, the add and remove calls change and store it, and endActiveAccounts closes it.
 * Changes the store refuses are kept in a side file of fixed size and merged back at the next
 * begin. Order insert options are edited in a cache that reaches the store only through
 * saveUserOrderInsertOption.
 */
#include "service/mrvusersettingmanager.h"

#include "platform/keychainsecretstore.h"
#include "platform/settingsstore.h"
#include "service/mrvlogmanager.h"
#include "model/mrvlogmanagerdata.h"
#include "util/mrvstringutil.h"

#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// These strings are the names under which values are stored: after a change to one, the value
// saved under the former name is no longer found.
const QString kSaveLoginUserPassword = QStringLiteral("save_login_user_password");
const QString kLoginUser = QStringLiteral("login_user");
const QString kLoginPassword = QStringLiteral("login_password");
const QString kSaveSingleAccountPassword = QStringLiteral("save_login_singleaccount_password");
const QString kLoginAccount = QStringLiteral("login_account");
const QString kLoginPassword1 = QStringLiteral("login_password_1");
const QString kSingleAccountBrokerId = QStringLiteral("login_SingleAccount_Brokerid");
const QString kSaveSingleAccountPhone = QStringLiteral("save_login_singleaccount_phone");
const QString kLoginPhone = QStringLiteral("login_phone");
const QString kLoginPhonePass = QStringLiteral("login_phone_pass");
const QString kWindowStayOnTop = QStringLiteral("window_stay_on_top");
// The keys from here on are stored per user through userKey; those above are shared by all users
// of the settings.
const QString kActiveAccounts = QStringLiteral("active_accounts");
const QString kOrderInsertOptions = QStringLiteral("order_insert_options");
const QString kPendingRatios = QStringLiteral("pending_ratios");
const QString kPendingFavourites = QStringLiteral("pending_favourites");

// Puts a user's values under a prefix of their own. The unsaved-choices note identifies its users
// by the same encoded name.
QString userKey(const QString &userName, const QString &key)
{
    return MRVStringUtil::encodeNameForKey(userName) + QLatin1Char('/') + key;
}

bool readFlag(const QString &key)
{
    return SettingsStore::value(key).toInt() != 0;
}
} // namespace

MRVUserSettingManager *MRVUserSettingManager::instance()
{
    static std::unique_ptr<MRVUserSettingManager> manager(new MRVUserSettingManager());
    return manager.get();
}

MRVUserSettingManager::MRVUserSettingManager() = default;
MRVUserSettingManager::~MRVUserSettingManager() = default;

// Passes the store's outcome through unchanged and reports trouble on the way. A write failure is
// told once, then stays silent until a write succeeds: three refusals in a row give one message,
// and a refusal after a later success gives another.
bool MRVUserSettingManager::noteWrite(bool ok)
{
    // Asked for before the outcome is looked at, so a damaged file that was put aside is reported
    // even when the write itself succeeded.
    const QString copy = SettingsStore::takeDamagedCopy();
    if (!copy.isEmpty()) {
        const QString text = tr("设置文件%1无法读取，已另存为%2，其中的设置需要重新设定")
                                 .arg(QDir::toNativeSeparators(SettingsStore::fileName()),
                                      QDir::toNativeSeparators(copy));
        LOG(ERROR) << text;
        MRVLogManager::getInstance()->addLog(LogError, text);
    }
    if (ok) {
        m_writeFailureSaid = false;
        return true;
    }
    if (!m_writeFailureSaid) {
        m_writeFailureSaid = true;
        const QString text = tr("设置无法写入%1，本次的更改在重新启动后不会保留")
                                 .arg(QDir::toNativeSeparators(SettingsStore::fileName()));
        LOG(ERROR) << text;
        MRVLogManager::getInstance()->addLog(LogError, text);
    }
    return false;
}

bool MRVUserSettingManager::write(const QString &key, const QVariant &value)
{
    return noteWrite(SettingsStore::setValue(key, value));
}

bool MRVUserSettingManager::erase(const QString &key)
{
    return noteWrite(SettingsStore::remove(key));
}

// Takes ownership and destroys the store held before. The failure flag starts afresh, so the new
// store's first failure is reported too. After a null store the next use creates the keychain one.
void MRVUserSettingManager::setSecretStore(std::unique_ptr<SecretStore> store)
{
    m_secretStore = std::move(store);
    m_secretStoreFailureLogged = false;
}

// The manager keeps ownership; the pointer is good until setSecretStore replaces the store.
SecretStore *MRVUserSettingManager::secretStore()
{
    // Made on first use, so a run that never remembers a password never talks to the keychain.
    if (!m_secretStore)
        m_secretStore = std::make_unique<KeychainSecretStore>(SettingsStore::organisation());
    return m_secretStore.get();
}

// A failed read and an empty secret look the same to the caller, and the failure is not reported.
QString MRVUserSettingManager::readSecret(const QString &key)
{
    QString secret;
    if (!secretStore()->read(key, &secret))
        return QString();
    return secret;
}

// Returns the secret store's outcome only; a failure to erase the plain value is reported by
// noteWrite but does not change the result.
bool MRVUserSettingManager::writeSecret(const QString &key, const QString &secret)
{
    // A value left in the clear by an older version goes in any case.
    erase(key);
    SecretStore *store = secretStore();
    // An empty secret means "forget it": the entry is removed, not stored as empty text.
    const bool ok = secret.isEmpty() ? store->remove(key) : store->write(key, secret);
    if (!ok)
        noteSecretStoreFailure(store->errorText());
    return ok;
}

void MRVUserSettingManager::noteSecretStoreFailure(const QString &error)
{
    // One message per store, however many secrets fail; setSecretStore resets this.
    if (m_secretStoreFailureLogged)
        return;
    m_secretStoreFailureLogged = true;
    LOG(WARNING) << QStringLiteral("系统密钥库不可用，只记住登录名，不保存密码: %1").arg(error);
    // "记住用户名和密码" stays ticked for the name: the user hears in the status line that the
    // password was not kept.
    MRVLogManager::getInstance()->addLog(LogWarning, passwordNotKeptText());
}

QString MRVUserSettingManager::passwordNotKeptText()
{
    return tr("系统密钥库不可用，密码未保存，下次登录须重新输入密码");
}

bool MRVUserSettingManager::isSaveLoginUserPassword() const { return readFlag(kSaveLoginUserPassword); }
void MRVUserSettingManager::setSaveLoginUserPassword(bool save) { write(kSaveLoginUserPassword, save ? 1 : 0); }
QString MRVUserSettingManager::getLoginUser() const { return SettingsStore::value(kLoginUser).toString(); }
void MRVUserSettingManager::setLoginUser(const QString &user) { write(kLoginUser, user); }
// Not const, because the first read may have to create the secret store.
QString MRVUserSettingManager::getLoginPassword() { return readSecret(kLoginPassword); }
bool MRVUserSettingManager::setLoginPassword(const QString &password) { return writeSecret(kLoginPassword, password); }
void MRVUserSettingManager::setLoginPasswordLater(const QString &password)
{
    SettingsStore::remove(kLoginPassword); // as writeSecret: no clear-text value of an older version stays
    // The call has no result for the caller: a failure arrives in the callback and is reported
    // there as writeSecret would report it.
    secretStore()->writeLater(kLoginPassword, password, this, [this](bool ok, const QString &error) {
        if (!ok)
            noteSecretStoreFailure(error);
    });
}
// The counterpart of getLoginPassword that delivers through done; a failed read hands over an
// empty string, so done needs no failure case of its own.
void MRVUserSettingManager::readLoginPasswordLater(QObject *context, std::function<void(const QString &)> done)
{
    secretStore()->readLater(kLoginPassword, context, [done](bool ok, const QString &secret) {
        done(ok ? secret : QString());
    });
}

bool MRVUserSettingManager::isSaveLoginSingleAccountPassword() const { return readFlag(kSaveSingleAccountPassword); }
void MRVUserSettingManager::setSaveLoginSingleAccountPassword(bool save) { write(kSaveSingleAccountPassword, save ? 1 : 0); }
QString MRVUserSettingManager::getLoginAccount() const { return SettingsStore::value(kLoginAccount).toString(); }
void MRVUserSettingManager::setLoginAccount(const QString &account) { write(kLoginAccount, account); }
QString MRVUserSettingManager::getLoginPassword1() const { return QString(); }
// This password is not kept: the argument is dropped, a stored value is erased, and the getter
// returns an empty string.
void MRVUserSettingManager::setLoginPassword1(const QString &) { erase(kLoginPassword1); }
QString MRVUserSettingManager::getLoginSingleAccountBrokerId() const
{
    return SettingsStore::value(kSingleAccountBrokerId).toString();
}
void MRVUserSettingManager::setLoginSingleAccountBrokerId(const QString &brokerId)
{
    write(kSingleAccountBrokerId, brokerId);
}

bool MRVUserSettingManager::isSaveLoginSingleAccountPhone() const { return readFlag(kSaveSingleAccountPhone); }
void MRVUserSettingManager::setSaveLoginSingleAccountPhone(bool save) { write(kSaveSingleAccountPhone, save ? 1 : 0); }
QString MRVUserSettingManager::getLoginPhone() const { return SettingsStore::value(kLoginPhone).toString(); }
void MRVUserSettingManager::setLoginPhone(const QString &phone) { write(kLoginPhone, phone); }
QString MRVUserSettingManager::getLoginPhonePass() { return readSecret(kLoginPhonePass); }
bool MRVUserSettingManager::setLoginPhonePass(const QString &password) { return writeSecret(kLoginPhonePass, password); }

// Only a number above 0 counts as on, whereas readFlag takes any number but 0.
bool MRVUserSettingManager::isWindowStayOnTop() const { return SettingsStore::value(kWindowStayOnTop).toInt() > 0; }
void MRVUserSettingManager::setWindowStayOnTop(bool onTop) { write(kWindowStayOnTop, onTop ? 1 : 0); }

QStringList MRVUserSettingManager::getActiveAccounts(const QString &userName) const
{
    return SettingsStore::value(userKey(userName, kActiveAccounts)).toStringList();
}

// Replaces the user's whole stored list and leaves the session's lists alone; storeActiveAccounts
// is the caller that keeps them in step.
bool MRVUserSettingManager::setActiveAccounts(const QString &userName, const QStringList &accounts)
{
    return write(userKey(userName, kActiveAccounts), accounts);
}

namespace {
// Every queue other than Ratios falls to the favourites' key, so a new PendingQueue value needs
// its own case here or it would share that list.
QString pendingKey(const QString &userName, MRVUserSettingManager::PendingQueue queue)
{
    return userKey(userName, queue == MRVUserSettingManager::PendingQueue::Ratios ? kPendingRatios : kPendingFavourites);
}
} // namespace

QStringList MRVUserSettingManager::getPendingChanges(const QString &userName, PendingQueue queue) const
{
    return SettingsStore::value(pendingKey(userName, queue)).toStringList();
}

bool MRVUserSettingManager::setPendingChanges(const QString &userName, PendingQueue queue, const QStringList &entries)
{
    return write(pendingKey(userName, queue), entries);
}

// The text goes last because it may hold ":" itself: the numbers 12 and 3 with the text "a:b" give
// "12:3:a:b".
QString MRVUserSettingManager::pendingChangeEntry(const QList<qint64> &numbers, const QString &text)
{
    QStringList parts;
    for (qint64 n : numbers)
        parts << QString::number(n);
    parts << text;
    return parts.join(QLatin1Char(':'));
}

// The count must be the number of numbers the entry was built with: "12:3:a:b" read with 2 gives
// 12, 3 and "a:b", but with 1 it gives 12 and "3:a:b". An entry that ends after its numbers is
// accepted with an empty text.
bool MRVUserSettingManager::parsePendingChangeEntry(const QString &entry, int count, QList<qint64> *numbers,
                                                    QString *text)
{
    numbers->clear();
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        numbers->append(entry.section(QLatin1Char(':'), i, i).toLongLong(&ok));
        // On failure the list already holds the numbers read so far and a 0 for the bad one, and
        // the text is untouched; callers must not use the list then.
        if (!ok)
            return false;
    }
    *text = entry.section(QLatin1Char(':'), count);
    return true;
}

// The name "li@home" with id 42 gives "li@home@42", which parseActiveAccountEntry splits back at
// the last "@".
QString MRVUserSettingManager::activeAccountEntry(const QString &accountName, qint64 accountId)
{
    return accountName + QLatin1Char('@') + QString::number(accountId);
}

bool MRVUserSettingManager::parseActiveAccountEntry(const QString &entry, QString *accountName, qint64 *accountId)
{
    // The id never holds "@", the name may: split at the last one.
    const int at = entry.lastIndexOf(QLatin1Char('@'));
    // Both failure exits come before the outputs are set, so the caller's values stay as they
    // were.
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 id = entry.midRef(at + 1).toLongLong(&ok);
    if (!ok)
        return false;
    *accountName = entry.left(at);
    *accountId = id;
    return true;
}

namespace {

// Room for the notes of a few users' starts and stops; never grown after the login.
const qint64 unsavedNoteBytes = 16 * 1024;

// An entry that cannot be parsed gets -1, so in the comparisons below such entries count as one
// and the same account.
qint64 entryId(const QString &entry)
{
    QString name;
    qint64 id = 0;
    return MRVUserSettingManager::parseActiveAccountEntry(entry, &name, &id) ? id : -1;
}

// Names are not compared: an account stored under another name is still found by its id.
bool containsId(const QStringList &entries, qint64 id)
{
    return std::any_of(entries.cbegin(), entries.cend(), [id](const QString &e) { return entryId(e) == id; });
}

// The entries of a that b does not hold, by account id.
QStringList missingFrom(const QStringList &a, const QStringList &b)
{
    // The result keeps the order of a, and with it the order in which accounts were stored.
    QStringList out;
    for (const QString &e : a) {
        if (!containsId(b, entryId(e)))
            out << e;
    }
    return out;
}

// The note's lines: user key, "-" (stopped) or "+" (started), entry; tab-separated.
QList<QStringList> readUnsavedNote(const QString &path)
{
    QList<QStringList> lines;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return lines;
    // Reads no more than the reserved size. The padding consists of empty lines, which split into
    // one field and drop out at the check for three.
    for (const QByteArray &line : file.read(unsavedNoteBytes).split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() == 3 && (fields[1] == QLatin1String("-") || fields[1] == QLatin1String("+")))
            lines << fields;
    }
    return lines;
}

// Overwrites the reserved file in place, padded with newlines to its size: no new block is needed.
bool writeUnsavedNote(const QString &path, const QList<QStringList> &lines)
{
    QByteArray text;
    for (const QStringList &fields : lines)
        text += fields.join(QLatin1Char('\t')).toUtf8() + '\n';
    QFile file(path);
    // ReadWrite keeps the file's size and content on opening, where a plain WriteOnly would cut it
    // to nothing and give the reserved room back. A text longer than the file is refused before
    // anything is overwritten.
    if (path.isEmpty() || !file.open(QIODevice::ReadWrite) || file.size() < text.size())
        return false;
    // The padding also wipes what a longer earlier note left behind: 40 bytes of text in a file of
    // 16384 are followed by 16344 newlines.
    text += QByteArray(int(file.size() - text.size()), '\n');
    return file.write(text) == text.size() && file.flush();
}

// Makes the note its full size while the disk has room; true when it is.
bool reserveUnsavedNote(const QString &path)
{
    // Opening for ReadWrite creates the file if there is none.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    if (file.size() >= unsavedNoteBytes)
        return true;
    const QByteArray padding(int(unsavedNoteBytes - file.size()), '\n');
    // Only the missing tail is added, so notes already in the file survive: one of 84 bytes grows
    // by 16300 newlines.
    return file.seek(file.size()) && file.write(padding) == padding.size() && file.flush();
}

} // namespace

// Opens the session for a user and returns the accounts that should be running. It starts from the
// stored list, takes out those noted as stopped and appends those noted as started. Stored
// accounts 1 and 2 with the notes "-" for 1 and "+" for 3 give 2 and 3; a started account already
// in the list is not added again.
QStringList MRVUserSettingManager::beginActiveAccounts(const QString &userName)
{
    // Set first, because storeActiveAccounts below does nothing while the user is empty.
    m_activeAccountsUser = userName;
    m_storedAccounts = getActiveAccounts(userName);
    m_activeAccounts = m_storedAccounts;
    m_unsaved = {};
    m_unsavedNoted = false;
    // The note lies beside the settings file and is shared by all users, hence the user key on
    // each line.
    const QString path = QFileInfo(SettingsStore::fileName()).absolutePath() + QLatin1Char('/') + unsavedChoicesFileName();
    const QString key = MRVStringUtil::encodeNameForKey(userName);
    for (const QStringList &fields : readUnsavedNote(path)) {
        if (fields[0] != key)
            continue;
        (fields[1] == QLatin1String("-") ? m_unsaved.stopped : m_unsaved.started) << fields[2];
    }
    // The user's own last choices win over the stored list the store could not update.
    m_activeAccounts = missingFrom(m_activeAccounts, m_unsaved.stopped) + missingFrom(m_unsaved.started, m_activeAccounts);
    // Reserved now so that a later note needs no more disk space. An empty path turns the note
    // off: reading it then gives no lines and writing one fails.
    m_unsavedPath = reserveUnsavedNote(path) ? path : QString();
    // Tries again to store what was refused before; once that succeeds, this user's lines are
    // dropped from the note.
    if (!m_unsaved.isEmpty())
        storeActiveAccounts();
    return m_activeAccounts;
}

namespace {
// Drops every entry naming one of the accounts, whatever name it was stored with.
void removeEntriesOf(QStringList *entries, const QList<MRVHttpAccount> &accounts)
{
    // Runs backwards, so a removal does not shift the entries still to be looked at. Entries that
    // cannot be parsed stay.
    for (int i = entries->size() - 1; i >= 0; --i) {
        QString name;
        qint64 id = 0;
        if (!MRVUserSettingManager::parseActiveAccountEntry(entries->at(i), &name, &id))
            continue;
        for (const MRVHttpAccount &a : accounts) {
            if (a.id == id) {
                entries->removeAt(i);
                break;
            }
        }
    }
}
} // namespace

// Does nothing outside a session or for an empty list. An account already listed moves to the end
// under its current name: "old@7" becomes "new@7" instead of standing there twice.
void MRVUserSettingManager::addActiveAccounts(const QList<MRVHttpAccount> &accounts)
{
    if (m_activeAccountsUser.isEmpty() || accounts.isEmpty())
        return;
    removeEntriesOf(&m_activeAccounts, accounts);
    for (const MRVHttpAccount &a : accounts)
        m_activeAccounts.append(activeAccountEntry(a.accountName, a.id));
    storeActiveAccounts();
}

void MRVUserSettingManager::removeActiveAccounts(const QList<MRVHttpAccount> &accounts)
{
    if (m_activeAccountsUser.isEmpty() || accounts.isEmpty())
        return;
    removeEntriesOf(&m_activeAccounts, accounts);
    // The result is not passed on: a refused write is reported by noteWrite, and the change stays
    // in the session's list and goes to the note.
    storeActiveAccounts();
}

// Tries to store the session's list and then brings the note into line with the outcome. Without a
// session there is nothing to store, which counts as success.
bool MRVUserSettingManager::storeActiveAccounts()
{
    if (m_activeAccountsUser.isEmpty())
        return true;
    const bool ok = setActiveAccounts(m_activeAccountsUser, m_activeAccounts);
    // A refused write leaves the list last stored (or read at the login), which the next start reads.
    if (ok)
        m_storedAccounts = m_activeAccounts;
    // Needed after a success too: the two lists are then equal, and this removes the user's
    // outdated lines from the note.
    noteUnsavedChoices();
    return ok;
}

// Rewrites the note as the difference between the list last stored and the one wanted now, so
// repeated refusals do not pile up lines.
void MRVUserSettingManager::noteUnsavedChoices()
{
    const QString key = MRVStringUtil::encodeNameForKey(m_activeAccountsUser);
    const QList<QStringList> before = readUnsavedNote(m_unsavedPath);
    QList<QStringList> lines;
    // The file is overwritten as a whole, so the other users' lines must be carried over or their
    // choices would be lost.
    for (const QStringList &fields : before) {
        if (fields[0] != key)
            lines << fields;
    }
    // With accounts 1 and 2 stored and 2 and 3 active, 1 is noted as stopped here and 3 as started
    // below. A changed name alone gives no line, since accounts are matched by id.
    for (const QString &entry : missingFrom(m_storedAccounts, m_activeAccounts))
        lines << QStringList{key, QStringLiteral("-"), entry};
    for (const QString &entry : missingFrom(m_activeAccounts, m_storedAccounts))
        lines << QStringList{key, QStringLiteral("+"), entry};
    // Unchanged (nothing missing and nothing noted, or the same noted before): no write at all.
    m_unsavedNoted = lines == before || writeUnsavedNote(m_unsavedPath, lines);
}

// Closes the session in memory only; the stored list and the note stay for the user's next login.
// Until the next beginActiveAccounts, adding and removing accounts has no effect.
void MRVUserSettingManager::endActiveAccounts()
{
    m_activeAccountsUser.clear();
    m_activeAccounts.clear();
    m_storedAccounts.clear();
    m_unsavedPath.clear();
    m_unsaved = {};
    m_unsavedNoted = false;
}

// Reads the user's options and puts them in place of the cache, so cached changes not yet saved
// are lost.
QList<MRVUserSettingManager::OrderInsertOption> MRVUserSettingManager::loadUserOrderInsertOption(const QString &userName)
{
    QList<OrderInsertOption> options;
    const QStringList entries = SettingsStore::value(userKey(userName, kOrderInsertOptions)).toStringList();
    for (const QString &entry : entries) {
        // key:name:mode:delay, where only the name may hold ':' — read the key from the front and
        // the two numbers from the back.
        const int first = entry.indexOf(QLatin1Char(':'));
        const int last = entry.lastIndexOf(QLatin1Char(':'));
        // The guard matters because lastIndexOf takes a start of -1 as the end of the text and
        // would search it all again.
        const int beforeLast = last > 0 ? entry.lastIndexOf(QLatin1Char(':'), last - 1) : -1;
        // "k:1:5" has its first and its next-to-last ":" at the same place, which leaves no room
        // for a name part.
        if (first < 0 || beforeLast <= first)
            continue; // fewer than four parts: only a damaged store holds such an entry
        OrderInsertOption option;
        option.key = entry.left(first);
        option.accountName = entry.mid(first + 1, beforeLast - first - 1);
        // For "k1:a:b:2:5" the colons used are at 2, 6 and 8: key "k1", name "a:b", mode 2, delay
        // 5. A part that is no number reads as 0.
        option.timingMode = entry.midRef(beforeLast + 1, last - beforeLast - 1).toInt();
        option.delaySeconds = entry.midRef(last + 1).toInt();
        options.append(option);
    }
    m_orderInsertOptions = options;
    return options;
}

// Merges into the cache by key: known keys are updated, new ones appended, and options not given
// stay as they are. Nothing is stored until saveUserOrderInsertOption.
void MRVUserSettingManager::setUserOrderInsertOption(const QList<OrderInsertOption> &options)
{
    for (const OrderInsertOption &given : options) {
        auto cached = std::find_if(m_orderInsertOptions.begin(), m_orderInsertOptions.end(),
                                   [&](const OrderInsertOption &o) { return o.key == given.key; });
        if (cached == m_orderInsertOptions.end()) {
            m_orderInsertOptions.append(given);
            // The append may move the list's storage, so the iterator must not be used after it.
            continue;
        }
        // A different name under the same key is logged, then the given name wins.
        if (cached->accountName != given.accountName) {
            LOG(ERROR) << QStringLiteral("原有的orderinsertoption的accountname：%1与现有的：%2不匹配！")
                              .arg(cached->accountName, given.accountName);
            cached->accountName = given.accountName;
        }
        cached->timingMode = given.timingMode;
        cached->delaySeconds = given.delaySeconds;
    }
}

// Writes the whole cache under the given user, so the cache must have been loaded for that same
// user. The key part must not hold ":", since loading ends it at the first one; the name may.
void MRVUserSettingManager::saveUserOrderInsertOption(const QString &userName)
{
    QStringList entries;
    for (const OrderInsertOption &o : qAsConst(m_orderInsertOptions))
        entries.append(o.key + QLatin1Char(':') + o.accountName + QLatin1Char(':') + QString::number(o.timingMode)
                       + QLatin1Char(':') + QString::number(o.delaySeconds));
    write(userKey(userName, kOrderInsertOptions), entries);
}

// Removes the first option with that key from the cache and tells whether there was one. The
// stored list keeps it until the next save.
bool MRVUserSettingManager::removeUserOrderInsertOption(const QString &key)
{
    for (int i = 0; i < m_orderInsertOptions.size(); ++i) {
        if (m_orderInsertOptions.at(i).key == key) {
            m_orderInsertOptions.removeAt(i);
            return true;
        }
    }
    return false;
}
