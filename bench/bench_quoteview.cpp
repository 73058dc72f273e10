// The futures quote table's paint of one page beside a QTableView showing the same texts, and the
// GUI-thread costs of a category switch and of a sort step.
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "data/mrvinstrumentquotedatacollector.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QApplication *application()
{
    static std::unique_ptr<QApplication> app;
    if (!app) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "korvel-bench";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    return app.get();
}

QList<MRVInstrumentModel> instruments(int count)
{
    QList<MRVInstrumentModel> list;
    for (int i = 0; i < count; ++i) {
        MRVInstrumentModel m;
        m.m_exchangeID = QStringLiteral("SHFE");
        m.m_productID = QStringLiteral("p%1").arg(i / 10);
        m.m_instrumentID = QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'));
        m.m_instrumentName = QStringLiteral("沪铜%1").arg(i, 4, 10, QLatin1Char('0'));
        m.m_volumeMultiple = 5;
        list << m;
    }
    return list;
}

// Quotes of the instruments in the slot store, as the quote thread leaves them.
void fillStore(const QList<MRVInstrumentModel> &list)
{
    MRVInstrumentQuoteDataCollector *store = MRVInstrumentQuoteDataCollector::getInstance();
    QStringList ids;
    for (const MRVInstrumentModel &m : list)
        ids << m.m_instrumentID;
    store->setInstrumentIds(ids);
    int n = 0;
    for (const MRVInstrumentModel &m : list) {
        MRVInstrumentQuoteModel q;
        q.m_instrumentCode = m.m_instrumentID;
        q.m_updateTime = 93000;
        q.m_preSettlementPrice = 68000;
        q.m_lastPrice = 68000 + (n % 7 - 3) * 10;
        q.buy1Price = q.m_lastPrice - 10;
        q.sell1Price = q.m_lastPrice + 10;
        q.buy1Volume = 12 + n;
        q.sell1Volume = 30 + n;
        q.m_acceptVolumn = 1000 + n;
        q.m_acceptMoney = 1.5e8 + n;
        q.m_openInterest = 5000 + n;
        q.m_preOpenInterest = 4900;
        q.m_openPrice = q.m_highPrice = q.m_lowPrice = q.m_lastPrice;
        q.lastTradeVolume = 3;
        store->setInstrumentQuote(q);
        ++n;
    }
}

constexpr int pageRows = 40;
const QSize pageSize(1900, 26 + 27 + pageRows * 26);

void BM_QuoteTable_PaintPage(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(pageRows);
    fillStore(list);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    QImage image(pageSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.mainView->draw(&painter);
    }
    state.counters["visibleColumns"] = view.mainView->visibleHeaderCells().size();
}
BENCHMARK(BM_QuoteTable_PaintPage)->Unit(benchmark::kMicrosecond);

// The baseline: a QTableView over a plain model holding the same 23 texts per row.
void BM_QTableView_PaintPage(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(pageRows);
    fillStore(list);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    QImage scratch(pageSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&scratch);
        view.mainView->draw(&painter); // copies the quotes into the rows
    }
    QStandardItemModel model(pageRows, MRVInstrumentListMainView::ColumnCount);
    for (int r = 0; r < pageRows; ++r) {
        MRVQuoteCellFormat::Input in;
        in.row = view.mainView->displayRow(r);
        in.displayRow = r;
        for (int c = 0; c < MRVInstrumentListMainView::ColumnCount; ++c)
            model.setItem(r, c, new QStandardItem(MRVQuoteCellFormat::format(c, in).text));
    }
    QTableView table;
    table.setModel(&model);
    table.resize(pageSize);
    table.verticalHeader()->setDefaultSectionSize(26);
    table.show();
    QImage image(pageSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        table.viewport()->render(&image);
}
BENCHMARK(BM_QTableView_PaintPage)->Unit(benchmark::kMicrosecond);

void BM_QuoteTable_SetList1000(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(1000);
    MRVInstrumentListView view;
    view.resize(pageSize);
    for (auto _ : state)
        view.setInstrumentList(list, 1, true);
}
BENCHMARK(BM_QuoteTable_SetList1000)->Unit(benchmark::kMillisecond);

void BM_QuoteTable_Sort5000(benchmark::State &state)
{
    application();
    const QList<MRVInstrumentModel> list = instruments(5000);
    MRVInstrumentListView view;
    view.resize(pageSize);
    view.setInstrumentList(list, 0, false);
    MRVInstrumentListMainView::SnapshotQuotes quotes;
    int n = 0;
    for (const MRVInstrumentModel &m : list) {
        MRVInstrumentQuoteModel q;
        q.m_instrumentCode = m.m_instrumentID;
        q.m_lastPrice = float((n * 7919) % 5003);
        quotes << qMakePair(m.m_instrumentID, q);
        ++n;
    }
    for (auto _ : state)
        view.mainView->sortByColumn(3, quotes);
}
BENCHMARK(BM_QuoteTable_Sort5000)->Unit(benchmark::kMillisecond);

} // namespace
