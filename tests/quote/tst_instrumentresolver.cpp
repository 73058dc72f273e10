// What an order window learns of an instrument id: kind, product, legs and description, or the
// refusal's title and text.
#include "message/quote/instrumentexdata.h"
#include "quote/mrvinstrumentresolver.h"
#include "quote/mrvquoteexchangemanager.h"
#include "quote/mrvquoteinstrumentmanager.h"
#include "quote/mrvquoteproductmanager.h"

#include <QtTest>

// Runs a table of instrument ids through the static resolver and compares each result, flattened
// to one string, with the expected text. The resolver is given just an id, so what it knows comes
// from the singleton managers, which initTestCase fills once before the first row. QtTest then
// calls resolve_data for the table and resolve once per row. The rows share the loaded lists and
// depend on the gaps left in them, so adding an entry there can turn an expected refusal into a
// success.
class TestInstrumentResolver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resolve_data();
    void resolve();
};

void TestInstrumentResolver::initTestCase()
{
    auto instrument = [](const QString &exchange, const QString &product, const QString &id, int multiple) {
        InstrumentExData d;
        d.exchangeID = exchange;
        d.productID = product;
        d.instrumentID = id;
        d.volumeMultiple = multiple;
        return d;
    };
    // Combinations carry no product and a multiple of 0, so the product m and multiple 10 expected
    // for "SP m2405&rb2405" cannot come from its own entry. Neither yy2405 nor m2409 is listed,
    // which gives two rows a missing leg.
    MRVQuoteInstrumentManager::getInstance()->setInstrumentModel(
        {instrument("SHFE", "rb", "rb2405", 10), instrument("DCE", "m", "m2405", 10), instrument("DCE", "zz", "zz2401", 5),
         instrument("DCE", "", "SP m2405&rb2405", 0), instrument("DCE", "", "SP zz2401&yy2405", 0),
         instrument("DCE", "", "SP zz2401&m2405", 0), instrument("DCE", "", "SP m2409&m2405", 0)});
    MRVOptionInstrumentModel known;
    known.m_instrumentID = QStringLiteral("m2405-C-3000");
    known.m_productID = QStringLiteral("m_o");
    known.m_exchangeID = QStringLiteral("DCE");
    known.m_volumeMultiple = 10;
    // Copies the valid option and changes its id and product; xx_o is absent from the product
    // list, so the option is found but its product is not.
    MRVOptionInstrumentModel orphan = known;
    orphan.m_instrumentID = QStringLiteral("m2405-P-3000");
    orphan.m_productID = QStringLiteral("xx_o");
    MRVQuoteInstrumentManager::getInstance()->setOptionInstrumentModel({known, orphan});
    auto product = [](const QString &exchange, const QString &id, const QString &name) {
        MRVProductModel p;
        p.m_exchangeID = exchange;
        p.m_productID = id;
        p.m_productName = name;
        p.m_priceTick = 1;
        return p;
    };
    MRVQuoteProductManager::getInstance()->setProductModel(
        {product("SHFE", "rb", "螺纹钢"), product("DCE", "m", "豆粕"), product("DCE", "m_o", "豆粕期权")});
    // SHFE is left out on purpose of the row for rb2405, which still resolves but whose
    // description ends in a bare comma.
    ExchangeData dce;
    dce.exchangeID = QStringLiteral("DCE");
    dce.exchangeName = QStringLiteral("大商所");
    MRVQuoteExchangeManager::getInstance()->setExchangeModel({dce});
}

void TestInstrumentResolver::resolve_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("outcome"); // refusal "title text", or "kind product: description"
    QTest::newRow("futures") << "m2405" << "0 m: 豆粕,倍率10,大商所";
    QTest::newRow("futures of an unknown exchange") << "rb2405" << "0 rb: 螺纹钢,倍率10,";
    QTest::newRow("option") << "m2405-C-3000" << "1 m_o: 豆粕期权,倍率10,大商所";
    QTest::newRow("combination") << "SP m2405&rb2405" << "2 m: 豆粕&螺纹钢,倍率10,大商所";
    // This id is in neither list yet expects the option title, while the equally unlisted m2409
    // expects the contract one.
    QTest::newRow("option unknown") << "m2405-C-9999" << "期权错误 无法找到期权对应的基本信息";
    QTest::newRow("option's product unknown") << "m2405-P-3000" << "期权错误 无法找到期权对应的品种基本信息";
    QTest::newRow("id unknown") << "m2409" << "合约错误 无法找到合约对应的基本信息";
    // Differs from the listed m2405 in case alone, so the lookup must be case-sensitive.
    QTest::newRow("other case") << "M2405" << "合约错误 无法找到合约对应的基本信息";
    QTest::newRow("no leg's product") << "SP zz2401&yy2405" << "合约错误 无法找到组合合约对应的任意品种基本信息";
    // The second leg, m2405, has a known product, but that does not make up for the first leg: the
    // refusal merely has a different text from the row where neither leg has one.
    QTest::newRow("first leg's product unknown") << "SP zz2401&m2405" << "合约错误 无法找到组合合约对应的品种基本信息";
    QTest::newRow("first leg unknown") << "SP m2409&m2405" << "合约错误 无法找到组合合约对应的品种基本信息";
    QTest::newRow("futures product unknown") << "zz2401" << "合约错误 无法找到合约对应的品种基本信息";
}

void TestInstrumentResolver::resolve()
{
    QFETCH(QString, id);
    const MRVInstrumentResolution r = MRVInstrumentResolver::resolve(id);
    // The kind is printed as its enum number, so reordering that enum breaks the expected strings.
    const QString outcome = r.ok ? QStringLiteral("%1 %2: %3").arg(int(r.kind)).arg(r.product.m_productID, r.description())
                                 : r.refusalTitle + QLatin1Char(' ') + r.refusalText;
    QTEST(outcome, "outcome");
    // For a combination this is the whole id, not that of a leg.
    if (r.ok)
        QCOMPARE(r.instrument.m_instrumentID, id);
}

QTEST_MAIN(TestInstrumentResolver)
#include "tst_instrumentresolver.moc"
