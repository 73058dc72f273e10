#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"
#include "model/mrvtimecondorderrule.h"

#include <QDialog>
#include <memory>

class MRVInstrumentQuoteFollower;
class MRVQuotePriceDisplay;
class QMenu;
class QMouseEvent;

namespace Ui {
class UpdateTimeRangeCondOrderDialogClass;
}

// Changes one stored time-range rule: its instrument, volume, open direction and order price (a
// price word or an explicit price), with the instrument's live quote and the price each direction
// would get; OK stores the rule at the user centre. The opener files the stored rule in the cache.
class UpdateTimeRangeCondOrderDialog : public QDialog, public ISpinBoxPriceProvider
{
    Q_OBJECT
public:
    UpdateTimeRangeCondOrderDialog(const MRVTimeCondOrderRule &rule, QWidget *parent = nullptr);
    ~UpdateTimeRangeCondOrderDialog() override;

    Ui::UpdateTimeRangeCondOrderDialogClass *form() const { return ui.get(); }
    const MRVTimeCondOrderRule &rule() const { return m_rule; }
    int priceMode() const;
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_follower; }
    QMenu *priceModeMenu() const { return m_priceModeMenu; }
    MRVInstrumentQuoteModel quote() const;

    // The stored rule, after an accepted run.
    MRVHttpTimeCondOrderRuleResult updateRuleResult;

    // ISpinBoxPriceProvider
    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

public slots:
    void okButtonClicked(bool checked);
    void openLongOrderFrameClicked(QMouseEvent *ev);
    void openShortOrderFrameClicked(QMouseEvent *ev);
    void priceValueChanged(QString content);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void afterInstrumentSelected(const QString &instrumentId);
    void deregistInstrument();
    void refreshQuoteDisplay();
    void setPriceMode(int mode);

    std::unique_ptr<Ui::UpdateTimeRangeCondOrderDialogClass> ui;
    MRVTimeCondOrderRule m_rule;
    MRVInstrumentModel m_instrument;
    MRVProductModel m_product;
    MRVInstrumentQuoteFollower *m_follower = nullptr;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    QMenu *m_priceModeMenu = nullptr;
};
