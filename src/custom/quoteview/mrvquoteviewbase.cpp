/*
 * Passes the parent on to MRVPaintedViewBase and adds no state.
 */
#include "custom/quoteview/mrvquoteviewbase.h"

MRVQuoteViewBase::MRVQuoteViewBase(QWidget *parent)
    : MRVPaintedViewBase(parent)
{
}
