#pragma once

#include "custom/quoteview/mrvproductstripview.h"

// The futures product strip: a new product list reports its selected tab to the listener at once.
class MRVInstrumentListProductView : public MRVProductStripView
{
public:
    explicit MRVInstrumentListProductView(QWidget *parent)
        : MRVProductStripView(parent)
    {
    }
    void setProductViewListener(IProductViewListener *listener) { m_listener = listener; }

protected:
    void announce(const QString &code, const QString &text) override
    {
        if (m_listener)
            m_listener->productSelected(code, text);
    }
    bool announcesNewList() const override { return true; }

private:
    IProductViewListener *m_listener = nullptr;
};
