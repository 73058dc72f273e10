/*
 * Speaks the counter's framed protocol over a plain socket, so that a test can place and cancel
 * orders as a second login of an account. Outgoing messages start in message() and leave through
 * send(); incoming bytes pass through the decoder into one growing list, which of() filters by
 * type. login() must succeed before cancel(), since it stores the front and session ids a cancel
 * carries. Replies are read while the thread's event loop runs.
 */
#pragma once

#include "sim/counterwire.h"

#include <QTcpSocket>
#include <QTest>

// Another library session of one account at the simulated counter front, spoken in raw frames:
// another terminal of the same user, whose orders the front reports to every session of the
// account. It sends with the references it is given and cancels by its own session's key.
class OtherCounterSession
{
public:
    OtherCounterSession(quint16 port, const QString &brokerId, const QString &userId, const QString &password)
        : m_brokerId(brokerId.toStdString())
        , m_userId(userId.toStdString())
        , m_password(password.toStdString())
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = m_socket.readAll();
            // One read may hold several frames or end inside one, so the loop takes what decodes
            // and leaves the rest for a later read.
            m_decoder.append(bytes.constData(), std::size_t(bytes.size()));
            counterwire::Message m;
            while (m_decoder.next(m) == counterwire::Decoder::Decoded)
                m_received.append(m);
        });
        // Returns before the connection stands; login() can still send at once, because the socket
        // buffers writes while connecting.
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // True once the front handed out a session.
    bool login()
    {
        counterwire::Message hello = message(counterwire::Hello);
        hello.set("Variant", "halvard");
        send(hello);
        counterwire::Message m = message(counterwire::UserLogin);
        m.set("UserID", m_userId);
        m.set("Password", m_password);
        send(m);
        const auto answered = [this] { return !of(counterwire::RspUserLogin).isEmpty(); };
        if (!QTest::qWaitFor(answered, 10000))
            return false;
        // Takes the oldest answer, so log in once per object.
        const counterwire::Message answer = of(counterwire::RspUserLogin).first();
        m_front = int(answer.integer("FrontID"));
        m_session = int(answer.integer("SessionID"));
        // A missing ErrorID counts as success, but session 0 fails even without an error.
        return m_session != 0 && (!answer.has("ErrorID") || answer.integer("ErrorID") == 0);
    }
    // A limit order for the day; direction '0' buy, '1' sell; offset '0' open.
    void insert(const QString &instrument, qint64 ref, char direction, char offset, double price, int volume)
    {
        // Returns without waiting for an answer. A ref of 12 travels as the text "12", and
        // cancel() needs the same number to name this order.
        counterwire::Message m = message(counterwire::OrderInsert);
        m.set("InvestorID", m_userId);
        m.set("InstrumentID", instrument.toStdString());
        m.set("OrderRef", std::to_string(ref));
        m.set("Direction", std::string(1, direction));
        m.set("CombOffsetFlag", std::string(1, offset));
        m.set("CombHedgeFlag", "1");
        m.set("OrderPriceType", "2");
        m.set("TimeCondition", "3");
        m.set("ContingentCondition", "1");
        m.setDouble("LimitPrice", price);
        m.setInt("VolumeTotalOriginal", volume);
        send(m);
    }
    void cancel(qint64 ref)
    {
        counterwire::Message m = message(counterwire::OrderAction);
        m.set("InvestorID", m_userId);
        m.set("OrderRef", std::to_string(ref));
        m.setInt("FrontID", m_front);
        m.setInt("SessionID", m_session);
        send(m);
    }
    int session() const { return m_session; }

private:
    counterwire::Message message(quint16 type)
    {
        counterwire::Message m;
        m.type = type;
        // Counts from 1: Hello is 1, the login 2, the first order after them 3.
        m.requestId = ++m_requestId;
        m.set("BrokerID", m_brokerId);
        return m;
    }
    void send(const counterwire::Message &m)
    {
        const std::string frame = counterwire::encode(m);
        m_socket.write(frame.data(), qint64(frame.size()));
    }
    QList<counterwire::Message> of(quint16 type) const
    {
        QList<counterwire::Message> list;
        for (const counterwire::Message &m : m_received) {
            if (m.type == type)
                list.append(m);
        }
        return list;
    }

    std::string m_brokerId;
    std::string m_userId;
    std::string m_password;
    QTcpSocket m_socket;
    counterwire::Decoder m_decoder;
    QList<counterwire::Message> m_received;
    int m_requestId = 0;
    int m_front = 0;
    int m_session = 0;
};
