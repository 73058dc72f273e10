#pragma once

#include "form/condition/conditionforminputs.h"
#include "custom/mrvdoublespinboxpriceex.h"
#include "manager/mrvorderfanout.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <functional>

class QAbstractSpinBox;
class QWidget;

// The send behind "下单" of the conditional-order window and its panel: the block's inputs read
// into one conditional order for the block's accounts, through the fan-out with the forms' texts,
// refusal boxes on the form and the confirmation dialog.
class CTPConditionOrderSend
{
public:
    // The form's input block over its widgets: the boxes' ranges and first values, then the
    // block with the order values and the total. totalReloadsAccounts: the total (and a send)
    // reads the ticked accounts afresh each time (the panel).
    template <typename Ui>
    static ConditionFormInputs *makeInputs(QWidget *form, Ui *ui, bool totalReloadsAccounts)
    {
        // Still empty: the block fills it, selecting its first item.
        ui->cbxPriceCondition->setCurrentIndex(-1);
        ui->spnVolumeInput->setRange(1, conditionOrderMaxVolume);
        ui->spnVolumeInput->setValue(1);
        ui->spnPriceConditionInput->setRange(-999999.0, 999999.0);
        ui->spnPriceConditionInput->setEnabled(false);
        ui->spnPriceOrderInput->setRange(-999999.0, 999999.0);
        ConditionFormInputs::Widgets w = ConditionFormInputs::widgetsOf(form, ui);
        w.priceConditionCombo = ui->cbxPriceCondition;
        w.validityCombo = ui->cbxValidTimerange;
        w.directionButton = ui->btnDirection;
        w.offsetButton = ui->btnOffset;
        w.volumeTotal = ui->lblVolumeTotal;
        ConditionFormInputs::Options options = ConditionFormInputs::conditionOrderOptions();
        options.totalReloadsAccounts = totalReloadsAccounts;
        return new ConditionFormInputs(w, options, form);
    }
    // A fan-out for the form (its child); beforeRequest runs before each order leaves (a form that
    // lists its orders adds the row there), answered with each order's answer (where it marks a
    // refused row).
    static MRVOrderFanOut *fanOut(QWidget *form, std::function<void(const MRVFanOutLeg &)> beforeRequest,
                                  std::function<void(const MRVFanOutLeg &, const MRVAccountCommandResult &)> answered = {});
    // What the form holds now, to the accounts of its block.
    static bool send(MRVOrderFanOut *fanOut, ConditionFormInputs *inputs, QDoubleSpinBox *triggerPrice,
                     QAbstractSpinBox *orderPrice, QSpinBox *volume);
};
