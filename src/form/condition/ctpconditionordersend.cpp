/*
 * Connects a form to the order fan-out: one function builds a fan-out whose refusals and
 * confirmations appear over the form, the other turns the form's current inputs into a single
 * order and hands it over with the block's accounts.
 */
#include "form/condition/ctpconditionordersend.h"

#include "form/condition/ctpconditionorderconfirmdialog.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "manager/mrvaccountvolumelimits.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

// The callbacks keep the bare form pointer; the fan-out is created as the form's child, so it is
// deleted along with it.
MRVOrderFanOut *CTPConditionOrderSend::fanOut(
    QWidget *form, std::function<void(const MRVFanOutLeg &)> beforeRequest,
    std::function<void(const MRVFanOutLeg &, const MRVAccountCommandResult &)> answered)
{
    MRVOrderFanOut::Params params = MRVOrderFanOut::conditionFormParams();
    params.refuse = [form](const QString &title, const QString &text) {
        MRVMessageBox::Box box;
        box.kind = MRVMessageBox::Critical;
        box.title = title;
        box.text = text;
        box.buttons = QMessageBox::Ok;
        box.parent = form;
        MRVMessageBox::show(box);
    };
    params.confirmCondition = [form](const CTPConditionOrderConfirmInfo &info,
                                     QList<CTPConditionOrderConfirmAccountResult> *rows) {
        return CTPConditionOrderConfirmDialog::confirm(form, info, rows);
    };
    params.beforeRequest = std::move(beforeRequest);
    params.answered = std::move(answered);
    return new MRVOrderFanOut(params, form);
}

bool CTPConditionOrderSend::send(MRVOrderFanOut *fanOut, ConditionFormInputs *inputs, QDoubleSpinBox *triggerPrice,
                                 QAbstractSpinBox *orderPrice, QSpinBox *volume)
{
    // Stops before anything is read when the block reports that the instrument field is not
    // current, so no order is built and no callback runs.
    if (!inputs->instrumentFieldIsCurrent())
        return false;
    MRVOrderFanOut::ConditionOrder order;
    order.instrument = inputs->resolution();
    order.triggerMode = inputs->triggerMode();
    // A text that is no number (an empty box too) is no trigger: the box's value is nobody's.
    double trigger = 0;
    // NaN marks a missing trigger because zero and negative prices lie within the box's range of
    // -999999 to 999999: a typed 0 stays 0, while an empty box gives NaN.
    order.triggerPrice = MRVTypedNumberBox::price(triggerPrice, &trigger) ? trigger : qQNaN();
    order.direction = inputs->direction();
    order.offset = inputs->offset();
    order.priceInputMode = inputs->priceMode();
    // Passed on as text, since the box can hold a price word in place of a number.
    order.priceText = orderPrice->text();
    order.volume = MRVTypedNumberBox::volume(volume);
    order.validTimeRange = inputs->validity();
    return fanOut->sendCondition(order, inputs->accountLimits()->accounts());
}
