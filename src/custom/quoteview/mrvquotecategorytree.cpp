/*
 * Builds a category tree with a futures and an options root and turns a click on one of its items
 * into a filled quote list on the matching stack page. An item carries its kind as the item type
 * and its exchange, product or group key under Qt::UserRole; categoryClicked decides by these.
 * m_currentCategoryItem records the category last opened, so a repeated click does not reload it
 * and a change of the favourites refills the right list. setupQuoteArea must run before clicks are
 * handled or instruments located, because it creates the roots and both list views. Locating goes
 * the opposite way, from an instrument to its node, and then reuses the click path.
 */
#include "custom/quoteview/mrvquotecategorytree.h"

#include "custom/quoteview/mrvinstrumentlistview.h"
#include "custom/quoteview/mrvoptioninstrumentlistview.h"
#include "custom/quoteview/mrvquotefavourites.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "quote/option/mrvquoteoptioninstrumentmanager.h"
#include "util/mrvstringutil.h"

#include <QGridLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Items created without a key yield an empty string, since an unset role is an invalid QVariant.
QString keyOf(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

// The parent item takes the new item over, so callers keep plain pointers and delete nothing.
QTreeWidgetItem *newItem(QTreeWidgetItem *parent, const QString &text, int type, const QVariant &key = QVariant())
{
    auto *item = new QTreeWidgetItem(parent, QStringList(text), type);
    if (key.isValid())
        item->setData(0, Qt::UserRole, key);
    return item;
}

// Compares the ids as plain strings, exchange first: CZCE comes before DCE whatever the instrument
// ids are. Rows equal in both keep their relative order.
void sortByExchangeAndId(QList<MRVInstrumentModel> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const MRVInstrumentModel &a, const MRVInstrumentModel &b) {
        if (a.m_exchangeID != b.m_exchangeID)
            return a.m_exchangeID < b.m_exchangeID;
        return a.m_instrumentID < b.m_instrumentID;
    });
}

// "自选合约1" to "自选合约4" give the group; anything else 0.
int groupOfKey(const QString &key)
{
    // Rebuilds the texts that setupQuoteArea stored as keys. Both places must use the same
    // translation context and the same count of four, and the match holds only while the same
    // translation is installed.
    for (int n = 1; n <= 4; ++n) {
        if (key == MRVQuoteCategoryTree::tr("自选合约%1").arg(n))
            return n;
    }
    return 0;
}

} // namespace

// Stores the pointers and touches none of the widgets. The widgets belong to the caller and must
// outlive the use of this object.
MRVQuoteCategoryTree::MRVQuoteCategoryTree(QTreeWidget *treeCategory, QStackedWidget *stackedWidget,
                                           QWidget *wdgContainer, QWidget *wdgOptionContainer, QObject *parent)
    : QObject(parent)
    , m_tree(treeCategory)
    , m_stack(stackedWidget)
    , m_futuresContainer(wdgContainer)
    , m_optionContainer(wdgOptionContainer)
{
}

void MRVQuoteCategoryTree::setupQuoteArea()
{
    // setStyle does not take the style over: the tree owns it as a child.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("windows"))) {
        style->setParent(m_tree);
        m_tree->setStyle(style);
    }
    m_tree->setLineWidth(1);
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectItems);

    m_futuresRoot = new QTreeWidgetItem(m_tree, QStringList(tr("期货")), RootItem);
    m_optionsRoot = new QTreeWidgetItem(m_tree, QStringList(tr("期权")), RootItem);

    // The order of creation is the order on screen: favourites are child 0, main contracts 1,
    // night 2, and the exchanges start at 3. Being first in m_categoryItems also makes the
    // favourites the category shown at start.
    QTreeWidgetItem *favourites = newItem(m_futuresRoot, tr("自选合约"), FavouritesItem);
    m_categoryItems << favourites;
    for (int n = 1; n <= 4; ++n) {
        const QString text = tr("自选合约%1").arg(n);
        // The text doubles as the key from which groupOfKey later recovers the number. The groups
        // hang below the favourites item and are not entered in m_categoryItems.
        newItem(favourites, text, FavouriteGroupItem, text);
    }
    m_categoryItems << newItem(m_futuresRoot, tr("主力合约"), MainContractsItem);
    m_categoryItems << newItem(m_futuresRoot, tr("夜盘"), NightItem);

    const QList<ExchangeData> exchanges = MRVQuoteExchangeManager::getInstance()->getExchangeModels();
    for (const ExchangeData &e : exchanges)
        m_categoryItems << newItem(m_futuresRoot, e.exchangeName, ExchangeItem, e.exchangeID);
    // The second value is the exchange id that becomes the item's key, and locateInstrument
    // compares it with the exchange id of a combination. A combination of an exchange not listed
    // here has no node to select.
    const QPair<QString, QString> arbitrages[] = {{tr("郑商所套利"), QStringLiteral("CZCE")},
                                                  {tr("大商所套利"), QStringLiteral("DCE")},
                                                  {tr("广期所套利"), QStringLiteral("GFEX")}};
    for (const auto &a : arbitrages)
        m_categoryItems << newItem(m_futuresRoot, a.first, ArbitrageItem, a.second);

    const MRVQuoteOptionInstrumentManager *options = MRVQuoteOptionInstrumentManager::getInstance();
    const MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    // An exchange gets its option node even if it has no options; a product gets one only if at
    // least one option refers to it.
    for (const ExchangeData &e : exchanges) {
        QTreeWidgetItem *exchangeItem = newItem(m_optionsRoot, e.exchangeName, OptionExchangeItem, e.exchangeID);
        // Fetched once per exchange, so that the test for each product below scans this list
        // instead of asking the manager again.
        const QList<MRVOptionInstrumentModel> exchangeOptions = options->getOptionInstrumentModelsOfExchange(e.exchangeID);
        for (const MRVProductModel &p : products->getProductModelsOfExchange(e.exchangeID)) {
            const bool hasOptions = std::any_of(exchangeOptions.begin(), exchangeOptions.end(),
                                                [&p](const MRVOptionInstrumentModel &o) { return o.m_productID == p.m_productID; });
            if (hasOptions)
                newItem(exchangeItem, p.m_productName, OptionProductItem, p.m_productID);
        }
    }
    // Depth 0 opens the two roots; the favourite groups and the option products stay folded.
    m_tree->expandToDepth(0);
    connect(m_tree, &QTreeWidget::itemClicked, this, &MRVQuoteCategoryTree::categoryClicked);

    m_instrumentListView = new MRVInstrumentListView(m_futuresContainer);
    // A layout constructed with a widget installs itself there, so each container must arrive
    // without a layout of its own.
    auto *grid = new QGridLayout(m_futuresContainer);
    grid->setMargin(3);
    grid->addWidget(m_instrumentListView);
    m_optionListView = new MRVOptionInstrumentListView(m_optionContainer);
    auto *optionGrid = new QGridLayout(m_optionContainer);
    optionGrid->setContentsMargins(0, 0, 0, 0);
    optionGrid->addWidget(m_optionListView);

    // Selecting an item in code does not emit itemClicked, so the handler is called directly.
    // m_currentCategoryItem is still null here, which makes isSameCategory answer false and lets
    // the first list load. Both views must exist by now.
    m_categoryItems.first()->setSelected(true);
    categoryClicked(m_categoryItems.first(), 0);
}

// Tells categoryClicked whether there is nothing to load, by comparing kind and, where a kind has
// several items, the key.
bool MRVQuoteCategoryTree::isSameCategory(QTreeWidgetItem *item) const
{
    // A root stands for no list; answering true makes a click on it leave list, page and current
    // category as they are.
    if (item->type() == RootItem)
        return true;
    if (!m_currentCategoryItem || m_currentCategoryItem->type() != item->type())
        return false;
    switch (item->type()) {
    case ExchangeItem:
    case ArbitrageItem:
    case FavouriteGroupItem:
    case OptionExchangeItem:
    case OptionProductItem: return keyOf(item) == keyOf(m_currentCategoryItem);
    // Favourites, main contracts and night exist once each, so an equal type is already the same
    // item.
    default: return true;
    }
}

// Keeps the order in which getUserInstruments returns the entries. With entries (a,1), (b,2),
// (c,1), group 1 gives a and c, and group 0 gives all three.
QList<MRVInstrumentModel> MRVQuoteCategoryTree::favouriteModels(int group) const
{
    QList<MRVInstrumentModel> list;
    const MRVQuoteFavourites *favourites = MRVQuoteFavourites::current();
    if (!favourites)
        return list;
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    for (const auto &f : favourites->getUserInstruments()) {
        if (group != 0 && f.second != group)
            continue;
        // Declared inside the loop so that a hit for one favourite cannot carry over to the next.
        // A favourite whose id the instrument manager does not know is left out.
        bool found = false;
        const MRVInstrumentModel m = instruments->getInstrumentModel(f.first, &found);
        if (found)
            list << m;
    }
    return list;
}

// Fills the target view first, then records the category and turns the page. When the category is
// already open, the whole load is skipped and just the focus is set.
void MRVQuoteCategoryTree::categoryClicked(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    const int type = item->type();
    if (!isSameCategory(item)) {
        const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
        const QString key = keyOf(item);
        QList<MRVInstrumentModel> list;
        switch (type) {
        case ExchangeItem:
            if (!key.isEmpty())
                list = instruments->getInstrumentModelsOfExchange(key);
            if (!list.isEmpty())
                m_instrumentListView->setInstrumentList(list, 1, true);
            break;
        case MainContractsItem:
            list = instruments->getMainInstrumentModels();
            if (!list.isEmpty())
                m_instrumentListView->setInstrumentList(list, 0, false);
            break;
        case NightItem:
            list = instruments->getNightInstrumentModels();
            sortByExchangeAndId(list);
            if (!list.isEmpty())
                m_instrumentListView->setInstrumentList(list, 1, true);
            break;
        case ArbitrageItem:
            if (!key.isEmpty())
                list = instruments->getCombinationInstrumentModelsOfExchange(key);
            // Sorting comes before the renaming below, so the order follows the stored names and
            // not the product names put into them.
            std::stable_sort(list.begin(), list.end(), [](const MRVInstrumentModel &a, const MRVInstrumentModel &b) {
                return a.m_instrumentName < b.m_instrumentName;
            });
            // Iterating by non-const reference changes the models of this local list, which
            // detaches from any list it shares data with.
            for (MRVInstrumentModel &m : list)
                m.m_instrumentName = arbitrageName(m);
            if (!list.isEmpty())
                m_instrumentListView->setInstrumentList(list, 0, true);
            break;
        case FavouritesItem: showAllFavourites(); break;
        case FavouriteGroupItem: {
            const int group = groupOfKey(key);
            // An empty group is passed on as well, unlike the exchange, main, night and arbitrage
            // cases, which leave the view untouched when they find nothing.
            if (group > 0)
                m_instrumentListView->setInstrumentList(favouriteModels(group), 0, false);
            break;
        }
        case OptionExchangeItem: {
            const auto options = MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfExchange(key);
            if (!options.isEmpty())
                m_optionListView->setOptionList(options, key, MRVOptionInstrumentListView::ShowExchange);
            break;
        }
        case OptionProductItem: {
            // The product item stores just its product id, so the exchange id is read from the
            // parent node.
            const QString exchange = item->parent() ? keyOf(item->parent()) : QString();
            const auto options = MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModelsOfProduct(exchange, key);
            if (!options.isEmpty())
                m_optionListView->setOptionList(options, key, MRVOptionInstrumentListView::ShowProduct);
            break;
        }
        default: break;
        }
        // The range test relies on the enum order: the values 1 to 6 are the kinds shown on the
        // futures page. A new futures kind has to be numbered inside this range, or its click
        // neither becomes current nor turns the page.
        if (type >= ExchangeItem && type <= FavouriteGroupItem) {
            m_currentCategoryItem = item;
            // The page being left is cleared, and only on a real change of page. The test must
            // precede setCurrentIndex; afterwards the index would be 0 and the option list would
            // never be cleared here.
            if (m_stack->currentIndex() == 1)
                m_optionListView->clearOptionList();
            m_stack->setCurrentIndex(0);
        } else if (type == OptionExchangeItem || type == OptionProductItem) {
            m_currentCategoryItem = item;
            if (m_stack->currentIndex() == 0)
                m_instrumentListView->clearInstrumentList();
            m_stack->setCurrentIndex(1);
        }
    }
    m_instrumentListView->setFocus();
}

// Drops everything up to the first blank and cuts the rest at the first ampersand. "SPD
// CF405&CF409" gives CF405 and CF409; "CF405" gives CF405 and an empty second leg.
QPair<QString, QString> MRVQuoteCategoryTree::splitCombinationId(const QString &instrumentId)
{
    const int blank = instrumentId.indexOf(QLatin1Char(' '));
    const QString legs = blank < 0 ? instrumentId : instrumentId.mid(blank + 1);
    const int amp = legs.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return {legs, QString()};
    return {legs.left(amp), legs.mid(amp + 1)};
}

QString MRVQuoteCategoryTree::arbitrageName(const MRVInstrumentModel &combination)
{
    const QPair<QString, QString> legs = splitCombinationId(combination.m_instrumentID);
    // Here and at the two checks below, whatever cannot be resolved leaves the stored name as the
    // display name, so the caller always gets a usable result.
    if (legs.first.isEmpty() || legs.second.isEmpty())
        return combination.m_instrumentName;
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    const MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    bool found1 = false, found2 = false;
    const MRVInstrumentModel leg1 = instruments->getInstrumentModel(legs.first, &found1);
    const MRVInstrumentModel leg2 = instruments->getInstrumentModel(legs.second, &found2);
    if (!found1 || !found2)
        return combination.m_instrumentName;
    const MRVProductModel product1 = products->getProductModel(leg1.m_productID, &found1);
    const MRVProductModel product2 = products->getProductModel(leg2.m_productID, &found2);
    if (!found1 || !found2)
        return combination.m_instrumentName;
    QString name = combination.m_instrumentName;
    // Replaces every occurrence: with CF named 棉花, "SPD CF405&CF409" becomes "SPD 棉花405&棉花409".
    // The match is case-sensitive, so a product id c leaves a capital C alone.
    name.replace(leg1.m_productID, product1.m_productName, Qt::CaseSensitive);
    // When both legs share a product, the first replacement has already handled both; a second
    // pass could alter the inserted name.
    if (leg1.m_productID != leg2.m_productID)
        name.replace(leg2.m_productID, product2.m_productName, Qt::CaseSensitive);
    return name;
}

// Searches direct children only, so favourite groups and option products are out of its reach. The
// type is compared too, because an exchange item and an arbitrage item under the futures root can
// carry the same key, such as DCE. A null root gives nullptr.
QTreeWidgetItem *MRVQuoteCategoryTree::childWithKey(QTreeWidgetItem *root, int type, const QString &key) const
{
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *child = root->child(i);
        if (child->type() == type && keyOf(child) == key)
            return child;
    }
    return nullptr;
}

void MRVQuoteCategoryTree::selectNode(QTreeWidgetItem *root, QTreeWidgetItem *child)
{
    // Passing over the root makes the current item change even if the child was current before.
    m_tree->setCurrentItem(root);
    m_tree->setCurrentItem(child);
    // setCurrentItem does not emit itemClicked, so it is emitted by hand. categoryClicked is
    // connected directly and has finished when this returns, which locateInstrument needs before
    // it jumps to a row.
    if (QTreeWidgetItem *current = m_tree->currentItem())
        emit m_tree->itemClicked(current, 0);
}

void MRVQuoteCategoryTree::locateInstrument(const QString &instrumentId)
{
    bool found = false;
    // Looked up for the futures branch; the option branch asks its own manager and ignores found.
    const MRVInstrumentModel model = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(instrumentId, &found);
    if (MRVStringUtil::isOptionInstrumentID(instrumentId)) {
        bool optionFound = false;
        const MRVOptionInstrumentModel option =
            MRVQuoteOptionInstrumentManager::getInstance()->getOptionInstrumentModel(instrumentId, &optionFound);
        if (!optionFound)
            return;
        // Nodes are found by exchange key: with the six usual exchanges these are children 0 to 5.
        if (QTreeWidgetItem *node = childWithKey(m_optionsRoot, OptionExchangeItem, option.m_exchangeID))
            selectNode(m_optionsRoot, node);
        // Must follow selectNode, whose click may just have refilled the table; a jump made
        // earlier would act on the previous list. It runs whether or not a node was found.
        m_optionListView->mainView->jumpToProductName(option.m_productID, instrumentId);
        return;
    }
    if (!found)
        return;
    // A combination's node is its exchange's arbitrage item (children 9 to 11), a future's its
    // exchange item (children 3 to 8).
    const int type = MRVStringUtil::isCombinationInstrumentID(instrumentId) ? ArbitrageItem : ExchangeItem;
    if (QTreeWidgetItem *node = childWithKey(m_futuresRoot, type, model.m_exchangeID))
        selectNode(m_futuresRoot, node);
    m_instrumentListView->mainView->jumpToProductName(model.m_productID, instrumentId);
}

// Fills the view only. Page and current category are left to categoryClicked, which calls this for
// the favourites item.
void MRVQuoteCategoryTree::showAllFavourites()
{
    m_instrumentListView->setInstrumentList(favouriteModels(0), 0, false);
}

// Acts only while favourites are the current category; with any other category open the change
// shows at the next click on a favourites item.
void MRVQuoteCategoryTree::refreshUserInstrumentList()
{
    if (!m_currentCategoryItem)
        return;
    int group;
    if (m_currentCategoryItem->type() == FavouritesItem)
        group = 0;
    else if (m_currentCategoryItem->type() == FavouriteGroupItem)
        group = groupOfKey(keyOf(m_currentCategoryItem));
    else
        return;
    // Group 0 means every favourite to favouriteModels, so a group key that matches none of the
    // four must stop here; otherwise all favourites would appear under a single group.
    if (m_currentCategoryItem->type() == FavouriteGroupItem && group == 0)
        return;
    QList<MRVInstrumentModel> list = favouriteModels(group);
    // Orders the refreshed rows by exchange and id, whereas a click shows them in stored order.
    sortByExchangeAndId(list);
    m_instrumentListView->setInstrumentList(list, 0, false);
}
