#include "custom/itemdelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {
const QColor highlight(0, 0, 255);
const QColor highlightedText(0, 200, 0);
const QColor red(255, 0, 0);
const QColor yellow(255, 255, 0);
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);

int countPixels(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}
} // namespace

class TestItemDelegate : public QObject
{
    Q_OBJECT
private slots:
    void flagStartsCleared();
    void paint_data();
    void paint();
};

void TestItemDelegate::flagStartsCleared()
{
    ItemDelegate delegate;
    QVERIFY(!delegate.useBackgroundAsHighlight());
    delegate.setUseBackgroundAsHighlight(true);
    QVERIFY(delegate.useBackgroundAsHighlight());
}

void TestItemDelegate::paint_data()
{
    QTest::addColumn<QVariant>("foreground");
    QTest::addColumn<QVariant>("background");
    QTest::addColumn<bool>("useBackground");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<QColor>("notTextColour");
    QTest::addColumn<QColor>("fill");

    const QVariant none;
    QTest::newRow("selected red stays red")
        << QVariant(red) << none << false << true << red << highlightedText << highlight;
    QTest::newRow("selected red brush stays red")
        << QVariant(QBrush(red)) << none << false << true << red << highlightedText << highlight;
    QTest::newRow("selected without foreground keeps highlighted text")
        << none << none << false << true << highlightedText << black << highlight;
    QTest::newRow("unselected red")
        << QVariant(red) << none << false << false << red << highlightedText << white;
    QTest::newRow("own background as highlight")
        << QVariant(red) << QVariant(yellow) << true << true << red << highlightedText << yellow;
    QTest::newRow("no background shows no selection fill")
        << QVariant(red) << none << true << true << red << highlightedText << white;
}

void TestItemDelegate::paint()
{
    QFETCH(QVariant, foreground);
    QFETCH(QVariant, background);
    QFETCH(bool, useBackground);
    QFETCH(bool, selected);
    QFETCH(QColor, textColour);
    QFETCH(QColor, notTextColour);
    QFETCH(QColor, fill);

    QStandardItemModel model(1, 1);
    QStandardItem *item = new QStandardItem(QStringLiteral("8888"));
    if (foreground.isValid())
        item->setData(foreground, Qt::ForegroundRole);
    if (background.isValid())
        item->setData(background, Qt::BackgroundRole);
    model.setItem(0, 0, item);

    ItemDelegate delegate;
    delegate.setUseBackgroundAsHighlight(useBackground);

    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(white);

    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette.setColor(QPalette::Highlight, highlight);
    option.palette.setColor(QPalette::HighlightedText, highlightedText);
    option.palette.setColor(QPalette::Text, black);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.showDecorationSelected = true; // as table views set it: the whole cell is selected
    // Exact pixel colours: no blending at glyph edges.
    option.font.setPixelSize(40);
    option.font.setBold(true);
    option.font.setStyleStrategy(QFont::NoAntialias);

    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }

    QVERIFY2(countPixels(image, textColour) > 20, "text not painted in the expected colour");
    QCOMPARE(countPixels(image, notTextColour), 0);
    QCOMPARE(image.pixelColor(1, 1), fill);
}

QTEST_MAIN(TestItemDelegate)
#include "tst_itemdelegate.moc"
