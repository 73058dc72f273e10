// Numbers in the painted views: each is shown whole or visibly cut with "…", never clipped so that
// it reads as another number. The views are painted through a recording paint engine, which sees
// every text with the font it is drawn in and the clip it is drawn under (the painter clips a
// text wider than its cell to the cell).
#include "custom/mrvfittedtext.h"
#include "custom/mrvtablesetup.h"
#include "custom/orderview/mrvclickpriceorderlistmainview.h"
#include "custom/orderview/mrvclickpriceorderlistview.h"
#include "custom/orderview/mrvpriceladder.h"
#include "custom/quoteview/mrvinstrumentlistmainview.h"
#include "custom/quoteview/mrvinstrumentlistview.h"
#include "data/mrvinstrumentquotedatacollector.h"
#include "manager/mrvmetatypes.h"
#include "support/paintedtexts.h"

#include <QDoubleSpinBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>

namespace {

const QString rb = QStringLiteral("rb2405");

MRVInstrumentQuoteModel quoteOf(float last, float preSettlement, int bookVolume)
{
    MRVInstrumentQuoteModel q;
    q.m_instrumentCode = rb;
    q.m_lastPrice = last;
    q.m_highPrice = last + 10;
    q.m_lowPrice = last - 10;
    q.m_preSettlementPrice = preSettlement;
    q.buy1Price = last - 1;
    q.buy1Volume = bookVolume;
    q.sell1Price = last + 1;
    q.sell1Volume = bookVolume;
    q.m_acceptVolumn = 100;
    return q;
}

MRVProductModel productOf()
{
    MRVProductModel p;
    p.m_priceTick = 1;
    p.m_priceDecimals = 0;
    return p;
}

enum Widget { QuoteTable, Ladder };
// Where the number goes: the best bid's and ask's volume, a marker's contracts on the ladder.
enum Field { BookVolume, MarkerContracts };
enum Expect { Whole, Cut };

} // namespace

class TestFittedText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void numbersShownWholeOrVisiblyCut_data();
    void numbersShownWholeOrVisiblyCut();
    void aTableCutByAScrollAreaAroundIt();
};

void TestFittedText::initTestCase()
{
    registerSharedMetaTypes();
}

void TestFittedText::numbersShownWholeOrVisiblyCut_data()
{
    QTest::addColumn<int>("widget");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("field");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("expect");
    // The quote list at the main window's width on 1920 and 1366 pixels and on 1920 at 150 % and
    // 200 % (1280 and 960 logical pixels).
    const QList<QPair<const char *, QSize>> tables = {{"1920", QSize(1900, 400)},
                                                      {"1366", QSize(1350, 400)},
                                                      {"1920 at 150%", QSize(1260, 400)},
                                                      {"1920 at 200%", QSize(940, 400)}};
    for (const auto &t : tables) {
        QTest::addRow("quote list %s, book volume", t.first)
            << int(QuoteTable) << t.second << int(BookVolume) << qint64(12345) << QStringLiteral("12345") << int(Whole);
        QTest::addRow("quote list %s, book volume too wide", t.first)
            << int(QuoteTable) << t.second << int(BookVolume) << qint64(2000000000) << QStringLiteral("2000000000")
            << int(Cut);
    }
    // The ladder at its default width and at the narrowest a trader leaves it.
    const QList<QPair<const char *, QSize>> ladders = {{"default", QSize(322, 426)}, {"narrow", QSize(150, 426)}};
    for (const auto &l : ladders) {
        QTest::addRow("ladder %s, contracts", l.first)
            << int(Ladder) << l.second << int(MarkerContracts) << qint64(12) << QStringLiteral("12") << int(Whole);
        QTest::addRow("ladder %s, contracts too wide", l.first) << int(Ladder) << l.second << int(MarkerContracts)
                                                               << qint64(2000000000) << QStringLiteral("2000000000")
                                                               << int(Cut);
        QTest::addRow("ladder %s, book volume", l.first)
            << int(Ladder) << l.second << int(BookVolume) << qint64(345) << QStringLiteral("345") << int(Whole);
    }
    QTest::addRow("ladder narrow, book volume too wide") << int(Ladder) << QSize(150, 426) << int(BookVolume)
                                                         << qint64(2000000000) << QStringLiteral("2000000000")
                                                         << int(Cut);
}

void TestFittedText::numbersShownWholeOrVisiblyCut()
{
    QFETCH(int, widget);
    QFETCH(QSize, size);
    QFETCH(int, field);
    QFETCH(qint64, value);
    QFETCH(QString, number);
    QFETCH(int, expect);
    const MRVInstrumentQuoteModel quote = quoteOf(3900, 3900, field == BookVolume ? int(value) : 7);
    QList<PaintedText> texts;
    if (widget == QuoteTable) {
        MRVInstrumentModel m;
        m.m_exchangeID = QStringLiteral("SHFE");
        m.m_productID = QStringLiteral("rb");
        m.m_instrumentID = rb;
        m.m_instrumentName = QStringLiteral("螺纹钢2405");
        MRVInstrumentQuoteDataCollector *store = MRVInstrumentQuoteDataCollector::getInstance();
        store->setInstrumentIds({rb});
        QVERIFY(store->setInstrumentQuote(quote));
        MRVInstrumentListView view;
        view.resize(size);
        view.setInstrumentList({m}, 0, false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        texts = paintedTexts(&view);
    } else {
        MRVClickPriceOrderListView frame(nullptr);
        frame.resize(size);
        frame.mainView()->setQuoteSource(
            [quote](const QString &id) { return id == quote.m_instrumentCode ? quote : MRVInstrumentQuoteModel(); });
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.setPriceList(MRVPriceLadder::buildRows(quote, productOf(), false));
        if (field == MarkerContracts)
            frame.mainView()->setMarkers(rb, {{3898, {0, int(value)}}});
        texts = paintedTexts(&frame);
    }
    bool found = false;
    for (const PaintedText &t : qAsConst(texts)) {
        // No number runs past the clip it is drawn under: what shows is all there is. (The
        // scroll arrows "<<<" and ">>>" may lose an arrow to a narrow cell.)
        const bool numeric = std::any_of(t.text.cbegin(), t.text.cend(), [](QChar c) { return c.isDigit(); });
        QVERIFY2(!numeric || t.width <= t.clipWidth + 0.5,
                 qPrintable(QStringLiteral("\"%1\" (%2 px) clipped to %3 px").arg(t.text).arg(t.width).arg(t.clipWidth)));
        const bool cut = t.text.size() > 1 && t.text.endsWith(QChar(0x2026)) && number.startsWith(t.text.chopped(1));
        if (t.text == number || cut) {
            found = true;
            QCOMPARE(cut ? int(Cut) : int(Whole), expect);
        }
    }
    QStringList all;
    for (const PaintedText &t : qAsConst(texts))
        all << t.text;
    QVERIFY2(found, qPrintable(number + QStringLiteral(" not among: ") + all.join(QLatin1Char('|'))));
}

// A table wider than the scroll area around it (the main window's contents on a small screen): the
// area's edge cuts no number of it, at any place the area is scrolled to, and the screen shows what
// a fresh paint shows there.
void TestFittedText::aTableCutByAScrollAreaAroundIt()
{
    QScrollArea area;
    auto *table = new QTableWidget;
    MRVTableSetup::setUp(table, {{QStringLiteral("账号"), 100}, {QStringLiteral("倍率"), 70}, {QStringLiteral("权益"), 110},
                                 {QStringLiteral("可用资金"), 110}, {QStringLiteral("盯市浮盈"), 80}});
    table->setRowCount(3);
    for (int r = 0; r < 3; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("8800%1").arg(r)));
        auto *ratio = new QDoubleSpinBox;
        ratio->setRange(0.01, 100);
        ratio->setValue(1.25);
        table->setCellWidget(r, 1, ratio);
        table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("1234567.25")));
        table->setItem(r, 3, new QTableWidgetItem(QStringLiteral("7654321.75")));
        table->setItem(r, 4, new QTableWidgetItem(QStringLiteral("-123.25")));
    }
    table->setFixedSize(520, 160);
    area.setWidget(table);
    area.resize(230, 200);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    QWidget *port = area.viewport();
    QStringList cut;
    QList<int> stale;
    QSet<QString> whole;
    QScrollBar *across = area.horizontalScrollBar();
    QVERIFY(across->maximum() > 0);
    const int steps = 12;
    for (int step = 0; step <= steps; ++step) {
        across->setValue(across->maximum() * step / steps);
        const auto screenIsFresh = [port] {
            const QImage screen = port->screen()
                                      ->grabWindow(port->window()->winId(), port->x(), port->y(), port->width(), port->height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            return screen == port->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        if (!QTest::qWaitFor(screenIsFresh, 2000))
            stale << across->value();
        const double edge = port->width();
        for (const PaintedText &t : paintedTexts(port)) {
            const double right = t.left + t.width;
            // Numbers only: the header's titles are cut as any text.
            if (t.width <= 0 || right <= 0 || t.left >= edge || !t.text.contains(QRegularExpression(QStringLiteral("[0-9]"))))
                continue;
            if (t.left < -0.5 || right > edge + 0.5)
                cut << QStringLiteral("\"%1\" from %2 to %3 at %4").arg(t.text).arg(t.left).arg(right).arg(across->value());
            else
                whole << t.text;
        }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("the screen after scrolling to %1 differs").arg(stale.value(0))));
    for (const QString &number : {QStringLiteral("1.25"), QStringLiteral("1234567.25"), QStringLiteral("7654321.75"),
                                  QStringLiteral("-123.25")})
        QVERIFY2(whole.contains(number), qPrintable(number + QStringLiteral(" among ") + QStringList(whole.values()).join(QLatin1Char('|'))));
}

QTEST_MAIN(TestFittedText)
#include "tst_mrvfittedtext.moc"
