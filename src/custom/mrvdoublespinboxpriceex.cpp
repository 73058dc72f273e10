#include "custom/mrvdoublespinboxpriceex.h"

#include "custom/ispinboxpriceprovider.h"
#include "custom/mrvtypednumberbox.h"
#include "util/mrvstringutil.h"
#include "util/mrvtypednumber.h"

#include <QLineEdit>
#include <QSignalBlocker>

MRVDoubleSpinBoxPriceEx::MRVDoubleSpinBoxPriceEx(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    // The box shows the price the order uses: Qt would write its value, with the product's
    // decimals or instead of a word, over the text at Return and when the focus leaves.
    MRVTypedNumberBox::keepTypedText(this);
}

QStringList MRVDoubleSpinBoxPriceEx::priceWords()
{
    return {tr("排队价"), tr("对手价"), tr("市价"), tr("最新价"), tr("超价")};
}

QValidator::State MRVDoubleSpinBoxPriceEx::validate(QString &input, int &) const
{
    // The text is kept in the form Qt reads, so the box, its labels and the order show one number.
    input = MRVStringUtil::asciiNumberText(input);
    double value;
    if (priceWords().contains(input) || MRVTypedNumber::readNumber(input, &value))
        return QValidator::Acceptable;
    // Everything else (the beginning of a word or of a number too) stays as typed and is no price:
    // Qt would drop the keystroke, and the digits around it would join ("-12" would become 12, ".5"
    // 5 and "1e3" 13).
    return QValidator::Intermediate;
}

bool MRVDoubleSpinBoxPriceEx::typedNumber(double *value) const
{
    return MRVTypedNumber::readNumber(cleanText(), value);
}

double MRVDoubleSpinBoxPriceEx::valueFromText(const QString &text) const
{
    double value;
    if (MRVTypedNumber::readNumber(text, &value))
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
