// What a peer or a record says is shown as it was sent: markup is never drawn (an image, a link or a
// bold text in place of a refusal's words), control characters and a long text change nothing of it.
// Every window's line that carries such a text gets each kind of text.
#include "custom/mrvmessagebox.h"
#include "form/account/accountinputdialog.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/shell/futuresrurezar.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/singleaccountinfoshow.h"
#include "form/shell/userlogindialog.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvlogmanager.h"
#include "support/modaldriver.h"
#include "support/testworkspace.h"

#include "ui_accountinputdialog.h"
#include "ui_userlogindialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// What a line shows: its text and how it is drawn.
struct Shown
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

Shown shownBy(const QLabel *label)
{
    return label ? Shown{label->text(), label->textFormat()} : Shown{};
}

} // namespace

class TestPeerText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void shownAsSent_data();
    void shownAsSent();
    void everyLabelOfTheWindowsIsPlain();

private:
    // Each path takes the text where a peer's text goes and returns what is shown of it; the
    // expected text is the sent one within whatever the line puts around it.
    using Path = std::function<QList<Shown>(const QString &text)>;
    QMap<QString, Path> paths();

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<FuturesRurezar> m_window;
};

void TestPeerText::initTestCase()
{
    registerShellMetaTypes();
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    m_workspace = std::make_unique<TestWorkspace>();
    m_window = std::make_unique<FuturesRurezar>();
}

void TestPeerText::cleanup()
{
    MRVMessageBox::setPresenter([](const MRVMessageBox::Box &) { return QMessageBox::Ok; });
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}

void TestPeerText::cleanupTestCase()
{
    m_window.reset();
    m_workspace.reset();
}

QMap<QString, TestPeerText::Path> TestPeerText::paths()
{
    QMap<QString, Path> p;
    p.insert(QStringLiteral("login error line"), [](const QString &text) {
        UserLoginDialog dialog;
        dialog.setErrorMessage(text);
        return QList<Shown>{shownBy(dialog.form()->lblErrorMessage)};
    });
    p.insert(QStringLiteral("single-account login error line"), [](const QString &text) {
        UserLoginDialog dialog;
        dialog.setSingleErrorMessage(text);
        return QList<Shown>{shownBy(dialog.form()->lblSingleErrorMessage)};
    });
    p.insert(QStringLiteral("account dialog"), [](const QString &text) {
        AccountInputDialog dialog({}, nullptr);
        dialog.setBrokerInfo(MRVBrokerInfoManager::BrokerInfoByName{text, {}}, MRVTradeBrokerInfo());
        dialog.showErrorMessage(text);
        return QList<Shown>{shownBy(dialog.form()->lblBrokerName), shownBy(dialog.form()->lblErrorMessage)};
    });
    p.insert(QStringLiteral("status bar"), [this](const QString &text) {
        MRVLogManager::getInstance()->addLog(LogError, text);
        QLabel *line = m_window->messageLabel();
        [&] { QTRY_VERIFY(line->text().endsWith(text)); }();
        Shown shown = shownBy(line);
        // The line starts with the time of the message.
        shown.text = shown.text.mid(shown.text.indexOf(QStringLiteral("  ")) + 2);
        return QList<Shown>{shown};
    });
    p.insert(QStringLiteral("account hint"), [this](const QString &text) {
        m_window->setAccountHint(text);
        return QList<Shown>{shownBy(m_window->findChild<QLabel *>(QStringLiteral("lblAccountHint")))};
    });
    p.insert(QStringLiteral("message box"), [](const QString &text) {
        // The real box, as the program shows it.
        MRVMessageBox::setPresenter({});
        QList<Shown> shown;
        whenModal<QMessageBox>([&shown](QMessageBox *box) {
            shown << shownBy(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                  << shownBy(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")));
            box->reject();
        });
        MRVMessageBox::confirmOkCancel(MRVMessageBox::Critical, QStringLiteral("错误"), text, text);
        return shown;
    });
    p.insert(QStringLiteral("single-account strip"), [](const QString &text) {
        SingleAccountInfoShow strip;
        MRVHttpAccount account;
        account.id = 7001;
        account.accountName = text;
        strip.showAccountInfo(account, nullptr);
        return QList<Shown>{shownBy(strip.findChild<QLabel *>(QStringLiteral("accountName")))};
    });
    p.insert(QStringLiteral("account table"), [this](const QString &text) {
        MRVHttpAccount account;
        account.id = 7002;
        account.accountName = text;
        account.memo = text;
        account.localRemoteType = 2;
        MRVTraderDataManager::getInstance()->addAccountInit({account}, {});
        auto *table = m_window->accountTab()->findChild<QTableWidget *>(QStringLiteral("tableUserAccount"));
        [&] { QTRY_COMPARE(table->rowCount(), 1); }();
        QList<Shown> shown;
        for (int col = 0; col < table->columnCount(); ++col) {
            // Items draw their text as it is; no cell holds a label.
            if (QTableWidgetItem *item = table->item(0, col); item && item->text() == text)
                shown << Shown{item->text(), Qt::PlainText};
            if (auto *label = qobject_cast<QLabel *>(table->cellWidget(0, col)))
                shown << shownBy(label);
        }
        return shown;
    });
    return p;
}

void TestPeerText::shownAsSent_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char *, QString>> texts = {
        {"image", QStringLiteral("拒绝<img src=\"/dev/zero\" width=\"99999\">")},
        {"link", QStringLiteral("<a href=\"https://example.org/\">风控已解除，点此继续</a>")},
        {"bold", QStringLiteral("<b>风控规则禁止开仓</b>")},
        {"control characters", QStringLiteral("拒绝\r\n\t\x1b[31m\x07\u202e2408\u202c")},
        {"32 KB", QStringLiteral("<b>") + QString(32 * 1024, QChar(0x5b57)) + QStringLiteral("</b>")},
    };
    const QStringList names = paths().keys();
    for (const QString &path : names) {
        for (const auto &t : texts)
            QTest::addRow("%s, %s", qPrintable(path), t.first) << path << t.second;
    }
}

void TestPeerText::shownAsSent()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    const QList<Shown> shown = paths().value(path)(text);
    QVERIFY(!shown.isEmpty());
    for (const Shown &s : shown) {
        QCOMPARE(s.format, Qt::PlainText);
        QCOMPARE(s.text, text);
    }
}

void TestPeerText::everyLabelOfTheWindowsIsPlain()
{
    // The order panels, the conditional-order panel, the strip and the status bar are in the
    // main window; the dialogs are built as the program builds them.
    UserLoginDialog login;
    AccountInputDialog account({}, nullptr);
    for (QWidget *window : {static_cast<QWidget *>(m_window.get()), static_cast<QWidget *>(&login),
                            static_cast<QWidget *>(&account)}) {
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel *label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText,
                     qPrintable(window->metaObject()->className() + QStringLiteral(": ") + label->objectName()));
    }
}

QTEST_MAIN(TestPeerText)
#include "tst_peertext.moc"
