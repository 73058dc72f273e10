#include "custom/quoteview/mrvinstrumentlistview.h"

#include "custom/quoteview/mrvquotefavourites.h"
#include "form/mrvmessagebox.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"
#include "util/mrvstringutil.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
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

const char *const statusProperty = "userinstrumentstatus";
const char *const idProperty = "instrumentid";

QFont songti(int points, bool bold)
{
    QFont font(QStringLiteral("宋体"), points);
    font.setBold(bold);
    return font;
}

} // namespace

MRVInstrumentListView::MRVInstrumentListView(QWidget *parent)
    : QWidget(parent)
{
    productView = new MRVInstrumentListProductView(this);
    mainView = new MRVInstrumentListMainView(this);
    productView->setProductViewListener(this);
    rowHeight = 28;
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MRVInstrumentListView::instrumentListContextMenuSlot);
    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(QString::fromUtf8(menuStyle0));
    QAction **actions[] = {&groupAction1, &groupAction2, &groupAction3, &groupAction4};
    void (MRVInstrumentListView::*handlers[])(bool) = {
        &MRVInstrumentListView::instrumentListOpActionSlot, &MRVInstrumentListView::instrumentListOpActionSlot2,
        &MRVInstrumentListView::instrumentListOpActionSlot3, &MRVInstrumentListView::instrumentListOpActionSlot4};
    for (int n = 1; n <= 4; ++n) {
        QAction *action = new QAction(tr("加入自选%1").arg(n), this);
        action->setProperty(statusProperty, 0);
        connect(action, &QAction::triggered, this, handlers[n - 1]);
        contextMenu->addAction(action);
        *actions[n - 1] = action;
    }
}

MRVInstrumentListView::~MRVInstrumentListView()
{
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
    if (extractProducts)
        extractProductList();
    else
        productList.clear();
    rowHeight = 26;

    productView->setViewRect(QRect(0, 0, width(), rowHeight));
    productView->m_arrowWidth = rowHeight;
    stripFont = songti(12, false);
    productView->m_font = stripFont;

    mainView->setViewRect(QRect(0, rowHeight, width(), height() - rowHeight));
    mainView->m_rowHeight = rowHeight;
    mainView->m_arrowWidth = rowHeight;
    headerFont = songti(12, false);
    cellFont = songti(11, true);
    cellBoldFont = songti(11, true);
    mainView->m_headerFont = headerFont;
    mainView->m_textFont = cellFont;
    mainView->m_numberFont = cellBoldFont;
    applyListColors(false);
    mainView->calculateLayout();

    mainView->setInstrumentList(instrumentList, showMainTab);
    productView->setProductList(productList, showMainTab);
    update();
}

void MRVInstrumentListView::clearInstrumentList()
{
    setInstrumentList(QList<MRVInstrumentModel>(), 0, false);
}

void MRVInstrumentListView::applyListColors(bool themeColors)
{
    const bool white = styleType == 1;
    if (white) {
        productView->m_backgroundColor = QColor(219, 219, 219);
        productView->m_textColor = QColor(43, 43, 43);
        productView->m_selectedColor = QColor(181, 181, 181);
    } else {
        productView->m_backgroundColor = QColor(0, 0, 0);
        productView->m_textColor = themeColors ? QColor(255, 255, 255) : QColor(85, 170, 255);
        productView->m_selectedColor = themeColors ? QColor(85, 170, 255) : QColor(255, 255, 255);
    }
    productView->m_selectedTextColor = QColor(43, 87, 154);

    mainView->m_headerBackgroundColor = white ? QColor(245, 245, 250) : QColor(0, 0, 0);
    mainView->m_gridLineColor = QColor(128, 128, 128);
    mainView->m_oddRowColor = white ? QColor(245, 245, 250) : QColor(0, 0, 0);
    mainView->m_evenRowColor = white ? QColor(255, 255, 255) : QColor(0, 0, 0);
    mainView->m_textColor = white ? QColor(43, 87, 154) : QColor(220, 220, 0);
    mainView->m_riseColor = QColor(240, 0, 85);
    mainView->m_fallColor = white ? QColor(0, 120, 0) : QColor(0, 224, 0);
    mainView->m_flatColor = white ? QColor(0, 0, 0) : QColor(220, 220, 0);
}

void MRVInstrumentListView::setColorStyle(int theme)
{
    const int stored = styleType;
    styleType = theme;
    applyListColors(true);
    styleType = stored; // the theme itself is stored by setStyleType
}

void MRVInstrumentListView::setStyleType(int theme)
{
    styleType = theme;
}

void MRVInstrumentListView::setMenuStyle(int theme)
{
    contextMenu->setStyleSheet(QString::fromUtf8(theme == 1 ? menuStyle1 : menuStyle2));
}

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

void MRVInstrumentListView::resizeEvent(QResizeEvent *)
{
    productView->setViewRect(QRect(0, 0, width(), rowHeight));
    productView->calculateLayout();
    mainView->setViewRect(QRect(0, rowHeight, width(), height() - rowHeight));
    mainView->calculateLayout();
    update();
}

void MRVInstrumentListView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    productView->draw(&painter);
    mainView->draw(&painter);
}

void MRVInstrumentListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!productView->mousePress(event->x(), event->y()))
        mainView->mousePress(event->x(), event->y());
}

void MRVInstrumentListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!productView->mouseDoubleClick(event->x(), event->y()))
        mainView->mouseDoubleClick(event->x(), event->y());
}

void MRVInstrumentListView::wheelEvent(QWheelEvent *event)
{
    mainView->mouseWheel(event->angleDelta().y() / 8);
}

void MRVInstrumentListView::keyPressEvent(QKeyEvent *event)
{
    mainView->keyPress(event);
}

void MRVInstrumentListView::contextMenuEvent(QContextMenuEvent *)
{
}

// ---------------------------------------------------------------------------------------------
// Favourites menu

bool MRVInstrumentListView::prepareContextMenu(const QPoint &pos)
{
    if (!mainView->mousePress(pos.x(), pos.y()))
        return false;
    MRVInstrumentModel model;
    if (!mainView->getSelectedInstrument(&model))
        return false;
    QAction *others[] = {groupAction2, groupAction3, groupAction4};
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
            if (!a->isVisible()) {
                a->setProperty(statusProperty, 0);
                a->setText(tr("加入自选%1").arg(i + 2));
                a->setVisible(true);
                a->setEnabled(true);
            }
        }
    }
    for (QAction *a : menuActions())
        a->setProperty(idProperty, model.m_instrumentID);
    return true;
}

void MRVInstrumentListView::instrumentListContextMenuSlot(const QPoint &pos)
{
    if (prepareContextMenu(pos))
        contextMenu->exec(QCursor::pos());
}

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
