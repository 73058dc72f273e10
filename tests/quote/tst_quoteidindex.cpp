// The id index that the push path searches by the id's bytes: both searches agree through growth,
// a reserve and an id given a new index, and the byte search tells apart ids one byte apart.
#include "quote/mrvquoteidindex.h"

#include <QtTest>

class TestQuoteIdIndex : public QObject
{
    Q_OBJECT
private slots:
    void textAndBytesAgree_data();
    void textAndBytesAgree();
    void idsOneByteApartDiffer();
};

namespace {

int findBytes(const MRVQuoteIdIndex &index, const QString &id)
{
    const QByteArray bytes = id.toUtf8();
    return index.find(bytes.constData(), bytes.size());
}

} // namespace

void TestQuoteIdIndex::textAndBytesAgree_data()
{
    QTest::addColumn<int>("reserve");
    QTest::newRow("growing on the way") << 0;
    QTest::newRow("reserved beforehand") << 3000;
    QTest::newRow("reserved too little") << 100;
}

void TestQuoteIdIndex::textAndBytesAgree()
{
    QFETCH(int, reserve);
    MRVQuoteIdIndex index;
    if (reserve > 0)
        index.reserve(reserve);
    QCOMPARE(findBytes(index, QStringLiteral("m2301-C-0")), -1); // nothing yet, with or without room
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        index.insert(QStringLiteral("m%1-C-%2").arg(2301 + i % 12).arg(i), i);
    // An id inserted again takes its new index, also when the insert makes the table grow.
    index.insert(QStringLiteral("m2301-C-0"), 7777);
    index.insert(QStringLiteral("白糖%1").arg(1), count);
    index.reserve(2 * count);
    index.insert(QStringLiteral("m2302-C-1"), 8888);

    QCOMPARE(index.size(), count + 1);
    for (int i = 2; i < count; ++i) {
        const QString id = QStringLiteral("m%1-C-%2").arg(2301 + i % 12).arg(i);
        QCOMPARE(index.value(id, -1), i);
        QCOMPARE(findBytes(index, id), i);
    }
    QCOMPARE(findBytes(index, QStringLiteral("m2301-C-0")), 7777);
    QCOMPARE(findBytes(index, QStringLiteral("m2302-C-1")), 8888);
    QCOMPARE(findBytes(index, QStringLiteral("白糖1")), count);
    QCOMPARE(index.value(QStringLiteral("白糖1"), -1), count);
    QCOMPARE(findBytes(index, QStringLiteral("m2301-C-3000")), -1);
    QCOMPARE(findBytes(index, QString()), -1);
}

void TestQuoteIdIndex::idsOneByteApartDiffer()
{
    MRVQuoteIdIndex index;
    QList<QByteArray> ids;
    for (int size = 1; size <= 20; ++size) {
        QByteArray id;
        for (int i = 0; i < size; ++i)
            id += char('a' + (i * 7 + size) % 26);
        ids.append(id);
        index.insert(QString::fromLatin1(id), size);
    }
    // Searching with a stored id's own hash reaches its entry whatever the bytes, so every byte of
    // every length is compared there.
    for (const QByteArray &id : ids) {
        const quint32 hash = MRVQuoteIdIndex::hashOf(id.constData(), id.size());
        QCOMPARE(index.find(id.constData(), id.size(), hash), id.size());
        for (int at = 0; at < id.size(); ++at) {
            QByteArray other = id;
            other[at] = char(other[at] ^ 0x20);
            QVERIFY2(index.find(other.constData(), other.size(), hash) < 0, other.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestQuoteIdIndex)
#include "tst_quoteidindex.moc"
