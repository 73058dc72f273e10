#pragma once

#include "message/quote/exchangedata.h"
#include "model/mrvproductmodel.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QListWidgetItem;
class QTreeWidgetItem;

namespace Ui {
class ProductSelectDialog;
}

// Picks, exchange by exchange, the products of a risk rule's product condition. Works on the lists
// it is given only; the selection lives until the dialog goes. The product rows are check boxes
// reused across exchanges, never more than the largest exchange shown needs.
class ProductSelectDialog : public QDialog
{
    Q_OBJECT
public:
    ProductSelectDialog(const QList<ExchangeData> &exchanges, const QList<MRVProductModel> &products,
                        const QStringList &selectedProductIds, QWidget *parent);
    ~ProductSelectDialog() override;

    // Every exchange's selected ids in tree order, each exchange's in the order selected.
    QStringList getSelectedProducts() const;

    Ui::ProductSelectDialog *form() const { return ui; }
    // How many check boxes the list holds (shown or hidden).
    int productRowCount() const { return m_productRows.size(); }

    struct ProductRow
    {
        QListWidgetItem *item = nullptr;
        QCheckBox *checkBox = nullptr;
    };

    struct ExchangeSelection
    {
        ExchangeData exchange;
        QList<MRVProductModel> products; // this exchange's, ascending by id (code units)
        QStringList selectedProductIds;

        bool addProduct(const QString &id);
        bool removeProduct(const QString &id);
        bool containsProduct(const QString &id) const { return selectedProductIds.contains(id); }
        void clearProducts() { selectedProductIds.clear(); }
    };

public slots:
    void exchangeClicked(QTreeWidgetItem *item, int column);
    void productCheckboxToggled(bool checked);
    void selectedExchangeAllCheck(bool checked);
    void selectedAllExchangeAllCheck(bool checked);
    void clearAllExchangeAllCheck(bool checked);

private:
    void refreshProductList();
    void setRow(const ProductRow &row, const MRVProductModel &product, bool checked);
    // What productCheckboxToggled does for the box that toggled.
    void fileToggle(QObject *box, bool checked);
    // Ticks (or unticks) the shown exchange's boxes; each toggle files the change.
    void checkCurrentExchange(bool checked);

    Ui::ProductSelectDialog *ui = nullptr;
    QList<ProductRow> m_productRows;
    // Holds the product boxes, not exclusive. Without a group an unchecked box looks for its
    // siblings among every child of the list's viewport, which made a switch cost rows squared.
    QButtonGroup *m_productGroup = nullptr;
    int m_currentSelectedIndex = -1;
    QList<ExchangeSelection> m_exchangeSelections;
};
