/*
 * Joins the product strip, the quote table and a favourites menu into one widget. A new instrument
 * list is reduced to its products, then given to the table and after it to the strip, whose
 * selected tab comes back through productSelected and scrolls the table. For the menu, a request
 * first acts as a press on the table to choose the row, then the instrument ID and an add or
 * remove status are stored on the actions. The action slots work from those stored values alone.
 */
#include "custom/quoteview/mrvinstrumentlistview.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "custom/quoteview/mrvquotelisthost.h"
#include "custom/mrvmessagebox.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvstringutil.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <easylogging++.h>

namespace {

const char *const menuStyle0 =
    "\t\tQMenu{ \t\t\t background-color:rgb(255,255,255); /*整个背景*/\t\t}\t\tQMenu::item{ \t\t\tfont-size: 10pt; "
    "\t\t\tcolor: rgb(0,0,0);  /*字体颜色*/\t\t\tbackground - color:rgb(89,87,87); \t\t}\t\tQMenu::item:selected{ "
    "\t\t\tbackground - color:rgb(235,110,36);/*选中的样式*/\t\t}\t\tQMenu::item:pressed{/*菜单项按下效果*/"
    "\t\t\t\t\t\t\t\t  border: 1px solid rgb(60,60,61); \t\t\t\t\t\t\t\t  background - color: rgb(220,80,6); \t\t}";
const char *const menuStyle1 =
    "\t\tQMenu{ \t\t\t background - color:rgb(255,255,255); /*整个背景*/\t\t}\t\tQMenu::item{ \t\t\tfont - size: 10pt; "
    "\t\t\tcolor: rgb(0,0,0);  /*字体颜色*/\t\t\tbackground - color:rgb(89,87,87); \t\t}\t\tQMenu::item:selected{ "
    "\t\t\tbackground - color:rgb(235,110,36);/*选中的样式*/\t\t}\t\tQMenu::item:pressed{/*菜单项按下效果*/"
    "\t\t\t\t\t\t\t\t  border: 1px solid rgb(60,60,61); \t\t\t\t\t\t\t\t  background - color: rgb(220,80,6); \t\t}";
const char *const menuStyle2 =
    "\t\tQMenu{ \t\t\t background - color:rgb(89,87,87); /*整个背景*/\t\t}\t\tQMenu::item{ \t\t\tfont - size: 10pt; "
    "\t\t\tcolor: rgb(50,50,50);  /*字体颜色*/\t\t\tbackground - color:rgb(89,87,87); \t\t}\t\tQMenu::item:selected{ "
    "\t\t\tbackground - color:rgb(235,110,36);/*选中的样式*/\t\t}\t\tQMenu::item:pressed{/*菜单项按下效果*/"
    "\t\t\t\t\t\t\t\t  border: 1px solid rgb(60,60,61); \t\t\t\t\t\t\t\t  background - color: rgb(220,80,6); \t\t}";

// These two properties carry the menu's state from prepareContextMenu to runGroupAction. A status
// of 1 makes an action remove the instrument, 0 makes it add it.
const char *const statusProperty = "userinstrumentstatus";
const char *const idProperty = "instrumentid";

} // namespace

MRVInstrumentListView::MRVInstrumentListView(QWidget *parent)
    : MRVQuoteListHost(parent)
{
    productView = new MRVInstrumentListProductView(this);
    mainView = new MRVInstrumentListMainView(this);
    setViews(productView, mainView);
    productView->setProductViewListener(this);
    // Holds until the first setInstrumentList, which sets 26.
    rowHeight = 28;
    setFocusPolicy(Qt::StrongFocus);
    // With this policy Qt emits customContextMenuRequested in place of its default menu handling,
    // which is what brings the slot below into play.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MRVInstrumentListView::instrumentListContextMenuSlot);
    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(QString::fromUtf8(menuStyle0));
    // The two arrays run in step: entry n - 1 holds the action and the handler for group n, so a
    // reordering has to be made in both.
    QAction **actions[] = {&groupAction1, &groupAction2, &groupAction3, &groupAction4};
    void (MRVInstrumentListView::*handlers[])(bool) = {
        &MRVInstrumentListView::instrumentListOpActionSlot, &MRVInstrumentListView::instrumentListOpActionSlot2,
        &MRVInstrumentListView::instrumentListOpActionSlot3, &MRVInstrumentListView::instrumentListOpActionSlot4};
    for (int n = 1; n <= 4; ++n) {
        // The widget is the parent of the actions, so Qt deletes them with it; the menu just shows
        // them.
        QAction *action = new QAction(tr("加入自选%1").arg(n), this);
        action->setProperty(statusProperty, 0);
        connect(action, &QAction::triggered, this, handlers[n - 1]);
        contextMenu->addAction(action);
        *actions[n - 1] = action;
    }
}

MRVInstrumentListView::~MRVInstrumentListView()
{
    // Deleted while this object is still whole. A QObject child deleted early leaves its parent's
    // list, so the base destructor doesn't delete it again.
    delete productView;
    delete mainView;
}

QList<QAction *> MRVInstrumentListView::menuActions() const
{
    return {groupAction1, groupAction2, groupAction3, groupAction4};
}

void MRVInstrumentListView::setInstrumentList(const QList<MRVInstrumentModel> &list, int showMain, bool extract)
{
    instrumentList = list;
    extractProducts = extract;
    showMainTab = showMain != 0;
    // Without extraction the products of the previous list must go, or the strip would keep
    // offering tabs with no rows behind them.
    if (extractProducts)
        extractProductList();
    else
        productList.clear();
    rowHeight = 26;

    styleForList();

    // The table comes first: the strip reports its selected tab while taking its list, and that
    // report makes the table search its rows, which must already be the new ones.
    mainView->setInstrumentList(instrumentList, showMainTab);
    productView->setProductList(productList, showMainTab);
    update();
}

void MRVInstrumentListView::clearInstrumentList()
{
    setInstrumentList(QList<MRVInstrumentModel>(), 0, false);
}

void MRVInstrumentListView::setColorStyle(int theme)
{
    // The theme itself is stored by setStyleType.
    applyColors(productView, mainView, theme, true);
}

void MRVInstrumentListView::setMenuStyle(int theme)
{
    // Theme 1 takes menuStyle1 and all other values take menuStyle2; menuStyle0 applies until the
    // first call.
    contextMenu->setStyleSheet(QString::fromUtf8(theme == 1 ? menuStyle1 : menuStyle2));
}

// Collects the products in the order they first appear in the list, without duplicates, and
// returns how many there are. Contracts that can't be tied to a product are left out.
int MRVInstrumentListView::extractProductList()
{
    productList.clear();
    const MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    const MRVQuoteProductManager *products = MRVQuoteProductManager::getInstance();
    for (const MRVInstrumentModel &m : qAsConst(instrumentList)) {
        const QString &id = m.m_instrumentID;
        if (MRVStringUtil::isOptionInstrumentID(id))
            continue;
        QString productId = m.m_productID;
        // A combination counts under its first leg's product, the same rule jumpToProduct uses to
        // find rows. The ID needs text before the blank and exactly two legs after it: "SP a1&a2"
        // leads to the product of a1, "SP a1" is skipped.
        if (MRVStringUtil::isCombinationInstrumentID(id)) {
            const int blank = id.indexOf(QLatin1Char(' '));
            const QStringList legs = blank >= 1 ? id.mid(blank + 1).split(QLatin1Char('&')) : QStringList();
            if (legs.size() != 2)
                continue;
            bool found = false;
            const MRVInstrumentModel leg = instruments->getInstrumentModel(legs.first(), &found);
            if (!found)
                continue;
            productId = leg.m_productID;
        }
        // Checked before the manager is asked, so a product with many contracts is looked up once.
        // One that the manager doesn't know never enters the list, so it is looked up and logged
        // again for each of its contracts.
        bool known = false;
        for (const MRVProductModel &p : qAsConst(productList))
            known = known || p.m_productID == productId;
        if (known)
            continue;
        bool found = false;
        const MRVProductModel product = products->getProductModel(productId, &found);
        if (found)
            productList.append(product);
        else
            LOG(ERROR) << QStringLiteral("无法找到%1对应的productModel").arg(productId);
    }
    return productList.size();
}

void MRVInstrumentListView::productSelected(const QString &productId, const QString &)
{
    mainView->jumpToProduct(productId);
}

// ---------------------------------------------------------------------------------------------
// Layout, painting and input

// ---------------------------------------------------------------------------------------------
// Favourites menu

bool MRVInstrumentListView::prepareContextMenu(const QPoint &pos)
{
    // Runs as an ordinary press, so the row under the pointer is selected and instrumentMousePress
    // goes out before the menu opens. False here means that the point lies outside the table.
    if (!mainView->mousePress(pos.x(), pos.y()))
        return false;
    MRVInstrumentModel model;
    // A press below the last row clears the selection, and then there is no instrument to offer a
    // menu for.
    if (!mainView->getSelectedInstrument(&model))
        return false;
    QAction *others[] = {groupAction2, groupAction3, groupAction4};
    // A favourite gets a single entry: the first action turns into the remove command and the
    // other three are hidden. For another instrument the else branch undoes this, so the menu is
    // right whatever it showed last.
    if (MRVQuoteFavourites::contains(model.m_instrumentID)) {
        groupAction1->setText(tr("移除自选"));
        groupAction1->setProperty(statusProperty, 1);
        for (QAction *a : others) {
            if (a->isVisible()) {
                a->setText(QString());
                a->setVisible(false);
                a->setEnabled(false);
            }
        }
    } else {
        groupAction1->setText(tr("加入自选1"));
        groupAction1->setProperty(statusProperty, 0);
        for (int i = 0; i < 3; ++i) {
            QAction *a = others[i];
            // Just the actions hidden by an earlier favourite need restoring. Their titles start
            // from group 2, so index 0 gets number 2 and index 2 gets number 4.
            if (!a->isVisible()) {
                a->setProperty(statusProperty, 0);
                a->setText(tr("加入自选%1").arg(i + 2));
                a->setVisible(true);
                a->setEnabled(true);
            }
        }
    }
    // Stored at this moment so that the chosen action works on the instrument the menu was opened
    // for, even if the table's selection changes while the menu is open.
    for (QAction *a : menuActions())
        a->setProperty(idProperty, model.m_instrumentID);
    return true;
}

void MRVInstrumentListView::instrumentListContextMenuSlot(const QPoint &pos)
{
    // exec waits until the menu closes, and the slot of the chosen action runs before it returns.
    if (prepareContextMenu(pos))
        contextMenu->exec(QCursor::pos());
}

// Reads what prepareContextMenu stored. Removal takes just the ID and ignores the group. A missing
// favourites object is handled like a refused change, so the user sees the failure message in both
// cases.
void MRVInstrumentListView::runGroupAction(QAction *action, int group)
{
    const QString id = action->property(idProperty).toString();
    const int status = action->property(statusProperty).toInt();
    MRVQuoteFavourites *favourites = MRVQuoteFavourites::current();
    if (status == 1) {
        if (!favourites || !favourites->removeUserInstrument(id))
            MRVMessageBox::critical(tr("移除自选合约"), tr("移除自选合约失败"));
    } else if (!favourites || !favourites->addUserInstrument(id, group)) {
        MRVMessageBox::critical(tr("添加自选合约"), tr("添加自选合约失败"));
    }
}

void MRVInstrumentListView::instrumentListOpActionSlot(bool)
{
    // The first action can stand for removal; the group number 1 then goes unused.
    runGroupAction(groupAction1, 1);
}

void MRVInstrumentListView::instrumentListOpActionSlot2(bool)
{
    runGroupAction(groupAction2, 2);
}

void MRVInstrumentListView::instrumentListOpActionSlot3(bool)
{
    runGroupAction(groupAction3, 3);
}

void MRVInstrumentListView::instrumentListOpActionSlot4(bool)
{
    runGroupAction(groupAction4, 4);
}
