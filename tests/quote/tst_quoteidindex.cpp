// The id index that the push path searches by the id's bytes: both searches agree through growth,
// a reserve and an id given a new index.
#include "quote/mrvquoteidindex.h"

#include <QtTest>

class TestQuoteIdIndex : public QObject
{
    Q_OBJECT
private slots:
    void textAndBytesAgree_data();
    void textAndBytesAgree();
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

QTEST_GUILESS_MAIN(TestQuoteIdIndex)
#include "tst_quoteidindex.moc"
