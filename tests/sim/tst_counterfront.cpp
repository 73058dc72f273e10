// The counter front's trading as a library sees it on the wire: a session that logs in and sends
// orders, and the returns the front pushes for them.
#include "sim/counterfront.h"
#include "sim/counterwire.h"

#include <QTcpSocket>
#include <QtTest>

namespace {

// One library session on the front, spoken in raw frames.
class Session
{
public:
    explicit Session(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = m_socket.readAll();
            m_decoder.append(bytes.constData(), std::size_t(bytes.size()));
            counterwire::Message m;
            while (m_decoder.next(m) == counterwire::Decoder::Decoded)
                received.append(m);
        });
    }
    void send(const counterwire::Message &m)
    {
        const std::string frame = counterwire::encode(m);
        m_socket.write(frame.data(), qint64(frame.size()));
    }
    // The frames of one type received so far.
    QList<counterwire::Message> of(quint16 type) const
    {
        QList<counterwire::Message> list;
        for (const counterwire::Message &m : received) {
            if (m.type == type)
                list.append(m);
        }
        return list;
    }
    QList<counterwire::Message> received;

private:
    QTcpSocket m_socket;
    counterwire::Decoder m_decoder;
};

counterwire::Message request(quint16 type, int requestId,
                             const std::vector<std::pair<std::string, std::string>> &fields)
{
    counterwire::Message m;
    m.type = type;
    m.requestId = requestId;
    m.fields = fields;
    return m;
}

counterwire::Message order(int ref, const char *instrument, const char *direction, const char *offset, double price,
                           int volume)
{
    counterwire::Message m = request(counterwire::OrderInsert, ref, {{"BrokerID", "9999"}, {"InvestorID", "880001"}});
    m.set("InstrumentID", instrument);
    m.set("OrderRef", std::to_string(ref));
    m.set("Direction", direction);
    m.set("CombOffsetFlag", offset);
    m.set("CombHedgeFlag", "1");
    m.set("OrderPriceType", "2");
    m.set("TimeCondition", "3");
    m.set("ContingentCondition", "1");
    m.setDouble("LimitPrice", price);
    m.setInt("VolumeTotalOriginal", volume);
    return m;
}

} // namespace

class TestCounterFront : public QObject
{
    Q_OBJECT
private slots:
    void spreadOrdersTradeAsTheirLegs();
};

// A spread order is returned in the spread's id and fills as one trade per leg under the order's
// exchange number; its close needs the legs, and a resting one cancels.
void TestCounterFront::spreadOrdersTradeAsTheirLegs()
{
    sim::CounterFront front;
    QVERIFY(front.listen(0));
    front.setInstrument(QStringLiteral("SR401"), QStringLiteral("CZCE"), 10);
    front.setInstrument(QStringLiteral("SR405"), QStringLiteral("CZCE"), 10);
    const QString spread = QStringLiteral("SPD SR401&SR405");
    front.setCombination(spread, QStringLiteral("CZCE"), QStringLiteral("SR401"), QStringLiteral("SR405"));
    front.setPrice(QStringLiteral("SR401"), 6300);
    front.setPrice(QStringLiteral("SR405"), 6338);
    front.setPrice(spread, -38);

    Session s(front.port());
    s.send(request(counterwire::Hello, 0, {{"Variant", "halvard"}}));
    s.send(request(counterwire::UserLogin, 1, {{"BrokerID", "9999"}, {"UserID", "880001"}, {"Password", "123456"}}));
    QTRY_COMPARE(s.of(counterwire::RspUserLogin).size(), 1);
    QVERIFY(!s.of(counterwire::RspUserLogin).first().has("ErrorID")
            || s.of(counterwire::RspUserLogin).first().integer("ErrorID") == 0);

    // Closing a spread no leg of which is held is the counter's refusal.
    s.send(order(2, "SPD SR401&SR405", "1", "1", -40, 1));
    QTRY_COMPARE(s.of(counterwire::ErrRtnOrderInsert).size(), 1);
    QCOMPARE(s.of(counterwire::ErrRtnOrderInsert).first().integer("ErrorID"), 30LL);

    // A buy at the spread's price fills at once: leg 1 bought at leg 2 plus the spread, leg 2 sold.
    s.send(order(3, "SPD SR401&SR405", "0", "0", -37, 2));
    QTRY_COMPARE(s.of(counterwire::RtnTrade).size(), 2);
    const QList<counterwire::Message> trades = s.of(counterwire::RtnTrade);
    QCOMPARE(trades.at(0).text("InstrumentID"), std::string("SR401"));
    QCOMPARE(trades.at(0).text("Direction"), std::string("0"));
    QCOMPARE(trades.at(0).real("Price"), 6300.0);
    QCOMPARE(trades.at(1).text("InstrumentID"), std::string("SR405"));
    QCOMPARE(trades.at(1).text("Direction"), std::string("1"));
    QCOMPARE(trades.at(1).real("Price"), 6338.0);
    const counterwire::Message filled = s.of(counterwire::RtnOrder).last();
    QCOMPARE(filled.text("InstrumentID"), spread.toStdString());
    QCOMPARE(filled.text("OrderStatus"), std::string("0"));
    for (const counterwire::Message &t : trades) {
        QCOMPARE(t.text("OrderSysID"), filled.text("OrderSysID"));
        QCOMPARE(t.integer("Volume"), 2LL);
        QCOMPARE(t.text("OffsetFlag"), std::string("0"));
    }
    const sim::CounterBook &book = front.book(QStringLiteral("9999"), QStringLiteral("880001"));
    QCOMPARE(book.positions.size(), 2);
    QVERIFY(book.funds.real("CurrMargin") > 0);

    // A resting close of the spread holds a lot of each leg; it cancels like any order.
    s.send(order(4, "SPD SR401&SR405", "1", "1", -30, 1));
    QTRY_COMPARE(s.of(counterwire::RtnOrder).last().text("OrderStatus"), std::string("3"));
    s.send(order(5, "SR405", "0", "1", 6400, 2));
    QTRY_COMPARE(s.of(counterwire::ErrRtnOrderInsert).size(), 2);
    counterwire::Message cancel =
        request(counterwire::OrderAction, 6, {{"BrokerID", "9999"}, {"InvestorID", "880001"}, {"OrderRef", "4"}});
    cancel.setInt("FrontID", front.frontId());
    cancel.setInt("SessionID", s.of(counterwire::RtnOrder).last().integer("SessionID"));
    s.send(cancel);
    QTRY_COMPARE(s.of(counterwire::RtnOrder).last().text("OrderStatus"), std::string("5"));

    // A close at the spread's price closes both legs.
    s.send(order(7, "SPD SR401&SR405", "1", "1", -40, 2));
    QTRY_COMPARE(s.of(counterwire::RtnTrade).size(), 4);
    QCOMPARE(s.of(counterwire::RtnTrade).at(2).text("Direction"), std::string("1"));
    QCOMPARE(s.of(counterwire::RtnTrade).at(3).text("Direction"), std::string("0"));
    for (const counterwire::Message &row : book.positions)
        QCOMPARE(row.integer("Position"), 0LL);
}

QTEST_GUILESS_MAIN(TestCounterFront)
#include "tst_counterfront.moc"
