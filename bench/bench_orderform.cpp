// The order window's GUI-thread costs: a quote push redrawing the price labels beside eight plain
// QLabel::setText calls of the same texts, the instrument tab's refill of 30 000 instruments, and
// trade pushes over 100 chosen accounts, each as the longest stall of the event loop.
#include "custom/mrvdoublespinboxpriceex.h"
#include "custom/mrvquotepricedisplay.h"
#include "form/instrument/instrumentdetail.h"
#include "form/order/ordermainform.h"
#include "form/orderpanel/ordermainformpanel.h"
#include "manager/mrvtraderdatamanager.h"
#include "message/quote/instrumentexdata.h"
#include "manager/mrvmetatypes.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include "eventloopprobe.h"
#include "guiapplication.h"
#include "instrumentstore.h"
#include "spinuntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {


MRVInstrumentQuoteModel push(float bid, float ask)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = QStringLiteral("rb2405");
    q.buy1Price = bid;
    q.sell1Price = ask;
    q.buy1Volume = 12;
    q.sell1Volume = 7;
    q.m_lastPrice = bid;
    q.m_pushField91 = 4100;
    q.m_pushField92 = 3700;
    return q;
}

// A push that changes both order prices (mode 1), alternating between two quotes.
void BM_OrderForm_QuotePushRedraw(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QWidget window;
    MRVQuotePriceDisplay::Widgets w;
    QLabel *labels[8];
    for (QLabel *&l : labels)
        l = new QLabel(&window);
    w.maxPrice = labels[0];
    w.minPrice = labels[1];
    w.buyPrice = labels[2];
    w.sellPrice = labels[3];
    w.sellOne = labels[4];
    w.sellOneVolume = labels[5];
    w.buyOne = labels[6];
    w.buyOneVolume = labels[7];
    auto *box = new MRVDoubleSpinBoxPriceEx(&window);
    w.priceBox = box;
    MRVQuotePriceDisplay display(w);
    box->setPriceProvider(&display);
    MRVProductModel product;
    product.m_productID = QStringLiteral("rb");
    product.m_priceTick = 1;
    display.setProduct(product, false);
    display.setPriceMode(MRVQuotePriceDisplay::Opponent);
    const MRVInstrumentQuoteModel quotes[2] = {push(3900, 3901), push(3902, 3903)};
    int i = 0;
    for (auto _ : state) {
        display.showQuote(quotes[i]);
        i ^= 1;
    }
}
BENCHMARK(BM_OrderForm_QuotePushRedraw);

// The baseline: eight QLabel::setText calls with the texts such a push sets.
void BM_OrderForm_EightLabelSetText(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QWidget window;
    QLabel *labels[8];
    for (QLabel *&l : labels)
        l = new QLabel(&window);
    const QStringList texts[2] = {{"4100", "3700", "3901", "3900", "卖一  3901", "    7", "买一  3900", "   12"},
                                  {"4100", "3700", "3903", "3902", "卖一  3903", "    7", "买一  3902", "   12"}};
    int i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 8; ++k)
            labels[k]->setText(texts[i].at(k));
        i ^= 1;
    }
}
BENCHMARK(BM_OrderForm_EightLabelSetText);

void BM_InstrumentTab_Refill30000(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    QList<InstrumentExData> list;
    for (int i = 0; i < 30000; ++i) {
        InstrumentExData d;
        d.exchangeID = QStringLiteral("SHFE");
        d.productID = QStringLiteral("p%1").arg(i / 10);
        d.instrumentID = QStringLiteral("p%1%2").arg(i / 10).arg(2401 + i % 10);
        d.instrumentName = d.instrumentID;
        d.volumeMultiple = 10;
        list << d;
    }
    instrumentStoreOnly(list);
    InstrumentDetail tab;
    spinUntil([&tab] { return !tab.isFilling(); }, 60000);
    qint64 longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, longestBlockDuring([&tab] {
                               tab.fill();
                               spinUntil([&tab] { return !tab.isFilling(); }, 60000);
                           }));
    }
    state.counters["longestStallMs"] = double(longest) / 1e6;
    state.counters["rows"] = tab.instruments().size();
}
BENCHMARK(BM_InstrumentTab_Refill30000)->Unit(benchmark::kMillisecond)->Iterations(3);

// rb2405 the one instrument known, and n ticked, ready accounts from firstId holding 2 + 3 lots of it.
void holdingAccounts(qint64 firstId, int n)
{
    registerSharedMetaTypes();
    InstrumentExData rb;
    rb.exchangeID = QStringLiteral("SHFE");
    rb.productID = QStringLiteral("rb");
    rb.instrumentID = QStringLiteral("rb2405");
    rb.volumeMultiple = 10;
    instrumentStoreOnly({rb});
    MRVProductModel product;
    product.m_exchangeID = QStringLiteral("SHFE");
    product.m_productID = QStringLiteral("rb");
    MRVQuoteProductManager::getInstance()->setProductModel({product});
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    hub->stopAndClearAllAccounts();
    for (int i = 0; i < n; ++i) {
        MRVHttpAccount a;
        a.id = firstId + i;
        a.localRemoteType = 2;
        MRVTraderDataManager::TraderData *td = hub->addAccount(a);
        hub->setAccountChecked(a, true);
        hub->slotTraderStatusChanged(td->id, TraderStatusConfirmed);
        MRVInvestorPositionModel p;
        p.m_instrumentID = QStringLiteral("rb2405");
        p.m_tdPosition = 2;
        p.m_ydPosition = 3;
        p.m_position = 5;
        hub->slotTraderPositionInit(td->id, {p});
    }
}

// 1000 trade pushes over the n accounts from firstId, as the trader manager's queued signals hand
// each to the data hub as an event of its own; with turns, each push is followed by its event-loop
// turn. The longest push (with its turn) is the longest stall.
void tradePushes(benchmark::State &state, qint64 firstId, int n, bool turns)
{
    MRVTraderDataManager *hub = MRVTraderDataManager::getInstance();
    MRVTradeModel trade;
    trade.m_instrumentCode = QStringLiteral("rb2405");
    qint64 longest = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            clock.start();
            hub->slotTraderTrade(QString::number(firstId + i % n), trade);
            if (turns)
                QCoreApplication::processEvents();
            longest = std::max(longest, clock.nsecsElapsed());
        }
    }
    state.counters["longestStallMs"] = double(longest) / 1e6;
}

// 1000 trade pushes spread over 100 ticked, ready accounts holding the window's instrument.
void BM_OrderForm_TradePushes(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    holdingAccounts(5000, 100);
    OrderMainForm window(QStringLiteral("rb2405"), nullptr);
    window.showForm();
    tradePushes(state, 5000, 100, false);
    window.hide();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}
BENCHMARK(BM_OrderForm_TradePushes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same over 50 accounts for the order panel, each push with its turn, where the panel
// recomputes its close maxima once.
void BM_OrderPanel_TradePushes(benchmark::State &state)
{
    if (!guiApplication(state))
        return;
    holdingAccounts(6000, 50);
    OrderMainFormPanel panel(QStringLiteral("rb2405"), nullptr);
    panel.show();
    tradePushes(state, 6000, 50, true);
    panel.hide();
    MRVTraderDataManager::getInstance()->stopAndClearAllAccounts();
}
BENCHMARK(BM_OrderPanel_TradePushes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
