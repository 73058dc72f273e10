#pragma once

#include <QDoubleSpinBox>

#include <functional>

class ISpinBoxPriceProvider;

// The price input of the order windows: numbers (MRVTypedNumber::readNumber: full-width digits
// and a comma read as ASCII and the point; any other text stays as typed and is no price) and the
// five price-mode words ("排队价", "对手价",
// "市价", "最新价", "超价"); the owning window turns texts into prices and prices into texts.
class MRVDoubleSpinBoxPriceEx : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit MRVDoubleSpinBoxPriceEx(QWidget *parent = nullptr);

    void setPriceProvider(ISpinBoxPriceProvider *provider) { priceProvider = provider; }
    ISpinBoxPriceProvider *provider() const { return priceProvider; }
    // Called by the owner's destructor: a window's widgets outlive its own members, and the focus
    // leaving the box as the window goes must reach neither the provider nor the owner's slots.
    void detachOwner(const ISpinBoxPriceProvider *provider, const QObject *context);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;

    // The number the box's text shows, as typed: neither the range nor the decimals touched it
    // (the value is clamped to both). False for a word, an empty or an unfinished text.
    bool typedNumber(double *value) const;

    // The five words, translated.
    static QStringList priceWords();

    // Hands every text of the box to take at once, so that a quote redrawn in between never writes
    // a mode's word over typed digits; the selection is cleared one turn later, once the box has
    // finished the edit.
    void connectTypedText(QObject *context, std::function<void(const QString &)> take);
    // An instrument's decimals and step. Qt writes the box's value, the previous instrument's, over
    // its text at each of them: the box is left empty instead, silently, with its value back at 0
    // (bounded by the range), until a word or a price of the new instrument is written.
    static void setPriceGrid(QDoubleSpinBox *box, int decimals, double tick);

private:
    ISpinBoxPriceProvider *priceProvider = nullptr; // not owned
};
