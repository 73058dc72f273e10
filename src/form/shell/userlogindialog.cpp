#include "form/shell/userlogindialog.h"

#include "custom/mrvplainlabels.h"
#include "custom/loadingwidget.h"
#include "custom/mrvadswidget.h"
#include "custom/mrventerbutton.h"
#include "form/account/brokerselectdialog.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/shell/futuresrurezar.h"
#include "custom/mrvmessagebox.h"
#include "service/accountgroup/mrvuseraccountandgroupmanager.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "manager/mrvaccountcommands.h"
#include "service/mrvbrokerinfomanager.h"
#include "service/mrvlogmanager.h"
#include "service/mrvpeerlistcap.h"
#include "service/mrvrelayservermanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusercaches.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/mrvusersettingmanager.h"
#include "service/risk/mrvuserriskmanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "platform/settingsstore.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenterinstrument.h"
#include "util/mrvlogging.h"
#include "util/mrvmainwindowhandle.h"
#include "ui_userlogindialog.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QUrl>

namespace {

// The firm's web pages; settings so that a deployment can point them elsewhere.
QUrl webPage(const char *key, const char *fallback)
{
    const QString set = SettingsStore::value(QString::fromLatin1(key)).toString();
    return QUrl(set.isEmpty() ? QString::fromLatin1(fallback) : set);
}

QString brokerItemText(const MRVTradeBrokerInfo &b)
{
    return QStringLiteral("%1  【%2】").arg(b.brokerName, b.brokerId);
}

void addLog(MRVLogDataLevel level, const QString &text)
{
    MRVLogManager::getInstance()->addLog(level, text);
}

} // namespace

UserLoginDialog::UserLoginDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UserLoginDialog)
{
    ui->setupUi(this);
    MRVPlainLabels::apply(this);
    networkManager = new QNetworkAccessManager();

    connect(ui->btnLogin, &QPushButton::clicked, this, &UserLoginDialog::loginButtonClicked);
    connect(ui->btnForgotPwd, &QPushButton::clicked, this, &UserLoginDialog::forgotPwdButtonClicked);
    connect(ui->btnRegist, &QPushButton::clicked, this, &UserLoginDialog::registButtonClicked);

    clearErrorMessage();

    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    const bool rememberUser = settings->isSaveLoginUserPassword();
    ui->chkRememberUser->setChecked(rememberUser);
    ui->edtUserName->setText(rememberUser ? settings->getLoginUser() : QString());
    ui->edtPassword->clear();

    // The remembered password and the login menu or banner are read once the dialog is up
    // (showEvent), and without waiting: a local event loop here, or while the dialog runs, would
    // let the main window take input (a second login dialog, or an exit that the start-up drops).
    auto *adsLayout = new QHBoxLayout(ui->page_4);
    adsLayout->addWidget(ui->wdgAdvertisementArea);
    new QGridLayout(ui->page_3);

    connect(ui->btnSelectBroker, &QPushButton::clicked, this, &UserLoginDialog::selectBrokerButtonClicked);
    connect(ui->BtnSingleAccountLogin, &QPushButton::clicked, this, &UserLoginDialog::singleAccountLoginButtonClicked);
    // Return in a tab's fields logs in with that tab; left to Qt, the default was the first button
    // of the focus chain, "选择期货公司".
    auto loginButtonOfTab = [this] {
        MRVEnterButton::install(this, ui->tabWidget_2->currentWidget() == ui->tab_4 ? ui->BtnSingleAccountLogin
                                                                                    : ui->btnLogin);
    };
    connect(ui->tabWidget_2, &QTabWidget::currentChanged, this, loginButtonOfTab);
    loginButtonOfTab();

    initRememberedBroker();
    connect(ui->cboBrokerDetail, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        selectedBroker = index < 0 ? MRVTradeBrokerInfo() : ui->cboBrokerDetail->itemData(index).value<MRVTradeBrokerInfo>();
    });

    const bool rememberAccount = settings->isSaveLoginSingleAccountPassword();
    ui->chkRememberAccount->setChecked(rememberAccount);
    ui->userName->setText(rememberAccount ? settings->getLoginAccount() : QString());
    ui->Password->setText(rememberAccount ? settings->getLoginPassword1() : QString());
}

UserLoginDialog::~UserLoginDialog()
{
    abandonPendingAccount();
    networkManager->deleteLater();
    delete ui;
}

void UserLoginDialog::done(int result)
{
    abandonPendingAccount();
    QDialog::done(result);
}

void UserLoginDialog::abandonPendingAccount()
{
    if (m_pendingTraderId.isEmpty())
        return;
    const MRVHttpAccount account = m_pendingAccount;
    m_pendingTraderId.clear();
    m_pendingAccount = MRVHttpAccount();
    // Left running, the account could trade while it is in no list, and a retry would find the
    // engine still busy with this one.
    MRVAccountCommands::forAccount(account)->stopAccounts({account}, nullptr, {});
    setBusy(false);
}

void UserLoginDialog::setBusy(bool busy)
{
    m_busy = busy;
    ui->tabWidget_2->setEnabled(!busy);
}

void UserLoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_bannerRequested)
        return;
    m_bannerRequested = true;
    if (ui->chkRememberUser->isChecked()) {
        MRVUserSettingManager::instance()->readLoginPasswordLater(this, [this](const QString &password) {
            // What the user typed meanwhile stays.
            if (ui->edtPassword->text().isEmpty())
                ui->edtPassword->setText(password);
        });
    }
    initBanner();
}

void UserLoginDialog::initBanner()
{
    MRVHttpUserCenter::getLoginMenuInfoLater(this, [this](const MRVHttpLoginMenuResult &menu) {
        if (menu.statusCode == 200 && menu.code == 0 && !menu.data.isEmpty()) {
            ui->topStackWidget->setCurrentIndex(0);
            initLoginMenu(menu.data, static_cast<QGridLayout *>(ui->page_3->layout()));
            return;
        }
        ui->topStackWidget->setCurrentIndex(1);
        MRVHttpUserCenter::getAdvertisementLater(this, [this](const MRVHttpAdvertisementResult &ads) {
            if (ads.statusCode != 200 || ads.code != 0)
                return;
            QStringList urls;
            for (const MRVHttpAdvertisement &a : ads.data) {
                if (!a.imageUrl.isEmpty())
                    urls.append(a.imageUrl);
            }
            if (!urls.isEmpty())
                ui->wdgAdvertisementArea->downloadImages(urls);
        });
    });
}

void UserLoginDialog::initRememberedBroker()
{
    const QString id = MRVUserSettingManager::instance()->getLoginSingleAccountBrokerId();
    if (id.isEmpty())
        return;
    const MRVTradeBrokerInfo b = MRVBrokerInfoManager::getInstance()->getBrokerInfo(id);
    if (b.brokerId != id)
        return;
    ui->cboBrokerDetail->addItem(brokerItemText(b), QVariant::fromValue(b));
    selectedBroker = b;
}

bool UserLoginDialog::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void UserLoginDialog::initLoginMenu(const QList<MRVHttpLoginMenu> &entries, QGridLayout *grid)
{
    if (entries.size() > maxLoginMenuEntries)
        qWarning().noquote() << QStringLiteral("login menu: %1 entries, the first %2 shown")
                                    .arg(entries.size())
                                    .arg(maxLoginMenuEntries);
    const int shown = qMin(int(entries.size()), maxLoginMenuEntries);
    for (int i = 0; i < shown; ++i) {
        const MRVHttpLoginMenu entry = entries.at(i);
        QPointer<QGridLayout> target(grid);
        auto addButton = [this, entry, i, target](const QPixmap &pixmap) {
            if (!target)
                return;
            auto *button = new QPushButton(QIcon(pixmap), QString(), this);
            button->setIconSize(QSize(70, 70));
            button->setMaximumSize(80, 80);
            button->setObjectName(QStringLiteral("loginMenu%1").arg(i));
            target->addWidget(button, i / 4, i % 4);
            const QUrl link(entry.linkUrl);
            if (!entry.linkUrl.isEmpty() && isWebLink(link))
                connect(button, &QPushButton::clicked, this, [link]() { QDesktopServices::openUrl(link); });
        };
        // Only web addresses are fetched (a file: address would read the machine's own files);
        // an entry without one keeps its place, without an icon.
        const QUrl iconUrl(entry.iconUrl);
        if (!isWebLink(iconUrl)) {
            qWarning().noquote() << QStringLiteral("request %1 not a web address").arg(entry.iconUrl);
            QMetaObject::invokeMethod(this, [addButton] { addButton(QPixmap()); }, Qt::QueuedConnection);
            continue;
        }
        QNetworkRequest request(iconUrl);
        request.setTransferTimeout(m_iconTimeoutMs);
        QNetworkReply *reply = networkManager->get(request);
        // Too large by its announced length, or by what has arrived without one.
        auto refuse = [reply](qint64 bytes) {
            if (bytes > maxIconBytes && reply->isRunning())
                reply->abort();
        };
        connect(reply, &QNetworkReply::metaDataChanged, this,
                [reply, refuse] { refuse(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [refuse](qint64 received, qint64 total) { refuse(qMax(received, total)); });
        // Bound to the dialog: a reply finishing after it is gone is dropped.
        connect(reply, &QNetworkReply::finished, this, [reply, entry, addButton]() {
            reply->deleteLater();
            QPixmap pixmap;
            if (reply->error() != QNetworkReply::NoError) {
                qWarning().noquote() << QStringLiteral("request %1 handle errors here").arg(entry.iconUrl);
                qWarning().noquote() << QStringLiteral("request %1 found error ....code: %2 %3")
                                            .arg(entry.iconUrl)
                                            .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                                            .arg(int(reply->error()));
                qWarning().noquote() << reply->errorString();
            } else {
                qInfo().noquote() << QStringLiteral("request %1 NoError").arg(entry.iconUrl);
                pixmap = iconFromData(reply->readAll());
            }
            addButton(pixmap);
        });
    }
}

QPixmap UserLoginDialog::iconFromData(const QByteArray &data)
{
    // A small file can still claim a picture of any size: its size is read before its pixels.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxIconSide || size.height() > maxIconSide)
        return QPixmap();
    return QPixmap::fromImage(reader.read());
}

void UserLoginDialog::selectBrokerButtonClicked()
{
    BrokerSelectDialog picker(this);
    if (picker.exec() != QDialog::Accepted)
        return;
    brokerList = picker.groupBrokers;
    selectedBroker = picker.selectedEntry;
    fillBrokerCombo(brokerList, selectedBroker);
}

void UserLoginDialog::fillBrokerCombo(const QList<MRVTradeBrokerInfo> &brokers, const MRVTradeBrokerInfo &picked)
{
    const MRVTradeBrokerInfo chosen = picked;
    ui->cboBrokerDetail->clear();
    for (const MRVTradeBrokerInfo &b : brokers) {
        ui->cboBrokerDetail->addItem(brokerItemText(b), QVariant::fromValue(b));
        if (b.brokerId == chosen.brokerId && b.brokerName == chosen.brokerName) {
            ui->cboBrokerDetail->setCurrentIndex(ui->cboBrokerDetail->count() - 1);
            MRVUserSettingManager::instance()->setLoginSingleAccountBrokerId(b.brokerId);
        }
    }
}

void UserLoginDialog::setErrorMessage(const QString &text)
{
    ui->lblErrorMessage->setText(text);
}

void UserLoginDialog::clearErrorMessage()
{
    ui->lblErrorMessage->setText(QString());
    ui->lblSingleErrorMessage->setText(QString());
}

void UserLoginDialog::setSingleErrorMessage(const QString &text)
{
    ui->lblSingleErrorMessage->setText(text);
}

bool UserLoginDialog::brokerShown(MRVTradeBrokerInfo *broker) const
{
    const QString text = ui->cboBrokerDetail->currentText().simplified();
    if (text.isEmpty())
        return false;
    if (!selectedBroker.brokerId.isEmpty() && text == brokerItemText(selectedBroker).simplified()) {
        *broker = selectedBroker;
        return true;
    }
    // Typed: "name 【id】" or the id alone; the name, when given, must be the broker's.
    QString id = text;
    QString name;
    const int open = text.lastIndexOf(QStringLiteral("【"));
    if (open >= 0 && text.endsWith(QStringLiteral("】"))) {
        id = text.mid(open + 1, text.size() - open - 2).trimmed();
        name = text.left(open).trimmed();
    }
    const MRVTradeBrokerInfo known = MRVBrokerInfoManager::getInstance()->getBrokerInfo(id);
    if (id.isEmpty() || known.brokerId != id || (!name.isEmpty() && name != known.brokerName.simplified()))
        return false;
    *broker = known;
    return true;
}

void UserLoginDialog::forgotPwdButtonClicked()
{
    QDesktopServices::openUrl(webPage("web/forgotPasswordUrl", "https://www.korvel.cn/password/reset"));
}

void UserLoginDialog::registButtonClicked()
{
    QDesktopServices::openUrl(webPage("web/registUrl", "https://www.korvel.cn/register"));
}

void UserLoginDialog::loginButtonClicked()
{
    if (isBusy())
        return;
    setBusy(true);
    // Input comes back when this step has ended, however it ends.
    const auto unblock = qScopeGuard([this] { setBusy(false); });
    const QString name = ui->edtUserName->text().trimmed();
    const QString password = ui->edtPassword->text().trimmed();
    if (name.isEmpty()) {
        setErrorMessage(tr("请输入用户名"));
        return;
    }
    if (password.isEmpty()) {
        setErrorMessage(tr("请输入密码"));
        return;
    }

    MRVHttpLoginResult login;
    {
        LoadingGuard loading(this);
        // The typed credentials are checked by the login itself: an existing user is never
        // rewritten with them, so knowing a user's name does not give its accounts.
        const MRVHttpUserResult user = MRVHttpUserCenter::adminGet(name);
        if (user.statusCode != 200) {
            setErrorMessage(tr("无法连接服务器"));
            return;
        }
        if (user.code == 2) {
            const MRVHttpRegistResult regist = MRVHttpUserCenter::adminRegist(name, password, 10);
            if (regist.statusCode != 200 || regist.code != 0) {
                setErrorMessage(tr("新增用户失败"));
                return;
            }
        } else if (user.code == 3) {
            setErrorMessage(tr("该用户被系统禁止登录"));
            return;
        } else if (user.code != 0) {
            setErrorMessage(tr("用户无法登录，服务器端返回的错误码为:{%1}").arg(user.code));
            return;
        }
        login = MRVHttpUserCenter::adminLogin(name, password);
    }

    if (login.statusCode == 200 && login.code == 0) {
        addLog(LogInfo, tr("用户%1登录成功").arg(name));
        setErrorMessage(tr("登录成功"));
        if (!loadUserCenterData(login, name, password))
            return;
        accept();
        MRVUserManager::instance()->setLoginType(MultipleAccountLogin);
        MRVUserManager::instance()->emitCustomLogin(MultipleAccountLogin);
    } else if (login.statusCode == 200) {
        if (login.message.isEmpty()) {
            setErrorMessage(tr("未能收到服务器端的响应"));
            addLog(LogError, tr("用户%1登录失败，未能收到服务器端的响应").arg(name));
        } else {
            setErrorMessage(login.message);
            addLog(LogError, tr("用户%1登录失败，msg:%2").arg(name, login.message));
        }
    } else {
        setErrorMessage(MRVHttpResultText::readFailureText(login));
    }
}

bool UserLoginDialog::loadUserCenterData(const MRVHttpLoginResult &login, const QString &userName,
                                         const QString &password)
{
    MRVUserManager *users = MRVUserManager::instance();
    users->login(login.userID, login.userName, login.token, login.refreshToken);
    users->setMaxAccount(login.maxAccount);

    const QString u = QString::number(login.userID);
    const QString &token = login.token;
    MRVHttpAccountListResult accounts;
    MRVHttpRatioResult ratios;
    MRVHttpCustomBrokerListResult brokers;
    MRVHttpUserInstrumentResult favourites;
    MRVHttpRelayServerResult relays;
    {
        LoadingGuard loading(this);
        accounts = MRVHttpUserCenter::getAccount(u, token);
        ratios = MRVHttpUserCenter::getRatio(u, token);
        brokers = MRVHttpUserCenter::getCustomBroker(u, token);
        favourites = MRVHttpUserCenter::getUserInstrument(u, token);
        relays = MRVHttpUserCenter::getRelayServer(u, token);
        MRVUserRiskManager::instance()->loadRiskData(u, token);
        MRVUserTimeCondOrderManager::instance()->loadTimeCondOrderRules(u, token);
        MRVUserAccountGroupManager::instance()->refreshAccountGroupField(u, token);
        MRVUserAccountAndGroupManager::instance()->refreshAccountAndGroupField(u, token);
    }

    if (accounts.statusCode != 200 || accounts.code != 0) {
        const QString text = MRVHttpResultText::readFailureText(accounts);
        setErrorMessage(text);
        addLog(LogError, tr("用户%1无法获取账户信息, %2").arg(login.userName, text));
        rollBackLogin();
        return false;
    }

    // Without the stored ratios every account would start at 1.00 and every order be sized with
    // it: the ratios are read once more, and a second failure fails the login as the account list's does.
    const auto ratiosRead = [&ratios] { return ratios.statusCode == 200 && ratios.code == 0; };
    if (!ratiosRead()) {
        addLog(LogWarning, tr("用户%1无法获取账户倍率, %2，重新获取").arg(login.userName, MRVHttpResultText::readFailureText(ratios)));
        {
            LoadingGuard loading(this);
            ratios = MRVHttpUserCenter::getRatio(u, token);
        }
        if (!ratiosRead()) {
            const QString text = MRVHttpResultText::readFailureText(ratios);
            setErrorMessage(text);
            addLog(LogError, tr("用户%1无法获取账户倍率, %2").arg(login.userName, text));
            rollBackLogin();
            return false;
        }
    }

    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    if (ui->chkRememberUser->isChecked()) {
        settings->setSaveLoginUserPassword(true);
        settings->setLoginUser(userName);
        // Not waited for: the store's answer may take seconds, and this window must take no input
        // it cannot honour meanwhile.
        settings->setLoginPasswordLater(password);
    } else {
        settings->setSaveLoginUserPassword(false);
    }

    // Over the limit the accounts past it are not taken: the user is told in the hint and in the
    // log view how many the user centre sent.
    QList<MRVHttpAccount> list = accounts.data;
    const int limit = users->accountLimit();
    const bool cut = !MRVPeerListCap::keep(&list, limit, tr("账户"));

    MRVTraderDataManager::getInstance()->addAccountInit(list, ratios.data);
    if (brokers.statusCode == 200 && brokers.code == 0) {
        MRVPeerListCap::keep(&brokers.data, MRVPeerListCap::servers, tr("自定义期货公司"));
        users->setCustomBrokers(brokers.data);
    }
    if (favourites.statusCode == 200 && favourites.code == 0) {
        MRVPeerListCap::keep(&favourites.instruments, MRVPeerListCap::favourites, tr("自选合约"));
        MRVUserInstrumentManager::instance()->setUserInstruments(favourites.instruments);
    } else {
        // Said once: the list shown is not the stored one. What the user added while logged out is
        // still queued for the user centre, not dropped at the logout.
        addLog(LogError, tr("用户%1无法读取自选合约, %2，已保存的自选合约本次未能显示")
                             .arg(login.userName, MRVHttpResultText::readFailureText(favourites)));
        MRVUserInstrumentManager::instance()->setUserInstruments({}, MultipleAccountLogin, false);
    }
    if (relays.statusCode == 200 && relays.code == 0) {
        MRVPeerListCap::keep(&relays.data, MRVPeerListCap::servers, tr("中继服务器"));
        MRVRelayServerManager::instance()->setRelayServers(relays.data);
    }

    // Per-user settings live under the name the user centre returned (it is what the logout writes
    // under), not the name as typed.
    QList<MRVHttpAccount> start;
    for (const QString &entry : settings->beginActiveAccounts(login.userName)) {
        QString accountName;
        qint64 accountId = 0;
        if (!MRVUserSettingManager::parseActiveAccountEntry(entry, &accountName, &accountId))
            continue;
        for (const MRVHttpAccount &a : qAsConst(list)) {
            if (a.id == accountId && a.accountName == accountName) {
                start.append(a);
                break;
            }
        }
    }
    if (!start.isEmpty())
        MRVTraderDataManager::getInstance()->startInitAccounts(start);
    // The store refused some of the user's last starts and stops: the list above follows the note
    // of them, and the user hears which accounts it concerned.
    const MRVUserSettingManager::UnsavedChoices unsaved = settings->unsavedChoices();
    if (!unsaved.isEmpty()) {
        const auto names = [](const QStringList &entries) {
            QStringList out;
            for (const QString &entry : entries) {
                QString name;
                qint64 id = 0;
                if (MRVUserSettingManager::parseActiveAccountEntry(entry, &name, &id))
                    out << name;
            }
            return out.join(QStringLiteral("、"));
        };
        QStringList lines;
        if (!unsaved.stopped.isEmpty())
            lines << tr("已停止，本次不自动启动：%1").arg(names(unsaved.stopped));
        if (!unsaved.started.isEmpty())
            lines << tr("已启动，本次自动启动：%1").arg(names(unsaved.started));
        MRVMessageBox::warning(tr("运行账户"),
                               tr("上次未能保存以下账户的启动或停止\n") + lines.join(QLatin1Char('\n')));
    }

    settings->loadUserOrderInsertOption(login.userName);

    if (auto *window = qobject_cast<FuturesRurezar *>(MRVMainWindowHandle::get())) {
        window->setAccountHint(
            cut ? tr("您登录的账户数超出了最大可用账户数，目前只能使用%1个账户").arg(limit) : QString());
    }
    return true;
}

void UserLoginDialog::rollBackLogin()
{
    // Without its accounts the login is no login: nothing of it stays to announce.
    MRVUserManager *users = MRVUserManager::instance();
    users->logout();
    users->setLoginType(NobodyLoggedIn);
    MRVUserCaches::clear();
    MRVUserSettingManager::instance()->endActiveAccounts();
}

void UserLoginDialog::singleAccountLoginButtonClicked()
{
    if (isBusy())
        return;
    const QString account = ui->userName->text().trimmed();
    const QString password = ui->Password->text().trimmed();
    clearErrorMessage();
    if (account.isEmpty()) {
        setSingleErrorMessage(tr("请输入用户名"));
        return;
    }
    if (password.isEmpty()) {
        setSingleErrorMessage(tr("请输入密码"));
        return;
    }
    // Only the broker the box shows: a typed text that names none is refused, never replaced by
    // the broker picked before it.
    MRVTradeBrokerInfo broker;
    if (!brokerShown(&broker)) {
        LOG(ERROR) << QStringLiteral("单账户:%1，在登录时brokerInfo出错.").arg(account);
        const QString typed = ui->cboBrokerDetail->currentText().trimmed();
        setSingleErrorMessage(typed.isEmpty() ? tr("请选择期货公司") : tr("未找到期货公司：%1").arg(typed));
        return;
    }
    // A typed account carries no client app id or authentication code: a counter that wants them
    // would refuse it only after a start, without saying why.
    if (MRVAccountCommands::needsClientAuthentication(broker.counterType)) {
        setSingleErrorMessage(tr("期货公司%1的柜台登录需要AppID和授权码，单账户登录无法提供，请使用多账户登录")
                                  .arg(brokerItemText(broker).simplified()));
        return;
    }
    // The daily logout windows admit no start: refused here, before anything starts, as the
    // multi-account login does.
    if (TabWidgetAccountAccount::refuseStartInLogoutWindow())
        return;

    MRVHttpAccount single;
    single.accountName = account;
    single.accountPassword = password;
    single.brokerid = broker.brokerId;
    single.localRemoteType = 1;
    // Awaited before the start: the manager's pause after a start turns the event loop, and the
    // outcome can arrive before the completion below runs.
    m_pendingTraderId = QString::number(single.id);
    m_pendingAccount = single;
    // No other attempt until this one's outcome: each counts only for its own.
    setBusy(true);
    MRVAccountCommands::forAccount(single)->startSingleAccount(single, this, [this, single](
                                                                                 const MRVAccountCommandResult &start) {
        const QString user = MRVUserManager::instance()->getUserName();
        if (start.failedAccounts.isEmpty()) {
            addLog(LogInfo, tr("用户%1账户启动成功").arg(user));
            return;
        }
        // Nothing started: no outcome is to come.
        if (m_pendingTraderId == QString::number(single.id)) {
            m_pendingTraderId.clear();
            m_pendingAccount = MRVHttpAccount();
            setBusy(false);
        }
        QStringList names;
        for (const MRVHttpAccount &a : start.failedAccounts)
            names << a.accountName;
        const QString joined = names.join(QLatin1Char(','));
        addLog(LogError, (start.code == 1 ? tr("用户%1本地账户启动部分失败，失败的账户名为%2")
                                          : tr("用户%1本地账户启动失败，失败的账户名为%2"))
                             .arg(user, joined));
        MRVMessageBox::critical(tr("启动本地账户"), tr("以下账户启动发生了错误：") + joined);
    });
}

void UserLoginDialog::loginErrorIdSlot(QString treadId, int errorId, QString reason)
{
    // Only the outcome of the account this dialog started counts; another account's login (one of
    // the user's local accounts, an earlier dialog's) neither closes nor refuses this one.
    if (m_pendingTraderId.isEmpty() || treadId != m_pendingTraderId)
        return;
    m_pendingTraderId.clear();
    const MRVHttpAccount account = m_pendingAccount;
    m_pendingAccount = MRVHttpAccount();
    setBusy(false);

    if (errorId != 0) {
        // The refused unit ends its own run; stopping it here makes sure nothing of it stays working.
        MRVAccountCommands::forAccount(account)->stopAccounts({account}, nullptr, {});
        // The counter's own words (or the silent front) say more than any code.
        MRVMessageBox::critical(tr("用户登录"), MRVAccountCommands::loginRefusalText(errorId, reason));
        return;
    }

    // The front accepted: only now does the terminal switch to this account.
    addLog(LogWarning, tr("登录成功"));
    MRVTraderDataManager::getInstance()->addAccountInit({account}, QList<MRVHttpRatio>());
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    QList<MRVHttpUserInstrument> local;
    for (const QString &id : favourites->loadLocalUserInstruments()) {
        MRVHttpUserInstrument favourite;
        favourite.instrumentId = id;
        local << favourite;
    }
    favourites->setUserInstruments(local, SingleAccountLogin);

    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    // Picked or typed, the broker this login used is the one the next login dialog shows.
    settings->setLoginSingleAccountBrokerId(account.brokerid);
    if (ui->chkRememberAccount->isChecked()) {
        settings->setSaveLoginSingleAccountPassword(true);
        settings->setLoginAccount(account.accountName);
        // The trading password is never kept: this only removes a clear-text one left by old versions.
        settings->setLoginPassword1(QString());
    } else {
        settings->setSaveLoginSingleAccountPassword(false);
    }

    MRVUserManager *users = MRVUserManager::instance();
    users->setLoginType(SingleAccountLogin);
    users->emitCustomLogin(SingleAccountLogin);
    accept();
}
