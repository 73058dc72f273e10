/*
 * Turns pushed quotes into the texts of a form's price and volume labels and of its price box.
 * showQuote keeps each quoted value in a Field, whose texts are formatted only when needed after a
 * change, and the price mode decides which fields fill the buy and sell price labels. A key typed
 * in the box switches to Typed, in which quotes with an instrument code leave those two labels
 * alone. setProduct has to run when the instrument changes, because the cached texts depend on the
 * product's decimals.
 */
#include "custom/mrvquotepricedisplay.h"

#include "custom/mrvdoublespinboxpriceex.h"
#include "util/mrvstringutil.h"
#include "util/mrvtypednumber.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStringBuilder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

namespace {

const QString noValue = QStringLiteral("——");
const QString zeroText = QStringLiteral("0");

// QLabel::setText returns at once on the text it holds: no copy of it is taken to compare here.
void setText(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

void setStyle(QLabel *label, const QString &style)
{
    // Qt restyles the widget whenever a style sheet is set, so an equal one is skipped; quotes
    // often ask for the same style again.
    if (label && label->styleSheet() != style)
        label->setStyleSheet(style);
}

// Sets text to head and tail, written into the buffer of spare (the text before) when no label
// holds that any more; spare then keeps the replaced text.
QChar *composeStart(QString &spare, QStringView head, int tailSize)
{
    // A buffer that is still shared would be copied before the first write, only to be
    // overwritten, so a fresh string is started instead.
    if (!spare.isDetached())
        spare = QString();
    spare.resize(int(head.size()) + tailSize);
    // The returned pointer stands just behind head; the caller has to write exactly tailSize
    // characters there.
    return std::copy(head.begin(), head.end(), spare.data());
}

void compose(QString &text, QString &spare, QStringView head, QLatin1String tail)
{
    QChar *out = composeStart(spare, head, tail.size());
    for (char c : tail)
        *out++ = QLatin1Char(c);
    qSwap(text, spare);
}

void compose(QString &text, QString &spare, QStringView head, QStringView tail)
{
    std::copy(tail.begin(), tail.end(), composeStart(spare, head, int(tail.size())));
    qSwap(text, spare);
}

QLineEdit *editorOf(MRVDoubleSpinBoxPriceEx *box)
{
    return box ? box->findChild<QLineEdit *>() : nullptr;
}

} // namespace

MRVQuotePriceDisplay::MRVQuotePriceDisplay(const Widgets &widgets)
    : MRVQuotePriceDisplay(widgets, Styles())
{
}

MRVQuotePriceDisplay::MRVQuotePriceDisplay(const Widgets &widgets, const Styles &styles)
    : m_w(widgets)
    , m_priceEditor(editorOf(widgets.priceBox))
    // The patterns end with their price: kept as prefixes, joined without parsing on each push.
    , m_sellOnePattern(QObject::tr("卖一  %1").arg(QString()))
    , m_buyOnePattern(QObject::tr("买一  %1").arg(QString()))
    , m_styles(styles)
{
    for (int mode = Queue; mode <= Over; ++mode)
        m_modeWords[mode] = priceModeText(mode);
    // Only the user's keys: the words and prices written by the program are not an edit.
    if (m_priceEditor)
        m_typedConnection = QObject::connect(m_priceEditor, &QLineEdit::textEdited,
                                             [this](const QString &text) { typedByUser(text); });
}

MRVQuotePriceDisplay::~MRVQuotePriceDisplay()
{
    // The lambda holds a bare this and the connection has no context object, so it would stay as
    // long as the editor does and call into a destroyed display.
    QObject::disconnect(m_typedConnection);
}

void MRVQuotePriceDisplay::setProduct(const MRVProductModel &product, bool combination)
{
    m_product = product;
    m_combination = combination;
    // A price typed for the previous instrument is no longer the user's price for this one.
    m_userTyped = false;
    // Decimals and the test of a value may differ: every text is formatted anew.
    for (Field *f : {&m_upper, &m_lower, &m_ask, &m_bid, &m_last, &m_askVolume, &m_bidVolume})
        *f = Field();
}

QString MRVQuotePriceDisplay::priceModeText(int mode)
{
    // The words are indexed by mode, so their order has to match the mode values from Queue to
    // Over.
    static const char *const texts[] = {"排队价", "对手价", "市价", "最新价", "超价"};
    if (mode < 0 || mode > 4)
        return QString();
    return QObject::tr(texts[mode]);
}

bool MRVQuotePriceDisplay::hasPrice(double value) const
{
    return m_combination ? MRVStringUtil::isDisplayablePrice(value) : MRVStringUtil::isValidPrice(value);
}

bool MRVQuotePriceDisplay::showsNumber(const QLabel *label)
{
    double value = 0;
    return label && MRVTypedNumber::readNumber(label->text(), &value);
}

QString MRVQuotePriceDisplay::priceText(double value) const
{
    return MRVStringUtil::formatDouble(value, m_product.m_priceDecimals);
}

MRVQuotePriceDisplay::Field &MRVQuotePriceDisplay::field(Field &f, double value)
{
    // An unchanged value keeps its finished texts. known is tested as well, because the first
    // value may equal the one a fresh Field holds. A NaN differs from itself and is therefore
    // taken anew on each push.
    if (!f.known || f.value != value) {
        f.known = true;
        f.value = value;
        f.has = hasPrice(value);
        f.textReady = false;
        f.bestReady = false;
    }
    return f;
}

// The text is empty for a value without a price. Without decimals the digits are written straight
// into the spare buffer; when wholeDigits gives no count, priceText formats the value instead.
const QString &MRVQuotePriceDisplay::fieldText(Field &f) const
{
    if (!f.textReady) {
        char digits[24];
        int count = 0;
        if (!f.has)
            f.text = QString();
        else if (m_product.m_priceDecimals < 1 && (count = MRVStringUtil::wholeDigits(f.value, digits)) > 0)
            compose(f.text, f.textSpare, QStringView(), QLatin1String(digits, count));
        else
            f.text = priceText(f.value);
        f.textReady = true;
    }
    return f.text;
}

// The reference points into the field or to a constant of this file, so showOrderPrices can keep
// its address while it fills the labels.
const QString &MRVQuotePriceDisplay::orderPriceText(Field &f) const
{
    if (f.has)
        return fieldText(f);
    return m_combination && m_combinationBlankAsZero ? zeroText : noValue;
}

// The cache does not record the prefix, so a field has to be asked with the same one each time:
// the ask with the sell pattern, the bid with the buy pattern. A text that fieldText has already
// made is reused rather than formatted again.
const QString &MRVQuotePriceDisplay::bestText(Field &f, const QString &prefix) const
{
    if (!f.bestReady) {
        // A whole-number price goes straight behind the prefix, without a price text of its own.
        char digits[24];
        int count = 0;
        if (!f.has)
            f.best = prefix % noValue;
        else if (!f.textReady && m_product.m_priceDecimals < 1
                 && (count = MRVStringUtil::wholeDigits(f.value, digits)) > 0)
            compose(f.best, f.bestSpare, prefix, QLatin1String(digits, count));
        else
            compose(f.best, f.bestSpare, prefix, fieldText(f));
        f.bestReady = true;
    }
    return f.best;
}

const QString &MRVQuotePriceDisplay::volumeText(Field &f, int volume) const
{
    if (!f.known || f.value != volume) {
        f.known = true;
        f.value = volume;
        if (!MRVStringUtil::isDisplayableVolume(volume)) {
            f.text = noValue;
        } else {
            // Right-aligned in five places when padded, as QString::arg(volume, 5) lays it out.
            char digits[24];
            const int count = int(std::to_chars(digits, digits + sizeof digits, volume).ptr - digits);
            const int pad = m_combination || m_plainVolumesPadded ? qMax(0, 5 - count) : 0;
            // A padded volume of 123 has count 3 and pad 2: its digits move from places 0-2 to 2-4
            // and spaces fill 0-1. The two ranges overlap, which memmove allows and memcpy does
            // not.
            std::memmove(digits + pad, digits, size_t(count));
            std::fill_n(digits, pad, ' ');
            compose(f.text, f.textSpare, QStringView(), QLatin1String(digits, pad + count));
        }
    }
    return f.text;
}

void MRVQuotePriceDisplay::showOrderPrices(const MRVInstrumentQuoteModel &quote, Field &buy, Field &sell)
{
    // Set before the return below, so the flags follow the quote even in a form without the two
    // labels.
    m_buyHasValue = buy.has;
    m_sellHasValue = sell.has;
    if (!m_w.buyPrice && !m_w.sellPrice)
        return;
    QString overBuy;
    QString overSell;
    const QString *buyText;
    const QString *sellText;
    if (m_mode == Over) {
        // The tick is applied in single precision, as the quote's prices are.
        const float tick = m_product.m_priceTick;
        // Over goes one tick beyond the opposite side: with an ask of 3500, a bid of 3499 and a
        // tick of 1, the buy label shows 3501 and the sell label 3498. A missing side gives 0,
        // which is formatted only where a combination shows blanks as zero.
        const float b = m_buyHasValue ? float(quote.sell1Price) + tick : 0.0f;
        const float s = m_sellHasValue ? float(quote.buy1Price) - tick : 0.0f;
        const bool blankAsZero = m_combination && m_combinationBlankAsZero;
        if (m_buyHasValue || blankAsZero)
            overBuy = priceText(b);
        if (m_sellHasValue || blankAsZero)
            overSell = priceText(s);
        buyText = m_buyHasValue || blankAsZero ? &overBuy : &noValue;
        sellText = m_sellHasValue || blankAsZero ? &overSell : &noValue;
    } else {
        buyText = &orderPriceText(buy);
        sellText = &orderPriceText(sell);
    }
    // Market writes the texts and leaves the styles as they are.
    if (m_mode == Market) {
        setText(m_w.buyPrice, *buyText);
        setText(m_w.sellPrice, *sellText);
        return;
    }
    // The labels still hold the previous texts here, so the comparison has to come before they are
    // set; its result picks the changed or unchanged style.
    const bool buyChanged = m_w.buyPrice && m_w.buyPrice->text() != *buyText;
    const bool sellChanged = m_w.sellPrice && m_w.sellPrice->text() != *sellText;
    if (buyChanged)
        m_w.buyPrice->setText(*buyText);
    if (sellChanged)
        m_w.sellPrice->setText(*sellText);
    setStyle(m_w.buyPrice, buyChanged ? m_styles.buyChanged : m_styles.buyUnchanged);
    setStyle(m_w.sellPrice, sellChanged ? m_styles.sellChanged : m_styles.sellUnchanged);
}

void MRVQuotePriceDisplay::showQuote(const MRVInstrumentQuoteModel &quote)
{
    m_haveQuote = !quote.m_instrumentCode.isEmpty();
    m_lastPrice = quote.m_lastPrice;
    // Without an instrument code the labels are blanked and the price box is disabled. The cached
    // fields stay, so the next quote reuses the texts of values that did not change.
    if (!m_haveQuote) {
        for (QLabel *l : {m_w.maxPrice, m_w.minPrice, m_w.buyPrice, m_w.sellPrice, m_w.sellOne, m_w.sellOneVolume,
                          m_w.buyOne, m_w.buyOneVolume})
            setText(l, noValue);
        m_buyHasValue = m_sellHasValue = false;
        if (m_mode == Typed && m_typedEndsWhenBlank) {
            // The labels the orders read no longer show the typed price: the box says so too.
            setPriceMode(Opponent);
            if (m_priceEditor)
                m_priceEditor->setText(m_modeWords[m_mode]);
        }
        if (m_w.priceBox)
            m_w.priceBox->setEnabled(false);
        return;
    }
    Field &upper = field(m_upper, quote.m_pushField91);
    Field &lower = field(m_lower, quote.m_pushField92);
    Field &ask = field(m_ask, quote.sell1Price);
    Field &bid = field(m_bid, quote.buy1Price);
    if (m_w.maxPrice)
        setText(m_w.maxPrice, upper.has ? fieldText(upper) : noValue);
    if (m_w.minPrice)
        setText(m_w.minPrice, lower.has ? fieldText(lower) : noValue);
    if (m_w.priceBox && !m_w.priceBox->isEnabled())
        m_w.priceBox->setEnabled(true);

    if (m_mode != Typed) {
        // The arguments are the buy side, then the sell side. With a bid of 3499 and an ask of
        // 3500, Queue shows 3499 to buy and 3500 to sell, and Opponent the reverse. Market takes
        // the upper limit to buy and the lower one to sell; Last uses one price for both.
        switch (m_mode) {
        case Queue: showOrderPrices(quote, bid, ask); break;
        case Market: showOrderPrices(quote, upper, lower); break;
        case Last: {
            Field &last = field(m_last, quote.m_lastPrice);
            showOrderPrices(quote, last, last);
            break;
        }
        default: showOrderPrices(quote, ask, bid); break; // Opponent, and Over from the same sides
        }
        if (m_priceEditor) {
            const QString &word = m_modeWords[m_mode];
            // Setting a line edit's text moves the cursor and drops the selection, so the word is
            // written only when it differs.
            if (m_priceEditor->text() != word)
                m_priceEditor->setText(word);
        }
    }
    if (m_w.sellOne)
        setText(m_w.sellOne, bestText(ask, m_sellOnePattern));
    if (m_w.sellOneVolume)
        setText(m_w.sellOneVolume, volumeText(m_askVolume, quote.sell1Volume));
    if (m_w.buyOne)
        setText(m_w.buyOne, bestText(bid, m_buyOnePattern));
    if (m_w.buyOneVolume)
        setText(m_w.buyOneVolume, volumeText(m_bidVolume, quote.buy1Volume));
}

// A mode word changes nothing here. Any other text ends the current mode, even one that is no
// number, for which the labels show the dash.
void MRVQuotePriceDisplay::applyManualPrice(const QString &text)
{
    for (const QString &word : m_modeWords) {
        if (text == word)
            return;
    }
    m_mode = Typed;
    m_userTyped = true;
    showTypedPrice(text);
}

void MRVQuotePriceDisplay::typedByUser(const QString &text)
{
    if (m_mode != Typed) {
        if (m_mode >= Queue && m_mode <= Over && text == m_modeWords[m_mode])
            return; // the word the box shows: nothing changes
        // Recorded only when a word is left: further keys come in Typed mode and must not
        // overwrite it. After Queue, typing a digit behind 排队价 and deleting it again leads back to
        // Queue below.
        m_wordBeforeTyping = m_mode;
    }
    if (m_wordBeforeTyping >= Queue && m_wordBeforeTyping <= Over && text == m_modeWords[m_wordBeforeTyping]) {
        // Back to the word: its prices come with the next quote, none is shown before.
        setPriceMode(m_wordBeforeTyping);
        m_buyHasValue = m_sellHasValue = false;
        setText(m_w.buyPrice, noValue);
        setText(m_w.sellPrice, noValue);
        return;
    }
    m_mode = Typed;
    m_userTyped = true;
    showTypedPrice(text);
}

// Both sides show the number exactly as typed, without rounding to the product's decimals; a text
// that does not read as a number shows the dash.
void MRVQuotePriceDisplay::showTypedPrice(const QString &text)
{
    double value = 0;
    const QString &shown = MRVTypedNumber::readNumber(text, &value) ? text : noValue;
    setText(m_w.buyPrice, shown);
    setText(m_w.sellPrice, shown);
}

// Every mode word gives the last price, whichever mode it names. ok tells only whether a quote is
// held: a text that is no mode word returns -1 with ok true.
double MRVQuotePriceDisplay::getPriceByText(const QString &text, bool *ok)
{
    if (ok)
        *ok = m_haveQuote;
    if (!m_haveQuote)
        return -1;
    for (const QString &word : m_modeWords) {
        if (text == word)
            return m_lastPrice;
    }
    return -1;
}

// Without a product the value gets at most six significant digits, so 1234567 becomes 1.23457e+06.
// With zero decimals the fraction is cut towards zero, not rounded: 3500.9 gives 3500.
QString MRVQuotePriceDisplay::formatPrice(double value)
{
    if (m_product.m_productID.isEmpty())
        return QString::number(value, 'g', 6);
    if (m_product.m_priceDecimals == 0)
        return QString::number(qint64(std::trunc(value)), 10);
    return MRVStringUtil::formatDouble(value, m_product.m_priceDecimals);
}
