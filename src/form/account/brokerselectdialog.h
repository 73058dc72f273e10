#pragma once

#include "service/mrvbrokerinfomanager.h"
#include "model/mrvtradebrokerinfo.h"
#include "model/mrvhttpcustombroker.h"

#include <QDialog>
#include <QList>
#include <memory>

class QTableWidget;
class QTableWidgetItem;
class QListWidgetItem;

namespace Ui {
class BrokerSelectDialog;
}

// Picks a broker and one of its trade-server entries: one tab per server type (DEZ, VAVUDU, QS and
// the user's own brokers under CUSTOM), brokers grouped by the pinyin initial of their names. The
// CUSTOM tab's buttons add, edit and delete the user's own brokers. After Accepted the opener copies
// selectedBroker, selectedEntry and groupBrokers.
class BrokerSelectDialog : public QDialog
{
    Q_OBJECT
public:
    // Kinds under Qt::UserRole of a tab table's cells.
    enum CellKind { LetterCell = 1, BrokerCell = 2 };

    explicit BrokerSelectDialog(QWidget *parent);
    ~BrokerSelectDialog() override;

    // The broker last clicked in any tab table.
    MRVBrokerInfoManager::BrokerInfoByName selectedBroker;
    // The entry last chosen in the entry list.
    MRVTradeBrokerInfo selectedEntry;
    // The entries of every broker of the tab where selectedBroker was clicked, in table order.
    QList<MRVTradeBrokerInfo> groupBrokers;

    Ui::BrokerSelectDialog *form() const { return ui.get(); }
    QTableWidget *customTableWidget() const { return customTable; }

    void brokerItemClickedSlot(QTableWidgetItem *item);
    void entryItemClickedSlot(QListWidgetItem *item);
    void addCustomServerClickedSlot();
    void updateCustomServerClickedSlot();
    void deleteCustomServerClickedSlot();

private:
    QTableWidget *addTab(const QString &caption, const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &groups);
    void addCustomTab(const QString &caption, const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &fetched);
    // The user's custom brokers, then the RH and JYS brokers of the fetched list.
    static QList<MRVBrokerInfoManager::BrokerInfoByPinYin>
    customGroups(const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &fetched);
    static QList<MRVBrokerInfoManager::BrokerInfoByPinYin>
    collectRhJysGroups(const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &fetched);
    static void fillBrokerTable(QTableWidget *table, const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &groups);
    static void placeGroups(QTableWidget *table, const QList<MRVBrokerInfoManager::BrokerInfoByPinYin> &groups);
    void refreshCustomTable();
    // Runs the custom broker dialog; an accepted save rebuilds the CUSTOM table.
    void runCustomBrokerDialog(int editMode, const MRVHttpCustomBroker &broker);
    void clearEntries();
    // The cached custom broker behind selectedEntry; false after the box that says why there is none.
    bool findSelectedCustomBroker(const QString &notCustomText, MRVHttpCustomBroker *broker);

    std::unique_ptr<Ui::BrokerSelectDialog> ui;
    QTableWidget *customTable = nullptr;
};
