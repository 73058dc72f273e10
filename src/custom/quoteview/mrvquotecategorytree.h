#pragma once

#include "model/mrvinstrumentmodel.h"
#include "model/mrvoptioninstrumentmodel.h"

#include <QList>
#include <QObject>
#include <QPair>

class MRVInstrumentListView;
class MRVOptionInstrumentListView;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The quote area of the main window: fills the category tree, creates the two quote lists and
// shows what a tree item stands for on the quote stack (page 0 futures, page 1 options); locates an
// instrument chosen elsewhere in the tree and the tables; follows changes of the favourites.
class MRVQuoteCategoryTree : public QObject
{
    Q_OBJECT
public:
    enum ItemType {
        RootItem = 0,
        ExchangeItem = 1,
        MainContractsItem = 2,
        NightItem = 3,
        ArbitrageItem = 4,
        FavouritesItem = 5,
        FavouriteGroupItem = 6,
        OptionExchangeItem = 7,
        OptionProductItem = 8,
    };

    MRVQuoteCategoryTree(QTreeWidget *treeCategory, QStackedWidget *stackedWidget, QWidget *wdgContainer,
                         QWidget *wdgOptionContainer, QObject *parent = nullptr);

    // Fills the tree, creates the futures and the option quote lists and shows "自选合约". Called once.
    void setupQuoteArea();
    void locateInstrument(const QString &instrumentId);

    // The favourites changed (the three favourites-listener operations all come here).
    void refreshUserInstrumentList();
    // Every favourite in stored order, as a click on "自选合约" shows them.
    void showAllFavourites();

    MRVInstrumentListView *instrumentListView() const { return m_instrumentListView; }
    MRVOptionInstrumentListView *optionListView() const { return m_optionListView; }
    QTreeWidgetItem *currentCategoryItem() const { return m_currentCategoryItem; }
    const QList<QTreeWidgetItem *> &categoryItems() const { return m_categoryItems; }

    static QPair<QString, QString> splitCombinationId(const QString &instrumentId);
    // Arbitrage display name: the legs' product ids replaced by their product names.
    static QString arbitrageName(const MRVInstrumentModel &combination);

public slots:
    void categoryClicked(QTreeWidgetItem *item, int column);

private:
    bool isSameCategory(QTreeWidgetItem *item) const;
    QTreeWidgetItem *childWithKey(QTreeWidgetItem *root, int type, const QString &key) const;
    void selectNode(QTreeWidgetItem *root, QTreeWidgetItem *child);
    QList<MRVInstrumentModel> favouriteModels(int group) const; // group 0: every favourite

    QTreeWidget *m_tree;
    QStackedWidget *m_stack;
    QWidget *m_futuresContainer;
    QWidget *m_optionContainer;
    QTreeWidgetItem *m_futuresRoot = nullptr;
    QTreeWidgetItem *m_optionsRoot = nullptr;
    QList<QTreeWidgetItem *> m_categoryItems;
    QTreeWidgetItem *m_currentCategoryItem = nullptr;
    MRVInstrumentListView *m_instrumentListView = nullptr;
    MRVOptionInstrumentListView *m_optionListView = nullptr;
};
