/*
 * Checks the item delegate from two sides: the colours it paints and the time it needs for very
 * long texts. The data-driven paint test renders one cell into an image and counts exact pixel
 * colours, so it needs neither a window nor a view. The long-text test puts the delegate into a
 * visible table and drives column sizing, repainting and the tooltip while a watchdog times how
 * long the event loop is held.
 */
#include "custom/itemdelegate.h"
#include "custom/mrvfittedtext.h"
#include "support/guiwatchdog.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolTip>
#include <QtTest>

namespace {
// The colours differ from one another, so an exact pixel match tells which source the delegate
// used: the palette, the item's own roles or the untouched image.
const QColor highlight(0, 0, 255);
const QColor highlightedText(0, 200, 0);
const QColor red(255, 0, 0);
const QColor yellow(255, 255, 0);
const QColor white(255, 255, 255);
const QColor black(0, 0, 0);

// Matches exactly, without tolerance: a blended edge pixel counts for neither colour. Each
// comparison adds 0 or 1 to the sum.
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
    void aLongTextCostsWhatTheCellShows();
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
    QTest::addColumn<QString>("text");

    // An invalid QVariant makes paint() leave the role unset, which is different from setting a
    // default colour.
    const QVariant none;
    const QString plain = QStringLiteral("8888");
    // A peer's note of a megabyte is drawn cut, in the cell's own colours.
    const QString megabyte = QStringLiteral("8888") + QString(1 << 20, QLatin1Char('8'));
    // Values follow the column order: foreground, background, flag, selected, expected text
    // colour, forbidden text colour, fill, text. Here the item's red must win over the palette's
    // green while the cell still gets the blue highlight.
    QTest::newRow("selected red stays red")
        << QVariant(red) << none << false << true << red << highlightedText << highlight << plain;
    QTest::newRow("selected red brush stays red")
        << QVariant(QBrush(red)) << none << false << true << red << highlightedText << highlight << plain;
    QTest::newRow("selected without foreground keeps highlighted text")
        << none << none << false << true << highlightedText << black << highlight << plain;
    QTest::newRow("unselected red")
        << QVariant(red) << none << false << false << red << highlightedText << white << plain;
    // With the flag on, a selected cell is filled with its own yellow instead of the palette's
    // blue.
    QTest::newRow("own background as highlight")
        << QVariant(red) << QVariant(yellow) << true << true << red << highlightedText << yellow << plain;
    // With the flag on and no background of its own, a selected cell gets no fill at all, so the
    // white of the image must remain.
    QTest::newRow("no background shows no selection fill")
        << QVariant(red) << none << true << true << red << highlightedText << white << plain;
    QTest::newRow("long: selected red stays red")
        << QVariant(red) << none << false << true << red << highlightedText << highlight << megabyte;
    QTest::newRow("long: selected without foreground keeps highlighted text")
        << none << none << false << true << highlightedText << black << highlight << megabyte;
    QTest::newRow("long: own background as highlight")
        << QVariant(red) << QVariant(yellow) << true << true << red << highlightedText << yellow << megabyte;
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
    QFETCH(QString, text);

    QStandardItemModel model(1, 1);
    QStandardItem *item = new QStandardItem(text);
    if (foreground.isValid())
        item->setData(foreground, Qt::ForegroundRole);
    if (background.isValid())
        item->setData(background, Qt::BackgroundRole);
    // The model takes ownership of the item, so the test does not delete it.
    model.setItem(0, 0, item);

    ItemDelegate delegate;
    delegate.setUseBackgroundAsHighlight(useBackground);

    QImage image(200, 60, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The white is also the fill expected in rows where the
    // delegate paints no background.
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
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
    }

    // More than 20 matching pixels show that glyphs were drawn, whatever the font. The zero count
    // for the other colour relies on antialiasing being off.
    QVERIFY2(countPixels(image, textColour) > 20, "text not painted in the expected colour");
    QCOMPARE(countPixels(image, notTextColour), 0);
    // The corner pixel lies clear of the vertically centred text, so it shows the fill alone.
    QCOMPARE(image.pixelColor(1, 1), fill);
}

void TestItemDelegate::aLongTextCostsWhatTheCellShows()
{
    // Eight notes of a megabyte each, markup in front: a table shows them, sizes its columns to
    // them and says one in its tooltip without holding the window.
    const QString note = QStringLiteral("<b>备注</b>") + QString(1 << 20, QLatin1Char('x'));
    QTableWidget table(8, 2);
    // A view does not take ownership of its delegate; the table as parent deletes it.
    table.setItemDelegate(new ItemDelegate(&table));
    for (int row = 0; row < table.rowCount(); ++row) {
        table.setItem(row, 0, new QTableWidgetItem(QStringLiteral("账户%1").arg(row)));
        table.setItem(row, 1, new QTableWidgetItem(QStringLiteral("备注")));
    }
    table.resize(600, 400);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The notes arrive into a table already on the screen, its fonts loaded.
    GuiWatchdog watchdog;
    // From here on the work is timed: setting eight texts of 1,048,585 characters, sizing the
    // columns and painting.
    for (int row = 0; row < table.rowCount(); ++row)
        table.item(row, 1)->setText(note);
    table.resizeColumnsToContents();
    // repaint() paints at once, whereas update() would only queue the work.
    table.viewport()->repaint();
    const QFontMetrics metrics(table.font());
    // The width must follow the cut text, not the megabyte: at most cellChars + 20 letters wide,
    // the 20 leaving room for margins and the wider characters in front, and more than half of
    // cellChars, so the cut is not too short either.
    QVERIFY(table.columnWidth(1) <= metrics.horizontalAdvance(QString(MRVFittedText::cellChars + 20, QLatin1Char('x'))));
    QVERIFY(table.columnWidth(1) > metrics.horizontalAdvance(QString(MRVFittedText::cellChars / 2, QLatin1Char('x'))));

    const QRect cell = table.visualRect(table.model()->index(0, 1));
    // Sending the help event directly opens the tooltip without moving the mouse or waiting for
    // the hover delay.
    QHelpEvent help(QEvent::ToolTip, cell.center(), table.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(table.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    // The tags must arrive escaped, so the tooltip shows them as typed instead of turning the text
    // bold.
    QVERIFY2(tip.contains(QStringLiteral("&lt;b&gt;备注&lt;/b&gt;xxx")), qPrintable(tip.left(200)));
    // Escapes and line breaks make the tip longer than the characters it shows, hence the factor
    // of two.
    QVERIFY(tip.size() < 2 * MRVFittedText::tipChars);
    // A text of n full lines has n - 1 breaks between them: 1000 characters at 100 a line would
    // need at least 9.
    QVERIFY(tip.count(QStringLiteral("<br>")) >= MRVFittedText::tipChars / MRVFittedText::tipLineChars - 1);
    QToolTip::hideText();

    QVERIFY(watchdog.settle());
    QVERIFY2(watchdog.longestHoldMs() < 250, qPrintable(QString::number(watchdog.longestHoldMs())));
}

QTEST_MAIN(TestItemDelegate)
#include "tst_itemdelegate.moc"
