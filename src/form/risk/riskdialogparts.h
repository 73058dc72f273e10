#pragma once

#include "model/mrvriskaccountdata.h"
#include "model/mrvriskrule.h"
#include "model/mrvrisktemplate.h"
#include "rest/mrvhttprisk.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QLineEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// What the risk dialogs share: the category tree, the rule tables, the amount fields, the risk-data
// save and the judgement of a user-centre reply. The dialogs differ only in the parameters.
namespace RiskDialogParts {

// Tree item types: the one root, and one child per category (or exchange).
enum TreeItemType { RootItem = 0, EntryItem = 1 };

// descText with "{1}".."{4}" replaced by the non-empty values; a placeholder whose value is empty stays.
QString fillRuleDescription(const QString &descText, const QString &p1, const QString &p2, const QString &p3,
                            const QString &p4);

// A root of type 0 titled rootText with one type-1 child per (id, name) entry, the id as user-role
// data; style "windows", hidden header, single item selection, fully expanded. The caller connects
// itemClicked: only a mouse click changes what the dialog shows.
void initCategoryTree(QTreeWidget *tree, const QString &rootText, const QList<QPair<QString, QString>> &entries);
// Whether item stands for the same entry as current: the same type and, for entries, the same id.
bool isCurrentCategory(const QTreeWidgetItem *current, const QTreeWidgetItem *item);
// The user-role id of a type-1 item.
QString entryId(const QTreeWidgetItem *item);

// The settings of the rule tables: delegate, selection colour, bold headings, one whole row at a
// time, no editing, stretched columns, per-pixel scrolling, no keyboard focus.
void initRuleTable(QTableWidget *table, const QStringList &headings);
// Clears the table and writes one row per rule: column 0 the matching template's description with
// the rule's values, column 1 (when the table has it) the comment. A template matches by subtype,
// and by type too when matchType is set; the last match wins; an unmatched rule keeps an empty row.
void fillRuleTable(QTableWidget *table, const QList<MRVRiskRule> &rules, const QList<MRVRiskTemplate> &templates,
                   bool matchType);
// The row of the table's first selected cell, -1 without a selection (after a critical box with the
// title and text) or when the row lies past the rowCount rules the table was filled from.
int selectedRuleRow(const QTableWidget *table, int rowCount, const QString &title, const QString &text);

// Shows amount (amountText) and reads what is typed as every number box does (MRVTypedNumberBox,
// a whole amount: digits only; a key that cannot belong to it is kept, and the text is then no
// amount), at most typedLength characters, or as many as the shown amount has, so that no stored
// amount is cut.
void initAmountEdit(QLineEdit *edit, double amount, int typedLength);
// A stored amount as the field shows it: its whole part, truncated toward zero, at full width.
QString amountText(double amount);
// When a reply carries the account's stored record (a success, or a refusal such as
// "该账户已有风控数据"), that record is the one the next OK changes: it goes into *record, and the
// fields the user has not typed in show its amounts, while typed ones keep what the user typed.
// True when the reply carried a record.
bool adoptStoredRecord(const MRVRiskAccountDataResult &reply, MRVRiskAccountData *record, QLineEdit *baseCapital,
                       QLineEdit *credit, int typedLength);
// A typed amount: the whole number of the text (MRVTypedNumber::readWhole); false for none.
bool readAmount(const QString &text, double *amount);

// Stores an account's risk data, new (stored null: riskaccountdata/add with the user and account
// ids) or changed (riskaccountdata/update keeping the stored ids), with valid 1, under a loading
// indicator over parent. A failure is shown under "风控数据登录" / "风控数据更新"; the result is returned.
MRVRiskAccountDataResult saveRiskAccountData(QWidget *parent, const MRVRiskAccountData *stored, qint64 accountId,
                                             const QString &baseCapitalText, const QString &creditText);
// The title of the risk-data boxes of a mode.
QString riskDataTitle(bool update);

// True on status 200 with code 0; otherwise a critical box titled title with the failure's text (a
// read's words when read is set).
bool judgeReply(const MRVHttpResult &result, const QString &title, bool read = false);

} // namespace RiskDialogParts
