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
    , m_styles(styles)
{
}

void MRVQuotePriceDisplay::setProduct(const MRVProductModel &product, bool combination)
{
    m_product = product;
    m_combination = combination;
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

QString MRVQuotePriceDisplay::orderPriceText(double value, bool has) const
{
    if (has)
        return priceText(value);
    return m_combination ? QStringLiteral("0") : noValue;
}

QString MRVQuotePriceDisplay::bestText(const char *pattern, double price) const
{
    return QObject::tr(pattern).arg(hasPrice(price) ? priceText(price) : noValue);
}

QString MRVQuotePriceDisplay::volumeText(int volume)
{
    return MRVStringUtil::isDisplayableVolume(volume) ? QStringLiteral("%1").arg(volume, 5) : noValue;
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
    setText(m_w.maxPrice, hasPrice(quote.m_pushField91) ? priceText(quote.m_pushField91) : noValue);
    setText(m_w.minPrice, hasPrice(quote.m_pushField92) ? priceText(quote.m_pushField92) : noValue);
    if (m_w.priceBox)
        m_w.priceBox->setEnabled(true);

    if (m_mode != Typed) {
        double buy = 0;
        double sell = 0;
        switch (m_mode) {
        case Queue: buy = quote.buy1Price; sell = quote.sell1Price; break;
        case Opponent: buy = quote.sell1Price; sell = quote.buy1Price; break;
        case Market: buy = quote.m_pushField91; sell = quote.m_pushField92; break;
        case Last: buy = sell = quote.m_lastPrice; break;
        case Over: buy = quote.sell1Price; sell = quote.buy1Price; break;
        default: break;
        }
        m_buyHasValue = hasPrice(buy);
        m_sellHasValue = hasPrice(sell);
        QString buyText;
        QString sellText;
        if (m_mode == Over) {
            // The tick is applied in single precision, as the quote's prices are.
            const float tick = m_product.m_priceTick;
            const float b = m_buyHasValue ? float(quote.sell1Price) + tick : 0.0f;
            const float s = m_sellHasValue ? float(quote.buy1Price) - tick : 0.0f;
            buyText = m_buyHasValue || m_combination ? priceText(b) : noValue;
            sellText = m_sellHasValue || m_combination ? priceText(s) : noValue;
        } else {
            buyText = orderPriceText(buy, m_buyHasValue);
            sellText = orderPriceText(sell, m_sellHasValue);
        }
        if (m_mode == Market) {
            setText(m_w.buyPrice, buyText);
            setText(m_w.sellPrice, sellText);
        } else {
            const bool buyChanged = m_w.buyPrice && m_w.buyPrice->text() != buyText;
            const bool sellChanged = m_w.sellPrice && m_w.sellPrice->text() != sellText;
            setText(m_w.buyPrice, buyText);
            setText(m_w.sellPrice, sellText);
            setStyle(m_w.buyPrice, buyChanged ? m_styles.buyChanged : m_styles.buyUnchanged);
            setStyle(m_w.sellPrice, sellChanged ? m_styles.sellChanged : m_styles.sellUnchanged);
        }
        if (QLineEdit *edit = editorOf(m_w.priceBox)) {
            const QString word = priceModeText(m_mode);
            if (edit->text() != word)
                edit->setText(word);
        }
    }
    setText(m_w.sellOne, bestText("卖一  %1", quote.sell1Price));
    setText(m_w.sellOneVolume, volumeText(quote.sell1Volume));
    setText(m_w.buyOne, bestText("买一  %1", quote.buy1Price));
    setText(m_w.buyOneVolume, volumeText(quote.buy1Volume));
}

void MRVQuotePriceDisplay::applyManualPrice(const QString &text)
{
    for (int mode = Queue; mode <= Over; ++mode) {
        if (text == priceModeText(mode))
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
    for (int mode = Queue; mode <= Over; ++mode) {
        if (text == priceModeText(mode))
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
