/*
 * Passes the parent widget on to the painted view base.
 */
#include "custom/orderview/mrvorderviewbase.h"

MRVOrderViewBase::MRVOrderViewBase(QWidget *parent)
    : MRVPaintedViewBase(parent)
{
}
