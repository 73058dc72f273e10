#include "custom/mrvquotepricedisplay.h"

#include "custom/mrvdoublespinboxpriceex.h"
#include "util/mrvstringutil.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

namespace {

const QString noValue = QStringLiteral("——");

void setText(QLabel *label, const QString &text)
{
    if (label && label->text() != text)
        label->setText(text);
}

void setStyle(QLabel *label, const QString &style)
{
    if (label && label->styleSheet() != style)
        label->setStyleSheet(style);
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
}

void MRVQuotePriceDisplay::setProduct(const MRVProductModel &product, bool combination)
{
    m_product = product;
    m_combination = combination;
    // Decimals and the test of a value may differ: every text is formatted anew.
    for (Field *f : {&m_upper, &m_lower, &m_ask, &m_bid, &m_last, &m_askVolume, &m_bidVolume})
        *f = Field();
}

QString MRVQuotePriceDisplay::priceModeText(int mode)
{
    static const char *const texts[] = {"排队价", "对手价", "市价", "最新价", "超价"};
    if (mode < 0 || mode > 4)
        return QString();
    return QObject::tr(texts[mode]);
}

bool MRVQuotePriceDisplay::hasPrice(double value) const
{
    return m_combination ? MRVStringUtil::isDisplayablePrice(value) : MRVStringUtil::isValidPrice(value);
}

QString MRVQuotePriceDisplay::priceText(double value) const
{
    return MRVStringUtil::formatDouble(value, m_product.m_priceDecimals);
}

MRVQuotePriceDisplay::Field &MRVQuotePriceDisplay::field(Field &f, double value)
{
    if (!f.known || f.value != value) {
        f.known = true;
        f.value = value;
        f.has = hasPrice(value);
        f.text = f.has ? priceText(value) : QString();
        f.best.clear();
    }
    return f;
}

QString MRVQuotePriceDisplay::orderPriceText(const Field &f) const
{
    if (f.has)
        return f.text;
    return m_combination && m_combinationBlankAsZero ? QStringLiteral("0") : noValue;
}

const QString &MRVQuotePriceDisplay::bestText(Field &f, const QString &prefix)
{
    if (f.best.isEmpty())
        f.best = prefix + (f.has ? f.text : noValue);
    return f.best;
}

const QString &MRVQuotePriceDisplay::volumeText(Field &f, int volume)
{
    if (!f.known || f.value != volume) {
        f.known = true;
        f.value = volume;
        const bool padded = m_combination || m_plainVolumesPadded;
        f.text = !MRVStringUtil::isDisplayableVolume(volume) ? noValue
            : padded                                         ? QStringLiteral("%1").arg(volume, 5)
                                                             : QString::number(volume);
    }
    return f.text;
}

void MRVQuotePriceDisplay::showQuote(const MRVInstrumentQuoteModel &quote)
{
    m_quote = quote;
    if (quote.m_instrumentCode.isEmpty()) {
        for (QLabel *l : {m_w.maxPrice, m_w.minPrice, m_w.buyPrice, m_w.sellPrice, m_w.sellOne, m_w.sellOneVolume,
                          m_w.buyOne, m_w.buyOneVolume})
            setText(l, noValue);
        m_buyHasValue = m_sellHasValue = false;
        if (m_w.priceBox)
            m_w.priceBox->setEnabled(false);
        return;
    }
    Field &upper = field(m_upper, quote.m_pushField91);
    Field &lower = field(m_lower, quote.m_pushField92);
    Field &ask = field(m_ask, quote.sell1Price);
    Field &bid = field(m_bid, quote.buy1Price);
    setText(m_w.maxPrice, upper.has ? upper.text : noValue);
    setText(m_w.minPrice, lower.has ? lower.text : noValue);
    if (m_w.priceBox && !m_w.priceBox->isEnabled())
        m_w.priceBox->setEnabled(true);

    if (m_mode != Typed) {
        const Field *buy = &ask;
        const Field *sell = &bid;
        switch (m_mode) {
        case Queue: buy = &bid; sell = &ask; break;
        case Market: buy = &upper; sell = &lower; break;
        case Last: buy = sell = &field(m_last, quote.m_lastPrice); break;
        default: break; // Opponent, and Over from the same sides
        }
        m_buyHasValue = buy->has;
        m_sellHasValue = sell->has;
        QString buyText;
        QString sellText;
        if (m_mode == Over) {
            // The tick is applied in single precision, as the quote's prices are.
            const float tick = m_product.m_priceTick;
            const float b = m_buyHasValue ? float(quote.sell1Price) + tick : 0.0f;
            const float s = m_sellHasValue ? float(quote.buy1Price) - tick : 0.0f;
            const bool blankAsZero = m_combination && m_combinationBlankAsZero;
            buyText = m_buyHasValue || blankAsZero ? priceText(b) : noValue;
            sellText = m_sellHasValue || blankAsZero ? priceText(s) : noValue;
        } else {
            buyText = orderPriceText(*buy);
            sellText = orderPriceText(*sell);
        }
        if (m_mode == Market) {
            setText(m_w.buyPrice, buyText);
            setText(m_w.sellPrice, sellText);
        } else {
            const bool buyChanged = m_w.buyPrice && m_w.buyPrice->text() != buyText;
            const bool sellChanged = m_w.sellPrice && m_w.sellPrice->text() != sellText;
            if (buyChanged)
                m_w.buyPrice->setText(buyText);
            if (sellChanged)
                m_w.sellPrice->setText(sellText);
            setStyle(m_w.buyPrice, buyChanged ? m_styles.buyChanged : m_styles.buyUnchanged);
            setStyle(m_w.sellPrice, sellChanged ? m_styles.sellChanged : m_styles.sellUnchanged);
        }
        if (m_priceEditor) {
            const QString &word = m_modeWords[m_mode];
            if (m_priceEditor->text() != word)
                m_priceEditor->setText(word);
        }
    }
    setText(m_w.sellOne, bestText(ask, m_sellOnePattern));
    setText(m_w.sellOneVolume, volumeText(m_askVolume, quote.sell1Volume));
    setText(m_w.buyOne, bestText(bid, m_buyOnePattern));
    setText(m_w.buyOneVolume, volumeText(m_bidVolume, quote.buy1Volume));
}

void MRVQuotePriceDisplay::applyManualPrice(const QString &text)
{
    for (const QString &word : m_modeWords) {
        if (text == word)
            return;
    }
    m_mode = Typed;
    setText(m_w.buyPrice, text);
    setText(m_w.sellPrice, text);
}

double MRVQuotePriceDisplay::getPriceByText(const QString &text, bool *ok)
{
    const bool haveQuote = !m_quote.m_instrumentCode.isEmpty();
    if (ok)
        *ok = haveQuote;
    if (!haveQuote)
        return -1;
    for (const QString &word : m_modeWords) {
        if (text == word)
            return m_quote.m_lastPrice;
    }
    return -1;
}

QString MRVQuotePriceDisplay::formatPrice(double value)
{
    if (m_product.m_productID.isEmpty())
        return QString::number(value, 'g', 6);
    if (m_product.m_priceDecimals == 0)
        return QString::number(qint64(std::trunc(value)), 10);
    return MRVStringUtil::formatDouble(value, m_product.m_priceDecimals);
}
