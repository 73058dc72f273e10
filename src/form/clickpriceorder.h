#pragma once

#include "manager/itraderdatasingleaccountlistener.h"
#include "model/mrvhttpaccount.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <memory>

class FuturesRurezar;
class MRVClickPriceOrderListView;
class MRVInstrumentQuoteFollower;
class MRVVolumeInputPopup;

namespace Ui {
class ClickPriceOrderClass;
}

// The click-price window: one instrument, typed or pressed in the main window's futures quote
// list, shown as a ladder of prices around its last price that repaints live quotes; clicks on the
// ladder are reported by the ladder's body. The main window opens a new one on every use of its
// "点价下单" command; closing hides it and ends its listening and subscription.
class ClickPriceOrder : public QWidget, public ITraderDataSingleAccountListener
{
    Q_OBJECT
public:
    ClickPriceOrder(FuturesRurezar *mainWindow, QWidget *parent = nullptr);
    ~ClickPriceOrder() override;

    void showForm();
    // Takes a known id (false for an empty or unknown one) and brings it into view in the main
    // window's quote table.
    bool setCurrentInstrument(const QString &instrumentId);
    // The same for an id pressed in the main window's quote table, which needs no locating.
    bool setCurrentInstrumentClikedUserInstrumentUse(const QString &instrumentId);

    Ui::ClickPriceOrderClass *form() const { return ui.get(); }
    MRVClickPriceOrderListView *ladderView() const { return m_clickPriceOrderListView; }
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_quote; }
    MRVVolumeInputPopup *volumePopup() const { return m_volumeInputPopup; }
    const MRVInstrumentModel &currentInstrumentModel() const { return m_instrumentModel; }
    const MRVProductModel &currentProductModel() const { return m_productModel; }
    bool isWaitingForQuote() const { return m_waitingForQuote; }
    bool isCombination() const { return m_isCombination; }
    bool isOption() const { return m_isOption; }
    bool isInstrumentLocked() const { return m_instrumentLocked != 0; }
    int speculationFlag() const { return m_speculationFlag; }
    int confirmOrder() const { return m_confirmOrder; }
    int rightButtonCancelOff() const { return m_rightButtonCancelOff; }
    // The ids of the accounts ticked when the window was built (or last shown).
    QStringList checkedAccountIds() const { return m_checkedAccountIds; }
    bool hasLadder() const;

signals:
    void refreshClickPriceOrderQuoteSnapshotSignal(MRVInstrumentQuoteModel quoteModel);

public slots:
    void externalCallAfterInstrumentSelectedSlot(MRVInstrumentModel model, signed char dot, int status);
    void selectedAccountChangedOrder(QList<MRVHttpAccount> accountList);
    void selectedAccountChangedPosition(QList<MRVHttpAccount> accountList);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Writes a known id into the field and takes it; true whatever the taking gave.
    bool selectKnownInstrument(const QString &instrumentId, bool locate);
    bool afterInstrumentSelected(const QString &instrumentId);
    bool afterInstrumentSelected1(const QString &instrumentId);
    bool takeInstrument(const QString &instrumentId, bool locate);
    void instrumentInputFinished();
    void deregistInstrument();
    void updateWindowTitle(const QString &instrumentId);
    // A snapshot or a push of the current instrument reached the quote copy.
    void quoteSnapshotApplied();
    void quotePushed();
    void refreshPriceLadder();
    void toggleLock();
    void setLockIcon(const QString &path);
    void loadCheckedAccounts();

    std::unique_ptr<Ui::ClickPriceOrderClass> ui;
    MRVClickPriceOrderListView *m_clickPriceOrderListView = nullptr;
    MRVInstrumentModel m_instrumentModel;
    MRVProductModel m_productModel;
    bool m_waitingForQuote = false;
    bool m_isCombination = false;
    QPair<MRVProductModel, MRVProductModel> m_combinationProductModels;
    QPair<MRVInstrumentModel, MRVInstrumentModel> m_combinationInstrumentModels;
    bool m_isOption = false;
    QStringList m_checkedAccountIds;
    MRVVolumeInputPopup *m_volumeInputPopup = nullptr;
    MRVInstrumentQuoteFollower *m_quote = nullptr;
    QStringList m_instrumentIDs;
    int m_instrumentLocked = 0;
    int m_speculationFlag = 1;
    int m_confirmOrder = 1;
    int m_rightButtonCancelOff = 1;
    FuturesRurezar *m_mainWindow = nullptr;
};
