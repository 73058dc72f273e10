#pragma once

#include "service/mrvusersettingmanager.h"
#include "model/orderconfirminfo.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QComboBox;
class QSpinBox;
class QWidget;

// The per-account choice of when an order is sent, shared by the confirmation dialogs: a timing
// box ("立即下单", "指定时间后", "指定时间内随机", data 0 to 2) and a seconds box, restored from the
// user's saved choice, the seconds enabled while the timing is not "立即下单" (the value stays).
// Confirming saves the accounts' choices, "设定复位" forgets them; both write the user's options
// ("order_insert_options") at once.
class OrderInsertTiming
{
public:
    struct Controls
    {
        QComboBox *timing = nullptr;
        QSpinBox *seconds = nullptr;
    };

    // Reads the user's saved choices.
    OrderInsertTiming();

    // A confirmation whose rows would send nothing (every volume that goes out is 0) says so on
    // its window and stays open, rather than closing as if orders had gone out. True when refused.
    static bool refuseWithoutVolume(QWidget *dialog, int volumeGoingOut);

    // The two boxes of an account (parentless; the caller places them), in pointSize.
    Controls makeControls(const QString &accountId, int pointSize) const;
    // What an account's boxes start with: its saved (timing mode, seconds) as the boxes can hold
    // them, (0, 0) when nothing is saved.
    QPair<int, int> restored(const QString &accountId) const;
    // Two boxes holding timingMode and seconds, made on parent in its font: no reparenting or font
    // change later, which would build the timing box's pop-up list at once.
    static Controls makeControls(QWidget *parent, int timingMode, int seconds);
    // What a row's boxes hold.
    static int timingMode(const Controls &c);
    static int seconds(const Controls &c);
    // False when the timing uses the seconds and the box shows no number of them (the one reading
    // of typed numbers: "1,5" or "1e3" is none).
    static bool hasSeconds(const Controls &c);

    // Merges the rows' choices into the user's options and writes them.
    static void save(const QList<OrderConfirmAccountResult> &rows);
    // Forgets the accounts' choices, writes the options, and sets the boxes back to now and 0.
    static void reset(const QStringList &accountIds, const QList<Controls> &controls);

private:
    // Saved (timing mode, seconds) by account id, the first entry of an id: one look-up per row.
    QHash<QString, QPair<int, int>> m_saved;
};
