// The order panel of the main window against the simulated quote server: its form and state after
// construction, how it follows instruments, the favourites, the volume pop-up and maximum labels,
// refused resolutions, the quote side at the server, the price display, the tab-bar and close
// handling, and the time-condition shortcut.
#include "custom/mrvmenurunner.h"
#include "custom/mrvquotepricedisplay.h"
#include "custom/mrvvolumeinputpopup.h"
#include "custom/mrvmessagebox.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvuserinstrumentmanager.h"
#include "service/mrvusermanager.h"
#include "service/timecondorder/mrvusertimecondordermanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvinstrumentquotefollower.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "sim/quotemarket.h"
#include "sim/quotemessages.h"
#include "sim/simpeers.h"
#include "support/modaldriver.h"
#include "support/quotepeerqueries.h"
#include "support/testworkspace.h"
#include "trade/mrvtradermanager.h"
#include "ui_ordermainformpanel.h"
#include "util/mrvstartupvalues.h"

#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QtTest>
#include <memory>

using namespace sim;

namespace {

// What the presenter saw of one message box. Of the parent it keeps just whether there was one, so
// no pointer to a widget is held after the box has been answered.
struct Box
{
    QString title;
    QString text;
    bool parented = false;
};

// One position as the hub receives it. Direction 0 counts towards the long labels and 1 towards
// the short ones. The total is kept equal to the two parts, so 10 and 2 give the 12 that the long
// close label shows.
MRVInvestorPositionModel held(const QString &instrument, int direction, int td, int yd)
{
    MRVInvestorPositionModel p;
    p.m_instrumentID = instrument;
    p.m_directionType = direction;
    p.m_tdPosition = td;
    p.m_ydPosition = yd;
    p.m_position = td + yd;
    return p;
}

// A quote with both sides filled, from which a case changes just what it is about. The last price
// is 3500 unless given, so a case that moves bid and ask to 3600 and 3601 still has 3500 as its
// last price.
MRVInstrumentQuoteModel quote(const QString &code, float bid, float ask, float last = 3500)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = code;
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 7;
    q.sell1Volume = 12;
    q.m_lastPrice = last;
    // This field is what the panel shows in its maximum-price label, and the next one is what it
    // shows as the minimum; display() expects 3800 and 3200 there in all its rows.
    q.m_pushField91 = 3800;
    q.m_pushField92 = 3200;
    // The earliest time used here, so a case can send a second quote by raising it to 2.
    q.m_updateTime = 1;
    return q;
}

// Style sheets the two price labels are expected to carry: tinted when a quote changed the price,
// plain when it did not. They are compared as whole strings, so a change of spacing or colour in
// the panel has to be repeated here.
const QString buyChanged = QStringLiteral("QLabel{background-color: rgb(255, 186, 165); color: rgb(255, 85, 0);}");
const QString buyPlain = QStringLiteral("color: rgb(255, 85, 0);");
const QString sellPlain = QStringLiteral("color: rgb(0, 180, 0);");

} // namespace

// Runs the order panel against a quote server inside the test program. Server, market and quote
// manager are started once and shared; init waits for a live link, empties the recorded boxes,
// menus and subscription log, and puts handlers, clock, scripts and faults back. Message boxes and
// menus never open: recorders answer them, and m_pick decides which action a menu returns. A case
// keeps its panel in a local, so the panel is gone before cleanup clears accounts and favourites.
class TestOrderMainFormPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void widgetTree_data();
    void widgetTree();
    void stateAfterConstruction();
    void framesLockAndQuickOrder();
    void followRule_data();
    void followRule();
    void favouritesMenu();
    void favouritesButton();
    void volumePopupAndMaximumLabels();
    void refusalsCommitNothing_data();
    void refusalsCommitNothing();
    void switchCancelsThenRegisters();
    void quickSwitchesLeaveTheLastSubscribed();
    void droppedConnectionRegistersOnce();
    void snapshotFallsBackToBackup_data();
    void snapshotFallsBackToBackup();
    void lateSnapshotIsNotApplied();
    void takenWhileDownWaitsForItsOwnPushes();
    void display_data();
    void display();
    void typedPriceAndSnapshotMode();
    void accountTabLetsGoAndNextInstrumentListensAgain();
    void closeRequestHides();
    void shownAgainAfterLettingGoShowsNothingOfIt_data();
    void shownAgainAfterLettingGoShowsNothingOfIt();
    void conditionButton();
    void screenshot();

private:
    // Gives a shown panel owned by the caller. An empty id gives one without an instrument.
    std::unique_ptr<OrderMainFormPanel> panel(const QString &id = QString());
    QStringList serverSubscriptions() const;
    int requests(quint8 command) const;
    void addReadyAccount(qint64 id, int ratio, const QList<MRVInvestorPositionModel> &positions);
    static Ui::OrderMainFormPanelClass *ui(OrderMainFormPanel *p) { return p->form(); }
    // Pushes reach the panel only from the test: its follower believes the connection is down.
    // Only before the panel takes an instrument, since a follower cut off gives nothing back.
    static void cutOff(OrderMainFormPanel *p);

    std::unique_ptr<TestWorkspace> m_workspace;
    std::unique_ptr<SimPeers> m_peers;
    // Works on the quote server that m_peers owns. Being declared after it, the market is
    // destroyed first.
    std::unique_ptr<QuoteMarket> m_market;
    QDateTime m_marketStart; // where every case holds the market's clock
    // Not owned here: startProgramQuotes hands it over and stopProgramQuotes ends it.
    MRVQuoteManager *m_manager = nullptr;
    QList<Box> m_boxes;
    // One entry for each menu opened, holding the texts of its visible actions.
    QList<QStringList> m_menus;
    // Answers the menus a case opens and stays in force until it is replaced. While it is null a
    // menu returns no action, as when the user dismisses it.
    std::function<QAction *(QMenu *)> m_pick;
    // What the quote server's subscriptions went through, in order: "cancel id" or "simple id".
    QStringList m_registLog;
};

void TestOrderMainFormPanel::initTestCase()
{
    // Comes first because Qt can carry a signal's arguments through a queued connection only when
    // their types are registered.
    registerSharedMetaTypes();
    MRVTraderManager::getInstance()->init();
    m_workspace = std::make_unique<TestWorkspace>();
    m_peers = std::make_unique<SimPeers>();
    QVERIFY(m_peers->start());
    m_market = std::make_unique<QuoteMarket>(m_peers->quote());
    // Read before the first case. init puts the market back to this moment each time, so quote
    // times do not depend on how long earlier cases took.
    m_marketStart = m_market->clock();
    // No case waits for the command time-out; a loaded machine answers late.
    m_manager = startProgramQuotes(m_peers->ports().quote, 5000);
    // Both waits are needed: the first case looks up instruments and subscribes to them, which
    // takes a finished initialisation as well as a standing long connection.
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->isInitFinished(), 10000);
    QTRY_COMPARE(int(m_manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    // The server's thread reports each accepted subscription change; kept in order on this thread.
    connect(&m_peers->quote(), &QuoteServer::subscriptionChanged, this,
            [this](qint32, const QStringList &ids, int level) {
                // One report may carry several ids, and each gets an entry of its own. A switch
                // from rb2401 to rb2410 thus leaves "cancel rb2401" and "simple rb2410". Every
                // level other than Cancel is logged as "simple".
                for (const QString &id : ids)
                    m_registLog << (level == int(QuoteRegistRequest::Level::Cancel) ? QStringLiteral("cancel ")
                                                                                     : QStringLiteral("simple "))
                                       + id;
            },
            Qt::QueuedConnection);
    // Answers Ok at once, so a box cannot block a case; the case looks at m_boxes afterwards.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
        m_boxes << Box{box.title, box.text, box.parent != nullptr};
        return QMessageBox::Ok;
    });
    // Hidden actions are left out of the record, yet m_pick is given the whole menu. A case can
    // therefore return an action the user could not see, as favouritesMenu does with index 4.
    MRVMenuRunner::setChooser([this](QMenu *menu, const QPoint &) -> QAction * {
        QStringList shown;
        for (QAction *a : menu->actions()) {
            if (a->isVisible())
                shown << a->text();
        }
        m_menus << shown;
        return m_pick ? m_pick(menu) : nullptr;
    });
}

void TestOrderMainFormPanel::init()
{
    // The quote server shares this thread: cases that turn no events for seconds (the widget tree's
    // rows) leave its heartbeat answers waiting, and the manager may have dropped the link and be
    // logging in again. Every case starts on a live link.
    QTRY_COMPARE(int(m_manager->getStatus()), int(MRVQuoteManager::QuoteManagerStatus_LongConnected));
    QTRY_VERIFY(m_manager->isLinkLive());
    QCoreApplication::sendPostedEvents(); // the followers hear that frames came again
    m_boxes.clear();
    m_menus.clear();
    m_registLog.clear();
    m_pick = nullptr;
    // Snapshot and subscription handlers of an earlier case have to go before the market is set
    // back to its starting moment; otherwise they would go on answering for it.
    m_peers->quote().resetHandlers();
    QVERIFY(holdMarketClock(m_peers->quote(), *m_market, m_marketStart, m_manager));
    // A delay or an error that an earlier case scripted would otherwise apply to this one's
    // requests too.
    m_peers->quote().clearScripts();
    m_peers->quoteServer().clearFault();
}

void TestOrderMainFormPanel::cleanup()
{
    // Some cases end with the market still pushing, and a failed check leaves a case before its
    // own stop. Qt Test calls cleanup in either event, so the pushes end here.
    m_market->stop();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
    MRVUserInstrumentManager::instance()->clear();
}

void TestOrderMainFormPanel::cleanupTestCase()
{
    // The presenter and the chooser capture this object, so both are taken out before it goes
    // away.
    MRVMessageBox::setPresenter({});
    MRVMenuRunner::setChooser({});
    QVERIFY(stopProgramQuotes());
}

// The panel is shown at once because a hidden one ignores the selections made on other pages, as
// the "hidden, position" row of followRule has it.
std::unique_ptr<OrderMainFormPanel> TestOrderMainFormPanel::panel(const QString &id)
{
    auto p = std::make_unique<OrderMainFormPanel>(id, nullptr);
    p->show();
    return p;
}

// The session id is read at each call and not stored, so the answer belongs to the connection now
// in use even after a drop and a new login.
QStringList TestOrderMainFormPanel::serverSubscriptions() const
{
    return quoteServerSubscriptions(*m_peers, m_manager->getSessionId());
}

// Callers note this count before they act and compare the difference, so requests made by earlier
// cases do not matter.
int TestOrderMainFormPanel::requests(quint8 command) const
{
    return quoteServerRequests(*m_peers, command);
}

// Brings an account to the state in which its positions count: known to the hub, ticked,
// confirmed, positions reported, in that order. The ratio is a percentage of the entered volume,
// 100 for the volume as it stands. An empty list is a report too, of an account that holds
// nothing.
void TestOrderMainFormPanel::addReadyAccount(qint64 id, int ratio, const QList<MRVInvestorPositionModel> &positions)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVHttpAccount a;
    a.id = id;
    a.localRemoteType = 2;
    MRVTraderDataManager::TraderData *td = hub->addAccount(a);
    td->multiplier = ratio;
    hub->setAccountChecked(a, true);
    hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
    hub->slotTraderPositionInit(td->id, positions);
}

// Calls the follower's status slot and nothing else. The manager and its link stay up, so a case
// gets no live pushes while the rest of the program remains connected.
void TestOrderMainFormPanel::cutOff(OrderMainFormPanel *p)
{
    p->quoteFollower()->slotQuoteManagerStatusChanged(MRVQuoteManager::QuoteManagerStatus_LongDisconnected);
}

void TestOrderMainFormPanel::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    // A value of -1 leaves the font size of that widget unchecked.
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("text");
    // An empty style demands an empty sheet. Any other style is compared with the beginning of the
    // sheet, so a row may give just the first rule of a longer one.
    QTest::addColumn<QString>("style");
    const QString red = QStringLiteral("color: rgb(255, 85, 0);");
    const QString green = QStringLiteral("color: rgb(0, 180, 0);");
    const QString blue = QStringLiteral("color: rgb(0, 0, 180);");
    const QString panel = QStringLiteral("OrderMainFormPanelClass");
    struct Row
    {
        const char *name;
        const char *kind;
        QString parent;
        int points;
        QString text;
        QString style;
    };
    const QList<Row> rows{
        {"btnSelectUserInstrument", "QPushButton", panel, 11, "加入自选", ""},
        {"btnUserInstrument", "QPushButton", panel, 11, "自选合约...", ""},
        {"lblProductDetail", "MRVFittedLabel", panel, 8, "——", ""},
        {"edtInstrumentID", "QLineEdit", panel, 11, "", ""},
        {"label", "QLabel", panel, 11, "手数", ""},
        {"spnVolumeInput", "QSpinBox", panel, 11, "", ""},
        {"btnPriceInput", "QPushButton", panel, 11, "价格...", ""},
        {"spnPriceInput", "MRVDoubleSpinBoxPriceEx", panel, 11, "", ""},
        {"btnLock", "QPushButton", panel, 11, "锁定", ""},
        {"lblVolumeTotal", "QLabel", panel, 11, "共0手", ""},
        {"lblMaxPrice", "QLabel", panel, 9, "——", red},
        {"lblMinPrice", "QLabel", panel, 9, "——", green},
        {"lblSellOne", "QLabel", panel, 9, "卖一   ----", ""},
        {"lblSellOneVol", "QLabel", panel, 9, "----", ""},
        {"lblBuyOne", "QLabel", panel, 9, "买一   ----", ""},
        {"lblBuyOneVol", "QLabel", panel, 9, "----", ""},
        {"fastOrderCheckBox", "QCheckBox", panel, 11, "快捷下单", "color: rgb(85, 170, 255);"},
        {"labelMarginText", "QLabel", panel, -1, "保证金：", ""},
        {"labelMargin", "QLabel", panel, -1, "", ""},
        {"labelCommissionText", "QLabel", panel, -1, "手续费：", ""},
        {"labelCommission", "QLabel", panel, -1, "", ""},
        {"conditionBtn", "QPushButton", panel, -1, "条件", "QPushButton{background-color: rgb(245, 245, 245);"},
        {"frmBuyOuter", "MRVFrameEx", panel, -1, "", "#frmBuyOuter{border-radius:10px;border:3px solid rgb(100, 100, 230)}"},
        {"lblBuyPrice", "QLabel", "frmBuyOuter", 11, "", red},
        {"label_2", "QLabel", "frmBuyOuter", 14, "买开", red},
        {"lblBuyOpenMax", "QLabel", panel, 9, "<=——", ""},
        {"frmSellOuter", "MRVFrameEx", panel, -1, "", "#frmSellOuter{border-radius:10px;border:3px solid rgb(100, 100, 230)}"},
        {"lblSellPrice", "QLabel", "frmSellOuter", 11, "", green},
        {"label_3", "QLabel", "frmSellOuter", 14, "卖开", green},
        {"lblSellOpenMax", "QLabel", panel, 9, "<=——", ""},
        {"frmCloseOuter", "MRVFrameEx", panel, -1, "", "#frmCloseOuter{border-radius:10px;border:3px solid rgb(100, 100, 230)}"},
        {"lblClose", "QLabel", "frmCloseOuter", 11, "先开先平", ""},
        {"label_4", "QLabel", "frmCloseOuter", 14, "平仓", blue},
        {"lblLongCloseMax", "QLabel", panel, 9, "<=——", red},
        {"lblShortCloseMax", "QLabel", panel, 9, "<=——", green},
        {"frmBackhandOuter", "MRVFrameEx", panel, -1, "",
         "#frmBackhandOuter{border-radius:10px;border:3px solid rgb(100, 100, 230)}"},
        {"lblBackhand", "QLabel", "frmBackhandOuter", 11, "先开先平", ""},
        {"label_5", "QLabel", "frmBackhandOuter", 14, "反手", blue},
        {"lblLongBackhandMax", "QLabel", panel, 9, "<=——", red},
        {"lblShortBackhandMax", "QLabel", panel, 9, "<=——", green},
    };
    // Each row bears the name of its widget, so a failure says which widget is wrong.
    for (const Row &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.kind) << r.parent << r.points
                              << r.text << r.style;
}

void TestOrderMainFormPanel::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, style);
    auto p = panel();
    QCOMPARE(p->objectName(), QStringLiteral("OrderMainFormPanelClass"));
    QCOMPARE(p->windowTitle(), QStringLiteral("OrderMainFormPanel"));
    auto *w = p->findChild<QWidget *>(name);
    QVERIFY(w);
    // The class is read through the meta-object, so a promoted widget has to report its real type:
    // a plain QLabel in place of the MRVFittedLabel would fail here.
    QTEST(QString::fromLatin1(w->metaObject()->className()), "kind");
    QTEST(w->parentWidget()->objectName(), "parent");
    QFETCH(int, points);
    if (points > 0)
        QCOMPARE(w->font().pointSize(), points);
    // Stays empty for widgets that are neither label, button nor line edit, such as the frames and
    // the spin boxes, which is why their rows give an empty text.
    QString text;
    if (auto *l = qobject_cast<QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        text = e->text();
    QTEST(text, "text");
    if (style.isEmpty())
        QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->styleSheet()));
    else
        QVERIFY2(w->styleSheet().startsWith(style), qPrintable(w->styleSheet()));
}

void TestOrderMainFormPanel::stateAfterConstruction()
{
    auto p = panel();
    Ui::OrderMainFormPanelClass *f = ui(p.get());
    QCOMPARE(f->edtInstrumentID->placeholderText(), QStringLiteral("输入合约代码"));
    QCOMPARE(f->edtInstrumentID->maxLength(), 30);
    QCOMPARE(f->spnVolumeInput->value(), 1);
    QCOMPARE(f->spnVolumeInput->minimum(), 1);
    QCOMPARE(f->spnVolumeInput->maximum(), 100000);
    QVERIFY(!f->spnPriceInput->isEnabled());
    QCOMPARE(f->spnPriceInput->minimum(), -1000000.0);
    QVERIFY(f->btnLock->isCheckable() && !f->btnLock->isChecked());
    // Counting from 0, mode 3 is the "最新价" entry of the menu read below. It holds until an
    // instrument is taken, which sets mode 1, "对手价".
    QCOMPARE(p->priceMode(), 3);
    QCOMPARE(p->confirmMode(), 1);
    QVERIFY(!p->quoteFollower()->isRegistrationPending());
    QCOMPARE(p->volumePopup()->size(), QSize(120, 120));
    QVERIFY(p->volumePopup()->isHidden());
    QCOMPARE(p->closeMenu()->actions().size(), 2);
    QCOMPARE(p->closeMenu()->actions().at(1)->text(), QStringLiteral("平空仓"));
    QCOMPARE(p->backhandMenu()->actions().at(0)->text(), QStringLiteral("反手多仓"));
    QStringList modes;
    for (QAction *a : p->priceModeMenu()->actions())
        modes << a->text();
    // The order is more than looks: an action's index is its mode number, and display() relies on
    // that when it picks a mode.
    QCOMPARE(modes, (QStringList{"排队价", "对手价", "市价", "最新价", "超价"}));

    // An initial id is taken only when it is listed exactly as written; ticked accounts count.
    addReadyAccount(951, 100, {});
    addReadyAccount(952, 50, {});
    auto upper = panel(QStringLiteral("RB2405"));
    QVERIFY(upper->currentInstrumentModel().m_instrumentID.isEmpty());
    // One lot at 100 percent counts as 1 and one lot at 50 percent is half a lot, which adds
    // nothing, so the total is 1.
    QCOMPARE(ui(upper.get())->lblVolumeTotal->text(), QStringLiteral("共1手"));
    auto listed = panel(QStringLiteral("rb2405"));
    QCOMPARE(listed->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2405"));
    QCOMPARE(ui(listed.get())->edtInstrumentID->text(), QStringLiteral("rb2405"));
    // The price box waits for the instrument's first quote.
    QVERIFY(!ui(listed.get())->spnPriceInput->isEnabled());
    QTRY_VERIFY(ui(listed.get())->spnPriceInput->isEnabled());
}

void TestOrderMainFormPanel::framesLockAndQuickOrder()
{
    auto p = panel(QStringLiteral("rb2410"));
    MRVFrameEx *frame = ui(p.get())->frmSellOuter;
    const QString normal = frame->styleSheet();
    // Enter and leave are sent straight to the frame, so the outcome does not depend on where the
    // real pointer happens to be.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(frame, &enter);
    QCOMPARE(frame->styleSheet(), QStringLiteral("#frmSellOuter{border-radius:10px;background-color: rgb(194, 206, "
                                                 "220);border:3px solid rgb(100, 100, 230)}"));
    const QString hovered = frame->styleSheet();
    // A whole click while the pointer is inside must leave the highlight in place.
    QTest::mouseClick(frame, Qt::LeftButton);
    QCOMPARE(frame->styleSheet(), hovered);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame, &leave);
    QCOMPARE(frame->styleSheet(), normal);
    // Pressed with no enter before it: the highlight follows the pointer coming and going, not the
    // button.
    QTest::mousePress(frame, Qt::LeftButton);
    QCOMPARE(frame->styleSheet(), normal);
    QTest::mouseRelease(frame, Qt::LeftButton);

    // The lock stops the edit and the following.
    QTest::mouseClick(ui(p.get())->btnLock, Qt::LeftButton);
    QVERIFY(!ui(p.get())->edtInstrumentID->isEnabled());
    MRVInstrumentModel im;
    im.m_instrumentID = QStringLiteral("rb2405");
    // The same selection is sent twice, first locked and then unlocked, so that the lock alone
    // explains why only the second one is followed.
    p->slotUpdateSelectedInstrument(im);
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2410"));
    QTest::mouseClick(ui(p.get())->btnLock, Qt::LeftButton);
    QVERIFY(ui(p.get())->edtInstrumentID->isEnabled());
    p->slotUpdateSelectedInstrument(im);
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2405"));

    // "快捷下单" flips the confirm mode.
    QTest::mouseClick(ui(p.get())->fastOrderCheckBox, Qt::LeftButton);
    QCOMPARE(p->confirmMode(), 0);
    QTest::mouseClick(ui(p.get())->fastOrderCheckBox, Qt::LeftButton);
    QCOMPARE(p->confirmMode(), 1);
}

void TestOrderMainFormPanel::followRule_data()
{
    // Empty means shown and unlocked.
    QTest::addColumn<QString>("state");
    // Names the slot that followRule calls with the id.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("id");
    // This column and the two after it describe the panel once the slot has returned.
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("detail");
    // rb2405 and rb2410 belong to the same product, so this one line is right both for rows that
    // switch and for rows that stay.
    const QString rb = QStringLiteral("螺纹钢,倍率10,上海期货交易所");
    // The panel starts on rb2410 with 7 lots. A selection that is not followed therefore leaves
    // rb2410 and 7, while one that is followed gives the new id and 1.
    QTest::newRow("hidden, position") << "hidden" << "position" << "rb2405" << "rb2410" << 7 << rb;
    QTest::newRow("locked, order") << "locked" << "order" << "rb2405" << "rb2410" << 7 << rb;
    QTest::newRow("same id keeps the volume, trade") << "" << "trade" << "rb2410" << "rb2410" << 7 << rb;
    QTest::newRow("unknown id, instrument tab") << "" << "instrument" << "zz9999" << "rb2410" << 7 << rb;
    // Ids are compared with their case, so "RB2405" is not found although rb2405 is listed.
    QTest::newRow("case variant, favourites tab") << "" << "favourite" << "RB2405" << "rb2410" << 7 << rb;
    QTest::newRow("listed, position") << "" << "position" << "rb2405" << "rb2405" << 1 << rb;
    QTest::newRow("listed, futures double click") << "" << "double" << "cu2402" << "cu2402" << 1
                                                  << "沪铜,倍率5,上海期货交易所";
    QTest::newRow("combination, combination position")
        << "" << "combination" << "SP m2401&m2405" << "SP m2401&m2405" << 1 << "豆粕&豆粕,倍率10,大连商品交易所";
    // The empty detail makes followRule leave the product line unchecked for the option.
    QTest::newRow("option double click") << "" << "option" << "cu2402C66000" << "cu2402C66000" << 1 << "";
}

void TestOrderMainFormPanel::followRule()
{
    QFETCH(QString, state);
    QFETCH(QString, source);
    QFETCH(QString, id);
    auto p = panel(QStringLiteral("rb2410"));
    // Any value other than 1 would do, since 1 is what a switch sets.
    ui(p.get())->spnVolumeInput->setValue(7);
    if (state == QLatin1String("hidden"))
        p->hide();
    if (state == QLatin1String("locked"))
        QTest::mouseClick(ui(p.get())->btnLock, Qt::LeftButton);
    MRVInstrumentModel im;
    im.m_instrumentID = id;
    if (source == QLatin1String("position")) {
        AccountDetailPosition::PositionTableData d;
        d.m_instrumentID = id;
        p->slotUpdateSelectedPosition(d);
    } else if (source == QLatin1String("combination")) {
        MRVInvestorCombinationPositionModel c;
        c.instrumentId = id;
        p->slotUpdateSelectedCombinationPosition(c);
    } else if (source == QLatin1String("order")) {
        AccountDetailOrder::OrderTableData d;
        d.order.m_instrumentCode = id;
        p->slotUpdateSelectedOrder(d);
    } else if (source == QLatin1String("trade")) {
        AccountDetailTrade::TradeTableData d;
        d.trade.m_instrumentCode = id;
        p->slotUpdateSelectedTrade(d);
    } else if (source == QLatin1String("instrument")) {
        p->slotUpdateSelectedInstrument(im);
    } else if (source == QLatin1String("favourite")) {
        p->slotUpdateSelectedUserInstrument(im);
    } else if (source == QLatin1String("double")) {
        p->slotInstrumentDoubleClicked(im, 2, 0);
    } else {
        MRVOptionInstrumentModel o;
        o.m_instrumentID = id;
        p->slotOptionDoubleClicked(o, 0);
    }
    QTEST(p->currentInstrumentModel().m_instrumentID, "instrument");
    QTEST(ui(p.get())->edtInstrumentID->text(), "instrument");
    QTEST(ui(p.get())->spnVolumeInput->value(), "volume");
    QFETCH(QString, detail);
    if (!detail.isEmpty())
        QCOMPARE(ui(p.get())->lblProductDetail->text(), detail);
    // In the table only the "combination" source brings a combination and only the "option" source
    // an option, so both flags can be derived from the source.
    QCOMPARE(p->isCombination(), source == QLatin1String("combination"));
    QCOMPARE(p->isOption(), source == QLatin1String("option"));
    // Following is silent: an id that cannot be taken from another page raises no box, while the
    // same kind of id typed into the edit does.
    QVERIFY(m_boxes.isEmpty());
}

void TestOrderMainFormPanel::favouritesMenu()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    const QStringList five{"rb2401", "rb2405", "rb2410", "cu2402", "ag2405"};
    for (const QString &id : five)
        QVERIFY(favourites->addUserInstrument(id, 1));
    auto p = panel(QStringLiteral("rb2410"));
    ui(p.get())->spnVolumeInput->setValue(4);
    // The fourth favourite is cu2402. Taking it is a switch, so the 4 lots go back to 1.
    m_pick = [](QMenu *menu) { return menu->actions().at(3); };
    QTest::mouseClick(ui(p.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_menus.last(), five);
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2402"));
    QCOMPARE(ui(p.get())->spnVolumeInput->value(), 1);

    // Removes cu2402 and ag2405. The menu keeps its five actions and hides the last two, so index
    // 4 can still be picked below although it is not on show.
    for (const QString &id : five.mid(3))
        QVERIFY(favourites->removeUserInstrument(id));
    m_pick = [](QMenu *menu) { return menu->actions().at(4); }; // hidden: nothing happens
    QTest::mouseClick(ui(p.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(m_menus.last(), five.mid(0, 3));
    QCOMPARE(p->userInstrumentMenu()->actions().size(), 5);
    // cu2402 is no longer a favourite, but the panel goes on holding it: neither the removal nor
    // the hidden pick touches the instrument.
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("cu2402"));
    // A hidden panel still takes a pick; a locked one does not.
    p->hide();
    m_pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(ui(p.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2401"));
    p->show();
    QTest::mouseClick(ui(p.get())->btnLock, Qt::LeftButton);
    m_pick = [](QMenu *menu) { return menu->actions().at(1); };
    QTest::mouseClick(ui(p.get())->btnUserInstrument, Qt::LeftButton);
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("rb2401"));
}

void TestOrderMainFormPanel::favouritesButton()
{
    MRVUserInstrumentManager *favourites = MRVUserInstrumentManager::instance();
    // The whole round runs for both login types; 0 is the single account, for which the favourites
    // in the local file are checked as well.
    for (int loginType : {1, 0}) {
        favourites->clear();
        MRVUserManager::instance()->setLoginType(SingleOrMultipleAccountLoginType(loginType));
        auto p = panel();
        // The favourites manager picks its store from the login signal.
        MRVUserManager::instance()->emitCustomLogin(SingleOrMultipleAccountLoginType(loginType));
        QPushButton *button = ui(p.get())->btnSelectUserInstrument;
        // The button carries its state as a dynamic property: -1 when nothing can be added, 0 when
        // the instrument is not a favourite, 1 when it is.
        auto status = [button] { return button->property("userinstrumentstatus").toInt(); };
        // -1: no instrument, the click does nothing.
        QCOMPARE(status(), -1);
        QCOMPARE(button->text(), QStringLiteral("——"));
        QVERIFY(!button->isEnabled());
        // A disabled button swallows clicks. Enabling it by hand lets the click reach the handler,
        // which must then refuse by the state alone.
        button->setEnabled(true);
        button->click();
        QVERIFY(favourites->getUserInstruments().isEmpty());

        // 0 adds in group 0, 1 removes; the text follows the manager's report.
        QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2410")));
        QCOMPARE(status(), 0);
        QCOMPARE(button->text(), QStringLiteral("添加自选"));
        button->click();
        QVERIFY(favourites->containsUserInstrument(QStringLiteral("rb2410")));
        QCOMPARE(favourites->getUserInstruments().first().groupId, 0);
        QCOMPARE(status(), 1);
        QCOMPARE(button->text(), QStringLiteral("移除自选"));
        button->click();
        QVERIFY(!favourites->containsUserInstrument(QStringLiteral("rb2410")));
        QCOMPARE(status(), 0);
        if (loginType == 0) {
            // Single account: the button's add went to "userInstrument.ini", its remove took it out.
            QVERIFY(!favourites->loadLocalUserInstruments().contains(QStringLiteral("rb2410")));
            // The add and the remove above have left the file without rb2410, so a third click is
            // needed to see an entry written.
            button->click();
            QVERIFY(favourites->loadLocalUserInstruments().contains(QStringLiteral("rb2410")));
            QCOMPARE(status(), 1);
        }
        // The text changes only through the listener: a change of the login type alone keeps it.
        MRVUserManager::instance()->emitCustomLogout(SingleOrMultipleAccountLoginType(loginType));
        // The instrument changes between the logout and the login, so the text kept next belongs
        // to rb2405.
        QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2405")));
        const QString kept = button->text();
        MRVUserManager::instance()->emitCustomLogin(SingleOrMultipleAccountLoginType(loginType));
        QCOMPARE(button->text(), kept);
        QCOMPARE(p->loginType(), loginType);
        // An option: "——", disabled.
        QVERIFY(p->setCurrentInstrument(QStringLiteral("cu2402C66000")));
        QCOMPARE(status(), -1);
        QVERIFY(!button->isEnabled());
    }
}

void TestOrderMainFormPanel::volumePopupAndMaximumLabels()
{
    // Long 10 + 2 = 12 and short 0 + 3 = 3: these are the numbers the close and backhand labels
    // have to show below.
    addReadyAccount(961, 100, {held("rb2405", 0, 10, 2), held("rb2405", 1, 0, 3)});
    auto p = panel(QStringLiteral("rb2405"));
    QSpinBox *volume = ui(p.get())->spnVolumeInput;
    // The click is aimed at the line edit inside the spin box, because that child and not the box
    // receives the mouse there.
    QLineEdit *editor = volume->findChild<QLineEdit *>();
    MRVVolumeInputPopup *popup = p->volumePopup();
    QTest::mouseClick(editor, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    // The pop-up opens at the lower left corner of the box. The box is a direct child of the
    // panel, so both positions are in the panel's coordinates.
    QCOMPARE(popup->pos(), QPoint(volume->geometry().left(), volume->geometry().bottom()));
    // The fifth button stands for 10 lots. With one account at 100 percent the total becomes 10 as
    // well.
    popup->findChildren<QPushButton *>().at(4)->click();
    QVERIFY(popup->isHidden());
    QCOMPARE(volume->value(), 10);
    QTRY_COMPARE(ui(p.get())->lblVolumeTotal->text(), QStringLiteral("共10手"));
    QTest::mouseClick(editor, Qt::LeftButton);
    QVERIFY(popup->isVisible());
    // A move over the panel's own surface closes the pop-up. The event is sent directly, so
    // neither a real pointer nor mouse tracking is needed.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.get(), &move);
    QVERIFY(popup->isHidden());

    // A release on a maximum label copies its number; "<=——" copies nothing.
    QCOMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=12"));
    QCOMPARE(ui(p.get())->lblShortBackhandMax->text(), QStringLiteral("<=3"));
    QTest::mouseRelease(ui(p.get())->lblLongCloseMax, Qt::LeftButton);
    QCOMPARE(volume->value(), 12);
    QTest::mouseRelease(ui(p.get())->lblShortBackhandMax, Qt::LeftButton);
    QCOMPARE(volume->value(), 3);
    QCOMPARE(ui(p.get())->lblBuyOpenMax->text(), QStringLiteral("<=——"));
    // The box still holds the 3 copied from the previous label, so a release that copied anything
    // here would show.
    QTest::mouseRelease(ui(p.get())->lblBuyOpenMax, Qt::LeftButton);
    QCOMPARE(volume->value(), 3);

    // The account drops: nothing is closable any more, and the labels say so at once.
    MRVTraderDataManager::getInstance()->slotTraderStatusChanged(QStringLiteral("961"), TraderStatusDisconnected);
    // With an instrument held and no account able to trade, the label reads 0; the dashes mean
    // that there is no number to show.
    QTRY_COMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=0"));
    QCOMPARE(ui(p.get())->lblShortBackhandMax->text(), QStringLiteral("<=0"));
}

void TestOrderMainFormPanel::refusalsCommitNothing_data()
{
    // Each fixture lacks one piece of what an id resolves to. (An id the instrument manager lacks
    // never passes the panel's own list, which is read from that manager.)
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("option without product") << "zz2401C100" << "期权错误" << "无法找到期权对应的品种基本信息";
    QTest::newRow("future without product") << "zz2401" << "合约错误" << "无法找到合约对应的品种基本信息";
    QTest::newRow("combination without any leg's product")
        << "SP zz2401&yy2405" << "合约错误" << "无法找到组合合约对应的任意品种基本信息";
    QTest::newRow("combination without the first leg's product")
        << "SP zz2401&rb2405" << "合约错误" << "无法找到组合合约对应的品种基本信息";
    QTest::newRow("typed id not listed") << "zz9999" << "合约输入错误" << "输入的合约不存在";
}

void TestOrderMainFormPanel::refusalsCommitNothing()
{
    QFETCH(QString, id);
    // The singleton instrument manager is given records whose product "zz" is unknown. The copies
    // made from this one differ from it just in the fields set after the copy.
    InstrumentExData orphan;
    orphan.exchangeID = QStringLiteral("SHFE");
    orphan.productID = QStringLiteral("zz");
    orphan.instrumentID = QStringLiteral("zz2401");
    orphan.volumeMultiple = 10; // a sound record whose product is missing
    InstrumentExData option = orphan;
    option.productID = QStringLiteral("zzo");
    option.instrumentID = QStringLiteral("zz2401C100");
    InstrumentExData spread = orphan;
    spread.productID.clear();
    spread.instrumentID = QStringLiteral("SP zz2401&yy2405");
    // Here the second leg, rb2405, has a known product and only the first lacks one. That
    // separates this row from the spread above, where neither leg can be resolved.
    InstrumentExData halfSpread = spread;
    halfSpread.instrumentID = QStringLiteral("SP zz2401&rb2405");
    // Done before the panel is built, so the ids are already listed when the panel looks them up.
    // zz9999 is left out on purpose, as its row is about an id that is not listed.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel({orphan, option, spread, halfSpread});
    auto p = panel(QStringLiteral("m2405"));
    // The panel's own subscription has to be finished before the requests are counted, or its late
    // request would look like one caused by the refused id.
    QTRY_VERIFY(p->quoteFollower()->isRegistered());
    const int regists = requests(QuoteCommand::Regist);
    const QString detail = ui(p.get())->lblProductDetail->text();
    // Taken by the typed-id path: the edit shows the refused id until the refusal.
    ui(p.get())->edtInstrumentID->setText(id);
    // setText does not emit editingFinished, so the signal is sent by hand, as Enter or a loss of
    // focus would send it.
    emit ui(p.get())->edtInstrumentID->editingFinished();
    QCOMPARE(m_boxes.size(), 1);
    QTEST(m_boxes.first().title, "title");
    QTEST(m_boxes.first().text, "text");
    QVERIFY(m_boxes.first().parented);
    // A refusal has to leave the whole earlier state in place and not just the id: product, kind
    // flags, edit, product line and subscription still belong to m2405.
    QCOMPARE(p->currentInstrumentModel().m_instrumentID, QStringLiteral("m2405"));
    QCOMPARE(p->currentProductModel().m_productID, QStringLiteral("m"));
    QVERIFY(!p->isCombination() && !p->isOption());
    QCOMPARE(ui(p.get())->edtInstrumentID->text(), QStringLiteral("m2405"));
    QCOMPARE(ui(p.get())->lblProductDetail->text(), detail);
    QCOMPARE(p->quoteFollower()->instrumentId(), QStringLiteral("m2405"));
    QCOMPARE(requests(QuoteCommand::Regist), regists);
}

void TestOrderMainFormPanel::switchCancelsThenRegisters()
{
    auto p = panel(QStringLiteral("rb2401"));
    QTRY_VERIFY(p->quoteFollower()->isRegistered());
    // The server's report comes through a queued signal and may arrive after the follower is
    // registered. It has to be in before the log is cleared, or it would be taken for part of the
    // switch.
    QTRY_VERIFY(m_registLog.contains(QStringLiteral("simple rb2401")));
    m_registLog.clear();
    QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2410")));
    QCOMPARE(p->priceMode(), 1);
    // The old instrument is cancelled and the new one asked for; the server ends holding only the
    // new one. (A loaded machine may see subscriptions checked again meanwhile.)
    QTRY_VERIFY(m_registLog.contains(QStringLiteral("cancel rb2401"))
                && m_registLog.contains(QStringLiteral("simple rb2410")));
    QTRY_VERIFY(p->quoteFollower()->isRegistered());
    // The filter matches both rb2401 and rb2410, so one remaining entry proves that the old
    // subscription is gone.
    QCOMPARE(serverSubscriptions().filter(QStringLiteral("rb24")), QStringList{"rb2410"});
}

void TestOrderMainFormPanel::quickSwitchesLeaveTheLastSubscribed()
{
    auto p = panel(QStringLiteral("cu2402"));
    // cu2402 is fully registered before replies are slowed down, so the case covers giving up a
    // settled subscription as well as ones still under way.
    QTRY_VERIFY(p->quoteFollower()->isRegistered());
    QuoteReplyScript slow;
    // Long enough for all three switches to be made while the reply to the first is still
    // outstanding.
    slow.delayMs = 300;
    m_peers->quote().setScript(QuoteCommand::Regist, slow);
    QVERIFY(p->setCurrentInstrument(QStringLiteral("ru2401")));
    QVERIFY(p->setCurrentInstrument(QStringLiteral("ru2405")));
    QVERIFY(p->setCurrentInstrument(QStringLiteral("ru2409")));
    QTRY_VERIFY_WITH_TIMEOUT(p->quoteFollower()->isRegistered(), 5000);
    // Cancelling uses the same command as subscribing, so lifting the delay lets the remaining
    // cancellations be answered without it.
    m_peers->quote().clearScripts();
    QStringList ru;
    // The assignment inside the condition reads the server again at each try. ru2401 and ru2405
    // may appear for a while but have to be gone in the end.
    QTRY_VERIFY_WITH_TIMEOUT((ru = serverSubscriptions().filter(QStringLiteral("ru"))) == QStringList{"ru2409"}, 5000);
    QVERIFY(!serverSubscriptions().contains(QStringLiteral("cu2402")));
}

void TestOrderMainFormPanel::droppedConnectionRegistersOnce()
{
    // Counts first requests and backup requests together. Each snapshot costs one of both here, so
    // the count stands at before + 2 after the panel is built and at before + 4 after the
    // reconnection.
    auto fetches = [this] { return requests(QuoteCommand::Fetch) + requests(QuoteCommand::FetchBackup); };
    const int before = fetches();
    auto p = panel(QStringLiteral("ag2402"));
    QTRY_VERIFY(p->quoteFollower()->isRegistered());
    // The server has no snapshots here: the first request and its backup.
    QTRY_COMPARE(fetches(), before + 2);
    m_registLog.clear();
    bool wentDown = false;
    const QMetaObject::Connection onStatus = connect(
        m_manager, &MRVQuoteManager::signalStatusChanged, p.get(), [&wentDown](MRVQuoteManager::QuoteManagerStatus s) {
            // Stays true once any other state has been reported. The link may be back before a
            // poll of the status could see it down, so the signal is used.
            wentDown = wentDown || s != MRVQuoteManager::QuoteManagerStatus_LongConnected;
        });
    m_market->dropLongConnections();
    QTRY_VERIFY(wentDown);
    disconnect(onStatus);
    QTRY_VERIFY_WITH_TIMEOUT(p->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("ag2402")));
    // A second registration might come a little later. The pause gives it time to reach the log,
    // which must still hold exactly one entry.
    QTest::qWait(200);
    QCOMPARE(m_registLog.filter(QStringLiteral("ag2402")), QStringList{"simple ag2402"});
    // A fresh snapshot after the return (here again the request and its backup): no price from
    // before the drop stays.
    QTRY_COMPARE(fetches(), before + 4);
}

void TestOrderMainFormPanel::snapshotFallsBackToBackup_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("error id") << "error";
    QTest::newRow("no entry") << "missing";
}

void TestOrderMainFormPanel::snapshotFallsBackToBackup()
{
    QFETCH(QString, fault);
    auto p = panel();
    // An earlier case's fetch still on its way would be counted as this one's.
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 25000);
    // There are two ways for the first request to bring nothing: an error in the reply, or a reply
    // that has no record of the instrument, where the backup request gets one.
    if (fault == QLatin1String("error")) {
        QuoteReplyScript error;
        error.errorID = 3;
        m_peers->quote().setScript(QuoteCommand::Fetch, error);
    } else {
        m_peers->quote().setSnapshotHandler([](const QStringList &, bool backup, const QuoteRequestContext &) {
            SnapshotRecord r;
            r.instrumentCode = QStringLiteral("al2403");
            r.lastPrice = 19000;
            r.sell1Price = 19010;
            r.buy1Price = 19005;
            r.sell1Volume = r.buy1Volume = 3;
            // Depends on which of the two requests is asking, so a shown price can only have come
            // through the backup.
            return backup ? QList<SnapshotRecord>{r} : QList<SnapshotRecord>{};
        });
    }
    // Refused subscriptions: only snapshots bring a quote.
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    const int backups = requests(QuoteCommand::FetchBackup);
    QVERIFY(p->setCurrentInstrument(QStringLiteral("al2403")));
    QTRY_COMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
    // Only this row has given the backup a record to return. Mode 1 buys at the ask, so the label
    // shows 19010 and not the bid of 19005.
    if (fault == QLatin1String("missing")) {
        // The backup's snapshot is shown, in 对手价.
        QTRY_COMPARE(ui(p.get())->lblBuyPrice->text(), QStringLiteral("19010"));
        QVERIFY(!p->isQuotePending());
        QCOMPARE(p->priceMode(), 1);
    }
    // Leaves time for a repeated backup request to show up; the count must still have risen by
    // just one.
    QTest::qWait(100);
    QCOMPARE(requests(QuoteCommand::FetchBackup), backups + 1);
}

void TestOrderMainFormPanel::lateSnapshotIsNotApplied()
{
    // A's snapshot comes late, after B was taken; B has none and no push comes.
    QuoteReplyScript slow;
    // Leaves time for both switches before the first answer for cu2403 arrives.
    slow.delayMs = 300;
    m_peers->quote().setScript(QuoteCommand::Fetch, slow);
    m_peers->quote().setSnapshotHandler([](const QStringList &ids, bool, const QuoteRequestContext &) {
        QList<SnapshotRecord> out;
        // Only a request for cu2403 gets a record, with 68000 in all three prices, so that number
        // on a label would be the late answer drawn for the wrong instrument.
        if (ids.value(0) == QLatin1String("cu2403")) {
            SnapshotRecord r;
            r.instrumentCode = ids.value(0);
            r.lastPrice = r.sell1Price = r.buy1Price = 68000;
            out << r;
        }
        return out;
    });
    // Refused subscriptions: no quote is pushed.
    m_peers->quote().setRegistHandler([](const QuoteRegistRequest &, const QuoteRequestContext &) { return qint8(1); });
    auto p = panel();
    QTRY_COMPARE_WITH_TIMEOUT(MRVCommandConnectorBase::liveConnectors(), 0, 25000);
    const int backups = requests(QuoteCommand::FetchBackup);
    QVERIFY(p->setCurrentInstrument(QStringLiteral("cu2403")));
    QVERIFY(p->setCurrentInstrument(QStringLiteral("cu2404")));
    // Both first snapshots end in the backup path: A's no longer matches, B's has no entry.
    QTRY_COMPARE_WITH_TIMEOUT(requests(QuoteCommand::FetchBackup), backups + 2, 5000);
    // Gives the backup answers time to arrive; a wrong one would be drawn by now.
    QTest::qWait(100);
    QVERIFY(p->isQuotePending());
    // No quote is held at all: the one for cu2403 was dropped on arrival and none came for cu2404.
    QVERIFY(p->quoteFollower()->lastQuote().m_instrumentCode.isEmpty());
    QCOMPARE(ui(p.get())->lblBuyPrice->text(), QStringLiteral("——"));
    QCOMPARE(ui(p.get())->lblSellOne->text(), QStringLiteral("——"));
}

void TestOrderMainFormPanel::takenWhileDownWaitsForItsOwnPushes()
{
    // Pushes every 20 ms fill the labels soon and are still running when the link is cut, which is
    // the moment the case is about.
    m_market->setPushIntervalMs(20);
    m_market->start();
    auto p = panel(QStringLiteral("ag2402"));
    QTRY_VERIFY_WITH_TIMEOUT(ui(p.get())->lblSellOne->text().startsWith(QStringLiteral("卖一  ")), 5000);
    // A real price has to be on show before the drop, or the dashes checked later would prove
    // nothing.
    QVERIFY(ui(p.get())->lblBuyPrice->text().toDouble() > 0);
    // ag2404 is taken as the panel hears the connection go, however soon it comes back.
    bool switched = false;
    QStringList shown;
    bool boxEnabled = true;
    bool pending = false;
    const QMetaObject::Connection onStatus = connect(
        m_manager, &MRVQuoteManager::signalStatusChanged, p.get(), [&](MRVQuoteManager::QuoteManagerStatus status) {
            // A drop may be reported in more than one state. The switch is made at the first of
            // them and the later calls return here.
            if (switched || status == MRVQuoteManager::QuoteManagerStatus_LongConnected)
                return;
            switched = p->setCurrentInstrument(QStringLiteral("ag2404"));
            Ui::OrderMainFormPanelClass *f = ui(p.get());
            // The labels are read inside the slot, straight after the switch. Read later, they
            // could already show ag2404's own prices from the restored link.
            for (QLabel *l : {f->lblMaxPrice, f->lblMinPrice, f->lblBuyPrice, f->lblSellPrice, f->lblSellOne,
                              f->lblSellOneVol, f->lblBuyOne, f->lblBuyOneVol})
                shown << l->text();
            boxEnabled = f->spnPriceInput->isEnabled();
            pending = p->isQuotePending();
        });
    m_market->dropLongConnections();
    QTRY_VERIFY(switched);
    disconnect(onStatus);
    // ag2402's prices never stand for ag2404.
    QCOMPARE(shown.size(), 8);
    // All eight labels must be blank; one that still held a price of ag2402 would lower the count.
    QCOMPARE(shown.count(QStringLiteral("——")), 8);
    QVERIFY(!boxEnabled);
    QVERIFY(pending);
    QTRY_VERIFY_WITH_TIMEOUT(p->quoteFollower()->isRegistered(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!p->isQuotePending(), 5000);
    QCOMPARE(p->quoteFollower()->lastQuote().m_instrumentCode, QStringLiteral("ag2404"));
    QVERIFY(ui(p.get())->lblSellOne->text() != QStringLiteral("——"));
}

void TestOrderMainFormPanel::display_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("bid");
    QTest::addColumn<float>("ask");
    QTest::addColumn<int>("askVolume");
    QTest::addColumn<QStringList>("texts"); // max, min, buy, sell, sell one, its volume, buy one, its volume
    // Marks a side of the quote without a price; its lines in the panel read "——".
    const float none = MRVInstrumentQuoteModel::NoPrice;
    // "对手价" trades against the other side: it buys at the ask of 3500 and sells at the bid of
    // 3499.
    QTest::newRow("对手价") << "rb2405" << 1 << 3499.f << 3500.f << 12
                         << QStringList{"3800", "3200", "3500", "3499", "卖一  3500", "   12", "买一  3499", "    7"};
    // One step beyond the other side: 3500 + 1 = 3501 to buy and 3499 - 1 = 3498 to sell.
    QTest::newRow("超价 a tick") << "rb2405" << 4 << 3499.f << 3500.f << 12
                               << QStringList{"3800", "3200", "3501", "3498", "卖一  3500", "   12", "买一  3499", "    7"};
    // "市价" shows the day's limits whatever bid and ask are: 3800 to buy and 3200 to sell.
    QTest::newRow("市价 limits") << "rb2405" << 2 << 3499.f << 3500.f << 12
                               << QStringList{"3800", "3200", "3800", "3200", "卖一  3500", "   12", "买一  3499", "    7"};
    // With no ask there is nothing to buy at, so the buy price is blank, while the sell price
    // still comes from the bid.
    QTest::newRow("plain without ask") << "rb2405" << 1 << 3499.f << none << -1
                                       << QStringList{"3800", "3200", "——", "3499", "卖一  ——", "——", "买一  3499", "    7"};
    // Volumes are padded on the left to five characters, so 12 gets three spaces; 1234567 is
    // longer and shown whole. Mode 0 joins its own side, buying at the bid and selling at the ask.
    QTest::newRow("wide volume") << "rb2405" << 0 << 3499.f << 3500.f << 1234567
                                 << QStringList{"3800", "3200", "3499", "3500", "卖一  3500", "1234567", "买一  3499", "    7"};
    // For a combination a missing ask gives a buy price of 0, where a plain instrument shows
    // dashes. The ask's volume is blank although the quote carries a number for it.
    QTest::newRow("combination without ask")
        << "SP m2401&m2405" << 1 << -5.f << none << 100000000
        << QStringList{"3800", "3200", "0", "-5", "卖一  ——", "——", "买一  -5", "    7"};
}

void TestOrderMainFormPanel::display()
{
    QFETCH(QString, id);
    QFETCH(int, mode);
    QFETCH(float, bid);
    QFETCH(float, ask);
    QFETCH(int, askVolume);
    QFETCH(QStringList, texts);
    auto p = panel();
    // Done before the instrument is taken, so the two quotes built here are the only ones the
    // labels can show.
    cutOff(p.get());
    QVERIFY(p->setCurrentInstrument(id));
    // The mode comes from the price menu.
    m_pick = [mode](QMenu *menu) { return menu->actions().at(mode); };
    QTest::mouseClick(ui(p.get())->btnPriceInput, Qt::LeftButton);
    QCOMPARE(p->priceMode(), mode);
    Ui::OrderMainFormPanelClass *f = ui(p.get());
    // The sheets before the first quote, needed for "市价", which must not touch them. In the row
    // without an ask the buy label reads "——" both before and after, so that quote counts as no
    // change and brings no tint.
    const QString buyBefore = f->lblBuyPrice->styleSheet();
    const QString sellBefore = f->lblSellPrice->styleSheet();
    MRVInstrumentQuoteModel q = quote(id, bid, ask);
    q.sell1Volume = askVolume;
    p->quoteFollower()->slotInstrumentSimpleQuoteReceived(q);
    const QStringList shown{f->lblMaxPrice->text(), f->lblMinPrice->text(),  f->lblBuyPrice->text(),
                            f->lblSellPrice->text(), f->lblSellOne->text(), f->lblSellOneVol->text(),
                            f->lblBuyOne->text(),   f->lblBuyOneVol->text()};
    QCOMPARE(shown, texts);
    // The price box shows the word of the mode and not a number, even though a quote has arrived.
    QCOMPARE(f->spnPriceInput->findChild<QLineEdit *>()->text(), MRVQuotePriceDisplay::priceModeText(mode));
    // A changed price is tinted, the same price again plain; 市价 leaves the sheets as they were.
    if (mode == 2)
        QCOMPARE(f->lblBuyPrice->styleSheet(), buyBefore);
    else
        QCOMPARE(f->lblBuyPrice->styleSheet(), texts.at(2) == QStringLiteral("——") ? buyPlain : buyChanged);
    // The same prices at a later time: the follower gets a new quote, yet nothing has changed for
    // the labels, so the tint has to go.
    q.m_updateTime = 2;
    p->quoteFollower()->slotInstrumentSimpleQuoteReceived(q);
    QCOMPARE(f->lblBuyPrice->styleSheet(), mode == 2 ? buyBefore : buyPlain);
    QCOMPARE(f->lblSellPrice->styleSheet(), mode == 2 ? sellBefore : sellPlain);
}

void TestOrderMainFormPanel::typedPriceAndSnapshotMode()
{
    // Snapshots later than the subscription's first push, so that they are merged whichever comes
    // first: the trading day's last second (it starts with the night at 20:00; 23:59:59 comes
    // before the day session's pushes).
    m_peers->quote().setSnapshotHandler([](const QStringList &ids, bool, const QuoteRequestContext &) {
        SnapshotRecord r;
        r.instrumentCode = ids.value(0);
        r.updateTime = 195959;
        r.lastPrice = r.buy1Price = 3500;
        r.sell1Price = 3501;
        r.sell1Volume = r.buy1Volume = 5;
        return QList<SnapshotRecord>{r};
    });
    auto p = panel();
    QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2405")));
    QTRY_VERIFY(!p->isQuotePending());
    Ui::OrderMainFormPanelClass *f = ui(p.get());
    // 最新价 picked, then the snapshot of a newly taken instrument puts 对手价 back.
    m_pick = [](QMenu *menu) { return menu->actions().at(3); };
    QTest::mouseClick(f->btnPriceInput, Qt::LeftButton);
    QCOMPARE(p->priceMode(), 3);
    QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2410")));
    QCOMPARE(p->priceMode(), 1);
    // The switch has already set mode 1 by itself. "最新价" is picked again so that the snapshot has
    // something to put back.
    m_pick = [](QMenu *menu) { return menu->actions().at(3); };
    QTest::mouseClick(f->btnPriceInput, Qt::LeftButton);
    QTRY_VERIFY(!p->isQuotePending());
    QTRY_COMPARE(p->priceMode(), 1);

    // A typed price freezes both labels against pushes until a menu choice.
    QLineEdit *editor = f->spnPriceInput->findChild<QLineEdit *>();
    // The typed digits have to replace the word of the mode, not be added to it.
    editor->selectAll();
    QTest::keyClicks(f->spnPriceInput, QStringLiteral("3456"));
    // The menu covers 0 to 4; 5 is the mode of a price typed by hand.
    QTRY_COMPARE(p->priceMode(), 5);
    QCOMPARE(f->lblBuyPrice->text(), QStringLiteral("3456"));
    QCOMPARE(f->lblSellPrice->text(), QStringLiteral("3456"));
    // Typed after the switch, before a late snapshot: the snapshot keeps it.
    emit p->quoteFollower()->snapshotApplied();
    QCOMPARE(p->priceMode(), 5);
    QCOMPARE(f->lblBuyPrice->text(), QStringLiteral("3456"));
    QCOMPARE(editor->text(), QStringLiteral("3456"));
    MRVInstrumentQuoteModel q = quote(QStringLiteral("rb2410"), 3600, 3601);
    // Much later than the snapshots' time, so the follower takes it as new. The sell-one line
    // moves to 3601 while both order labels keep the typed 3456.
    q.m_updateTime = 99999999;
    p->quoteFollower()->slotInstrumentSimpleQuoteReceived(q);
    QCOMPARE(f->lblBuyPrice->text(), QStringLiteral("3456"));
    QCOMPARE(f->lblSellOne->text(), QStringLiteral("卖一  3601"));
    m_pick = [](QMenu *menu) { return menu->actions().at(0); };
    QTest::mouseClick(f->btnPriceInput, Qt::LeftButton);
    // "排队价" buys at the bid. The 3600 comes from the last push, which was kept although the typed
    // price hid it.
    QCOMPARE(f->lblBuyPrice->text(), QStringLiteral("3600"));
    QCOMPARE(editor->text(), QStringLiteral("排队价"));
    // Provider: a mode word gives the last price, another word -1 with ok; formatPrice truncates.
    bool ok = false;
    // 3500 is expected here, the last price quote() fills in by default, and neither the bid of
    // 3600 nor the ask of 3601.
    QCOMPARE(p->getPriceByText(QStringLiteral("超价"), &ok), double(q.m_lastPrice));
    QVERIFY(ok);
    QCOMPARE(p->getPriceByText(QStringLiteral("abc"), &ok), -1.0);
    QVERIFY(ok);
    QCOMPARE(p->formatPrice(3500.9), QStringLiteral("3500"));
}

void TestOrderMainFormPanel::accountTabLetsGoAndNextInstrumentListensAgain()
{
    // The two instruments have different position sizes, 3 and 2 lots, so the close label shows
    // which of them it was computed for.
    addReadyAccount(971, 100, {held("rb2405", 0, 3, 0), held("rb2410", 0, 2, 0)});
    m_market->setPushIntervalMs(20);
    m_market->start();
    auto p = panel(QStringLiteral("rb2405"));
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("rb2405")));
    QCOMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=3"));
    QTRY_VERIFY_WITH_TIMEOUT(ui(p.get())->lblSellOne->text().startsWith(QStringLiteral("卖一  ")), 5000);
    QVERIFY(ui(p.get())->lblBuyPrice->text().toDouble() > 0);
    p->slotOrderTabBarClicked(0);
    QVERIFY(ui(p.get())->edtInstrumentID->text().isEmpty());
    QVERIFY(p->currentInstrumentModel().m_instrumentID.isEmpty());
    QTRY_VERIFY(!serverSubscriptions().contains(QStringLiteral("rb2405")));
    // Nothing of the instrument let go stays on show: the market moves on without it.
    const auto blank = [&p] {
        const auto *f = ui(p.get());
        for (const QLabel *l : {f->lblBuyPrice, f->lblSellPrice, f->lblSellOne, f->lblBuyOne, f->lblMaxPrice,
                                f->lblMinPrice}) {
            if (l->text() != QStringLiteral("——"))
                return false;
        }
        // Neither its product line nor a greyed price of it in the price box.
        return f->labelMargin->text().isEmpty() && f->lblBuyOpenMax->text() == QStringLiteral("<=——")
               && f->lblLongCloseMax->text() == QStringLiteral("<=——")
               && f->lblProductDetail->text() == QStringLiteral("——")
               && f->spnPriceInput->findChild<QLineEdit *>()->text().isEmpty();
    };
    // Checked while the market is still pushing, so a push for rb2405 that was already on its way
    // would be drawn now if the panel still listened.
    QVERIFY(blank());
    // Nor is it drawn again when a price mode is picked meanwhile.
    m_pick = [](QMenu *menu) { return menu->actions().at(MRVQuotePriceDisplay::Last); };
    QTest::mouseClick(ui(p.get())->btnPriceInput, Qt::LeftButton);
    QCOMPARE(p->priceMode(), int(MRVQuotePriceDisplay::Last));
    QVERIFY(blank());
    m_market->stop();
    // Not listening: a trade changes no maximum.
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // The hub now has 5 lots for rb2405. The label has to keep its dashes, since a panel without
    // an instrument must not pick up the change.
    hub->slotTraderPositionInit(QStringLiteral("971"), {held("rb2405", 0, 5, 0), held("rb2410", 0, 2, 0)});
    MRVTradeModel trade;
    trade.m_instrumentCode = QStringLiteral("rb2405");
    hub->slotTraderTrade(QStringLiteral("971"), trade);
    QCoreApplication::processEvents(); // trades refresh the maxima once their turn ends
    QCOMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=——"));
    // "下单" reloads the ticked accounts; the next instrument listens to the hub again.
    addReadyAccount(972, 100, {});
    p->slotOrderTabBarClicked(1);
    // Two accounts at 100 percent with 2 lots each give the 4 below; with 971 alone it would be 2.
    ui(p.get())->spnVolumeInput->setValue(2);
    QTRY_COMPARE(ui(p.get())->lblVolumeTotal->text(), QStringLiteral("共4手"));
    QVERIFY(p->setCurrentInstrument(QStringLiteral("rb2410")));
    // The maximum is right as soon as the instrument is taken, without waiting for another report:
    // 2 lots of rb2410 are already known to the hub.
    QCOMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=2"));
    // The trade comes before its position, which redraws again.
    trade.m_instrumentCode = QStringLiteral("rb2410");
    hub->slotTraderTrade(QStringLiteral("971"), trade);
    QCoreApplication::processEvents();
    QCOMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=2"));
    hub->slotTraderPositionInit(QStringLiteral("971"), {held("rb2405", 0, 5, 0), held("rb2410", 0, 6, 0)});
    QTRY_COMPARE(ui(p.get())->lblLongCloseMax->text(), QStringLiteral("<=6"));
    // The conditional-order tab lets go too.
    p->slotSubOrderTabBarClicked(1);
    QVERIFY(p->currentInstrumentModel().m_instrumentID.isEmpty());
    QTRY_VERIFY(!serverSubscriptions().contains(QStringLiteral("rb2410")));
}

void TestOrderMainFormPanel::closeRequestHides()
{
    QWidget host;
    // The host owns this panel and deletes it, as a window does with its pages, so no smart
    // pointer holds it here.
    auto *p = new OrderMainFormPanel(QStringLiteral("rb2401"), &host);
    host.show();
    QTRY_VERIFY(serverSubscriptions().contains(QStringLiteral("rb2401")));
    // Turns null if the panel is deleted, so a hidden panel can be told from a destroyed one
    // before the plain pointer is used again.
    QPointer<OrderMainFormPanel> alive(p);
    // close() returns false when the widget ignores the close event. The panel hides itself
    // instead and gives its instrument back.
    QVERIFY(!p->close());
    QVERIFY(alive);
    QVERIFY(p->isHidden());
    QVERIFY(p->currentInstrumentModel().m_instrumentID.isEmpty());
    QVERIFY(!p->quoteFollower()->isRegistered());
    QTRY_VERIFY(!serverSubscriptions().contains(QStringLiteral("rb2401")));
}

void TestOrderMainFormPanel::shownAgainAfterLettingGoShowsNothingOfIt_data()
{
    // Selects the branch the case takes; 2 stands for close() and is no tab index.
    QTest::addColumn<int>("path");
    QTest::newRow("\"账号\" clicked") << 0;
    QTest::newRow("the conditional-order tab clicked") << 1;
    QTest::newRow("a close request") << 2;
}

void TestOrderMainFormPanel::shownAgainAfterLettingGoShowsNothingOfIt()
{
    // Each way the panel lets go of its instrument, then the panel shown again as its tab comes
    // back: no price of the instrument, greyed in the price box, nor its product line or maxima.
    QFETCH(int, path);
    // The 3 long lots give the close label a number that it has to lose again.
    addReadyAccount(981, 100, {held("rb2405", 0, 3, 0)});
    m_market->setPushIntervalMs(20);
    m_market->start();
    auto p = panel(QStringLiteral("rb2405"));
    const auto *f = ui(p.get());
    QLineEdit *editor = f->spnPriceInput->findChild<QLineEdit *>();
    // The price box is off until a quote has come, and keys sent to a disabled box would be lost.
    QTRY_VERIFY(!p->isQuotePending() && f->spnPriceInput->isEnabled());
    editor->selectAll();
    // A typed price is kept against pushes, so only letting go of the instrument can clear it from
    // the box.
    QTest::keyClicks(editor, QStringLiteral("3650"));
    QTRY_COMPARE(editor->text(), QStringLiteral("3650"));
    if (path == 0)
        p->slotOrderTabBarClicked(0);
    else if (path == 1)
        p->slotSubOrderTabBarClicked(1);
    else
        QVERIFY(!p->close());
    // Stopped after the panel has let go and not before, so pushes were still coming while it did.
    m_market->stop();
    // After close() the panel is hidden already and this does nothing; from here on all three ways
    // go through the same steps.
    p->hide();
    p->show();
    // The labels are read once the window is really on screen, so whatever the panel does on being
    // shown has happened.
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    const QStringList shown{f->edtInstrumentID->text(), editor->text(),         f->lblProductDetail->text(),
                            f->lblBuyPrice->text(),     f->lblBuyOpenMax->text(), f->lblLongCloseMax->text(),
                            f->labelMargin->text(),     f->labelCommission->text()};
    QCOMPARE(shown, (QStringList{"", "", "——", "——", "<=——", "<=——", "", ""}));
    QVERIFY(!f->spnPriceInput->isEnabled());
}

void TestOrderMainFormPanel::conditionButton()
{
    MRVUserTimeCondOrderManager *rules = MRVUserTimeCondOrderManager::instance();
    rules->clear();
    MRVUserManager::instance()->setLoginType(MultipleAccountLogin); // the rules' home: the user centre
    auto p = panel();
    // Set up before the first click and never cleared, so its size is a running total: 1 after the
    // accepted rules and still 1 after the two clicks that add none.
    QSignalSpy refresh(p.get(), &OrderMainFormPanel::signalRefreshTimeCondOrderLogRuleTable);
    // Accepted with two stored rules: "添加成功", both cached, one signal.
    whenModal<TimeCondOrderSettingDetailDialog>([](TimeCondOrderSettingDetailDialog *editor) {
        QVERIFY(!editor->parent());
        // Filled in as the dialog would after storing two rules; the panel takes them from this
        // list once the dialog has been accepted.
        for (qint64 id : {41, 42}) {
            MRVHttpTimeCondOrderRuleResult r;
            r.data.id = id;
            editor->addedRuleResults << r;
        }
        editor->accept();
    });
    // The click returns only when the modal dialog has closed, so the code that answers the dialog
    // has to be installed before it.
    QTest::mouseClick(ui(p.get())->conditionBtn, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, QStringLiteral("添加时间条件单规则"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("添加成功"));
    QVERIFY(!m_boxes.first().parented);
    QCOMPARE(rules->getTimeCondOrderRules().size(), 2);
    QCOMPARE(rules->getTimeCondOrderRules().at(1).id, qint64(42));
    QCOMPARE(refresh.size(), 1);
    // Cancelled: nothing.
    m_boxes.clear();
    whenModal<TimeCondOrderSettingDetailDialog>([](TimeCondOrderSettingDetailDialog *editor) {
        MRVHttpTimeCondOrderRuleResult r;
        // The list is not empty this time, which shows that the rejection decides and not the
        // presence of results.
        editor->addedRuleResults << r;
        editor->reject();
    });
    QTest::mouseClick(ui(p.get())->conditionBtn, Qt::LeftButton);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(rules->getTimeCondOrderRules().size(), 2);
    QCOMPARE(refresh.size(), 1);
    // Accepted without a rule: the box, but no signal.
    whenModal<TimeCondOrderSettingDetailDialog>([](TimeCondOrderSettingDetailDialog *editor) { editor->accept(); });
    QTest::mouseClick(ui(p.get())->conditionBtn, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(refresh.size(), 1);
    // The rules are kept in a singleton, so they are removed here for the cases that follow.
    rules->clear();

    // A single-account login has no user centre to keep time rules: the button is off until a
    // logout.
    QVERIFY(ui(p.get())->conditionBtn->isEnabled());
    MRVUserManager::instance()->emitCustomLogin(SingleAccountLogin);
    QVERIFY(!ui(p.get())->conditionBtn->isEnabled());
    MRVUserManager::instance()->emitCustomLogout(SingleAccountLogin);
    QVERIFY(ui(p.get())->conditionBtn->isEnabled());
}

void TestOrderMainFormPanel::screenshot()
{
    addReadyAccount(981, 100, {held("rb2405", 0, 3, 2)});
    m_market->setPushIntervalMs(50);
    m_market->start();
    auto p = panel(QStringLiteral("rb2405"));
    p->resize(436, 262);
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!p->isQuotePending(), 5000);
    // That text is drawn when a quote has no ask. Waiting for another one gives a picture with
    // both sides filled.
    QTRY_VERIFY(ui(p.get())->lblSellOne->text() != QStringLiteral("卖一  ——"));
    QVERIFY(p->grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/ordermainformpanel.png")));
}

QTEST_MAIN(TestOrderMainFormPanel)
#include "tst_ordermainformpanel.moc"
