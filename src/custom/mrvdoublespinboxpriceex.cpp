#include "custom/mrvdoublespinboxpriceex.h"

#include "custom/ispinboxpriceprovider.h"
#include "util/mrvstringutil.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <cmath>

namespace {

// A finite number only: Qt's conversion also takes "nan" and "inf", which the base class would turn
// into the edge of the range, a price nobody typed.
bool toFinite(const QString &text, double *value)
{
    bool ok = false;
    const double v = MRVStringUtil::asciiNumberText(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The beginning of a number ("-", ".", "-.", "12."): typing goes on through it, and it is never
// a price.
bool isNumberPrefix(const QString &text)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*[+-]?\\d*\\.?\\d*\\s*$"));
    return prefix.match(text).hasMatch();
}

} // namespace

MRVDoubleSpinBoxPriceEx::MRVDoubleSpinBoxPriceEx(QWidget *parent)
    : QDoubleSpinBox(parent)
{
}

QStringList MRVDoubleSpinBoxPriceEx::priceWords()
{
    return {tr("排队价"), tr("对手价"), tr("市价"), tr("最新价"), tr("超价")};
}

QValidator::State MRVDoubleSpinBoxPriceEx::validate(QString &input, int &) const
{
    // The text is kept in the form Qt reads, so the box, its labels and the order show one number.
    input = MRVStringUtil::asciiNumberText(input);
    const QStringList words = priceWords();
    if (words.contains(input))
        return QValidator::Acceptable;
    for (const QString &word : words) {
        if (word.startsWith(input))
            return QValidator::Intermediate;
    }
    double value;
    if (toFinite(input, &value))
        return QValidator::Acceptable;
    // Without this Qt drops the keystroke: "-12" would become 12 and ".5" 5.
    return isNumberPrefix(input) ? QValidator::Intermediate : QValidator::Invalid;
}

bool MRVDoubleSpinBoxPriceEx::typedNumber(double *value) const
{
    return toFinite(cleanText(), value);
}

double MRVDoubleSpinBoxPriceEx::valueFromText(const QString &text) const
{
    double value;
    if (toFinite(text, &value))
        return value;
    if (!priceProvider)
        return -1;
    bool ok = false;
    const double price = priceProvider->getPriceByText(text, &ok);
    return ok ? price : -1;
}

QString MRVDoubleSpinBoxPriceEx::textFromValue(double value) const
{
    return priceProvider ? priceProvider->formatPrice(value) : QString();
}

void MRVDoubleSpinBoxPriceEx::detachOwner(const ISpinBoxPriceProvider *provider, const QObject *context)
{
    if (priceProvider == provider)
        priceProvider = nullptr;
    disconnect(this, nullptr, context, nullptr);
}

void MRVDoubleSpinBoxPriceEx::connectTypedText(QObject *context, std::function<void(const QString &)> take)
{
    connect(this, &QDoubleSpinBox::textChanged, context, std::move(take));
    connect(this, &QDoubleSpinBox::textChanged, context, [this] { lineEdit()->deselect(); }, Qt::QueuedConnection);
}

void MRVDoubleSpinBoxPriceEx::setPriceGrid(QDoubleSpinBox *box, int decimals, double tick)
{
    const QSignalBlocker blocker(box);
    box->setDecimals(decimals);
    box->setSingleStep(tick);
    // The value goes too: a step or the wheel on the empty box would write it back as a price.
    box->setValue(0);
    box->clear();
}
