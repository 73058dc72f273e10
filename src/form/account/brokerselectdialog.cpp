/*
 * Fills one table of brokers per server type and turns clicks into the dialog's public selection
 * fields. A broker cell carries its whole broker as item data, so clicking it fills the entry list
 * without a lookup, and clicking an entry sets the chosen entry and enables OK. The custom table
 * alone is rebuilt while the dialog is open: after a save or delete its groups are gathered again
 * from the user manager and the broker info manager, and the entry list is emptied.
 */
#include "form/account/brokerselectdialog.h"

#include "custom/mrventerbutton.h"
#include "custom/loadingwidget.h"
#include "form/account/custombrokerdialog.h"
#include "custom/mrvmessagebox.h"
#include "service/mrvmasterdatamanager.h"
#include "manager/mrvtraderdatamanager.h"
#include "service/mrvusermanager.h"
#include "rest/mrvhttpresulttext.h"
#include "rest/mrvhttpusercenter.h"
#include "util/mrvstartupvalues.h"
#include "ui_brokerselectdialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTabBar>
#include <QTableWidget>

using BrokerGroups = QList<MRVBrokerInfoManager::BrokerInfoByPinYin>;

namespace {

const QString customCode = QStringLiteral("CUSTOM");
// One past the role that holds the cell kind, so a broker cell can keep both its kind and its
// broker.
constexpr int brokerRole = Qt::UserRole + 1;

// The kind stored under Qt::UserRole is what brokerItemClickedSlot reads to tell a letter cell
// from a broker cell.
QTableWidgetItem *cell(const QString &text, int kind, const QColor &colour, const QFont &font)
{
    auto *item = new QTableWidgetItem(text);
    item->setData(Qt::UserRole, kind);
    item->setForeground(colour);
    item->setFont(font);
    return item;
}

// The trading-competition brokers of the VAVUDU list carry a code as their name.
void renameCompetitionBrokers(BrokerGroups &groups)
{
    for (MRVBrokerInfoManager::BrokerInfoByPinYin &group : groups) {
        // Only the groups under A are searched; one of these codes filed under another initial
        // would keep its name.
        if (group.initial != QLatin1Char('A'))
            continue;
        for (MRVBrokerInfoManager::BrokerInfoByName &broker : group.entries) {
            if (broker.name == QLatin1String("AQBMNDS_1"))
                broker.name = QObject::tr("期报模拟大赛_1");
            else if (broker.name == QLatin1String("AQBMNDS_2"))
                broker.name = QObject::tr("期报模拟大赛_2");
        }
    }
}

// Three brokers fit in a row and each group starts a new one, so a group's size is divided by 3,
// rounding up: 3 brokers give (3 + 2) / 3 = 1 row, 4 give 2. placeGroups must wrap by the same
// rule, or its cells would miss the rows set from this count.
int rowCount(const BrokerGroups &groups)
{
    int rows = 0;
    for (const auto &group : groups)
        rows += (group.entries.size() + 2) / 3;
    return rows;
}

} // namespace

BrokerSelectDialog::BrokerSelectDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BrokerSelectDialog>())
{
    ui->setupUi(this);
    MRVEnterButton::install(this, ui->okButton);
    ui->lstBrokerDetail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(ui->lstBrokerDetail, &QListWidget::itemClicked, this, &BrokerSelectDialog::entryItemClickedSlot);
    connect(ui->btnCustomServerAdd, &QPushButton::clicked, this, &BrokerSelectDialog::addCustomServerClickedSlot);
    connect(ui->btnCustomServerUpdate, &QPushButton::clicked, this, &BrokerSelectDialog::updateCustomServerClickedSlot);
    connect(ui->btnCustomServerDelete, &QPushButton::clicked, this, &BrokerSelectDialog::deleteCustomServerClickedSlot);
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // On the bar alone: a style sheet on the tab widget would style every table cell it paints.
    ui->tabBroker->tabBar()->setStyleSheet(tr("QTabBar::tab{width:%1}").arg(int(100 * displayScale)));

    // Fetched once and filtered for each tab. Tabs appear in the order of the server types, and a
    // type whose code matches none of the branches gets no tab.
    const BrokerGroups all = MRVBrokerInfoManager::getInstance()->getBrokerInfoByPinYin();
    for (const MRVMasterDataManager::CtpServerType &type : MRVMasterDataManager::instance()->getCtpServerTypes()) {
        if (type.code == customCode) {
            addCustomTab(type.name, all);
        } else if (type.code == QLatin1String("DEZ") || type.code == QLatin1String("VAVUDU")
                   || type.code == QLatin1String("QS")) {
            BrokerGroups groups;
            for (const auto &group : all) {
                if (group.defGroup == type.code)
                    groups << group;
            }
            // Renamed before the table is filled, so both the cell text and the selectedBroker
            // taken from the cell carry the new name.
            if (type.code == QLatin1String("VAVUDU"))
                renameCompetitionBrokers(groups);
            addTab(type.name, groups);
        }
    }
}

BrokerSelectDialog::~BrokerSelectDialog() = default;

// Returns the table so that addCustomTab can keep it for later rebuilds. Page, layout and table
// are owned through their Qt parents.
QTableWidget *BrokerSelectDialog::addTab(const QString &caption, const BrokerGroups &groups)
{
    auto *page = new QWidget(this);
    auto *layout = new QGridLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableWidget(page);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
    layout->addWidget(table, 0, 0);
    // itemClicked is sent only for cells that hold an item, so the unfilled cells after a group's
    // last broker do not react.
    connect(table, &QTableWidget::itemClicked, this, &BrokerSelectDialog::brokerItemClickedSlot);
    fillBrokerTable(table, groups);
    page->setLayout(layout);
    ui->tabBroker->addTab(page, caption);
    return table;
}

void BrokerSelectDialog::addCustomTab(const QString &caption, const BrokerGroups &fetched)
{
    customTable = addTab(caption, customGroups(fetched));
}

BrokerGroups BrokerSelectDialog::customGroups(const BrokerGroups &fetched)
{
    // The two lists are joined, not merged: the user's own groups take the top rows, and an
    // initial found in both sources shows up twice.
    return MRVUserManager::instance()->getBrokerInfoByPinYin() + collectRhJysGroups(fetched);
}

BrokerGroups BrokerSelectDialog::collectRhJysGroups(const BrokerGroups &fetched)
{
    BrokerGroups groups;
    for (const auto &group : fetched) {
        if (group.defGroup == QLatin1String("RH") || group.defGroup == QLatin1String("JYS"))
            groups << group;
    }
    return groups;
}

void BrokerSelectDialog::fillBrokerTable(QTableWidget *table, const BrokerGroups &groups)
{
    const int rows = rowCount(groups);
    // The rows must exist before placeGroups runs, because it only sets the columns and then
    // places items by row number.
    table->setRowCount(rows);
    if (rows < 1) {
        table->clear();
        return;
    }
    placeGroups(table, groups);
}

void BrokerSelectDialog::placeGroups(QTableWidget *table, const BrokerGroups &groups)
{
    // Column 0 holds the letter at a fixed width; columns 1 to 3 hold brokers and share the
    // remaining width.
    table->setColumnCount(4);
    table->setColumnWidth(0, 20);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int column = 1; column < 4; ++column)
        header->setSectionResizeMode(column, QHeaderView::Stretch);

    QFont font;
    font.setPointSize(12);
    int row = 0;
    for (const auto &group : groups) {
        table->setItem(row, 0, cell(QString(group.initial), LetterCell, QColor(Qt::blue), font));
        int column = 1;
        for (const auto &broker : group.entries) {
            // Wraps just before a broker is placed, not after the third. In a group of 4 the first
            // three fill columns 1 to 3 and leave column at 4, so the fourth goes to column 1 of
            // the next row; a group of 3 never wraps and leaves no blank row.
            if (column > 3) {
                column = 1;
                ++row;
            }
            QTableWidgetItem *item = cell(broker.name, BrokerCell, QColor(Qt::black), font);
            // The copy includes the broker's trade-server entries, which the click handler lists
            // and also collects into groupBrokers.
            item->setData(brokerRole, QVariant::fromValue(broker));
            table->setItem(row, column++, item);
        }
        // Steps past the group's last row, so the next letter starts a row of its own.
        ++row;
    }
}

void BrokerSelectDialog::refreshCustomTable()
{
    // Stays null when the server types hold no CUSTOM type.
    if (!customTable)
        return;
    // placeGroups overwrites only the cells it fills, so without this an old broker could stay
    // clickable behind a group that became shorter.
    customTable->clearContents();
    const BrokerGroups groups = customGroups(MRVBrokerInfoManager::getInstance()->getBrokerInfoByPinYin());
    const int rows = rowCount(groups);
    customTable->setRowCount(rows);
    if (rows == 0)
        return;
    placeGroups(customTable, groups);
}

// Disables OK together with emptying the list, so it cannot be clicked until an entry is chosen
// again. The selection fields keep their last values.
void BrokerSelectDialog::clearEntries()
{
    ui->lstBrokerDetail->clear();
    ui->okButton->setEnabled(false);
}

void BrokerSelectDialog::brokerItemClickedSlot(QTableWidgetItem *item)
{
    // A click on a letter cell leaves the current selection and the entry list as they are.
    if (!item || item->data(Qt::UserRole).toInt() != BrokerCell)
        return;
    clearEntries();
    selectedBroker = item->data(brokerRole).value<MRVBrokerInfoManager::BrokerInfoByName>();

    // The group a single-account login offers: every entry of the clicked tab, in table order.
    groupBrokers.clear();
    QTableWidget *table = item->tableWidget();
    for (int row = 0; row < table->rowCount(); ++row) {
        // Starts at 1 because column 0 holds the letters. Unfilled cells have no item, hence the
        // null test below.
        for (int column = 1; column < table->columnCount(); ++column) {
            const QTableWidgetItem *other = table->item(row, column);
            if (other && other->data(Qt::UserRole).toInt() == BrokerCell)
                groupBrokers += other->data(brokerRole).value<MRVBrokerInfoManager::BrokerInfoByName>().brokers;
        }
    }

    if (selectedBroker.name.isEmpty())
        return;
    for (const MRVTradeBrokerInfo &entry : selectedBroker.brokers) {
        auto *listed = new QListWidgetItem(tr("%1  【%2】").arg(entry.brokerName, entry.brokerId));
        listed->setData(Qt::UserRole, QVariant::fromValue(entry));
        ui->lstBrokerDetail->addItem(listed);
        // Reports each entry as clicked while it is added, which runs entryItemClickedSlot at
        // once. With entries a, b and c the slot runs three times and c ends up as selectedEntry,
        // with OK enabled; a broker with a single entry needs no second click.
        emit ui->lstBrokerDetail->itemClicked(listed);
    }
}

void BrokerSelectDialog::entryItemClickedSlot(QListWidgetItem *item)
{
    if (!item)
        return;
    ui->okButton->setEnabled(true);
    selectedEntry = item->data(Qt::UserRole).value<MRVTradeBrokerInfo>();
}

bool BrokerSelectDialog::findSelectedCustomBroker(const QString &notCustomText, MRVHttpCustomBroker *broker)
{
    // The custom tab also lists fetched RH and JYS brokers, so the tab alone does not show that an
    // entry is the user's own; this flag decides.
    if (!selectedEntry.isCustom) {
        MRVMessageBox::critical(tr("数据错误"), notCustomText);
        return false;
    }
    *broker = MRVUserManager::instance()->findCustomBroker(selectedEntry.customBrokerId);
    // An id of 0 marks a broker that was not found, for instance when selectedEntry still names
    // one that has just been deleted.
    if (broker->id == 0) {
        MRVMessageBox::critical(tr("数据错误"), tr("未能获取自定义服务器数据"));
        return false;
    }
    return true;
}

void BrokerSelectDialog::runCustomBrokerDialog(int editMode, const MRVHttpCustomBroker &broker)
{
    CustomBrokerDialog dialog(this);
    dialog.editMode = editMode;
    dialog.customBroker = broker;
    // Must follow the two assignments above, since it fills the form from them.
    dialog.loadCustomBroker();
    if (dialog.exec() != QDialog::Accepted)
        return;
    refreshCustomTable();
    // The listed entries are copies made before the save, so they are dropped along with the old
    // table cells.
    clearEntries();
}

void BrokerSelectDialog::addCustomServerClickedSlot()
{
    runCustomBrokerDialog(0, MRVHttpCustomBroker());
}

void BrokerSelectDialog::updateCustomServerClickedSlot()
{
    MRVHttpCustomBroker broker;
    if (findSelectedCustomBroker(tr("请选择希望修改的自定义服务器"), &broker))
        runCustomBrokerDialog(1, broker);
}

void BrokerSelectDialog::deleteCustomServerClickedSlot()
{
    MRVHttpCustomBroker broker;
    if (!findSelectedCustomBroker(tr("请选择希望删除的自定义服务器"), &broker))
        return;
    // Accounts on the broker could not start any more: the user hears which before it goes.
    QList<MRVHttpAccount> users;
    for (const MRVHttpAccount &a : MRVTraderDataManager::getInstance()->getAllAccounts()) {
        if (a.customBrokerId == broker.id)
            users << a;
    }
    // The question is asked only when at least one account uses the broker; otherwise the delete
    // goes ahead at once.
    if (!users.isEmpty()
        && !MRVMessageBox::confirmYesNo(tr("删除自定义服务器"),
                                        tr("以下账户使用此服务器，删除后将无法启动：%1\n确定删除吗？")
                                            .arg(MRVTraderDataManager::joinedNames(users))))
        return;
    MRVUserManager *user = MRVUserManager::instance();
    MRVHttpResult result;
    {
        // The inner scope destroys the guard as soon as the request returns, before any message
        // box opens.
        LoadingGuard loading(this);
        result = MRVHttpUserCenter::deleteCustomBroker(broker.id, user->getToken());
    }
    if (!result.isSuccess()) {
        // A refusal with a message names what failed in the user's words, not the server's.
        const QString text = result.statusCode == 200 && !result.message.isEmpty()
                                 ? tr("未能删除数据库中的账户")
                                 : MRVHttpResultText::failureText(result);
        MRVMessageBox::critical(tr("删除账户"), text);
        return;
    }
    MRVMessageBox::information(tr("删除账户"), tr("账户删除成功"));
    // Must come before the refresh, which rebuilds the table from the user manager's list.
    user->deleteCustomBroker(broker);
    refreshCustomTable();
    clearEntries();
}
