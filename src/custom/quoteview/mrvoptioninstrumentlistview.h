#pragma once

#include "custom/quoteview/mrvoptioninstrumentlistmainview.h"
#include "custom/quoteview/mrvoptioninstrumentlistproductview.h"
#include "custom/quoteview/mrvquotelisthost.h"
#include "model/mrvproductmodel.h"

#include <QFont>
#include <QList>

// The option quote list: the option product strip above the option quote table. Lays both views
// out, paints them with one painter, routes input to them, derives the product tabs from the
// options' exchange or product, and applies the colour theme. No context menu.
class MRVOptionInstrumentListView : public MRVQuoteListHost, public IOptionProductViewListener
{
    Q_OBJECT
public:
    // What the key of a new list is: an exchange id, a product id, or nothing.
    enum OptionProductShowType { ShowExchange = 0, ShowProduct = 1, ShowNone = 2 };

    explicit MRVOptionInstrumentListView(QWidget *parent = nullptr);
    ~MRVOptionInstrumentListView() override;

    void setOptionList(const QList<MRVOptionInstrumentModel> &options, const QString &key, OptionProductShowType showType);
    void clearOptionList();
    void setColorStyle(int theme);

    void productSelected(const QString &productId, const QString &productName) override;

    MRVOptionInstrumentListProductView *productView;
    MRVOptionInstrumentListMainView *mainView;

    const QList<MRVProductModel> &products() const { return productList; }

private:
    int extractProductList(const QString &key, OptionProductShowType showType);

    QList<MRVOptionInstrumentModel> optionList;
    QList<MRVProductModel> productList;
};
