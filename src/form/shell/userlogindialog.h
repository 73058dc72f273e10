#pragma once

#include "model/mrvtradebrokerinfo.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvhttploginmenu.h"
#include "rest/mrvhttpusercenter.h"

#include <QDialog>
#include <QList>
#include <QPixmap>

class QGridLayout;
class QNetworkAccessManager;

namespace Ui {
class UserLoginDialog;
}

// The modal login dialog: the single-account tab (one futures account on the local road) and the
// user-centre tab (every account of the user), above them the login-menu buttons or the banner.
class UserLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UserLoginDialog(QWidget *parent = nullptr);
    ~UserLoginDialog() override;

    void setErrorMessage(const QString &text);
    void clearErrorMessage();
    // The single-account tab's own message line.
    void setSingleErrorMessage(const QString &text);
    // The broker the box shows: the one picked while its text stands, else the typed text (an id
    // or "name 【id】") found in the broker list. False when the text names no known broker.
    bool brokerShown(MRVTradeBrokerInfo *broker) const;
    void initLoginMenu(const QList<MRVHttpLoginMenu> &entries, QGridLayout *grid);
    void fillBrokerCombo(const QList<MRVTradeBrokerInfo> &brokers, const MRVTradeBrokerInfo &picked);

    Ui::UserLoginDialog *form() const { return ui; }
    MRVTradeBrokerInfo selectedBrokerInfo() const { return selectedBroker; }

    // Only web addresses leave the terminal for the browser.
    static bool isWebLink(const QUrl &url);

    // The login menu's area holds two rows of four buttons; entries past them are not shown.
    static constexpr int maxLoginMenuEntries = 8;
    // An icon's download: its time-out and the largest body and picture taken.
    static constexpr int iconTimeoutMs = 5000;
    static constexpr qint64 maxIconBytes = 1024 * 1024;
    static constexpr int maxIconSide = 1024;
    void setIconTimeoutMs(int ms) { m_iconTimeoutMs = ms; }
    // An icon's picture, none when the data is no picture or a picture over maxIconSide.
    static QPixmap iconFromData(const QByteArray &data);

public slots:
    void loginButtonClicked();
    void forgotPwdButtonClicked();
    void registButtonClicked();
    void singleAccountLoginButtonClicked();
    // Runs the broker picker; an accepted pick refills the broker combo with the picked tab's brokers.
    void selectBrokerButtonClicked();
    // The single account's login outcome; a refusal's box shows its reason when it has one.
    void loginErrorIdSlot(QString treadId, int errorId, QString reason = QString());
    // Closing without an outcome stops the single account the dialog started.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // While a login step runs the dialog takes no input: its calls turn the event loop (the secret
    // store, the pause after a unit start), and a second press would run a login inside the first.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Stops the single account still awaited, if any; its outcome no longer counts.
    void abandonPendingAccount();

    // Loads the user's data after the user centre accepted the login; false when the account list
    // could not be read (the login is then rolled back).
    bool loadUserCenterData(const MRVHttpLoginResult &login, const QString &userName, const QString &password);
    void rollBackLogin();
    // Asks for the login menu; its buttons, or the banner when the menu cannot be had, come in
    // with the replies. Run once, at the first show.
    void initBanner();
    void initRememberedBroker();

    Ui::UserLoginDialog *ui = nullptr;
    QNetworkAccessManager *networkManager = nullptr;
    int m_iconTimeoutMs = iconTimeoutMs;
    QList<MRVTradeBrokerInfo> brokerList;
    MRVTradeBrokerInfo selectedBroker;
    // The single account started by the last press, whose login outcome the dialog waits for;
    // empty trader id while none is awaited.
    QString m_pendingTraderId;
    MRVHttpAccount m_pendingAccount;
    bool m_busy = false;
    bool m_bannerRequested = false;
};
