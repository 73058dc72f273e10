/*
 * Joins the option strip and the option table into one list widget. A new list first yields the
 * product tabs, then the style, and is then handed to the strip and the table in turn. In the
 * other direction, a chosen tab comes back through productSelected and moves the table to that
 * product's first row.
 */
#include "custom/quoteview/mrvoptioninstrumentlistview.h"

#include "custom/quoteview/mrvquotelisthost.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"

#include <easylogging++.h>

MRVOptionInstrumentListView::MRVOptionInstrumentListView(QWidget *parent)
    : MRVQuoteListHost(parent)
{
    productView = new MRVOptionInstrumentListProductView(this);
    mainView = new MRVOptionInstrumentListMainView(this);
    setViews(productView, mainView);
    // The strip keeps this as a plain pointer and calls it on each tab choice, so this object must
    // outlive the strip; the destructor deletes the strip itself.
    productView->setProductViewListener(this);
    // Read again by setColorStyle when it styles the table.
    rowHeight = 28;
    setFocusPolicy(Qt::StrongFocus);
}

MRVOptionInstrumentListView::~MRVOptionInstrumentListView()
{
    delete productView;
    delete mainView;
}

void MRVOptionInstrumentListView::setOptionList(const QList<MRVOptionInstrumentModel> &options, const QString &key,
                                                OptionProductShowType showType)
{
    optionList = options;
    extractProductList(key, showType);

    styleForList();

    // The strip takes its products before the table its rows, and reports no tab: a new list starts
    // at the table's first row.
    productView->setProductList(productList, false);
    mainView->setOptionList(optionList);
    update();
}

// Takes the ordinary path with an empty list, so strip and table are emptied together; the key is
// not read for ShowNone.
void MRVOptionInstrumentListView::clearOptionList()
{
    setOptionList(QList<MRVOptionInstrumentModel>(), QString(), ShowNone);
}

void MRVOptionInstrumentListView::setColorStyle(int theme)
{
    // Neither stored (setStyleType does) nor repainted: the colours show at the next paint.
    applyColors(productView, mainView, theme, true);
    styleTable(mainView, rowHeight);
}

// Rebuilds productList from the key and returns the number of tabs, or -1 for an exchange without
// options. A product unknown to the product manager is logged and gets no tab.
int MRVOptionInstrumentListView::extractProductList(const QString &key, OptionProductShowType showType)
{
    const MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    switch (showType) {
    case ShowProduct: {
        // This case gives one tab at most, and none when the key has no product model.
        productList.clear();
        bool found = false;
        const MRVProductModel product = products->getProductModel(key, &found);
        if (found)
            productList.append(product);
        else
            LOG(ERROR) << QStringLiteral("无法找到%1对应的productModel").arg(key);
        return productList.size();
    }
    case ShowExchange: {
        // The tabs follow the first appearance of each product among the exchange's options.
        const QList<MRVOptionInstrumentModel> options =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange(key);
        if (options.isEmpty())
            return -1;
        productList.clear();
        QStringList seen;
        for (const MRVOptionInstrumentModel &o : options) {
            if (seen.contains(o.m_productID))
                continue;
            // Noted before the lookup, so a product without a model is logged once and not for
            // each of its options. Options of products m, m, y, m give the tabs m, y.
            seen << o.m_productID;
            bool found = false;
            const MRVProductModel product = products->getProductModel(o.m_productID, &found);
            if (found)
                productList.append(product);
            else
                LOG(ERROR) << QStringLiteral("无法找到%1对应的productModel").arg(o.m_productID);
        }
        return productList.size();
    }
    case ShowNone: productList.clear(); return 0;
    }
    return -1;
}

// The id is the chosen tab's code. This strip is filled without the main-contract tab, so it is
// always a product's id, the same value the table compares with each option's.
void MRVOptionInstrumentListView::productSelected(const QString &productId, const QString &)
{
    mainView->jumpToProduct(productId);
}
