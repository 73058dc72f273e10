// Keys, the wheel and the screen in every window of the terminal. A table names each Designer form
// and how its window is opened (or which opened window holds it); the walk opens each and checks,
// over every value box and button it reaches: a wheel turn over a box the trader did not click
// into or tab to changes nothing; a held Return or Enter (the window system's repeats) presses no
// button and answers no dialog; Return pressed while a dialog or a message box is open presses its
// focused button; fitted to each screen traders use, the window lies within it and every button
// can be reached. A form the table does not name fails the walk, so a window added later joins it.
#include "custom/mrvinputpolicy.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvscreenfit.h"
#include "form/account/accountinputdialog.h"
#include "form/account/brokerselectdialog.h"
#include "form/account/custombrokerdialog.h"
#include "form/account/newaccountgroup.h"
#include "form/account/settlementinfodetail.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "form/order/orderconfirmdialog.h"
#include "form/risk/productselectdialog.h"
#include "form/risk/riskaccountdatadialog.h"
#include "form/risk/riskapplymaindialog.h"
#include "form/risk/risksettingdetaildialog.h"
#include "form/risk/risksettingmaindialog.h"
#include "form/shell/futuresrurezar.h"
#include "form/shell/shellmetatypes.h"
#include "form/shell/updateinfodialog.h"
#include "form/shell/userlogindialog.h"
#include "form/shell/userregistdialog.h"
#include "form/timecondorder/timecondorderconfirmdialog.h"
#include "form/timecondorder/timecondordermainform.h"
#include "form/timecondorder/timecondordersettingdetaildialog.h"
#include "form/timecondorder/updatetimerangecondorderdialog.h"
#include "manager/mrvtraderdatamanager.h"
#include "rest/mrvhttprestframe.h"
#include "service/mrvmasterdatamanager.h"
#include "platform/settingsstore.h"
#include "support/testworkspace.h"
#include "support/wheelinput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

MRVHttpAccount account(qint64 id, MRVAccountRoad road, const QString &name)
{
    MRVHttpAccount a;
    a.id = id;
    a.userId = 1;
    a.localRemoteType = qint8(road);
    a.accountName = name;
    return a;
}

// The text a key event carries.
QString keyText(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Space:
        return QStringLiteral(" ");
    default:
        break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return QString(QChar(key)).toLower();
    return QString();
}

// One key event as the window system delivers it, with its time stamp; a press asks the shortcuts
// first, as Qt does.
void stampedKey(QWidget *widget, bool press, Qt::Key key, Qt::KeyboardModifiers modifiers, ulong stamp)
{
    const QString text = keyText(key);
    if (press && qt_sendShortcutOverrideEvent(widget, stamp, key, modifiers, text, false))
        return;
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text, false);
    event.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
}

ulong nextStamp()
{
    static ulong stamp = 100000;
    return stamp += 40;
}

// What the window system sends for a key held down after its first press, as measured on an X
// server: a release and a press with one time stamp for each repeat (Qt marks such a pair a
// repeat only when it reads both at once, so most come unmarked), then marked repeats, then the
// release that lets go.
void heldKeyRepeats(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (key == Qt::Key_Enter)
        modifiers |= Qt::KeypadModifier;
    const QString text = keyText(key);
    QPointer<QWidget> target = widget;
    for (int i = 0; i < 3 && target; ++i) {
        const ulong stamp = nextStamp();
        stampedKey(target, false, key, modifiers, stamp);
        if (target)
            stampedKey(target, true, key, modifiers, stamp);
    }
    for (int i = 0; i < 3 && target; ++i) {
        QTest::simulateEvent(target, false, key, modifiers, text, true);
        if (target)
            QTest::simulateEvent(target, true, key, modifiers, text, true);
    }
    if (target)
        stampedKey(target, false, key, modifiers, nextStamp());
}

// The keys that can act on a widget, held: those that press and answer, arrows, a digit, and each
// mnemonic letter of the window, bare and with Alt.
QList<QPair<Qt::Key, Qt::KeyboardModifiers>> actingKeys(const QWidget *window)
{
    QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down,
                        Qt::Key_Left, Qt::Key_Right, Qt::Key_1})
        keys.append({key, Qt::NoModifier});
    QSet<int> letters;
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        const int mnemonic = QKeySequence::mnemonic(b->text())[0] & ~Qt::MODIFIER_MASK;
        if (mnemonic >= Qt::Key_A && mnemonic <= Qt::Key_Z)
            letters.insert(mnemonic);
    }
    for (int letter : qAsConst(letters)) {
        keys.append({Qt::Key(letter), Qt::NoModifier});
        keys.append({Qt::Key(letter), Qt::AltModifier});
    }
    return keys;
}

QString keyName(const QPair<Qt::Key, Qt::KeyboardModifiers> &key)
{
    return QKeySequence(int(key.first) | int(key.second)).toString();
}

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The widget a Designer form builds its window on.
QString formRootName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression root(QStringLiteral("<widget class=\"[^\"]+\" name=\"([^\"]+)\""));
    return root.match(QString::fromUtf8(file.readAll())).captured(1);
}

// A box the pointer can be over: not scrolled out of its list or covered.
bool underThePointer(QWidget *box)
{
    QWidget *window = box->window();
    QWidget *at = window->childAt(box->mapTo(window, box->rect().center()));
    return at && (at == box || box->isAncestorOf(at));
}

// A button the trader can get to in its window: scrolled to where it sits in a scroll area, its
// middle lies inside the window and nothing covers it.
bool reachable(QAbstractButton *button)
{
    QWidget *window = button->window();
    for (QWidget *w = button->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            scroll->ensureWidgetVisible(button, 0, 0);
    }
    const QPoint middle = button->mapTo(window, button->rect().center());
    if (!window->rect().contains(middle))
        return false;
    QWidget *at = window->childAt(middle);
    return at && (at == button || button->isAncestorOf(at));
}

bool takesFocusByTab(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Every page of the window's tab widgets in turn, run on each; the pages shown before come back.
void onEveryPage(QWidget *window, const std::function<void()> &run)
{
    run();
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            run();
        }
        tabs->setCurrentIndex(shown);
    }
}

} // namespace

class TestInputPolicy : public QObject
{
    Q_OBJECT
public:
    struct Window
    {
        QString form; // under src/
        // Opens the window and returns it shown; null for a form that lives in another's window.
        std::function<QWidget *()> open;
        QString within; // the form whose window holds this one
        bool isDialog = false;
    };

public slots:
    void noteUrl(const QUrl &url) { m_opened << url; }
    // The walk's presenter: boxes noted and answered without a person, with the answer that backs out.
    void notePresentedBoxes()
    {
        MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &box) {
            m_boxes << box;
            return box.buttons.testFlag(QMessageBox::No)
                ? QMessageBox::No
                : (box.buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::Ok);
        });
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFormIsInTheTable();
    void wheelTurnsOnlyWhatTheTraderFocused_data();
    void wheelTurnsOnlyWhatTheTraderFocused();
    void heldKeysPressNothing_data();
    void heldKeysPressNothing();
    void returnPressesTheFocusedButtonOfADialog_data();
    void returnPressesTheFocusedButtonOfADialog();
    void messageBoxesTakeOnlyAFreshKey();
    void heldSpaceOnAButtonPressesItOnce();
    void unaskedBoxesTakeNoTypedKey();
    void tabToABoxLetsItTakeTheWheel();
    void everyWindowFitsTheScreensTradersUse_data();
    void everyWindowFitsTheScreensTradersUse();

private:
    QList<Window> windows();
    void addWindowRows(bool dialogsOnly);
    QWidget *openFromMain(const std::function<void()> &open);
    template <typename D>
    std::function<QWidget *()> dialog(std::function<D *(QWidget *)> make);
    // Rejects every modal dialog but `keep` until stopped: a button a check pressed may open one.
    void startModalWatch(QWidget *keep);
    void stopModalWatch();

    TestWorkspace m_workspace;
    std::unique_ptr<FuturesRurezar> m_main;
    QList<MRVMessageBox::Box> m_boxes;
    QList<QUrl> m_opened;
    QTimer m_watch;
    QPointer<QWidget> m_keep;
    QList<QPointer<QWidget>> m_openedWindows;
};

Q_DECLARE_METATYPE(TestInputPolicy::Window)

void TestInputPolicy::initTestCase()
{
    QVERIFY(m_workspace.isValid());
    registerShellMetaTypes();
    MRVInputPolicy::install();
    // The walk opens its windows itself, as the program opens none: no key waits on them.
    MRVInputPolicy::setUnaskedKeyHoldMs(0);
    notePresentedBoxes();
    // No user centre: a request a pressed button makes fails at once.
    MRVHttpRestFrame::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    SettingsStore::setValue(QStringLiteral("loginMenu/port"), 1);
    // A web page a button opens is noted, not shown.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "noteUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "noteUrl");

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    QList<MRVHttpAccount> accounts;
    for (qint64 id = 501; id < 541; ++id)
        accounts << account(id, id % 2 ? MRVAccountRoad::Cloud : MRVAccountRoad::Local, QStringLiteral("acct%1").arg(id));
    hub->addAccountInit(accounts, {});
    m_main = std::make_unique<FuturesRurezar>();
    m_main->accountTab()->accountChangedSlot(hub->getAllAccounts(), false);
    m_main->resize(1200, 800);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));

    m_watch.setInterval(5);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        // A menu a pressed button runs.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_keep)
            return;
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
        else
            modal->close();
    });
}

void TestInputPolicy::cleanupTestCase()
{
    for (const QPointer<QWidget> &w : qAsConst(m_openedWindows))
        delete w.data();
    m_main.reset();
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    for (const MRVHttpAccount &a : hub->getAllAccounts())
        hub->removeAccount(a);
    MRVMessageBox::setPresenter(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestInputPolicy::startModalWatch(QWidget *keep)
{
    m_keep = keep;
    m_watch.start();
}

void TestInputPolicy::stopModalWatch()
{
    m_watch.stop();
    m_keep = nullptr;
}

QWidget *TestInputPolicy::openFromMain(const std::function<void()> &open)
{
    QSet<QWidget *> before;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            before.insert(w);
    }
    open();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The main window keeps and deletes the windows it opens.
        if (w->isVisible() && !before.contains(w) && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            return w;
    }
    return nullptr;
}

template <typename D>
std::function<QWidget *()> TestInputPolicy::dialog(std::function<D *(QWidget *)> make)
{
    return [this, make]() -> QWidget * {
        D *d = make(m_main.get());
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        m_openedWindows << d;
        return d;
    };
}

QList<TestInputPolicy::Window> TestInputPolicy::windows()
{
    const QList<MRVMasterDataManager::RiskCategoryInfo> categories = MRVMasterDataManager::instance()->getRiskCategories();
    const MRVHttpAccount first = MRVTraderDataManager::getInstance()->getAllAccounts().value(0);
    OrderConfirmInfo order;
    order.instrument.instrument.m_instrumentID = QStringLiteral("rb2605");
    order.price = 3900;
    CTPConditionOrderConfirmInfo condition;
    condition.instrument = order.instrument;
    TimeCondOrderConfirmInfo timed;
    timed.instrumentId = order.instrument.id();
    for (int i = 0; i < 3; ++i) {
        const QString id = QString::number(501 + i);
        order.accounts.append({id, QStringLiteral("acct") + id, 1 + i, true});
        condition.accounts.append({id, QStringLiteral("acct") + id, 1 + i, true});
        timed.accounts.append(qMakePair(qMakePair(id, QStringLiteral("acct") + id), 1 + i));
    }
    MRVTimeCondOrderRule rule;
    rule.instrumentId = order.instrument.id();
    rule.volume = 1;

    const QString main = QStringLiteral("shell/futuresrurezarmain.ui");
    return {
        {main, [this] { return m_main.get(); }, {}, false},
        {QStringLiteral("account/tabwidgetaccountaccount.ui"), {}, main, false},
        {QStringLiteral("detail/accountdetailcombinationposition.ui"), {}, main, false},
        {QStringLiteral("detail/accountdetailorder.ui"), {}, main, false},
        {QStringLiteral("detail/accountdetailposition.ui"), {}, main, false},
        {QStringLiteral("detail/accountdetailtrade.ui"), {}, main, false},
        {QStringLiteral("instrument/instrumentdetail.ui"), {}, main, false},
        {QStringLiteral("instrument/userinstrumentdetail.ui"), {}, main, false},
        {QStringLiteral("orderpanel/ordermainformpanel.ui"), {}, main, false},
        {QStringLiteral("orderpanel/ctpconditionordermainformpanel.ui"), {}, main, false},
        {QStringLiteral("shell/logtrace.ui"), {}, main, false},
        {QStringLiteral("shell/singleaccountinfoshow.ui"), {}, main, false},
        {QStringLiteral("order/ordermainform.ui"),
         [this] { return openFromMain([this] { m_main->showOrderMainForm(QStringLiteral("rb2605")); }); }, {}, false},
        {QStringLiteral("condition/ctpconditionordermainform.ui"),
         [this] { return openFromMain([this] { m_main->showCTPConditionOrderMainForm(QStringLiteral("rb2605")); }); },
         {}, false},
        {QStringLiteral("clickprice/clickpriceorder.ui"),
         [this] { return openFromMain([this] { m_main->showClickPriceOrder(); }); }, {}, false},
        {QStringLiteral("timecondorder/timecondordermainform.ui"),
         [this] {
             // Built by the login step in the program; opened here as the main window shows it.
             return openFromMain([this] {
                 auto *w = new TimeCondOrderMainForm;
                 w->setAttribute(Qt::WA_DeleteOnClose);
                 m_openedWindows << w;
                 w->showAndRaise();
             });
         },
         {}, false},
        {QStringLiteral("timecondorder/timecondorderlogform.ui"), {}, main, false},
        {QStringLiteral("shell/userlogindialog.ui"), dialog<UserLoginDialog>([](QWidget *p) { return new UserLoginDialog(p); }), {}, true},
        {QStringLiteral("shell/userregistdialog.ui"), dialog<UserRegistDialog>([](QWidget *p) { return new UserRegistDialog(p); }), {}, true},
        {QStringLiteral("shell/updateinfodialog.ui"), dialog<UpdateInfoDialog>([](QWidget *p) { return new UpdateInfoDialog(p); }), {}, true},
        {QStringLiteral("account/accountinputdialog.ui"),
         dialog<AccountInputDialog>([](QWidget *p) { return new AccountInputDialog({}, p); }), {}, true},
        {QStringLiteral("account/brokerselectdialog.ui"), dialog<BrokerSelectDialog>([](QWidget *p) { return new BrokerSelectDialog(p); }), {}, true},
        {QStringLiteral("account/custombrokerdialog.ui"), dialog<CustomBrokerDialog>([](QWidget *p) { return new CustomBrokerDialog(p); }), {}, true},
        {QStringLiteral("account/newaccountgroup.ui"), dialog<NewAccountGroup>([](QWidget *p) { return new NewAccountGroup(p); }), {}, true},
        {QStringLiteral("account/settlementinfodetail.ui"),
         dialog<SettlementInfoDetail>([this](QWidget *p) { return new SettlementInfoDetail(m_main->accountTab(), p); }), {}, true},
        {QStringLiteral("risk/productselectdialog.ui"),
         dialog<ProductSelectDialog>([](QWidget *p) { return new ProductSelectDialog({}, {}, {}, p); }), {}, true},
        {QStringLiteral("risk/riskaccountdatadialog.ui"),
         dialog<RiskAccountDataDialog>([first](QWidget *p) { return new RiskAccountDataDialog(first, p); }), {}, true},
        {QStringLiteral("risk/riskapplymaindialog.ui"),
         dialog<RiskApplyMainDialog>([first, categories](QWidget *p) { return new RiskApplyMainDialog(first, categories, p); }), {}, true},
        {QStringLiteral("risk/risksettingdetaildialog.ui"),
         dialog<RiskSettingDetailDialog>([](QWidget *p) {
             return new RiskSettingDetailDialog(QStringLiteral("R1"), QStringLiteral("风控"), {}, p);
         }),
         {}, true},
        {QStringLiteral("risk/risksettingmaindialog.ui"),
         dialog<RiskSettingMainDialog>([categories](QWidget *p) { return new RiskSettingMainDialog(categories, p); }), {}, true},
        {QStringLiteral("order/orderconfirmdialog.ui"), dialog<OrderConfirmDialog>([order](QWidget *p) {
             auto *d = new OrderConfirmDialog(p);
             d->setOrderConfirmInfo(order);
             return d;
         }),
         {}, true},
        {QStringLiteral("condition/ctpconditionorderconfirmdialog.ui"), dialog<CTPConditionOrderConfirmDialog>([condition](QWidget *p) {
             auto *d = new CTPConditionOrderConfirmDialog(p);
             d->setConditionOrderConfirmInfo(condition);
             return d;
         }),
         {}, true},
        {QStringLiteral("timecondorder/timecondorderconfirmdialog.ui"), dialog<TimeCondOrderConfirmDialog>([timed](QWidget *p) {
             auto *d = new TimeCondOrderConfirmDialog(p);
             d->setOrderConfirmInfo(timed);
             return d;
         }),
         {}, true},
        {QStringLiteral("timecondorder/timecondordersettingdetaildialog.ui"),
         dialog<TimeCondOrderSettingDetailDialog>([](QWidget *p) { return new TimeCondOrderSettingDetailDialog(p); }), {}, true},
        {QStringLiteral("timecondorder/updatetimerangecondorderdialog.ui"),
         dialog<UpdateTimeRangeCondOrderDialog>([rule](QWidget *p) { return new UpdateTimeRangeCondOrderDialog(rule, p); }), {}, true},
    };
}

void TestInputPolicy::everyFormIsInTheTable()
{
    const QDir forms(QStringLiteral(KORVEL_SOURCE_DIR "/form"));
    QVERIFY(forms.exists());
    QStringList onDisk;
    QDirIterator it(forms.path(), {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk << forms.relativeFilePath(it.next());
    onDisk.sort();

    QStringList listed;
    QHash<QString, Window> byForm;
    for (const Window &w : windows()) {
        listed << w.form;
        byForm.insert(w.form, w);
    }
    listed.sort();
    QCOMPARE(listed, onDisk);

    // Every window or dialog class of the forms and the custom widgets is built on a listed form,
    // so none opens that the walk does not reach (the message boxes are walked on their own).
    static const QRegularExpression windowClass(
        QStringLiteral("class\\s+(\\w+)\\s*:\\s*public\\s+Q(Dialog|MainWindow|MessageBox|Wizard)\\b"));
    for (const QString &dir : {QStringLiteral(KORVEL_SOURCE_DIR "/form"), QStringLiteral(KORVEL_SOURCE_DIR "/custom")}) {
        QDirIterator headers(dir, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (headers.hasNext()) {
            QFile header(headers.next());
            QVERIFY(header.open(QIODevice::ReadOnly));
            auto found = windowClass.globalMatch(QString::fromUtf8(header.readAll()));
            while (found.hasNext()) {
                // The class's form: its own name, or that with a suffix ("futuresrurezarmain.ui").
                const QString stem = forms.relativeFilePath(QFileInfo(header.fileName()).path() + QLatin1Char('/')
                                                            + found.next().captured(1).toLower());
                bool opened = false;
                for (const Window &w : byForm)
                    opened = opened || (w.open && w.form.startsWith(stem) && w.form.endsWith(QLatin1String(".ui")));
                QVERIFY2(opened, qPrintable(header.fileName() + QStringLiteral(": a window the walk does not open")));
            }
        }
    }

    // A form said to live in another window is there once that window is open.
    for (const Window &w : byForm) {
        if (w.open)
            continue;
        const Window holder = byForm.value(w.within);
        QVERIFY2(holder.open, qPrintable(w.form));
        QWidget *window = holder.open();
        QVERIFY2(window, qPrintable(holder.form));
        const QString root = formRootName(forms.filePath(w.form));
        QVERIFY2(!root.isEmpty(), qPrintable(w.form));
        // Found by the form's name, or by its class where the holder's form renames it.
        QString className = root;
        if (className.endsWith(QLatin1String("Class")))
            className.chop(5);
        bool found = window->objectName() == root || window->findChild<QWidget *>(root);
        for (QWidget *child : window->findChildren<QWidget *>())
            found = found || QLatin1String(child->metaObject()->className()) == className;
        QVERIFY2(found,
                 qPrintable(QStringLiteral("%1 (%2) is not in %3").arg(w.form, root, holder.form)));
        if (window != m_main.get())
            window->close();
    }
}

void TestInputPolicy::addWindowRows(bool dialogsOnly)
{
    QTest::addColumn<Window>("window");
    for (const Window &w : windows()) {
        if (w.open && (!dialogsOnly || w.isDialog))
            QTest::newRow(qPrintable(w.form)) << w;
    }
}

void TestInputPolicy::wheelTurnsOnlyWhatTheTraderFocused_data()
{
    addWindowRows(false);
}

void TestInputPolicy::wheelTurnsOnlyWhatTheTraderFocused()
{
    QFETCH(Window, window);
    QPointer<QWidget> w = window.open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    startModalWatch(w);
    QSet<QWidget *> turned;
    QStringList faults;
    onEveryPage(w, [&] {
        QList<QWidget *> boxes;
        for (QWidget *box : turnableValueBoxes(w)) {
            if (!turned.contains(box) && underThePointer(box))
                boxes << box;
        }
        for (QWidget *box : boxes)
            turned.insert(box);
        const QString found = wheelStepsWithoutFocus(boxes);
        if (!found.isEmpty())
            faults << found;
    });
    stopModalWatch();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    int unreached = 0;
    for (QWidget *box : w->findChildren<QWidget *>()) {
        if (MRVInputPolicy::isValueBox(box) && !turned.contains(box))
            ++unreached;
    }
    qInfo().noquote() << QStringLiteral("%1: %2 value boxes turned, %3 never shown")
                             .arg(window.form)
                             .arg(turned.size())
                             .arg(unreached);
    if (w != m_main.get())
        w->close();
}

void TestInputPolicy::heldKeysPressNothing_data()
{
    addWindowRows(false);
}

// Every key that can act, held since before it reached the focused widget (its first press went to
// another window, or before this one showed): its repeats press, toggle and answer nothing and close
// no window, on every button and value box of every page.
void TestInputPolicy::heldKeysPressNothing()
{
    QFETCH(Window, window);
    QPointer<QWidget> w = window.open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *asDialog = qobject_cast<QDialog *>(w.data());
    startModalWatch(w);
    QStringList faults;
    QSet<QString> reachedNames;
    int reached = 0;
    onEveryPage(w, [&] {
        QList<QPair<QAbstractButton *, std::shared_ptr<QSignalSpy>>> spies;
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            spies.append({b, std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked)});
        QList<QPointer<QWidget>> targets;
        for (QWidget *t : w->findChildren<QWidget *>()) {
            if (takesFocusByTab(t))
                targets << t;
        }
        const auto keys = actingKeys(w);
        for (const QPointer<QWidget> &t : targets) {
            for (const auto &key : keys) {
                if (!w || !w->isVisible() || !t || !takesFocusByTab(t))
                    break;
                QApplication::setActiveWindow(w);
                t->setFocus(Qt::TabFocusReason);
                heldKeyRepeats(t, key.first, key.second);
                QStringList pressed;
                for (const auto &spy : spies) {
                    if (!spy.second->isEmpty())
                        pressed << nameOf(spy.first);
                    spy.second->clear();
                }
                if (!pressed.isEmpty())
                    faults << QStringLiteral("held %1 on %2 pressed %3").arg(keyName(key), nameOf(t), pressed.join(QLatin1Char(',')));
                if (!w || !w->isVisible()) {
                    faults << QStringLiteral("held %1 on %2 closed the window").arg(keyName(key), nameOf(t));
                    return;
                }
            }
            if (t) {
                ++reached;
                reachedNames.insert(nameOf(t));
            }
        }
    });
    stopModalWatch();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(reached > 0);
    if (asDialog)
        QCOMPARE(asDialog->result(), 0);
    QStringList names = reachedNames.values();
    names.sort();
    qInfo().noquote() << QStringLiteral("%1: held keys on %2 widgets: %3").arg(window.form).arg(reached).arg(names.join(QLatin1Char(' ')));
    if (w && w != m_main.get())
        w->close();
}

void TestInputPolicy::returnPressesTheFocusedButtonOfADialog_data()
{
    addWindowRows(true);
}

void TestInputPolicy::returnPressesTheFocusedButtonOfADialog()
{
    QFETCH(Window, window);
    int buttons = 0;
    {
        QPointer<QWidget> w = window.open();
        QVERIFY(w);
        for (QPushButton *b : w->findChildren<QPushButton *>())
            buttons += takesFocusByTab(b) ? 1 : 0;
        w->close();
    }
    QStringList faults;
    // Each button on a fresh dialog: a press may close it or change what it shows.
    for (int i = 0; i < buttons; ++i) {
        QPointer<QWidget> w = window.open();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QList<QPushButton *> shown;
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (takesFocusByTab(b))
                shown << b;
        }
        QCOMPARE(shown.size(), buttons);
        QList<QPair<QString, std::shared_ptr<QSignalSpy>>> spies;
        for (QPushButton *b : qAsConst(shown))
            spies.append({nameOf(b), std::make_shared<QSignalSpy>(b, &QAbstractButton::clicked)});
        QPushButton *focused = shown.at(i);
        const QString name = nameOf(focused);
        QApplication::setActiveWindow(w);
        focused->setFocus(Qt::TabFocusReason);
        startModalWatch(w);
        QTest::keyClick(focused, Qt::Key_Return);
        stopModalWatch();
        QStringList pressed;
        for (const auto &spy : spies) {
            for (int n = 0; n < spy.second->size(); ++n)
                pressed << spy.first;
        }
        if (pressed != QStringList{name})
            faults << QStringLiteral("Return on %1 pressed [%2]").arg(name, pressed.join(QLatin1Char(',')));
        if (w)
            w->close();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Every kind of box the presenter shows, each of its buttons focused in turn: every key that can act,
// held, leaves it open; a fresh Return answers with the focused button.
void TestInputPolicy::messageBoxesTakeOnlyAFreshKey()
{
    using Ask = std::function<QMessageBox::StandardButton()>;
    const QList<QPair<QString, Ask>> kinds{
        {QStringLiteral("information"), [] { MRVMessageBox::information(QStringLiteral("t"), QStringLiteral("x")); return QMessageBox::Ok; }},
        {QStringLiteral("warning"), [] { MRVMessageBox::warning(QStringLiteral("t"), QStringLiteral("x")); return QMessageBox::Ok; }},
        {QStringLiteral("critical"), [this] { MRVMessageBox::critical(m_main.get(), QStringLiteral("t"), QStringLiteral("x")); return QMessageBox::Ok; }},
        {QStringLiteral("question"), [] { return MRVMessageBox::question(QStringLiteral("t"), QStringLiteral("x")); }},
        {QStringLiteral("confirmYesNo"),
         [] { return MRVMessageBox::confirmYesNo(QStringLiteral("t"), QStringLiteral("x")) ? QMessageBox::Yes : QMessageBox::No; }},
        {QStringLiteral("confirmOkCancel"), [] {
             return MRVMessageBox::confirmOkCancel(MRVMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"))
                 ? QMessageBox::Ok
                 : QMessageBox::Cancel;
         }},
    };
    MRVMessageBox::setPresenter(nullptr);
    const auto restore = qScopeGuard([this] { notePresentedBoxes(); });
    QStringList faults;
    for (const auto &kind : kinds) {
        for (int i = 0;; ++i) {
            bool more = false;
            bool openAfterHeld = false;
            QMessageBox::StandardButton focused = QMessageBox::NoButton;
            auto *timer = new QTimer;
            timer->setInterval(5);
            connect(timer, &QTimer::timeout, [&, timer] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                timer->stop();
                const QList<QAbstractButton *> buttons = box->buttons();
                more = i + 1 < buttons.size();
                QPointer<QAbstractButton> button = buttons.value(i);
                QPointer<QMessageBox> shown = box;
                QApplication::setActiveWindow(box);
                // Each key held since before the box opened, first where the box put the focus,
                // then on the button.
                for (const auto &key : actingKeys(box)) {
                    if (shown)
                        heldKeyRepeats(shown->focusWidget() ? shown->focusWidget() : shown.data(), key.first, key.second);
                }
                for (const auto &key : actingKeys(box)) {
                    if (!shown || !button)
                        break;
                    button->setFocus(Qt::TabFocusReason);
                    heldKeyRepeats(button, key.first, key.second);
                }
                openAfterHeld = shown && shown->isVisible();
                if (!openAfterHeld)
                    return;
                focused = box->standardButton(button);
                QTest::keyClick(button, Qt::Key_Return);
                if (box->isVisible())
                    box->reject();
            });
            timer->start();
            const QMessageBox::StandardButton answer = kind.second();
            delete timer;
            if (!openAfterHeld)
                faults << QStringLiteral("%1: a held key answered the box").arg(kind.first);
            if (answer != focused)
                faults << QStringLiteral("%1: Return on button %2 answered %3").arg(kind.first).arg(int(focused)).arg(int(answer));
            if (!more)
                break;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// A held Space on a button whose press asks for a confirmation, sent as the window system sends it:
// the button is pressed once and the box it opens stays up under the repeats, as the confirmation
// and the order it sends happen once. A fresh press presses it again.
void TestInputPolicy::heldSpaceOnAButtonPressesItOnce()
{
    MRVMessageBox::setPresenter(nullptr);
    const auto restore = qScopeGuard([this] { notePresentedBoxes(); });
    QWidget window;
    auto *send = new QPushButton(QStringLiteral("下单"), &window);
    int clicks = 0;
    int boxes = 0;
    bool openUnderRepeats = true;
    connect(send, &QPushButton::clicked, [&] {
        ++clicks;
        MRVMessageBox::question(QStringLiteral("条件单确认"), QStringLiteral("确认下单？"));
    });
    // The first repeat's release presses the button; its press, and the repeats after it, reach the
    // box that press opened.
    const ulong firstRepeat = nextStamp();
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("walked").toBool())
            return;
        box->setProperty("walked", true);
        ++boxes;
        QApplication::setActiveWindow(box);
        const auto focus = [&box] { return box->focusWidget() ? box->focusWidget() : box.data(); };
        if (boxes == 1) {
            stampedKey(focus(), true, Qt::Key_Space, Qt::NoModifier, firstRepeat);
            if (box)
                heldKeyRepeats(focus(), Qt::Key_Space);
            openUnderRepeats = box && box->isVisible();
        }
        if (box)
            QTest::keyClick(focus(), Qt::Key_Escape);
    });
    watch.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    send->setFocus(Qt::TabFocusReason);
    stampedKey(send, true, Qt::Key_Space, Qt::NoModifier, nextStamp());
    stampedKey(send, false, Qt::Key_Space, Qt::NoModifier, firstRepeat);
    QCOMPARE(clicks, 1);
    QCOMPARE(boxes, 1);
    QVERIFY(openUnderRepeats);

    QApplication::setActiveWindow(&window);
    send->setFocus(Qt::TabFocusReason);
    QTest::keyClick(send, Qt::Key_Space);
    QCOMPARE(clicks, 2);
    QCOMPARE(boxes, 2);
}

// A box the program opens by itself while the trader types into a field (an expired login's
// question, a dialog with nothing to type) answers no key that comes with the typing, its mnemonic
// letters among them; after a pause it answers a key. A box the trader's own click opened answers
// at once.
void TestInputPolicy::unaskedBoxesTakeNoTypedKey()
{
    MRVMessageBox::setPresenter(nullptr);
    // The program's own moment; a key every tenth of it is typing on any machine.
    const int hold = 1000;
    MRVInputPolicy::setUnaskedKeyHoldMs(hold);
    const auto restore = qScopeGuard([this] {
        MRVInputPolicy::setUnaskedKeyHoldMs(0);
        notePresentedBoxes();
    });
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *logout = new QPushButton(QStringLiteral("登出"), &window);
    logout->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    int accepted = -1;
    const auto expired = [&] { answer = MRVMessageBox::question(QStringLiteral("登录已失效"), QStringLiteral("是否重新登录？")); };
    const auto notice = [&] {
        QDialog dialog(&window);
        auto *ok = new QPushButton(QStringLiteral("确认"), &dialog);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        accepted = dialog.exec();
    };
    connect(logout, &QPushButton::clicked, expired);

    // Run on the box once it shows: keys typed at a typist's pace, then one after a pause.
    std::function<void(QWidget *)> script;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (box && script) {
            auto run = std::move(script);
            script = nullptr;
            QApplication::setActiveWindow(box);
            run(box);
        }
    });
    watch.start();
    bool openWhileTyping = false;
    const auto typeThenPause = [&](const QString &typed, Qt::Key answerKey) {
        return [&, typed, answerKey](QWidget *box) {
            QPointer<QWidget> shown = box;
            const auto focus = [&shown] { return shown->focusWidget() ? shown->focusWidget() : shown.data(); };
            QTest::keyClicks(focus(), typed);
            // Typing goes on, a key each tenth of the hold, for one and a half holds.
            QElapsedTimer clock;
            clock.start();
            for (int i = 1; i <= 15 && shown; ++i) {
                QTest::qWaitFor([&] { return clock.elapsed() >= i * hold / 10; });
                if (shown)
                    QTest::keyClick(focus(), Qt::Key_Y);
            }
            openWhileTyping = shown && shown->isVisible();
            if (!openWhileTyping)
                return;
            clock.restart();
            QTest::qWaitFor([&] { return clock.elapsed() > hold + hold / 5; }, 3 * hold);
            QTest::keyClick(focus(), answerKey);
            // A mnemonic clicks its button a moment later.
            QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 2000);
            if (shown && shown->isVisible())
                shown->close();
        };
    };

    for (const bool question : {true, false}) {
        const std::function<void()> opens = question ? std::function<void()>(expired) : std::function<void()>(notice);
        QApplication::setActiveWindow(&window);
        edit->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(edit, QStringLiteral("y"));
        script = typeThenPause(QStringLiteral("y2409\r"), question ? Qt::Key_Y : Qt::Key_Return);
        // The reply that opens the box comes while the event loop waits.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, [&] {
            opens();
            loop.quit();
        });
        loop.exec();
        QVERIFY2(openWhileTyping, question ? "the question" : "the dialog");
        if (question)
            QCOMPARE(answer, QMessageBox::Yes);
        else
            QCOMPARE(accepted, int(QDialog::Accepted));
    }

    // Asked by the trader's click: the box's letter answers at once.
    answer = QMessageBox::NoButton;
    script = [](QWidget *box) { QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Y); };
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(logout, Qt::LeftButton);
    QCOMPARE(answer, QMessageBox::Yes);

    watch.stop();
}

// The trader's Tab is the trader's focus: a box tabbed to takes the wheel; the same box given the
// focus by the program (Qt moves a hidden widget's focus on as a Tab would) does not.
void TestInputPolicy::tabToABoxLetsItTakeTheWheel()
{
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *box = new QSpinBox(&window);
    box->setRange(0, 10);
    box->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(box->hasFocus());
    turnWheelOver(box, 1);
    QCOMPARE(box->value(), 1);

    before->setFocus(Qt::MouseFocusReason);
    box->setFocus(Qt::TabFocusReason);
    turnWheelOver(box, 1);
    QCOMPARE(box->value(), 1);
}

void TestInputPolicy::everyWindowFitsTheScreensTradersUse_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QRect>("available");
    // A 1366 x 768 screen, and 1920 x 1080 at 150 % and 200 %, in logical pixels, each less a task
    // bar of 48. The largest first: a window the walk keeps open is fitted to each in turn.
    const QList<QPair<QString, QRect>> screens{
        {QStringLiteral("1366x768"), QRect(0, 0, 1366, 768 - 48)},
        {QStringLiteral("1920x1080 at 150%"), QRect(0, 0, 1280, 720 - 48)},
        {QStringLiteral("1920x1080 at 200%"), QRect(0, 0, 960, 540 - 48)},
    };
    for (const auto &screen : screens) {
        for (const Window &w : windows()) {
            if (w.open)
                QTest::newRow(qPrintable(screen.first + QLatin1Char(' ') + w.form)) << w << screen.second;
        }
    }
}

void TestInputPolicy::everyWindowFitsTheScreensTradersUse()
{
    QFETCH(Window, window);
    QFETCH(QRect, available);
    QPointer<QWidget> w = window.open();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MRVScreenFit::fitInto(w, available);
    const QRect outline(w->frameGeometry().topLeft(), w->size().grownBy(MRVScreenFit::frameOf(w)));
    QVERIFY2(available.contains(outline),
             qPrintable(QStringLiteral("%1 x %2 at %3, %4 with its frame")
                            .arg(w->width())
                            .arg(w->height())
                            .arg(w->x())
                            .arg(w->y())));
    QStringList unreachable;
    int buttons = 0;
    onEveryPage(w, [&] {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // A tab bar's own scroll buttons and buttons inside a table's cells scroll with them.
            if (!b->isVisibleTo(w) || qobject_cast<QTabBar *>(b->parentWidget()))
                continue;
            bool inItemView = false;
            for (QWidget *p = b->parentWidget(); p && p != w; p = p->parentWidget())
                inItemView = inItemView || qobject_cast<QAbstractItemView *>(p);
            if (inItemView)
                continue;
            ++buttons;
            if (!reachable(b))
                unreachable << nameOf(b);
        }
    });
    QVERIFY2(unreachable.isEmpty(), qPrintable(QStringLiteral("out of reach: ") + unreachable.join(QLatin1Char(','))));
    // Every window of the table has buttons: none shown is contents lost on the way.
    QVERIFY(buttons > 0);
    qInfo().noquote() << QStringLiteral("%1: %2 x %3, %4 buttons reached").arg(window.form).arg(w->width()).arg(w->height()).arg(buttons);
    if (w != m_main.get())
        w->close();
}

#include "tst_inputpolicy.moc"

QTEST_MAIN(TestInputPolicy)
