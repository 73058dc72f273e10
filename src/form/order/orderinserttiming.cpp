/*
 * Restores, offers and stores an account's choice of when its orders go out. The constructor loads
 * the saved options into a hash, restored() turns an entry into values the boxes can show, and the
 * static makeControls builds and links the two boxes. A dialog reads them back through timingMode,
 * seconds and hasSeconds. save and reset are static and go straight to the settings singleton, so
 * the hash of an object already built does not follow them.
 */
#include "form/order/orderinserttiming.h"

#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "service/mrvusermanager.h"

#include <QComboBox>
#include <QSpinBox>

namespace {
constexpr int kMaxSeconds = 999;

QFont withPointSize(QFont font, int size)
{
    font.setPointSize(size);
    return font;
}

void writeOptions()
{
    MRVUserSettingManager::instance()->saveUserOrderInsertOption(MRVUserManager::instance()->getUserName());
}
} // namespace

OrderInsertTiming::OrderInsertTiming()
{
    for (const MRVUserSettingManager::OrderInsertOption &o : MRVUserSettingManager::instance()->getUserOrderInsertOptions()) {
        if (!m_saved.contains(o.key))
            m_saved.insert(o.key, qMakePair(o.timingMode, o.delaySeconds));
    }
}

OrderInsertTiming::Controls OrderInsertTiming::makeControls(const QString &accountId, int pointSize) const
{
    const QPair<int, int> start = restored(accountId);
    Controls c = makeControls(nullptr, start.first, start.second);
    c.timing->setFont(withPointSize(c.timing->font(), pointSize));
    c.seconds->setFont(withPointSize(c.seconds->font(), pointSize));
    return c;
}

QPair<int, int> OrderInsertTiming::restored(const QString &accountId) const
{
    const QPair<int, int> saved = m_saved.value(accountId, qMakePair(0, 0));
    // A saved mode of no item selects "立即下单", with no seconds.
    if (saved.first < 1 || saved.first > 2)
        return qMakePair(0, 0);
    // With saved values (1, 5000) the result is (1, 999), and (2, -3) gives (2, 0); a mode of 3
    // was already turned into (0, 0) above.
    return qMakePair(saved.first, qBound(0, saved.second, kMaxSeconds));
}

OrderInsertTiming::Controls OrderInsertTiming::makeControls(QWidget *parent, int timingMode, int seconds)
{
    Controls c;
    c.timing = new QComboBox(parent);
    c.timing->addItem(QStringLiteral("立即下单"), 0);
    c.timing->addItem(QStringLiteral("指定时间后"), 1);
    c.timing->addItem(QStringLiteral("指定时间内随机"), 2);
    // The mode is used as an index here but read back as item data, so the items must stay in the
    // order 0, 1, 2.
    c.timing->setCurrentIndex(timingMode);

    c.seconds = new QSpinBox(parent);
    // The range comes before the value: a new QSpinBox stops at 99, so a restored 300 would be cut
    // down.
    c.seconds->setRange(0, kMaxSeconds);
    c.seconds->setAccelerated(true);
    c.seconds->setValue(seconds);
    // The signal is connected further down, after the index is set, so the starting state has to
    // be set by hand.
    c.seconds->setEnabled(timingMode != 0);
    // Seconds are typed as a volume is: "1,5" or "1e3" is no delay, never 15 or 13 seconds.
    MRVTypedNumberBox::install(c.seconds, MRVTypedNumberBox::Volume);
    QSpinBox *secondsBox = c.seconds;
    QComboBox *timing = c.timing;
    QObject::connect(timing, QOverload<int>::of(&QComboBox::currentIndexChanged), secondsBox,
                     [secondsBox, timing](int) { secondsBox->setEnabled(timing->currentData().toInt() != 0); });
    return c;
}

int OrderInsertTiming::timingMode(const Controls &c)
{
    return c.timing->currentData().toInt();
}

int OrderInsertTiming::seconds(const Controls &c)
{
    return MRVTypedNumberBox::volume(c.seconds);
}

bool OrderInsertTiming::hasSeconds(const Controls &c)
{
    int seconds = 0;
    // Mode 0 is settled first, so unreadable text in the disabled seconds box does not block an
    // immediate order.
    return timingMode(c) == 0 || MRVTypedNumberBox::volume(c.seconds, &seconds);
}

void OrderInsertTiming::save(const QList<OrderConfirmAccountResult> &rows)
{
    QList<MRVUserSettingManager::OrderInsertOption> options;
    for (const OrderConfirmAccountResult &r : rows) {
        MRVUserSettingManager::OrderInsertOption o;
        o.key = r.accountId;
        o.accountName = r.accountName;
        o.timingMode = r.timingMode;
        o.delaySeconds = r.delaySeconds;
        options.append(o);
    }
    MRVUserSettingManager::instance()->setUserOrderInsertOption(options);
    writeOptions();
}

void OrderInsertTiming::reset(const QStringList &accountIds, const QList<Controls> &controls)
{
    MRVUserSettingManager *settings = MRVUserSettingManager::instance();
    for (const QString &id : accountIds)
        settings->removeUserOrderInsertOption(id);
    writeOptions();
    for (const Controls &c : controls) {
        // The change of index also disables the seconds box, through the connection made in
        // makeControls.
        c.timing->setCurrentIndex(0);
        c.seconds->setValue(0);
    }
}

bool OrderInsertTiming::refuseWithoutVolume(QWidget *dialog, int volumeGoingOut)
{
    if (volumeGoingOut > 0)
        return false;
    MRVMessageBox::critical(dialog, QObject::tr("输入参数"), QObject::tr("所有账户的手数都为0，没有委托可以发出"));
    return true;
}
