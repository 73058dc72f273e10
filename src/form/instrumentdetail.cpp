/*
 * Passes the parent to QWidget and adds no content.
 */
#include "form/instrumentdetail.h"

InstrumentDetail::InstrumentDetail(QWidget *parent)
    : QWidget(parent)
{
}
