#pragma once

#include "custom/quoteview/mrvproductstripview.h"

// The option product strip: reports only tabs the user chooses, never a new product list.
class MRVOptionInstrumentListProductView : public MRVProductStripView
{
public:
    explicit MRVOptionInstrumentListProductView(QWidget *parent)
        : MRVProductStripView(parent)
    {
    }
    void setProductViewListener(IOptionProductViewListener *listener) { m_listener = listener; }

protected:
    void announce(const QString &code, const QString &text) override
    {
        if (m_listener)
            m_listener->productSelected(code, text);
    }
    bool announcesNewList() const override { return false; }

private:
    IOptionProductViewListener *m_listener = nullptr;
};
