// Every field of the user centre's account and account-group records, generated from the
// simulated user centre's own tables, sent with each kind of value a peer may send (a megabyte of
// text, nothing, a NUL, markup, 0, a negative number, the largest numbers), read through the REST
// call the login makes and shown in the account table and the group menus: the window is never
// held beyond 250 ms, each value is drawn as one line of text within its cell or entry.
#include "custom/itemdelegate.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "manager/mrvmetatypes.h"
#include "manager/mrvtraderdatamanager.h"
#include "manager/usercentresession.h"
#include "rest/mrvhttpusercenter.h"
#include "service/accountgroup/mrvuseraccountgroupmanager.h"
#include "support/guiwatchdog.h"
#include "support/testworkspace.h"
#include "util/mrvstringutil.h"

#include <QMenu>
#include <QScreen>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// The columns of a table of the simulated user centre, less the keys that tie a row to its user.
QStringList columnsOf(UserCentreSession &session, const QString &table)
{
    QStringList columns;
    for (const QString &row : session.select(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        const QString name = row.section(QLatin1Char('|'), 1, 1);
        if (name != QLatin1String("id") && name != QLatin1String("userId"))
            columns << name;
    }
    return columns;
}

struct PeerValue
{
    const char *kind;
    QVariant value;
};

QList<PeerValue> peerValues()
{
    return {
        {"over-long", QString(1 << 20, QLatin1Char('x'))},
        {"empty", QString(QLatin1String(""))},
        {"NUL-bearing", QString::fromUtf8("a\0b", 3)},
        {"markup", QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"><b>粗</b>&amp;<br>")},
        {"zero", 0},
        {"negative", -1},
        {"maximal integer", std::numeric_limits<qint64>::max()},
        {"maximal number", std::numeric_limits<double>::max()},
    };
}

bool shown(TabWidgetAccountAccount &tab)
{
    tab.resize(1200, 500);
    tab.show();
    return QTest::qWaitForWindowExposed(&tab);
}

// One row for each column of the table and each kind of value.
void addRows(const QString &table)
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    UserCentreSession session;
    for (const QString &column : columnsOf(session, table)) {
        for (const PeerValue &v : peerValues())
            QTest::newRow(qPrintable(column + QLatin1Char(' ') + QLatin1String(v.kind))) << column << v.value;
    }
}

} // namespace

class TestAccountPeerValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void accountFields_data();
    void accountFields();
    void groupFields_data();
    void groupFields();

private:
    // Stores the test row's value in its column of the record with that id.
    void sendRow(const QString &table, qint64 id);

    TestWorkspace m_workspace;
    std::unique_ptr<UserCentreSession> m_session;
};

void TestAccountPeerValues::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerSharedMetaTypes();
}

void TestAccountPeerValues::init()
{
    m_session = std::make_unique<UserCentreSession>();
    QVERIFY(m_session->started);
}

void TestAccountPeerValues::cleanup()
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->removeAccount(a);
    MRVUserAccountGroupManager::instance()->clear();
    m_session.reset();
}

void TestAccountPeerValues::sendRow(const QString &table, qint64 id)
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    m_session->server.withDatabase([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(table, column)));
        q.addBindValue(value);
        q.addBindValue(id);
        QVERIFY(q.exec());
    });
}

void TestAccountPeerValues::accountFields_data()
{
    addRows(QStringLiteral("uc_account"));
}

void TestAccountPeerValues::accountFields()
{
    sendRow(QStringLiteral("uc_account"), 1);
    const MRVHttpAccountListResult read =
        MRVHttpUserCenter::getAccount(QString::number(UserCentreSession::userId), m_session->token);
    QVERIFY(read.isSuccess());
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->addAccountInit(read.data, {});

    TabWidgetAccountAccount tab(nullptr, nullptr);
    QVERIFY(shown(tab));
    GuiWatchdog watchdog;
    tab.accountChangedSlot(hub->getAllAccounts(), true);
    QTableWidget *table = tab.table();
    table->resizeColumnsToContents();
    table->viewport()->repaint();
    QVERIFY(watchdog.settle());
    QVERIFY2(watchdog.longestHoldMs() < 250, qPrintable(QString::number(watchdog.longestHoldMs())));

    // One line within its cell, however much was sent.
    const QFontMetrics metrics(table->font());
    const int widest = metrics.horizontalAdvance(QString(MRVStringUtil::shownChars + 1, QLatin1Char('W'))) + 20;
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.font = table->font();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int col = 0; col < table->columnCount(); ++col) {
            const QModelIndex index = table->model()->index(row, col);
            const QSize hint = table->itemDelegate(index)->sizeHint(option, index);
            QVERIFY2(hint.width() <= widest && hint.height() <= 2 * metrics.height(),
                     qPrintable(QStringLiteral("row %1 column %2: %3 x %4").arg(row).arg(col).arg(hint.width()).arg(hint.height())));
        }
    }
}

void TestAccountPeerValues::groupFields_data()
{
    addRows(QStringLiteral("uc_account_group"));
}

void TestAccountPeerValues::groupFields()
{
    sendRow(QStringLiteral("uc_account_group"), 1);
    MRVUserAccountGroupManager *groups = MRVUserAccountGroupManager::instance();
    QVERIFY(groups->refreshAccountGroupField(QString::number(UserCentreSession::userId), m_session->token));

    TabWidgetAccountAccount tab(nullptr, nullptr);
    QVERIFY(shown(tab));
    GuiWatchdog watchdog;
    QMenu *menu = tab.quickStartGroupMenu();
    menu->popup(QPoint(10, 10));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(watchdog.settle());
    QVERIFY2(watchdog.longestHoldMs() < 250, qPrintable(QString::number(watchdog.longestHoldMs())));
    const QRect screen = menu->screen()->availableGeometry();
    QVERIFY(menu->height() <= screen.height() && menu->width() <= screen.width());
    for (QAction *a : menu->actions()) {
        if (a->isVisible() && !a->menu())
            QVERIFY2(a->text().size() <= 2 * (MRVStringUtil::entryChars + 1), qPrintable(a->text().left(100)));
    }
    menu->hide();
}

QTEST_MAIN(TestAccountPeerValues)
#include "tst_accountpeervalues.moc"
