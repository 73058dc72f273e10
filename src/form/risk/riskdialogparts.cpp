/*
 * Builds and fills the widgets the risk dialogs have in common, and stores an account's base
 * capital and credit. Amounts pass through amountText on their way to a field and through
 * readAmount on their way back; the save compares the field with amountText again to tell an
 * edited field from an untouched one. Nothing is kept between calls: all state lives in the
 * widgets and records passed in.
 */
#include "form/risk/riskdialogparts.h"

#include "custom/itemdelegate.h"
#include "custom/mrvledgeradd.h"
#include "custom/loadingwidget.h"
#include "custom/mrvmessagebox.h"
#include "custom/mrvtypednumberbox.h"
#include "service/mrvusermanager.h"
#include "service/mrvwriteledger.h"
#include "service/risk/mrvuserriskmanager.h"
#include "rest/mrvhttpresulttext.h"
#include "util/mrvtypednumber.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <limits>

namespace RiskDialogParts {

// Works on a copy, from {1} to {4}, each pass over the result of the one before. With "Loss over
// {1} within {2}", p1 "500" and p2 empty, the text becomes "Loss over 500 within {2}", so a
// missing value stays visible.
QString fillRuleDescription(const QString &descText, const QString &p1, const QString &p2, const QString &p3,
                            const QString &p4)
{
    QString text = descText;
    const QString values[4] = {p1, p2, p3, p4};
    for (int n = 0; n < 4; ++n) {
        if (!values[n].isEmpty())
            text.replace(QStringLiteral("{%1}").arg(n + 1), values[n], Qt::CaseSensitive);
    }
    return text;
}

void initCategoryTree(QTreeWidget *tree, const QString &rootText, const QList<QPair<QString, QString>> &entries)
{
    // setStyle does not take the style over: the tree owns it as a child.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("windows"))) {
        style->setParent(tree);
        tree->setStyle(style);
    }
    tree->setLineWidth(1);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Passing the tree or the root as parent both inserts the item and hands over its ownership.
    // The root gets no user-role data, so entryId on it gives an empty string.
    auto *root = new QTreeWidgetItem(tree, QStringList(rootText), RootItem);
    for (const auto &entry : entries) {
        auto *item = new QTreeWidgetItem(root, QStringList(entry.second), EntryItem);
        item->setData(0, Qt::UserRole, entry.first);
    }
    tree->expandAll();
}

bool isCurrentCategory(const QTreeWidgetItem *current, const QTreeWidgetItem *item)
{
    // A null on either side counts as no match, which also keeps entryId from being called on a
    // null item.
    if (!current || !item || current->type() != item->type())
        return false;
    if (current->type() == RootItem)
        return true;
    return entryId(current) == entryId(item);
}

QString entryId(const QTreeWidgetItem *item)
{
    return item->data(0, Qt::UserRole).toString();
}

void initRuleTable(QTableWidget *table, const QStringList &headings)
{
    // setItemDelegate does not take ownership, so the table is made the delegate's parent and
    // deletes it with itself.
    auto *delegate = new ItemDelegate(table);
    delegate->setUseBackgroundAsHighlight(false);
    table->setItemDelegate(delegate);
    table->setStyleSheet(QStringLiteral("selection-background-color:  rgb(255, 153, 51);"));
    // The columns must exist before the heading loop, since a heading for a column out of range is
    // not taken. The count also decides later whether fillRuleTable writes comments: one column
    // gets descriptions only.
    table->setColumnCount(headings.size());
    QFont font = table->font();
    font.setBold(true);
    font.setPointSize(10);
    for (int c = 0; c < headings.size(); ++c) {
        auto *heading = new QTableWidgetItem(headings.at(c));
        heading->setFont(font);
        table->setHorizontalHeaderItem(c, heading);
    }
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(true);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setHighlightSections(false);
}

int selectedRuleRow(const QTableWidget *table, int rowCount, const QString &title, const QString &text)
{
    // selectedItems lists only cells that hold an item, so a row that fillRuleTable left empty
    // counts as no selection and brings up the box. A row past the end returns -1 silently: with
    // rowCount 3, row 2 is returned and row 3 is not.
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    if (selected.isEmpty()) {
        MRVMessageBox::critical(title, text);
        return -1;
    }
    const int row = selected.first()->row();
    return row < rowCount ? row : -1;
}

void fillRuleTable(QTableWidget *table, const QList<MRVRiskRule> &rules, const QList<MRVRiskTemplate> &templates,
                   bool matchType)
{
    const bool withComment = table->columnCount() > 1;
    // One layout pass for the whole refill instead of one per cell.
    table->setUpdatesEnabled(false);
    table->clearContents();
    // Unmatched rules get a row too; skipping them would shift the later rows away from their
    // rules, and a selected row would no longer be an index into the list.
    table->setRowCount(rules.size());
    for (int row = 0; row < rules.size(); ++row) {
        const MRVRiskRule &rule = rules.at(row);
        // The last matching template wins, so search from the end.
        for (int t = templates.size() - 1; t >= 0; --t) {
            const MRVRiskTemplate &tpl = templates.at(t);
            if (tpl.actionSubtype != rule.actionSubtype || (matchType && tpl.actionType != rule.actionType))
                continue;
            table->setItem(row, 0,
                           new QTableWidgetItem(fillRuleDescription(tpl.descText, rule.param1Value, rule.param2Value,
                                                                    rule.param3Value, rule.param4Value)));
            if (withComment)
                table->setItem(row, 1, new QTableWidgetItem(rule.comment));
            break;
        }
    }
    table->setUpdatesEnabled(true);
}

namespace {

// setText also clears the modified flag, so an amount shown by the program still counts as
// untouched in adoptStoredRecord. The final limit is the larger of two lengths: with typedLength
// 12, a 15-digit amount allows 15 characters and a 4-digit one allows 12.
void showAmount(QLineEdit *edit, double amount, int typedLength)
{
    // The form's own limit would cut the text while it is set: lift it first.
    edit->setMaxLength(32767);
    edit->setText(amountText(amount));
    edit->setMaxLength(qMax(typedLength, edit->text().size()));
}

} // namespace

void initAmountEdit(QLineEdit *edit, double amount, int typedLength)
{
    showAmount(edit, amount, typedLength);
    MRVTypedNumberBox::install(edit, MRVTypedNumberBox::Amount);
}

bool adoptStoredRecord(const MRVRiskAccountDataResult &reply, MRVRiskAccountData *record, QLineEdit *baseCapital,
                       QLineEdit *credit, int typedLength)
{
    // An id of 0 means the reply carried no record; *record and both fields then stay as they
    // were.
    if (reply.data.id == 0)
        return false;
    *record = reply.data;
    // Shown, an untouched field leaves the stored amount as it is; typing marks a field modified.
    if (!baseCapital->isModified())
        showAmount(baseCapital, record->accountBaseCapital, typedLength);
    if (!credit->isModified())
        showAmount(credit, record->accountCredit, typedLength);
    return true;
}

QString amountText(double amount)
{
    // Beyond 64 bits (or not a number) there is no whole part to show; the field shows 0.
    const double whole = std::trunc(amount);
    // The bound sits just under 2^63, about 9.22e18, so the cast below cannot overflow. 1234.56
    // gives "1234" and -0.75 gives "0".
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18)
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(whole));
}

bool readAmount(const QString &text, double *amount)
{
    qint64 whole = 0;
    if (!MRVTypedNumber::readWhole(text, &whole))
        return false;
    *amount = static_cast<double>(whole);
    return true;
}

QString riskDataTitle(bool update)
{
    return update ? QStringLiteral("风控数据更新") : QStringLiteral("风控数据登录");
}

MRVRiskAccountDataResult saveRiskAccountData(QWidget *parent, const MRVRiskAccountData *stored, qint64 accountId,
                                             const QString &baseCapitalText, const QString &creditText)
{
    // A field left as shown keeps the stored amount, fraction and all; the field shows only
    // its whole part. A field read that holds no amount (emptied, or "1e3") is refused, never 0 or 13.
    const bool readBase = !stored || baseCapitalText != amountText(stored->accountBaseCapital);
    // Example: a stored 1000.75 is shown as "1000". If the text is still "1000", the field is not
    // read and 1000.75 is sent back; if it is "2000", it is read and replaces the amount. Without
    // a stored record both fields are read.
    const bool readCredit = !stored || creditText != amountText(stored->accountCredit);
    double base = 0;
    double credit = 0;
    // When the base capital cannot be read the credit is not looked at, so the user gets one
    // message at a time. Nothing has been sent yet.
    const bool baseRead = !readBase || readAmount(baseCapitalText, &base);
    if (!baseRead || (readCredit && !readAmount(creditText, &credit))) {
        MRVMessageBox::critical(QStringLiteral("输入参数"), !baseRead ? QStringLiteral("请输入期初资金")
                                                                      : QStringLiteral("请输入优先资金"));
        return MRVRiskAccountDataResult();
    }
    MRVUserManager *user = MRVUserManager::instance();
    MRVRiskAccountData record;
    // Starting from the stored record carries its id and the fields this form does not show into
    // the update.
    if (stored) {
        record = *stored;
    } else {
        record.userId = user->getUserId();
        record.accountId = accountId;
    }
    if (readBase)
        record.accountBaseCapital = base;
    if (readCredit)
        record.accountCredit = credit;
    record.valid = 1;

    MRVRiskAccountDataResult result;
    if (stored) {
        {
            LoadingGuard loading(parent);
            result = MRVHttpRisk::updateRiskAccountData(record, user->getToken());
        }
        judgeReply(result, riskDataTitle(true));
        return result;
    }
    // An add: through the session's ledger, so that one whose answer never came is not stored twice.
    const QString title = riskDataTitle(false);
    const auto asked = MRVLedgerAdd::add(parent, MRVUserRiskManager::accountDataAddPath(), record, title,
                                         QStringLiteral("上次登录的风控数据没有收到用户中心的答复，现在还没有保存，但稍后仍可能保存。"
                                                        "再次登录，它可能保存两次。仍要再次登录吗？"));
    if (!asked)
        return result;
    const MRVWriteLedger::Added<MRVRiskAccountData> &added = *asked;
    if (added.outcome == MRVWriteLedger::Unreadable) {
        MRVMessageBox::critical(title, QStringLiteral("无法确认上次登录的风控数据是否已经保存，请稍后再试"));
        return result;
    }
    // The cast assigns only the reply part of the result; the record has to be copied separately.
    static_cast<MRVHttpResult &>(result) = added.head;
    result.data = added.stored;
    if (!added.isStored()) {
        QString text = MRVHttpResultText::failureText(added.head);
        if (added.outcome == MRVWriteLedger::Unsure)
            text = MRVLedgerAdd::unansweredText() + QLatin1Char('\n') + QStringLiteral("风控数据可能已经保存，请重新打开后核对");
        MRVMessageBox::critical(title, text);
        return result;
    }
    // Example: an earlier add sent 1000 and got no answer, and the form now says 2000. The late
    // record holds 1000, so an update under its id brings it to 2000. Equal amounts need no second
    // request.
    if (added.late && (added.stored.accountBaseCapital != record.accountBaseCapital
                       || added.stored.accountCredit != record.accountCredit)) {
        // Stored late as first sent: changed to what the form now says.
        MRVRiskAccountData wanted = added.stored;
        wanted.accountBaseCapital = record.accountBaseCapital;
        wanted.accountCredit = record.accountCredit;
        LoadingGuard loading(parent);
        const MRVRiskAccountDataResult updated = MRVHttpRisk::updateRiskAccountData(wanted, user->getToken());
        // Closed by hand, because judgeReply may open a box while the guard is still in scope.
        loading.close();
        if (!judgeReply(updated, riskDataTitle(true)))
            return result; // the record as stored is adopted; the form keeps what was typed
        // A reply with id 0 carries no record, so what was just sent stands in for it.
        result.data = updated.data.id ? updated.data : wanted;
    }
    return result;
}

bool judgeReply(const MRVHttpResult &result, const QString &title, bool read)
{
    if (result.isSuccess())
        return true;
    MRVMessageBox::critical(title, read ? MRVHttpResultText::readFailureText(result) : MRVHttpResultText::failureText(result));
    return false;
}

} // namespace RiskDialogParts
