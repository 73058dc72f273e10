/*
 * Splits the given products by exchange into one ExchangeSelection each and edits those selections
 * until the caller reads them joined through getSelectedProducts. Clicking an exchange in the tree
 * sets m_currentSelectedIndex and refills the shared check boxes from that entry. A toggled box
 * goes through fileToggle into the entry the index names, so the index has to change before the
 * boxes do. The bulk buttons work through the boxes for the exchange on show and directly on the
 * id lists for the others.
 */
#include "form/risk/productselectdialog.h"

#include "custom/mrvmessagebox.h"
#include "form/risk/riskdialogparts.h"
#include "util/mrvlogging.h"

#include "ui_productselectdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidgetItem>
#include <QSet>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {
// Key under which setRow stores a box's product id and fileToggle reads it back; the box text
// mixes name and id, so it is not parsed.
const char productIdProperty[] = "PRODUCT_ID_PROPERTY";
}

// Refuses an id already held and leaves its place in the order alone, so filing the same tick
// twice is harmless.
bool ProductSelectDialog::ExchangeSelection::addProduct(const QString &id)
{
    if (selectedProductIds.contains(id))
        return false;
    selectedProductIds.append(id);
    return true;
}

// Returns false when the id was not held, in which case nothing changes.
bool ProductSelectDialog::ExchangeSelection::removeProduct(const QString &id)
{
    return selectedProductIds.removeOne(id);
}

ProductSelectDialog::ProductSelectDialog(const QList<ExchangeData> &exchanges, const QList<MRVProductModel> &products,
                                         const QStringList &selectedProductIds, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ProductSelectDialog)
{
    ui->setupUi(this);
    m_productGroup = new QButtonGroup(this);
    // A button group is exclusive by default, which would let only one product be ticked at a
    // time.
    m_productGroup->setExclusive(false);
    QList<QPair<QString, QString>> entries;
    for (const ExchangeData &exchange : exchanges) {
        ExchangeSelection selection;
        selection.exchange = exchange;
        for (const MRVProductModel &product : products) {
            if (product.m_exchangeID == exchange.exchangeID)
                selection.products.append(product);
        }
        // QString's operator< compares code units: upper-case ids before lower-case ones.
        std::stable_sort(selection.products.begin(), selection.products.end(),
                         [](const MRVProductModel &a, const MRVProductModel &b) { return a.m_productID < b.m_productID; });
        // Keeps the caller's order and drops ids this exchange does not have. With products a and
        // b here and the ids b, x, a given, the selection becomes b, a; x is kept only if another
        // listed exchange has it.
        for (const QString &id : selectedProductIds) {
            const bool known = std::any_of(selection.products.cbegin(), selection.products.cend(),
                                           [&id](const MRVProductModel &p) { return p.m_productID == id; });
            if (known)
                selection.selectedProductIds.append(id);
        }
        m_exchangeSelections.append(selection);
        entries.append(qMakePair(exchange.exchangeID, exchange.exchangeName));
    }
    RiskDialogParts::initCategoryTree(ui->treeExchange, tr("交易所"), entries);
    connect(ui->treeExchange, &QTreeWidget::itemClicked, this, &ProductSelectDialog::exchangeClicked);
    connect(ui->btnSelectExchange, &QPushButton::clicked, this, &ProductSelectDialog::selectedExchangeAllCheck);
    connect(ui->btnSelectAll, &QPushButton::clicked, this, &ProductSelectDialog::selectedAllExchangeAllCheck);
    connect(ui->btnClearAll, &QPushButton::clicked, this, &ProductSelectDialog::clearAllExchangeAllCheck);
}

ProductSelectDialog::~ProductSelectDialog()
{
    delete ui;
}

QStringList ProductSelectDialog::getSelectedProducts() const
{
    QStringList out;
    for (const ExchangeSelection &selection : m_exchangeSelections)
        out += selection.selectedProductIds;
    return out;
}

// Only exchange entries react; a click on any other tree item leaves the shown list as it is.
void ProductSelectDialog::exchangeClicked(QTreeWidgetItem *item, int)
{
    if (!item || item->type() != RiskDialogParts::EntryItem)
        return;
    const QString id = RiskDialogParts::entryId(item);
    // Stays -1 when no selection has the clicked id; refreshProductList then hides the rows.
    int index = -1;
    for (int i = 0; i < m_exchangeSelections.size(); ++i) {
        if (m_exchangeSelections.at(i).exchange.exchangeID == id) {
            index = i;
            break;
        }
    }
    if (index == m_currentSelectedIndex)
        return;
    // Set before the refresh, which reads it and whose setChecked calls can already file toggles
    // under it.
    m_currentSelectedIndex = index;
    refreshProductList();
}

// Reuses a box for another product. Say it showed a ticked and now takes b, which is not selected:
// setChecked(false) fires toggled, and fileToggle removes b, which the selection does not hold, so
// nothing changes.
void ProductSelectDialog::setRow(const ProductRow &row, const MRVProductModel &product, bool checked)
{
    row.checkBox->setText(product.m_productName + QLatin1Char('(') + product.m_productID + QLatin1Char(')'));
    // The id before the state: a toggle then files the id that is shown, which is already held.
    row.checkBox->setProperty(productIdProperty, product.m_productID);
    row.checkBox->setChecked(checked);
}

void ProductSelectDialog::refreshProductList()
{
    if (m_currentSelectedIndex < 0) {
        for (const ProductRow &row : m_productRows)
            row.item->setHidden(true);
        return;
    }
    // The selection as a set, looked up per row; the toggles below only confirm it, so it stays true.
    const ExchangeSelection &selection = m_exchangeSelections.at(m_currentSelectedIndex);
    const QSet<QString> selected(selection.selectedProductIds.cbegin(), selection.selectedProductIds.cend());
    const QList<MRVProductModel> products = selection.products;
    const int n = products.size();
    // Holds back repainting while many rows change; the early return above comes before this, so
    // updates are always turned on again at the end.
    ui->lstProduct->setUpdatesEnabled(false);
    // Rows are reused and surplus ones hidden, not deleted. With 3 rows and 5 products, this loop
    // refills 3 and the one further down creates rows 3 and 4; with 2 products, the third row is
    // hidden.
    for (int j = 0; j < m_productRows.size(); ++j) {
        const ProductRow &row = m_productRows.at(j);
        if (j < n) {
            row.item->setHidden(false);
            setRow(row, products.at(j), selected.contains(products.at(j).m_productID));
        } else {
            row.item->setHidden(true);
        }
    }
    const int existing = m_productRows.size();
    // The missing items in one insertion: each insertion places every item widget of the list anew,
    // so inserting them one by one cost the first show of a large exchange rows squared.
    if (n > existing)
        ui->lstProduct->addItems(QVector<QString>(n - existing).toList());
    // Row j, list item j and product j belong together; checkCurrentExchange relies on the same
    // index.
    for (int j = existing; j < n; ++j) {
        ProductRow row;
        row.item = ui->lstProduct->item(j);
        row.checkBox = new QCheckBox;
        // Runs before the connect below, so the first tick of a new box is not filed as a user's
        // change.
        setRow(row, products.at(j), selected.contains(products.at(j).m_productID));
        m_productRows.append(row);
        m_productGroup->addButton(row.checkBox, j);
        // The box itself, not sender(): finding the sender walks every connection to the dialog.
        QCheckBox *box = row.checkBox;
        connect(box, &QCheckBox::toggled, this, [this, box](bool checked) { fileToggle(box, checked); });
        // The list takes ownership of the box, which was created without a parent.
        ui->lstProduct->setItemWidget(row.item, row.checkBox);
    }
    ui->lstProduct->setUpdatesEnabled(true);
}

// Called directly rather than by a signal, sender() is null and fileToggle ignores the call.
void ProductSelectDialog::productCheckboxToggled(bool checked)
{
    fileToggle(sender(), checked);
}

void ProductSelectDialog::fileToggle(QObject *sender, bool checked)
{
    auto *box = qobject_cast<QCheckBox *>(sender);
    if (!box)
        return;
    const QString id = box->property(productIdProperty).toString();
    // A box that never went through setRow has no such property, which reads as an empty string.
    if (id.isEmpty()) {
        LOG(ERROR) << "productCheckboxToggled, 对应的checkbox的property为空";
        return;
    }
    if (m_currentSelectedIndex < 0 || m_currentSelectedIndex >= m_exchangeSelections.size()) {
        LOG(ERROR) << QStringLiteral("productCheckboxToggled, 当前m_currentSelectedIndex值不正确：%1")
                          .arg(m_currentSelectedIndex);
        return;
    }
    ExchangeSelection &selection = m_exchangeSelections[m_currentSelectedIndex];
    if (checked)
        selection.addProduct(id);
    else
        selection.removeProduct(id);
}

// Needs a shown exchange whose rows are already filled: it indexes the selections with
// m_currentSelectedIndex and the rows by product position without checking either.
void ProductSelectDialog::checkCurrentExchange(bool checked)
{
    // A copy of the list, so the id reference below stays valid while the toggles write to the
    // selections.
    const QList<MRVProductModel> products = m_exchangeSelections.at(m_currentSelectedIndex).products;
    for (int j = 0; j < products.size(); ++j) {
        const QString &id = products.at(j).m_productID;
        // Skips boxes already in the wanted state. With a and c selected out of a, b, c, ticking
        // all toggles only b, and the order becomes a, c, b.
        if (m_exchangeSelections.at(m_currentSelectedIndex).containsProduct(id) == checked)
            continue;
        m_productRows.at(j).checkBox->setChecked(checked);
        // The toggle has filed it already; this keeps the selection right should it not have fired.
        if (checked)
            m_exchangeSelections[m_currentSelectedIndex].addProduct(id);
        else
            m_exchangeSelections[m_currentSelectedIndex].removeProduct(id);
    }
}

void ProductSelectDialog::selectedExchangeAllCheck(bool)
{
    if (m_currentSelectedIndex < 0) {
        MRVMessageBox::critical(tr("选择交易所"), tr("请选择一个交易所"));
        return;
    }
    checkCurrentExchange(true);
}

// Also works before an exchange was clicked: index -1 matches no i, so all lists are filled
// directly.
void ProductSelectDialog::selectedAllExchangeAllCheck(bool)
{
    for (int i = 0; i < m_exchangeSelections.size(); ++i) {
        if (i == m_currentSelectedIndex) {
            // Goes through the boxes so that the ticks on screen follow; the other exchanges'
            // ticks are set from their lists when they are next shown.
            checkCurrentExchange(true);
            continue;
        }
        ExchangeSelection &selection = m_exchangeSelections[i];
        for (const MRVProductModel &product : selection.products)
            selection.addProduct(product.m_productID);
    }
}

// Clearing the shown exchange's list alone would leave its boxes ticked, so that one is unticked
// box by box.
void ProductSelectDialog::clearAllExchangeAllCheck(bool)
{
    for (int i = 0; i < m_exchangeSelections.size(); ++i) {
        if (i == m_currentSelectedIndex)
            checkCurrentExchange(false);
        else
            m_exchangeSelections[i].clearProducts();
    }
}
