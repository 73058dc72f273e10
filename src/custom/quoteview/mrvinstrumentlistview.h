#pragma once

#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistproductview.h"
#include "custom/quoteview/mrvquotelisthost.h"
#include "model/mrvproductmodel.h"

#include <QFont>
#include <QList>
#include <QWidget>

class QAction;
class QMenu;

// The futures quote list: the product strip above the quote table. Lays both views out, paints
// them with one painter, routes input to them, derives the product tabs from its instruments,
// applies the colour theme and offers the favourites menu.
class MRVInstrumentListView : public MRVQuoteListHost, public IProductViewListener
{
    Q_OBJECT
public:
    explicit MRVInstrumentListView(QWidget *parent = nullptr);
    ~MRVInstrumentListView() override;

    void setInstrumentList(const QList<MRVInstrumentModel> &list, int showMainTab, bool extractProducts);
    void clearInstrumentList();
    void setColorStyle(int theme);
    void setMenuStyle(int theme);

    void productSelected(const QString &productId, const QString &productName) override;

    MRVInstrumentListProductView *productView;
    MRVInstrumentListMainView *mainView;

    const QList<MRVProductModel> &products() const { return productList; }
    QMenu *menu() const { return contextMenu; }
    QList<QAction *> menuActions() const;
    // Fills the favourites menu for the press at pos as the context menu does, without opening it;
    // false when no row is selected there.
    bool prepareContextMenu(const QPoint &pos);

public slots:
    void instrumentListContextMenuSlot(const QPoint &pos);
    void instrumentListOpActionSlot(bool checked);
    void instrumentListOpActionSlot2(bool checked);
    void instrumentListOpActionSlot3(bool checked);
    void instrumentListOpActionSlot4(bool checked);

private:
    int extractProductList();
    void runGroupAction(QAction *action, int group);

    QList<MRVInstrumentModel> instrumentList;
    QList<MRVProductModel> productList;
    QMenu *contextMenu;
    QAction *groupAction1;
    QAction *groupAction2;
    QAction *groupAction3;
    QAction *groupAction4;
    bool extractProducts = false;
    bool showMainTab = false;
};
