// The product selection as the rule editor uses it: pre-selection across exchanges, the three
// selection buttons, ticking, the grouped result, and the reuse of its check boxes.
#include "custom/mrvmessagebox.h"
#include "form/risk/productselectdialog.h"

#include "ui_productselectdialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {

ExchangeData exchange(const QString &id, const QString &name)
{
    return ExchangeData{id, name};
}

// Sets just the three fields these tests rely on; the rest stay as the model's constructor leaves
// them.
MRVProductModel product(const QString &exchangeId, const QString &id, const QString &name)
{
    MRVProductModel p;
    p.m_exchangeID = exchangeId;
    p.m_productID = id;
    p.m_productName = name;
    return p;
}

// The order matters: it is the order of the tree's children and of the groups in the result, and
// the keyboard test needs SHFE directly above CZCE.
QList<ExchangeData> exchanges()
{
    return {exchange("SHFE", "上期所"), exchange("CZCE", "郑商所"), exchange("INE", "能源中心")};
}

// SHFE holds an upper-case id among lower-case ones; INE has no products.
QList<MRVProductModel> products()
{
    // The exchanges are interleaved and the ids unsorted, so any grouping or sorting the tests see
    // comes from the dialog. DCE is not among exchanges(), which makes "m" a product that can't be
    // shown or selected.
    return {product("SHFE", "rb", "螺纹钢"), product("CZCE", "SR", "白糖"), product("SHFE", "cu", "铜"),
            product("SHFE", "AU", "金"), product("CZCE", "CF", "棉花"), product("SHFE", "al", "铝"),
            product("DCE", "m", "豆粕")};
}

} // namespace

class TestProductSelectDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void form();
    void selection_data();
    void selection();
    void keyboardDoesNotSwitch();
    void screenshot();

private:
    static QTreeWidgetItem *item(ProductSelectDialog &dialog, const QString &id);
    static void click(ProductSelectDialog &dialog, QTreeWidgetItem *item);
    // The shown rows as "id" or "id+" when ticked.
    static QString shown(ProductSelectDialog &dialog);
    static QCheckBox *box(ProductSelectDialog &dialog, const QString &id);
    // Filled by the presenter as "title text", one entry per message; it outlives a single data
    // row, so selection() empties it first.
    QStringList m_boxes;
};

void TestProductSelectDialog::initTestCase()
{
    // Answers Ok at once and records the message, so a click that raises one returns to the test
    // without anybody closing a box.
    MRVMessageBox::setPresenter([this](const MRVMessageBox::Box &b) {
        m_boxes << b.title + QLatin1Char(' ') + b.text;
        return QMessageBox::Ok;
    });
}

// An empty id means the root, which is how the step "ex:" clicks it. An unknown id gives nullptr,
// and click() passes that on unchecked, so callers use ids from exchanges().
QTreeWidgetItem *TestProductSelectDialog::item(ProductSelectDialog &dialog, const QString &id)
{
    QTreeWidgetItem *root = dialog.form()->treeExchange->topLevelItem(0);
    if (id.isEmpty())
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toString() == id)
            return root->child(i);
    }
    return nullptr;
}

// Mouse events of an item view go to its viewport, and visualItemRect() is in viewport
// coordinates. The dialog must be shown first so that the item has its final place.
void TestProductSelectDialog::click(ProductSelectDialog &dialog, QTreeWidgetItem *it)
{
    QTreeWidget *tree = dialog.form()->treeExchange;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(it).center());
}

QString TestProductSelectDialog::shown(ProductSelectDialog &dialog)
{
    QListWidget *list = dialog.form()->lstProduct;
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        // Rows left over from a larger exchange stay in the list hidden: after SHFE (4 products)
        // CZCE needs 2. With none visible the result is an empty string, which the step "shown:"
        // expects for INE.
        if (list->item(i)->isHidden())
            continue;
        auto *b = qobject_cast<QCheckBox *>(list->itemWidget(list->item(i)));
        out << b->property("PRODUCT_ID_PROPERTY").toString() + (b->isChecked() ? "+" : "");
    }
    return out.join(',');
}

// Finds a box among the visible rows alone, since a hidden row may still carry an id from an
// earlier exchange; nullptr when the product isn't shown.
QCheckBox *TestProductSelectDialog::box(ProductSelectDialog &dialog, const QString &id)
{
    QListWidget *list = dialog.form()->lstProduct;
    for (int i = 0; i < list->count(); ++i) {
        auto *b = qobject_cast<QCheckBox *>(list->itemWidget(list->item(i)));
        if (!list->item(i)->isHidden() && b->property("PRODUCT_ID_PROPERTY").toString() == id)
            return b;
    }
    return nullptr;
}

void TestProductSelectDialog::form()
{
    ProductSelectDialog dialog(exchanges(), products(), {}, nullptr);
    Ui::ProductSelectDialog *ui = dialog.form();
    QCOMPARE(dialog.size(), QSize(765, 562));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("选择品种"));
    QVERIFY(ui->treeExchange->isHeaderHidden());
    QCOMPARE(ui->treeExchange->maximumWidth(), 200);
    QCOMPARE(ui->treeExchange->selectionMode(), QAbstractItemView::SingleSelection);
    QTreeWidgetItem *root = ui->treeExchange->topLevelItem(0);
    QCOMPARE(ui->treeExchange->topLevelItemCount(), 1);
    QCOMPARE(root->text(0), QStringLiteral("交易所"));
    // The item type tells the root (0) from the exchanges (1).
    QCOMPARE(root->type(), 0);
    QVERIFY(root->isExpanded());
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i) {
        QCOMPARE(root->child(i)->type(), 1);
        names << root->child(i)->text(0) + ':' + root->child(i)->data(0, Qt::UserRole).toString();
    }
    QCOMPARE(names.join(' '), QStringLiteral("上期所:SHFE 郑商所:CZCE 能源中心:INE"));
    QCOMPARE(ui->btnSelectExchange->text(), QStringLiteral("全选当前交易所"));
    QCOMPARE(ui->btnSelectAll->text(), QStringLiteral("全选所有交易所"));
    QCOMPARE(ui->btnClearAll->text(), QStringLiteral("清空"));
    QVERIFY(ui->okButton->isDefault());
    // Nothing is listed until an exchange is clicked.
    QCOMPARE(ui->lstProduct->count(), 0);

    // No exchanges: the root alone, OK gives nothing.
    ProductSelectDialog empty({}, products(), {QString()}, nullptr);
    QCOMPARE(empty.form()->treeExchange->topLevelItem(0)->childCount(), 0);
    QVERIFY(empty.getSelectedProducts().isEmpty());
}

void TestProductSelectDialog::selection_data()
{
    QTest::addColumn<QStringList>("preselected");
    // Steps: "ex:ID" clicks an exchange ("ex:" the root), "tick:ID" / "untick:ID" a shown box,
    // "one", "all", "clear" the three buttons, "shown:..." checks the shown rows.
    QTest::addColumn<QStringList>("steps");
    // Comma-joined ids, order included: groups follow exchanges(), and within a group the ids
    // stand in the order they were ticked.
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("boxes");

    // Of the six ids "", "zz" and "m" drop out. SHFE keeps cu before AU as pre-selected, though
    // the rows are shown sorted, and SR follows in the CZCE group.
    QTest::newRow("pre-selection across exchanges, unknown and empty ids dropped")
        << QStringList{"cu", "", "SR", "zz", "AU", "m"} << QStringList{"ex:SHFE", "shown:AU+,al,cu+,rb"}
        << "cu,AU,SR" << "";
    // The sort is case-sensitive; ignoring case, "al" would come before "AU".
    QTest::newRow("upper before lower case") << QStringList{} << QStringList{"ex:SHFE", "shown:AU,al,cu,rb"} << ""
                                             << "";
    QTest::newRow("select the exchange without a current one")
        << QStringList{"cu"} << QStringList{"one"} << "cu" << "选择交易所 请选择一个交易所";
    // cu was ticked already and stays first; the rest of SHFE follows in sorted order (AU, al,
    // rb), then CZCE.
    QTest::newRow("select all without a current one") << QStringList{"cu"} << QStringList{"all"}
                                                      << "cu,AU,al,rb,CF,SR" << "";
    QTest::newRow("clear without a current one") << QStringList{"cu", "SR"} << QStringList{"clear"} << "" << "";
    QTest::newRow("select the current exchange keeps earlier ticks first")
        << QStringList{"rb"} << QStringList{"ex:SHFE", "one", "shown:AU+,al+,cu+,rb+"} << "rb,AU,al,cu" << "";
    // SR precedes CF because it was ticked earlier, but the SHFE group still comes first although
    // CZCE is current.
    QTest::newRow("select all with a current one")
        << QStringList{"SR"} << QStringList{"ex:CZCE", "all", "shown:CF+,SR+"} << "AU,al,cu,rb,SR,CF" << "";
    QTest::newRow("clear with a current one") << QStringList{"SR", "cu"} << QStringList{"ex:SHFE", "clear", "shown:AU,al,cu,rb"}
                                              << "" << "";
    QTest::newRow("untick and retick moves to the end")
        << QStringList{"cu", "rb"} << QStringList{"ex:SHFE", "untick:cu", "tick:cu"} << "rb,cu" << "";
    // Ticked as SR, rb, CF: the SHFE group gives rb, then CZCE gives SR and CF in tick order.
    QTest::newRow("result grouped by exchange")
        << QStringList{} << QStringList{"ex:CZCE", "tick:SR", "ex:SHFE", "tick:rb", "ex:CZCE", "tick:CF"}
        << "rb,SR,CF" << "";
    QTest::newRow("switching keeps each exchange's ticks")
        << QStringList{"SR"}
        << QStringList{"ex:SHFE", "tick:al", "ex:CZCE", "shown:CF,SR+", "ex:INE", "shown:", "ex:SHFE", "shown:AU,al+,cu,rb"}
        << "al,SR" << "";
    QTest::newRow("root and the shown exchange change nothing")
        << QStringList{} << QStringList{"ex:SHFE", "tick:cu", "ex:", "shown:AU,al,cu+,rb", "ex:SHFE", "shown:AU,al,cu+,rb"}
        << "cu" << "";
    QTest::newRow("root first leaves no current exchange")
        << QStringList{} << QStringList{"ex:", "shown:", "one"} << "" << "选择交易所 请选择一个交易所";
}

void TestProductSelectDialog::selection()
{
    QFETCH(QStringList, preselected);
    QFETCH(QStringList, steps);
    QFETCH(QString, result);
    QFETCH(QString, boxes);

    m_boxes.clear();
    ProductSelectDialog dialog(exchanges(), products(), preselected, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    Ui::ProductSelectDialog *ui = dialog.form();
    for (const QString &step : steps) {
        // Everything after the first colon: "ex:SHFE" gives "SHFE", while "ex:" and "one" give an
        // empty string.
        const QString arg = step.section(':', 1);
        if (step.startsWith("ex:")) {
            click(dialog, item(dialog, arg));
        } else if (step.startsWith("tick:") || step.startsWith("untick:")) {
            QCheckBox *b = box(dialog, arg);
            QVERIFY2(b, qPrintable(step));
            // A click only toggles, so the box must start in the opposite state: ticked before
            // "untick:", clear before "tick:".
            QCOMPARE(b->isChecked(), step.startsWith("untick:"));
            // Aims near the left edge, at the indicator; the centre of a box stretched wider than
            // its text could miss the clickable part.
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2));
        } else if (step == "one") {
            QTest::mouseClick(ui->btnSelectExchange, Qt::LeftButton);
        } else if (step == "all") {
            QTest::mouseClick(ui->btnSelectAll, Qt::LeftButton);
        } else if (step == "clear") {
            QTest::mouseClick(ui->btnClearAll, Qt::LeftButton);
        } else if (step.startsWith("shown:")) {
            QCOMPARE(shown(dialog), arg);
        }
        // The boxes are reused: never more than the largest exchange (SHFE, 4 products) needs.
        QVERIFY(dialog.productRowCount() <= 4);
    }
    QCOMPARE(m_boxes.join('|'), boxes);
    // Read while the dialog is still open: the selection is up to date after each step and doesn't
    // wait for OK.
    QCOMPARE(dialog.getSelectedProducts().join(','), result);
    QTest::mouseClick(ui->okButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // Cancel closes rejected; the caller then keeps its field.
    ProductSelectDialog other(exchanges(), products(), preselected, nullptr);
    other.show();
    QTest::mouseClick(other.form()->cancelButton, Qt::LeftButton);
    QCOMPARE(other.result(), int(QDialog::Rejected));
}

// The tree's current item and the exchange whose products are listed are separate: an arrow key
// moves the first, and a mouse click is needed to change the second.
void TestProductSelectDialog::keyboardDoesNotSwitch()
{
    ProductSelectDialog dialog(exchanges(), products(), {}, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    click(dialog, item(dialog, "CZCE"));
    QCOMPARE(shown(dialog), QStringLiteral("CF,SR"));
    QTreeWidget *tree = dialog.form()->treeExchange;
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Up);
    // Proves that the key reached the tree; otherwise the unchanged list below would show nothing.
    QCOMPARE(tree->currentItem(), item(dialog, "SHFE"));
    QCOMPARE(shown(dialog), QStringLiteral("CF,SR"));
}

void TestProductSelectDialog::screenshot()
{
    ProductSelectDialog dialog(exchanges(), products(), {"cu", "AU"}, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    click(dialog, item(dialog, "SHFE"));
    // The directory macro is a string literal joined to the file name at compile time. save()
    // doesn't create directories, so a missing one fails the test.
    QVERIFY(dialog.grab().save(QStringLiteral(KORVEL_SCREENSHOT_DIR "/product-select-dialog.png")));
}

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestProductSelectDialog)
#include "tst_productselectdialog.moc"
