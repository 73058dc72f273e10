/*
 * Gives each account in an order confirmation a timing choice and a delay in seconds, and keeps
 * them in the user's settings. The constructor copies the saved options into m_saved, makeControls
 * builds a pair of boxes from that copy, and timingMode and seconds read such a pair back. save
 * and reset first change the options held by the settings manager and then write them out under
 * the current user name.
 */
#include "form/orderinserttiming.h"

#include "manager/mrvusermanager.h"

#include <QComboBox>
#include <QSpinBox>

namespace {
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
    // If a key occurs twice, the first entry wins and later ones are skipped.
    for (const MRVUserSettingManager::OrderInsertOption &o : MRVUserSettingManager::instance()->getUserOrderInsertOptions()) {
        if (!m_saved.contains(o.key))
            m_saved.insert(o.key, qMakePair(o.timingMode, o.delaySeconds));
    }
}

OrderInsertTiming::Controls OrderInsertTiming::makeControls(const QString &accountId, int pointSize) const
{
    Controls c;
    c.timing = new QComboBox();
    c.timing->setFont(withPointSize(c.timing->font(), pointSize));
    c.timing->setEditable(false);
    c.timing->addItem(QStringLiteral("立即下单"), 0);
    c.timing->addItem(QStringLiteral("指定时间后"), 1);
    c.timing->addItem(QStringLiteral("指定时间内随机"), 2);
    const QPair<int, int> saved = m_saved.value(accountId, qMakePair(0, 0));
    const int mode = saved.first;
    const int delay = saved.second;
    // A saved mode of no item selects "立即下单".
    c.timing->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : 0);

    c.seconds = new QSpinBox();
    c.seconds->setFont(withPointSize(c.seconds->font(), pointSize));
    c.seconds->setRange(0, 999);
    c.seconds->setSingleStep(1);
    c.seconds->setAccelerated(true);
    // Only modes 1 and 2 use the delay: a saved pair (1, 30) shows 30 enabled, while (0, 30) or
    // (5, 30) shows 0 disabled.
    const bool delayed = mode >= 1 && mode <= 2;
    c.seconds->setValue(delayed ? delay : 0);
    c.seconds->setEnabled(delayed);
    QSpinBox *seconds = c.seconds;
    QComboBox *timing = c.timing;
    // Connected after the index is set, so the enabled state above is set by hand; from here on a
    // change of mode keeps it in step.
    QObject::connect(timing, QOverload<int>::of(&QComboBox::currentIndexChanged), seconds,
                     [seconds, timing](int) { seconds->setEnabled(timing->currentData().toInt() != 0); });
    return c;
}

int OrderInsertTiming::timingMode(const Controls &c)
{
    return c.timing->currentData().toInt();
}

int OrderInsertTiming::seconds(const Controls &c)
{
    return c.seconds->value();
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
        // A change back to index 0 also disables the seconds box, through the connection made in
        // makeControls.
        c.timing->setCurrentIndex(0);
        c.seconds->setValue(0);
    }
}
