/*
 * Works out which single positions of an account form combinations and shows them as rows above a
 * totals row. A whole position list is paired against the catalogue by deriveCombinationPositions:
 * paired lots go to m_combinationPositions, the rest to m_remainPositions. Between whole lists,
 * filled orders reach addOrderDetailData111 through orderChanged and move lots between those two
 * lists, while position changes revalue the rows. updateCombinationPositionTableWidget copies the
 * rows flagged shown into m_shownCombinationPositions, whose index is the table row that selection
 * and double click look up.
 */
#include "form/detail/accountdetailcombinationposition.h"

#include "custom/mrvtablebrushes.h"
#include "custom/mrvtableitempool.h"
#include "custom/mrvtablesetup.h"
#include "form/shell/futuresrurezar.h"
#include "form/account/tabwidgetaccountaccount.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquotemanager.h"
#include "quote/mrvquotevaluation.h"

#include <QtNumeric>
#include <cmath>
#include "util/mrvlogging.h"
#include "util/mrvstringutil.h"

#include "ui_accountdetailcombinationposition.h"

#include <QTableWidget>

#include <algorithm>

namespace {

// The order is fixed by the column numbers that writeCombinationRow and writeTotalRow write to;
// moving a column means changing both.
QVector<MRVTableColumn> columns()
{
    return {{QStringLiteral("合约"), 130},   {QStringLiteral("方向"), 50},     {QStringLiteral("数量"), 50},
            {QStringLiteral("入市价"), 65},  {QStringLiteral("实时盈亏"), 100}, {QStringLiteral("保证金"), 100},
            {QStringLiteral("投保"), 50}};
}

QString number(double value)
{
    // Six significant digits, not six decimals: 1234.567 becomes 1234.57.
    return QString::number(value, 'g', 6);
}

// Red for a gain, green for a loss. Zero is black, and so is NaN, which fails both comparisons.
QColor profitColour(double value)
{
    if (value > 0)
        return QColor(200, 0, 0);
    if (value < 0)
        return QColor(0, 200, 0);
    return QColor(0, 0, 0);
}

bool isFill(const MRVOrderModel &order)
{
    return order.orderStatus == 2;
}

bool isClosing(const MRVOrderModel &order)
{
    // Offsets 1 and 2 both close. Offset 0 opens, as addOrderDetailData111 tests it, and other
    // values change nothing there.
    return order.m_offsetType == 1 || order.m_offsetType == 2;
}

// The direction of the position a closing order takes lots from: a sell closes a long one, any other
// order a short one.
int closedDirection(const MRVOrderModel &order)
{
    return order.m_directionType == 1 ? 0 : 1;
}

// Takes lots off the last position of the instrument and side: fewer lots than it holds reduce it,
// exactly its lots remove it.
template<class List, class PositionOf, class Matches>
void takeLotsFromLast(List &list, int lots, PositionOf positionOf, Matches matches, bool evenWhenShort)
{
    // Walks from the end because scan() also settles on the last match: the lots come off the very
    // position that was chosen for the pair. One match is handled, then the search ends.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (!matches(list.at(i)))
            continue;
        MRVInvestorPositionModel &p = positionOf(list[i]);
        // With more lots asked for than held, evenWhenShort decides: 3 held and 5 taken leaves -2
        // when it is true, and an unchanged 3 when it is false.
        if (p.m_position == lots)
            list.removeAt(i);
        else if (lots < p.m_position || evenWhenShort)
            p.m_position -= lots;
        return;
    }
}

} // namespace

AccountDetailCombinationPosition::AccountDetailCombinationPosition(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AccountDetailCombinationPositionClass>())
    , m_priceSource(&MRVQuoteValuation::livePrice)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AccountDetailCombinationPositionClass"));
    ui->setupUi(this);

    MRVQuoteInstrumentManager *instruments = MRVQuoteInstrumentManager::getInstance();
    for (const MRVInstrumentModel &m : instruments->getCombinationInstrumentModels()) {
        CombinationInstrumentData c;
        c.instrumentId = m.m_instrumentID;
        c.legs = instruments->getInstrumentModelOfCombination(m.m_instrumentID);
        const QString &first = c.legs.first.m_instrumentID;
        // A leg the reference data lacks has an empty id, which no position holds.
        if (!first.isEmpty() && !c.legs.second.m_instrumentID.isEmpty())
            m_catalogueByFirstLeg[first].append(m_combinationInstruments.size());
        // Appended after its index was filed above: size() before the append is the index this
        // entry gets. Entries with a missing leg are kept in the list but not filed, so pairing
        // does not find them.
        m_combinationInstruments.append(c);
    }

    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    // From here on the hub calls this object directly; the destructor has to take the registration
    // back.
    hub->addListener(this);
    // Two slots on one signal: one keeps the position records in step with the account list, the
    // other the order records.
    connect(hub, &MRVTraderDataManager::accountChanged, this, &AccountDetailCombinationPosition::accountChangedSlot);
    connect(hub, &MRVTraderDataManager::accountChanged, this,
            &AccountDetailCombinationPosition::accountChangedSlotOrder);

    MRVTableSetup::setUp(ui->tableAccountCombinationPosition, columns());
    connectTable();
    // The profits are valued at live prices: the rows follow the quote link going and coming.
    MRVQuoteManager *quotes = MRVQuoteManager::getInstance();
    connect(quotes, &MRVQuoteManager::signalLinkDoubtChanged, this,
            &AccountDetailCombinationPosition::updateCombinationPositionTableWidget);
    connect(quotes, &MRVQuoteManager::signalStatusChanged, this,
            &AccountDetailCombinationPosition::updateCombinationPositionTableWidget);
}

AccountDetailCombinationPosition::~AccountDetailCombinationPosition()
{
    // Qt drops signal connections along with the object, but the listener registration is the
    // hub's own and would be left pointing at a destroyed widget.
    MRVTraderDataManager::getInstance()->removeListener(this);
}

// May stay unset, like the account tab below: both pointers are tested before use, and without
// them the double click or the highlighting simply does nothing outside this table.
void AccountDetailCombinationPosition::setMainWindow(FuturesRurezar *w)
{
    m_mainWindow = w;
}

void AccountDetailCombinationPosition::setAccountTab(TabWidgetAccountAccount *accountTab)
{
    m_accountTab = accountTab;
}

QTableWidget *AccountDetailCombinationPosition::table() const
{
    return ui->tableAccountCombinationPosition;
}

// ---- working out the combinations ----------------------------------------------------------

QVector<int> AccountDetailCombinationPosition::catalogueEntriesOf(const QSet<QString> &instruments) const
{
    // Finds the combinations whose two legs are both in the set. Looking up by first leg keeps the
    // work to the instruments held instead of the whole catalogue.
    QVector<int> entries;
    for (const QString &id : instruments) {
        const auto it = m_catalogueByFirstLeg.constFind(id);
        if (it == m_catalogueByFirstLeg.constEnd())
            continue;
        for (int index : *it) {
            if (instruments.contains(m_combinationInstruments.at(index).legs.second.m_instrumentID))
                entries.append(index);
        }
    }
    // A QSet iterates in no fixed order. Sorting restores catalogue order, which matters when two
    // combinations share a leg: the earlier one takes its lots first, and the result must be the
    // same on each run.
    std::sort(entries.begin(), entries.end());
    return entries;
}

AccountDetailCombinationPosition::Candidates AccountDetailCombinationPosition::scan(
    const CombinationInstrumentData &c, int count,
    const std::function<const MRVInvestorPositionModel &(int)> &positionAt)
{
    // Fills two candidate pairs in one pass. A long combination is first leg long with second leg
    // short, a short one the reverse, so a long position in the second leg goes to shortPair. The
    // indices count from 0 to count - 1 in whatever list positionAt reads.
    Candidates found;
    for (int k = 0; k < count; ++k) {
        const MRVInvestorPositionModel &p = positionAt(k);
        // A later match replaces an earlier one.
        if (p.m_instrumentID == c.legs.first.m_instrumentID) {
            if (p.m_directionType == 0)
                found.longPair.first = k;
            else
                found.shortPair.first = k;
        } else if (p.m_instrumentID == c.legs.second.m_instrumentID) {
            if (p.m_directionType == 0)
                found.shortPair.second = k;
            else
                found.longPair.second = k;
        }
    }
    return found;
}

void AccountDetailCombinationPosition::deriveCombinationPositions(const QList<MRVInvestorPositionModel> &positions,
                                                                  const MRVHttpAccount &account)
{
    // A working copy that shrinks as combinations take their lots. For legs A and B with A long 5
    // and B short 3, the result is a long row of 3 lots, A reduced to 2 and B removed; the 2 lots
    // of A then end up among the remaining positions.
    QList<MRVInvestorPositionModel> w = positions;
    QSet<QString> instruments;
    for (const MRVInvestorPositionModel &p : positions)
        instruments.insert(p.m_instrumentID);
    // Captures w by reference, so that scan sees the lots as earlier combinations left them.
    const auto at = [&w](int k) -> const MRVInvestorPositionModel & { return w.at(k); };
    for (int index : catalogueEntriesOf(instruments)) {
        const CombinationInstrumentData &c = m_combinationInstruments.at(index);
        // Scanned afresh for each combination, since the one before may have removed positions and
        // shifted the indices.
        const Candidates found = scan(c, w.size(), at);
        // Both candidates were chosen before either takes its lots.
        QList<QPair<int, QPair<MRVInvestorPositionModel, MRVInvestorPositionModel>>> pairs;
        if (found.longPair.complete())
            pairs.append({0, {w.at(found.longPair.first), w.at(found.longPair.second)}});
        if (found.shortPair.complete())
            pairs.append({1, {w.at(found.shortPair.first), w.at(found.shortPair.second)}});
        // pair.first is the direction of the row to be made. The legs in pair.second are copies,
        // so first and second stay valid and keep their full lot counts while w is being cut down.
        for (const auto &pair : pairs) {
            const MRVInvestorPositionModel &first = pair.second.first;
            const MRVInvestorPositionModel &second = pair.second.second;
            MRVInvestorCombinationPositionModel row;
            row.accountId = account.id;
            row.accountName = account.accountName;
            row.instrumentId = c.instrumentId;
            row.direction = pair.first;
            row.leg1InstrumentId = first.m_instrumentID;
            row.leg2InstrumentId = second.m_instrumentID;
            // The smaller leg limits the combination: 5 lots against 3 make 3.
            row.volume = qMin(first.m_position, second.m_position);
            setPairedValues(row, first, second);
            m_combinationPositions.append(row);
            for (const MRVInvestorPositionModel *leg : {&first, &second}) {
                takeLotsFromLast(
                    w, row.volume, [](MRVInvestorPositionModel &p) -> MRVInvestorPositionModel & { return p; },
                    [leg](const MRVInvestorPositionModel &p) {
                        return p.m_instrumentID == leg->m_instrumentID && p.m_directionType == leg->m_directionType;
                    },
                    true);
            }
        }
    }
    // What is left, including instruments that belong to no combination, is kept so that later
    // fills can be paired with it or close it.
    for (const MRVInvestorPositionModel &p : qAsConst(w))
        m_remainPositions.append({account.id, account.accountName, p});
}

void AccountDetailCombinationPosition::updateCombinationPositionValues(const QList<MRVInvestorPositionModel> &positions,
                                                                       qint64 accountId)
{
    // Refreshes the prices, profit and margin of the account's rows from its positions; the rows'
    // volumes and legs are not touched.
    for (MRVInvestorCombinationPositionModel &row : m_combinationPositions) {
        if (row.accountId != accountId)
            continue;
        // The side the first leg must be on: long for a long row, short for a short one. The
        // second leg must be on the opposite side, so a position in the right instrument but on
        // the wrong side is passed over.
        const int firstDirection = row.direction == 0 ? 0 : 1;
        const MRVInvestorPositionModel *first = nullptr;
        const MRVInvestorPositionModel *second = nullptr;
        for (const MRVInvestorPositionModel &p : positions) {
            // A leg of no lots has no share to give.
            if (p.m_position == 0)
                continue;
            if (p.m_instrumentID == row.leg1InstrumentId && p.m_directionType == firstDirection)
                first = &p;
            else if (p.m_instrumentID == row.leg2InstrumentId && p.m_directionType != firstDirection)
                second = &p;
        }
        // With one leg missing from the list, the row keeps the values it had.
        if (!first || !second)
            continue;
        setPairedValues(row, *first, *second);
    }
}

void AccountDetailCombinationPosition::setPairedValues(MRVInvestorCombinationPositionModel &row,
                                                       const MRVInvestorPositionModel &first,
                                                       const MRVInvestorPositionModel &second)
{
    // The spread of the legs' prices, and each leg's profit and margin for the row's lots only: a
    // leg's unpaired lots stay with the single positions.
    if (first.m_position <= 0 || second.m_position <= 0)
        return;
    if (first.m_position < row.volume || second.m_position < row.volume) {
        // A fill's order report comes before its legs' positions: legs holding fewer lots than the
        // row do not hold its lots yet, and their prices are not the row's.
        markUnvalued(row);
        return;
    }
    // For example, a row of 4 lots over a first leg of 10 lots (price 3500, profit 1000, margin
    // 20000) and a second of 4 lots (price 3400, profit -200, margin 8000): the entry price is
    // 100, the profit 1000 / 10 * 4 - 200 = 200, the margin 20000 / 10 * 4 + 8000 = 16000.
    const double lots = row.volume;
    row.entryPrice = first.m_price - second.m_price;
    row.leg1Price = first.m_price;
    row.leg2Price = second.m_price;
    row.profit = first.m_openCostProfit / double(first.m_position) * lots
                 + second.m_openCostProfit / double(second.m_position) * lots;
    row.margin = first.m_margin / double(first.m_position) * lots + second.m_margin / double(second.m_position) * lots;
}

// NaN stands for "not known", which 0 could not do, since 0 is a possible profit or spread. The
// table writes it as "--", and it carries into the totals by itself. The volume is known and
// stays.
void AccountDetailCombinationPosition::markUnvalued(MRVInvestorCombinationPositionModel &row)
{
    row.entryPrice = qQNaN();
    row.leg1Price = qQNaN();
    row.leg2Price = qQNaN();
    row.profit = qQNaN();
    row.margin = qQNaN();
}

double AccountDetailCombinationPosition::shownProfit(const MRVInvestorCombinationPositionModel &row) const
{
    // Each leg valued at the price the positions tab shows it at, as its 逐笔浮盈 is: the first leg
    // held in the row's direction, the second against it. A leg without a live quote leaves the
    // profit unknown (NaN); a leg whose multiple is unknown keeps the counters' figure.
    const auto multipleOf = [](const QString &id) {
        // An instrument that is not found gives a multiple of 0, which the test for m1 and m2
        // below treats as unknown.
        bool found = false;
        const MRVInstrumentModel m = MRVQuoteInstrumentManager::getInstance()->getInstrumentModel(id, &found);
        return found ? m.m_volumeMultiple : 0;
    };
    const int m1 = multipleOf(row.leg1InstrumentId);
    const int m2 = multipleOf(row.leg2InstrumentId);
    const double p1 = m_priceSource(row.leg1InstrumentId);
    const double p2 = m_priceSource(row.leg2InstrumentId);
    // Tested before the multiples, so a missing quote gives NaN even where the counters' figure
    // could have been used.
    if (!std::isfinite(p1) || !std::isfinite(p2))
        return qQNaN();
    if (m1 <= 0 || m2 <= 0)
        return row.profit;
    // The second leg is valued on the opposite side: for a long row (direction 0) it goes in as 1,
    // for a short row as 0.
    return MRVQuoteValuation::profitAt(p1, row.leg1Price, row.direction, row.volume, m1)
           + MRVQuoteValuation::profitAt(p2, row.leg2Price, row.direction == 0 ? 1 : 0, row.volume, m2);
}

void AccountDetailCombinationPosition::recalculateCombinationPositionValues(qint64 accountId)
{
    // Works on the stored positions, and only for a selected account. An account without a record,
    // or one not selected, is left until positionChanged values its rows.
    const PositionDetailData *r = m_positionRecords.find(accountId);
    if (r && r->selected)
        updateCombinationPositionValues(r->positions, accountId);
}

void AccountDetailCombinationPosition::addOrderDetailData111(const MRVOrderModel &order, const MRVHttpAccount &account)
{
    const QString &id = order.m_instrumentCode;
    // Orders that are not filled, and options, move no lots here. The check sits inside so that
    // orderChanged can pass on new orders in whatever state they are.
    if (!isFill(order) || MRVStringUtil::isOptionInstrumentID(id))
        return;
    const int lots = order.volumn;
    // An opening fill either raises a combination row, when the order was for the combination
    // itself, or adds single lots that may complete a pair.
    if (order.m_offsetType == 0) {
        if (MRVStringUtil::isCombinationInstrumentID(id)) {
            bool found = false;
            for (MRVInvestorCombinationPositionModel &row : m_combinationPositions) {
                if (row.instrumentId == id && row.direction == order.m_directionType && row.accountId == account.id) {
                    row.volume += lots;
                    found = true;
                }
            }
            if (!found) {
                // No row of this combination and side yet: the legs' ids come from the reference
                // data, because the order names only the combination.
                const auto legs = MRVQuoteInstrumentManager::getInstance()->getInstrumentModelOfCombination(id);
                MRVInvestorCombinationPositionModel row;
                row.accountId = account.id;
                row.accountName = account.accountName;
                row.instrumentId = id;
                row.leg1InstrumentId = legs.first.m_instrumentID;
                row.leg2InstrumentId = legs.second.m_instrumentID;
                row.direction = order.m_directionType;
                row.volume = lots;
                // Valued once its legs' positions hold its lots, not from prices of 0.
                markUnvalued(row);
                m_combinationPositions.append(row);
            }
            // The volume has changed, so the row's share of its legs has too: profit and margin
            // must be worked out again for the new lot count before the table is drawn.
            recalculateCombinationPositionValues(account.id);
            updateCombinationPositionTableWidget();
            return;
        }
        // Lots joining a remaining position of the same instrument and side are added to it, and
        // the work ends there: no pairing follows, and the table is not redrawn because it does
        // not show remaining positions.
        for (RemainPositionData &r : m_remainPositions) {
            if (r.accountId == account.id && r.position.m_instrumentID == id
                && r.position.m_directionType == order.m_directionType) {
                r.position.m_position += lots;
                return;
            }
        }
        // A side not held so far may complete a combination. With B short 3 remaining, opening A
        // long 2 gives a long row of 2 lots and leaves B short 1.
        addRemainPosition(id, order.m_directionType, lots, account);
        pairRemainPositions(account);
        return;
    }
    // An offset that neither opens nor closes changes nothing.
    if (!isClosing(order))
        return;
    if (MRVStringUtil::isCombinationInstrumentID(id)) {
        closeCombinationPosition(order, account);
        return;
    }
    // Closing uses up the remaining lots first and breaks a combination only when no remaining
    // position matches, so rows stay whole as long as loose lots can serve the order.
    if (closeRemainPosition(order, account))
        return;
    if (!breakCombinationLeg(order, account))
        return;
    // Breaking a row sets its other leg free, and that leg may form a different combination with
    // what already remains. Pairing therefore comes before the values and the table.
    pairRemainPositions(account);
    recalculateCombinationPositionValues(account.id);
    updateCombinationPositionTableWidget();
}

void AccountDetailCombinationPosition::closeCombinationPosition(const MRVOrderModel &order,
                                                                const MRVHttpAccount &account)
{
    // A sell closes a long row, a buy a short one. Closing 2 lots of a row of 5 leaves 3; closing
    // 5 removes it.
    const int direction = closedDirection(order);
    int at = -1;
    for (int i = 0; i < m_combinationPositions.size() && at < 0; ++i) {
        const MRVInvestorCombinationPositionModel &row = m_combinationPositions.at(i);
        if (row.accountId == account.id && row.instrumentId == order.m_instrumentCode && row.direction == direction)
            at = i;
    }
    if (at < 0) {
        LOG(ERROR) << QStringLiteral("平组合合约时，未找到该组合合约: %1").arg(order.m_instrumentCode);
    } else if (order.volumn < m_combinationPositions.at(at).volume) {
        m_combinationPositions[at].volume -= order.volumn;
    } else if (order.volumn == m_combinationPositions.at(at).volume) {
        m_combinationPositions.removeAt(at);
    }
    // Reached on each path, also after the logged miss, so the table is redrawn either way.
    recalculateCombinationPositionValues(account.id);
    updateCombinationPositionTableWidget();
}

bool AccountDetailCombinationPosition::closeRemainPosition(const MRVOrderModel &order, const MRVHttpAccount &account)
{
    // Returns true once a matching remaining position has taken the order, and the caller then
    // stops. False means none matched and lets the caller turn to the combination rows.
    const int direction = closedDirection(order);
    for (int i = 0; i < m_remainPositions.size(); ++i) {
        RemainPositionData &r = m_remainPositions[i];
        if (r.accountId != account.id || r.position.m_instrumentID != order.m_instrumentCode
            || r.position.m_directionType != direction)
            continue;
        // Read before the removal below, after which r no longer refers to a valid element.
        const int held = r.position.m_position;
        if (order.volumn < held) {
            r.position.m_position -= order.volumn;
        } else {
            m_remainPositions.removeAt(i);
            // The order asked for more than was loose: with 3 held and 5 closed, the position goes
            // and a copy of the order for the other 2 lots is passed on to the combinations.
            if (order.volumn > held) {
                MRVOrderModel rest = order;
                rest.volumn = order.volumn - held;
                closeCommonPositionGreaterRemainPositionFun111(rest, account);
            }
        }
        return true;
    }
    return false;
}

void AccountDetailCombinationPosition::closeCommonPositionGreaterRemainPositionFun111(const MRVOrderModel &order,
                                                                                   const MRVHttpAccount &account)
{
    // Takes the lots a remaining position could not cover and gets them out of a combination.
    // After a broken leg the steps are those at the end of addOrderDetailData111, in the same
    // order: pair, value, draw.
    if (!isClosing(order) || !isFill(order) || MRVStringUtil::isOptionInstrumentID(order.m_instrumentCode))
        return;
    if (MRVStringUtil::isCombinationInstrumentID(order.m_instrumentCode)) {
        closeCombinationPosition(order, account);
        return;
    }
    if (!breakCombinationLeg(order, account))
        return;
    pairRemainPositions(account);
    recalculateCombinationPositionValues(account.id);
    updateCombinationPositionTableWidget();
}

bool AccountDetailCombinationPosition::breakCombinationLeg(const MRVOrderModel &order, const MRVHttpAccount &account)
{
    const QString &id = order.m_instrumentCode;
    const bool sell = order.m_directionType == 1;
    for (int i = 0; i < m_combinationPositions.size(); ++i) {
        // A copy, because the row in the list is reduced or removed while its legs and volume are
        // still being used.
        const MRVInvestorCombinationPositionModel row = m_combinationPositions.at(i);
        if (row.accountId != account.id)
            continue;
        // A sell closes the row's long leg (the first of a long row, the second of a short one), a
        // buy its short leg; the other leg is left as a single position of its own side.
        const bool firstClosed = sell == (row.direction == 0);
        if ((firstClosed ? row.leg1InstrumentId : row.leg2InstrumentId) != id)
            continue;
        const QString other = firstClosed ? row.leg2InstrumentId : row.leg1InstrumentId;
        // The leg left over is on the other side from the closed one: a sell closed a long leg, so
        // the remaining one is short (1); a buy leaves a long one (0).
        const int otherDirection = sell ? 1 : 0;
        // For a long row of 5 over A and B, selling 2 lots of A leaves a row of 3 and adds B short
        // 2 to the remaining positions. Selling all 5 adds B short 5 and drops the row.
        if (order.volumn < row.volume) {
            m_combinationPositions[i].volume -= order.volumn;
            addRemainPosition(other, otherDirection, order.volumn, account);
        } else if (order.volumn == row.volume) {
            addRemainPosition(other, otherDirection, row.volume, account);
            m_combinationPositions.removeAt(i);
        }
        // Tells the callers to pair, value and draw again; false, when no row of the account holds
        // this leg, makes them stop.
        return true;
    }
    return false;
}

void AccountDetailCombinationPosition::addRemainPosition(const QString &instrumentId, int direction, int lots,
                                                         const MRVHttpAccount &account)
{
    // Lots are gathered by account, instrument and side, so a leg set free twice grows one entry
    // instead of making a second.
    for (RemainPositionData &r : m_remainPositions) {
        if (r.accountId == account.id && r.position.m_instrumentID == instrumentId
            && r.position.m_directionType == direction) {
            r.position.m_position += lots;
            return;
        }
    }
    // Only the ids, side and lots are set. Prices, profit and margin are not known here, which is
    // why rows paired from remaining positions start unvalued.
    RemainPositionData r;
    r.accountId = account.id;
    r.accountName = account.accountName;
    r.position.m_instrumentID = instrumentId;
    r.position.m_directionType = direction;
    r.position.m_position = lots;
    m_remainPositions.append(r);
}

void AccountDetailCombinationPosition::pairRemainPositions(const MRVHttpAccount &account)
{
    // A quick way out: a pair takes two positions. The count covers all accounts, so passing it
    // does not yet mean this account has two.
    if (m_remainPositions.size() < 2)
        return;
    QSet<QString> instruments;
    for (const RemainPositionData &r : qAsConst(m_remainPositions)) {
        if (r.accountId == account.id)
            instruments.insert(r.position.m_instrumentID);
    }
    for (int index : catalogueEntriesOf(instruments)) {
        const CombinationInstrumentData &c = m_combinationInstruments.at(index);
        // Rebuilt for each combination, because the pairing before it may have removed entries and
        // shifted the indices.
        QVector<int> own; // the account's remaining positions, as indices into the list
        for (int i = 0; i < m_remainPositions.size(); ++i) {
            if (m_remainPositions.at(i).accountId == account.id)
                own.append(i);
        }
        // scan() counts within own, so its results are positions in that list and have to go
        // through own.at() to reach m_remainPositions.
        const Candidates found = scan(c, own.size(), [this, &own](int k) -> const MRVInvestorPositionModel & {
            return m_remainPositions.at(own.at(k)).position;
        });
        // Holds copies of both legs for both directions, so that taking lots for the first pair
        // cannot disturb the second.
        QList<QPair<int, QPair<MRVInvestorPositionModel, MRVInvestorPositionModel>>> pairs;
        if (found.longPair.complete())
            pairs.append({0, {m_remainPositions.at(own.at(found.longPair.first)).position,
                              m_remainPositions.at(own.at(found.longPair.second)).position}});
        if (found.shortPair.complete())
            pairs.append({1, {m_remainPositions.at(own.at(found.shortPair.first)).position,
                              m_remainPositions.at(own.at(found.shortPair.second)).position}});
        for (const auto &pair : pairs) {
            MRVInvestorCombinationPositionModel row;
            row.accountId = account.id;
            row.accountName = account.accountName;
            row.instrumentId = c.instrumentId;
            row.direction = pair.first;
            row.leg1InstrumentId = pair.second.first.m_instrumentID;
            row.leg2InstrumentId = pair.second.second.m_instrumentID;
            row.volume = qMin(pair.second.first.m_position, pair.second.second.m_position);
            // The remaining positions carry lots but not dependable prices, so the row starts
            // unknown. The recalculation below fills it from the account's stored positions if
            // they hold enough lots.
            markUnvalued(row);
            // Merged before the legs give up their lots. The lots taken come from this row's own
            // volume, not from that of a larger row it was added to.
            mergeCombinationPosition(row);
            for (const MRVInvestorPositionModel *leg : {&pair.second.first, &pair.second.second}) {
                takeLotsFromLast(
                    m_remainPositions, row.volume,
                    [](RemainPositionData &r) -> MRVInvestorPositionModel & { return r.position; },
                    [leg, &account](const RemainPositionData &r) {
                        return r.accountId == account.id && r.position.m_instrumentID == leg->m_instrumentID
                               && r.position.m_directionType == leg->m_directionType;
                    },
                    false);
            }
            // Inside the loop, so that the table is drawn again after each pair that was made.
            recalculateCombinationPositionValues(account.id);
            updateCombinationPositionTableWidget();
        }
    }
}

void AccountDetailCombinationPosition::mergeCombinationPosition(const MRVInvestorCombinationPositionModel &row)
{
    // Only the volume is added: 2 new lots on a row of 3 make 5. Prices, profit and margin still
    // describe the old volume until recalculateCombinationPositionValues runs, and a row without a
    // match is appended as it is.
    for (MRVInvestorCombinationPositionModel &r : m_combinationPositions) {
        if (r.accountId == row.accountId && r.instrumentId == row.instrumentId && r.direction == row.direction) {
            r.volume += row.volume;
            return;
        }
    }
    m_combinationPositions.append(row);
}

void AccountDetailCombinationPosition::removeAccountCombinationPositions(qint64 accountId)
{
    // Both lists go together, since they are two halves of the same lots. Going backwards keeps
    // removeAt from shifting entries that have not been looked at.
    for (int i = m_combinationPositions.size() - 1; i >= 0; --i) {
        if (m_combinationPositions.at(i).accountId == accountId)
            m_combinationPositions.removeAt(i);
    }
    for (int i = m_remainPositions.size() - 1; i >= 0; --i) {
        if (m_remainPositions.at(i).accountId == accountId)
            m_remainPositions.removeAt(i);
    }
}

// ---- the table -----------------------------------------------------------------------------

void AccountDetailCombinationPosition::connectTable()
{
    QTableWidget *table = ui->tableAccountCombinationPosition;
    // UniqueConnection keeps a repeated call from connecting twice, which would run the slots
    // twice for one click.
    connect(table, &QTableWidget::itemSelectionChanged, this,
            &AccountDetailCombinationPosition::tableItemSelectionChangedSlot, Qt::UniqueConnection);
    connect(table, &QTableWidget::itemDoubleClicked, this,
            &AccountDetailCombinationPosition::tableItemDoubleClickedSlot, Qt::UniqueConnection);
}

void AccountDetailCombinationPosition::disconnectTable()
{
    QTableWidget *table = ui->tableAccountCombinationPosition;
    disconnect(table, &QTableWidget::itemSelectionChanged, this,
               &AccountDetailCombinationPosition::tableItemSelectionChangedSlot);
    disconnect(table, &QTableWidget::itemDoubleClicked, this,
               &AccountDetailCombinationPosition::tableItemDoubleClickedSlot);
}

bool AccountDetailCombinationPosition::isMarked(const MRVInvestorCombinationPositionModel &row) const
{
    // Two ways of marking exclude each other: from the account table, where rows of the given
    // accounts are marked, or from a selection made in this table.
    if (m_markFromAccountTable == 1) {
        for (const MRVHttpAccount &a : m_markedAccounts) {
            if (a.id == row.accountId)
                return true;
        }
        return false;
    }
    // Compares what the row stands for instead of its number, so the mark follows the combination
    // when a rebuild moves it to another line.
    return row.accountId == m_selectedAccountId && row.instrumentId == m_selectedInstrumentId
           && row.direction == m_selectedDirection;
}

void AccountDetailCombinationPosition::updateCombinationPositionTableWidget()
{
    QTableWidget *table = ui->tableAccountCombinationPosition;
    // A rebuild is no choice of the user: it reports no selection and opens no window.
    disconnectTable();
    // Every account's list refills all shown rows: the previous fill's items are handed out again
    // instead of thousands made and freed each time.
    MRVTableItemPool pool;
    // Must come before clearContents, which deletes the items still in the table.
    pool.takeAll(table);
    table->clearContents(); // resets the model: the view repaints whole
    // Rebuilt in step with the table: entry k is table row k, and row n, one past the last entry,
    // is the totals row. The selection and double-click slots depend on this.
    m_shownCombinationPositions.clear();
    for (const MRVInvestorCombinationPositionModel &row : qAsConst(m_combinationPositions)) {
        if (row.shown)
            m_shownCombinationPositions.append(row);
    }
    const int n = m_shownCombinationPositions.size();
    if (n == 0) {
        // With no combinations to show there is no totals row either.
        table->setRowCount(0);
    } else {
        table->setRowCount(n + 1);
        {
            // Past the reset a change note per cell would only cost a signal each.
            const QSignalBlocker quiet(table->model());
            MRVTableBrushes brushes;
            int volume = 0;
            double profit = 0; // NaN once a row's is unknown
            double margin = 0;
            for (int k = 0; k < n; ++k) {
                MRVInvestorCombinationPositionModel &row = m_shownCombinationPositions[k];
                // Written to the shown copy. The row in m_combinationPositions keeps the counters'
                // figure, which shownProfit falls back on.
                row.profit = shownProfit(row);
                writeCombinationRow(row, k, pool, brushes);
                // Adding a NaN makes the sum NaN, so one row with an unknown profit turns the
                // total profit into "--". The margin is summed on its own and can still be known.
                volume += row.volume;
                profit += row.profit;
                margin += row.margin;
            }
            // Comes before the colouring below, which uses item(k, c) without a test and so needs
            // an item in each cell it visits, the blank last column included.
            writeTotalRow(n, volume, profit, margin, pool, brushes);
            const QBrush &mark = brushes.of(MRVTableSetup::markColour());
            const QBrush &clear = brushes.of(MRVTableSetup::clearColour());
            for (int k = 0; k <= n; ++k) {
                // The test k < n comes first because the totals row has no entry in the shown
                // list; it gets the clear background.
                const QBrush &background = k < n && isMarked(m_shownCombinationPositions.at(k)) ? mark : clear;
                for (int c = 0; c < columnCount; ++c)
                    table->item(k, c)->setBackground(background);
            }
        }
        // The model's signals were blocked, so the view has not heard of the new items and must be
        // told to repaint.
        table->viewport()->update();
    }
    // Back on only now, when the shown list and the table agree again.
    connectTable();
}

void AccountDetailCombinationPosition::writeCombinationRow(const MRVInvestorCombinationPositionModel &row, int tableRow,
                                                           MRVTableItemPool &pool, MRVTableBrushes &brushes)
{
    QTableWidget *table = ui->tableAccountCombinationPosition;
    const auto item = [&pool](const QString &text) { return pool.item(text); };
    table->setItem(tableRow, 0, item(row.instrumentId));
    QTableWidgetItem *direction = item(row.direction == 0 ? QStringLiteral("多") : QStringLiteral("空"));
    direction->setForeground(brushes.of(row.direction == 0 ? QColor(200, 0, 0) : QColor(0, 200, 0)));
    table->setItem(tableRow, 1, direction);
    table->setItem(tableRow, 2, item(QString::number(row.volume)));
    // Numbers that are not finite, such as those set by markUnvalued, appear as "--".
    const auto known = [](double value) { return std::isfinite(value) ? number(value) : QStringLiteral("--"); };
    table->setItem(tableRow, 3, item(known(row.entryPrice)));
    // No live quote of a leg: no profit, rather than one at a price no longer quoted.
    const bool profitKnown = std::isfinite(row.profit);
    QTableWidgetItem *profit = item(known(row.profit));
    // The colour depends on the sign, so an unknown profit is given plain black.
    profit->setForeground(brushes.of(profitKnown ? profitColour(row.profit) : QColor(0, 0, 0)));
    table->setItem(tableRow, 4, profit);
    table->setItem(tableRow, 5, item(known(row.margin)));
    // An item without text, needed so that the row's background can be set in this column too.
    table->setItem(tableRow, 6, item(QString()));
}

void AccountDetailCombinationPosition::writeTotalRow(int tableRow, int volume, double profit, double margin,
                                                     MRVTableItemPool &pool, MRVTableBrushes &brushes)
{
    QTableWidget *table = ui->tableAccountCombinationPosition;
    QFont font = table->font();
    font.setPointSize(12);
    // Profit and margin are tested separately: a missing quote hides the total profit while the
    // total margin can still be shown.
    const bool known = std::isfinite(profit);
    const QStringList texts = {tr("总计"), QStringLiteral("--"), QString::number(volume), QStringLiteral("--"),
                               known ? number(profit) : QStringLiteral("--"),
                               std::isfinite(margin) ? number(margin) : QStringLiteral("--")};
    // texts covers columns 0 to 5; the blank last column is added after the loop, without the
    // larger font.
    for (int c = 0; c < texts.size(); ++c) {
        QTableWidgetItem *item = pool.item(texts.at(c));
        item->setFont(font);
        if (c == 4 && known)
            item->setForeground(brushes.of(profitColour(profit)));
        table->setItem(tableRow, c, item);
    }
    table->setItem(tableRow, 6, pool.item(QString()));
}

void AccountDetailCombinationPosition::setRowBackgroundColor(int row, const QColor &colour)
{
    MRVTableSetup::paintRow(ui->tableAccountCombinationPosition, row, colour);
}

int AccountDetailCombinationPosition::lastSelectedRow() const
{
    // The row of the last selected item, or -1 when nothing is selected. The totals row can come
    // back as well, so callers compare the result with the size of the shown list.
    const QList<QTableWidgetItem *> items = ui->tableAccountCombinationPosition->selectedItems();
    return items.isEmpty() ? -1 : items.last()->row();
}

void AccountDetailCombinationPosition::highlightAccountPositions(const QList<MRVHttpAccount> &accounts)
{
    // Set before the loop, because isMarked reads the mode and the account list. The table's own
    // selection is forgotten at the same time.
    m_markFromAccountTable = 1;
    m_markedAccounts = accounts;
    m_selectedAccountId = -1;
    m_selectedInstrumentId.clear();
    QTableWidget *table = ui->tableAccountCombinationPosition;
    for (int k = 0; k < table->rowCount(); ++k) {
        // The size test keeps the totals row from being looked up and leaves it unmarked.
        const bool marked = k < m_shownCombinationPositions.size() && isMarked(m_shownCombinationPositions.at(k));
        setRowBackgroundColor(k, marked ? MRVTableSetup::markColour() : MRVTableSetup::clearColour());
    }
    if (!table->selectedItems().isEmpty()) {
        // Clearing the selection would otherwise run tableItemSelectionChangedSlot, which forgets
        // the marked accounts and wipes the colours just painted. Only this one signal is cut; the
        // double click stays connected.
        disconnect(table, &QTableWidget::itemSelectionChanged, this,
                   &AccountDetailCombinationPosition::tableItemSelectionChangedSlot);
        table->setCurrentItem(nullptr);
        table->clearSelection();
        connect(table, &QTableWidget::itemSelectionChanged, this,
                &AccountDetailCombinationPosition::tableItemSelectionChangedSlot, Qt::UniqueConnection);
    }
}

void AccountDetailCombinationPosition::tableItemSelectionChangedSlot()
{
    // A selection made here ends the marking by accounts, also when the totals row was picked or
    // the selection became empty.
    m_markFromAccountTable = 0;
    m_markedAccounts.clear();
    const int row = lastSelectedRow();
    const int shown = m_shownCombinationPositions.size();
    if (row >= shown)
        return; // the totals row
    QTableWidget *table = ui->tableAccountCombinationPosition;
    // Nothing is selected any more: the choice is forgotten, the account tab receives a blank
    // combination, and the marks go from all rows.
    if (row < 0) {
        m_selectedAccountId = -1;
        m_selectedInstrumentId.clear();
        if (m_accountTab)
            m_accountTab->highlightCombinationPositionAccounts(MRVInvestorCombinationPositionModel());
        for (int k = 0; k < table->rowCount(); ++k)
            setRowBackgroundColor(k, MRVTableSetup::clearColour());
        return;
    }
    // A copy, so it stays valid through the calls below even if one of them leads to the shown
    // list being rebuilt.
    const MRVInvestorCombinationPositionModel e = m_shownCombinationPositions.at(row);
    m_selectedAccountId = e.accountId;
    m_selectedInstrumentId = e.instrumentId;
    m_selectedDirection = e.direction;
    if (m_accountTab)
        m_accountTab->highlightCombinationPositionAccounts(e);
    // Repaints the whole table, which also takes the mark off the row chosen before.
    for (int k = 0; k < table->rowCount(); ++k)
        setRowBackgroundColor(k, k == row ? MRVTableSetup::markColour() : MRVTableSetup::clearColour());
    emit positionTableDataSelected(e);
}

void AccountDetailCombinationPosition::tableItemDoubleClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
    const int row = lastSelectedRow();
    // The row is taken from the selection, not from the item. Double clicks on the totals row, or
    // before a main window is set, do nothing.
    if (row >= 0 && row < m_shownCombinationPositions.size() && m_mainWindow)
        m_mainWindow->showOrderMainForm(m_shownCombinationPositions.at(row).instrumentId);
}

// ---- the account table's selection and the account list -------------------------------------

void AccountDetailCombinationPosition::selectedAccountChanged(QList<MRVHttpAccount> accountList)
{
    // The table is rebuilt only when the call reports true. The selection it records is the one
    // that recalculateCombinationPositionValues and positionChanged look at.
    if (m_positionRecords.selectChangesConfirmed(accountList))
        updateCombinationPositionTableWidget();
}

void AccountDetailCombinationPosition::selectedAccountChangedCombinationPosition(QList<MRVHttpAccount> accountList)
{
    // Sets the rows' own shown flag, which is separate from the records' selection and decides
    // what the table lists. An empty account list hides all rows; they stay in
    // m_combinationPositions and can be shown again.
    QSet<qint64> ids;
    for (const MRVHttpAccount &a : accountList)
        ids.insert(a.id);
    for (MRVInvestorCombinationPositionModel &row : m_combinationPositions)
        row.shown = ids.contains(row.accountId);
    updateCombinationPositionTableWidget();
}

void AccountDetailCombinationPosition::selectedAccountChangedOrder(QList<MRVHttpAccount> accountList)
{
    // Orders are not displayed by this table, so their selection needs no redraw.
    m_orderRecords.select(accountList);
}

void AccountDetailCombinationPosition::accountChangedSlot(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_positionRecords.syncAccountList(accountList);
}

void AccountDetailCombinationPosition::accountChangedSlotOrder(QList<MRVHttpAccount> accountList, bool initFlag)
{
    Q_UNUSED(initFlag)
    m_orderRecords.syncAccountList(accountList);
}

// ---- the data hub's calls ------------------------------------------------------------------

void AccountDetailCombinationPosition::statusChanged(MRVTraderDataManager::TraderData *td, MRVTraderStatus status)
{
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    if (!r) {
        LOG(ERROR) << QStringLiteral("statusChanged, 未能找到对应的现有数据。%1").arg(td->account.toString());
        return;
    }
    // Stored for each status. Those that do not drop data end here, and the combinations stay as
    // they are.
    r->status = status;
    if (!AccountDetailStatus::dropsData(status))
        return;
    r->positions.clear();
    // Replaces the reported status once the data is dropped, so the record reads as not connected
    // from here on.
    r->status = TraderStatusNotConnected;
    r->funds = MRVAccountModel();
    // The derived lots go with the positions they came from, before the redraw. Once a whole
    // position list arrives, deriveCombinationPositions builds them anew.
    removeAccountCombinationPositions(td->account.id);
    updateCombinationPositionTableWidget();
}

void AccountDetailCombinationPosition::accountChanged(MRVTraderDataManager::TraderData *td,
                                                      const MRVAccountModel &funds,
                                                      MRVTraderDataManager::AccountChangeType kind)
{
    // Funds are just stored; no row value is worked out from them.
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    if (r)
        r->funds = funds;
    else
        LOG(ERROR) << QStringLiteral("无法查找到对应的positionDetailData:%1 %2").arg(td->account.toString()).arg(int(kind));
}

void AccountDetailCombinationPosition::positionChanged(MRVTraderDataManager::TraderData *td,
                                                       const QList<MRVInvestorPositionModel> &positions,
                                                       MRVTraderDataManager::PositionChangeType kind)
{
    // An account the tab has not heard of works on a record of this call only.
    PositionDetailData temporary;
    PositionDetailData *r = m_positionRecords.find(td->account.id);
    if (!r) {
        temporary.account = td->account;
        r = &temporary;
    }
    // Applied first, because the revaluation below reads r->positions and must see the change. A
    // false result ends the call with rows and table untouched.
    if (!r->applyPositionChange(positions, kind))
        return;
    if (kind == MRVTraderDataManager::PositionChangeAll) {
        // The whole list holds every lot the account has: what was derived before would count twice.
        removeAccountCombinationPositions(td->account.id);
        // Safe to append without merging, since the account's old rows were removed just before.
        deriveCombinationPositions(positions, r->account);
    } else {
        // Every change of a leg values the rows again: a live fill's legs come as added or updated
        // positions after its order report, and the rows are priced from them as the positions tab is.
        updateCombinationPositionValues(r->positions, td->account.id);
    }
    // Rows of an account that is not selected are kept up to date without a redraw.
    if (r->selected)
        updateCombinationPositionTableWidget();
}

void AccountDetailCombinationPosition::orderChanged(MRVTraderDataManager::TraderData *td,
                                                    const QList<MRVOrderModel> &orders,
                                                    MRVTraderDataManager::OrderChangeType kind)
{
    OrderDetailData *r = m_orderRecords.findOrAddReported(td->account, "orderDetailData");
    switch (kind) {
    // A whole list only replaces the stored orders: fills in it are not run through
    // addOrderDetailData111 and move no lots.
    case MRVTraderDataManager::OrderChangeAll:
        r->orders = orders;
        break;
    // Takes the first order of the list. One that arrives already filled counts at once, since
    // addOrderDetailData111 checks the state itself.
    case MRVTraderDataManager::OrderChangeAdded:
        if (orders.isEmpty())
            return;
        r->orders.append(orders.first());
        addOrderDetailData111(orders.first(), td->account);
        break;
    case MRVTraderDataManager::OrderChangeUpdated: {
        if (orders.isEmpty())
            return;
        const MRVOrderModel &o = orders.first();
        MRVOrderModel old;
        // Puts the new report in place of the stored order and hands the earlier state back in
        // old, which the fill test below needs.
        const bool found = r->replaceOrder(o, &old);
        if (!found) {
            LOG(ERROR) << QStringLiteral("orderChanged, update.未能找到对应的现有挂单:%1").arg(o.toString());
            // Kept, so that a repeated report of it is known as one.
            r->orders.append(o);
        }
        // A fill counts once: on the change into the traded state, not on each later report of it.
        if (!found || !isFill(old))
            addOrderDetailData111(o, td->account);
        break;
    }
    default:
        LOG(ERROR) << QStringLiteral("orderChanged 无法识别的changeType:%1").arg(int(kind));
        break;
    }
}

// Errors and order actions move no lots, so this handler and the two after it are empty.
void AccountDetailCombinationPosition::orderError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType, int,
                                                  QString, const MRVOrderModel &)
{
}

void AccountDetailCombinationPosition::orderAction(MRVTraderDataManager::TraderData *, const MRVOrderModel &)
{
}

void AccountDetailCombinationPosition::orderActionError(MRVTraderDataManager::TraderData *, TradeOrderErrorSourceType,
                                                        int, QString, const MRVOrderModel &)
{
}

// Lots are counted from filled orders in orderChanged; counting the trades as well would add the
// same lots twice.
void AccountDetailCombinationPosition::tradeChanged(MRVTraderDataManager::TraderData *, const QList<MRVTradeModel> &,
                                                    MRVTraderDataManager::TradeChangeType)
{
}
