#pragma once

#include <QDoubleSpinBox>

class ISpinBoxPriceProvider;

// The price input of the order windows: numbers and the five price-mode words ("排队价", "对手价",
// "市价", "最新价", "超价"); the owning window turns texts into prices and prices into texts.
class MRVDoubleSpinBoxPriceEx : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit MRVDoubleSpinBoxPriceEx(QWidget *parent = nullptr);

    void setPriceProvider(ISpinBoxPriceProvider *provider) { priceProvider = provider; }
    ISpinBoxPriceProvider *provider() const { return priceProvider; }

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;

    // The five words, translated.
    static QStringList priceWords();

private:
    ISpinBoxPriceProvider *priceProvider = nullptr; // not owned
};
