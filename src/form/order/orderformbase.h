#pragma once

#include "custom/ispinboxpriceprovider.h"
#include "custom/mrvquotepricedisplay.h"
#include "form/detail/accountdetailorder.h"
#include "form/detail/accountdetailposition.h"
#include "form/detail/accountdetailtrade.h"
#include "form/order/orderentryactions.h"
#include "manager/itraderdatasingleaccountlistener.h"
#include "service/iuserinstrumentlistener.h"
#include "manager/mrvorderfanout.h"
#include "model/mrvinstrumentmodel.h"
#include "model/mrvinstrumentquotemodel.h"
#include "model/mrvinstrumentresolution.h"
#include "model/mrvoptioninstrumentmodel.h"
#include "model/mrvproductmodel.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class MRVAccountVolumeLimits;
class MRVDoubleSpinBoxPriceEx;
class MRVFrameEx;
class MRVInstrumentQuoteFollower;
class MRVUserInstrumentControls;
class MRVVolumeInputPopup;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSpinBox;

// What the order window and the order panel share: the instrument entry with its completer, the
// lock and the favourites, the selection followed from the other views, the instrument's live quote
// with the price modes, the volume box with its pop-up, the total and maximum labels over the
// ticked accounts, and the four order frames whose orders fan out over those accounts. A window
// builds its form, then calls setUpOrderForm with its widgets and startOrderForm when it is ready
// to take an instrument; the hooks below are where the two windows differ.
class OrderFormBase : public QWidget,
                      public ISpinBoxPriceProvider,
                      public ITraderDataSingleAccountListener,
                      public IUserInstrumentListener
{
    Q_OBJECT
public:
    // The widgets of the shared part; both forms name them alike.
    struct Widgets
    {
        QLineEdit *instrumentEdit = nullptr;
        QPushButton *lockButton = nullptr;
        QPushButton *favouriteButton = nullptr;
        QPushButton *favouritesMenuButton = nullptr;
        QPushButton *priceModeButton = nullptr;
        QLabel *productDetail = nullptr;
        QSpinBox *volumeBox = nullptr;
        MRVDoubleSpinBoxPriceEx *priceBox = nullptr;
        QLabel *volumeTotal = nullptr;
        QLabel *buyPrice = nullptr;
        QLabel *sellPrice = nullptr;
        QLabel *buyOpenMax = nullptr;
        QLabel *sellOpenMax = nullptr;
        QLabel *longCloseMax = nullptr;
        QLabel *shortCloseMax = nullptr;
        QLabel *longBackhandMax = nullptr;
        QLabel *shortBackhandMax = nullptr;
        MRVFrameEx *buyFrame = nullptr;
        MRVFrameEx *sellFrame = nullptr;
        MRVFrameEx *closeFrame = nullptr;
        MRVFrameEx *backhandFrame = nullptr;
        QCheckBox *fastOrderBox = nullptr;

        template <typename Form>
        static Widgets of(const Form *form)
        {
            Widgets w;
            w.instrumentEdit = form->edtInstrumentID;
            w.lockButton = form->btnLock;
            w.favouriteButton = form->btnSelectUserInstrument;
            w.favouritesMenuButton = form->btnUserInstrument;
            w.priceModeButton = form->btnPriceInput;
            w.productDetail = form->lblProductDetail;
            w.volumeBox = form->spnVolumeInput;
            w.priceBox = form->spnPriceInput;
            w.volumeTotal = form->lblVolumeTotal;
            w.buyPrice = form->lblBuyPrice;
            w.sellPrice = form->lblSellPrice;
            w.buyOpenMax = form->lblBuyOpenMax;
            w.sellOpenMax = form->lblSellOpenMax;
            w.longCloseMax = form->lblLongCloseMax;
            w.shortCloseMax = form->lblShortCloseMax;
            w.longBackhandMax = form->lblLongBackhandMax;
            w.shortBackhandMax = form->lblShortBackhandMax;
            w.buyFrame = form->frmBuyOuter;
            w.sellFrame = form->frmSellOuter;
            w.closeFrame = form->frmCloseOuter;
            w.backhandFrame = form->frmBackhandOuter;
            w.fastOrderBox = form->fastOrderCheckBox;
            return w;
        }
    };
    // Where the windows differ in the shared part.
    struct Options
    {
        int maxVolume = orderWindowMaxVolume; // the volume box's, and the confirmation rows'
        // A login reads the ticked accounts again.
        bool reloadAccountsOnLogin = false;
    };

    explicit OrderFormBase(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OrderFormBase() override;

    // Selects a known id without the follow rule's checks; false for an empty or unknown id and for
    // a refused resolution.
    bool setCurrentInstrument(const QString &instrumentId);

    MRVInstrumentModel currentInstrumentModel() const { return m_resolution.instrument; }
    MRVProductModel currentProductModel() const { return m_resolution.product; }
    bool isCombination() const { return m_resolution.isCombination(); }
    bool isOption() const { return m_resolution.isOption(); }
    int priceMode() const;
    // No quote of the current instrument arrived yet: the order frames will refuse.
    bool isQuotePending() const;
    int confirmMode() const { return m_confirmMode; }
    int loginType() const { return m_loginType; }

    MRVVolumeInputPopup *volumePopup() const { return m_volumeInputPopup; }
    MRVInstrumentQuoteFollower *quoteFollower() const { return m_quote; }
    MRVAccountVolumeLimits *volumeLimits() const { return m_limits; }
    QMenu *priceModeMenu() const { return m_priceModeMenu; }
    QMenu *userInstrumentMenu() const;
    QMenu *closeMenu() const { return m_closeMenu; }
    QMenu *backhandMenu() const { return m_backhandMenu; }
    MRVOrderFanOut *fanOut() const { return m_fanOut; }

    // Refreshes the open maxima from the price labels and the accounts' margin rates.
    void triggerOpenMaxVolumeUpdate();

    // ISpinBoxPriceProvider
    double getPriceByText(const QString &text, bool *ok) override;
    QString formatPrice(double value) override;

    // ITraderDataSingleAccountListener: a ticked account that stops or starts changes the total.
    void statusChanged(MRVTraderDataManager::TraderData *account, MRVTraderStatus status) override;

    // IUserInstrumentListener
    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

public slots:
    // Reads the accounts ticked in the account table again, with the total and the maxima over
    // them: orders go to the accounts ticked now, not to those of the last showing.
    void reloadCheckedAccounts();
    void slotUpdateSelectedPosition(AccountDetailPosition::PositionTableData tableData);
    void slotUpdateSelectedOrder(AccountDetailOrder::OrderTableData tableData);
    void slotUpdateSelectedTrade(AccountDetailTrade::TradeTableData tableData);
    void slotUpdateSelectedInstrument(MRVInstrumentModel im);
    void slotUpdateSelectedUserInstrument(MRVInstrumentModel im);
    void slotInstrumentDoubleClicked(MRVInstrumentModel model, signed char dot, int status);
    void slotOptionDoubleClicked(MRVOptionInstrumentModel model, int status);
    void priceValueChanged(QString content);
    virtual void volumeValueChanged(QString content);
    virtual void openLongOrderFrameClicked(QMouseEvent *ev);
    virtual void openShortOrderFrameClicked(QMouseEvent *ev);
    void closeOrderFrameClicked(QMouseEvent *ev);
    void backhandOrderFrameClicked(QMouseEvent *ev);
    virtual void closeLongActionTriggered(bool checked);
    virtual void closeShortActionTriggered(bool checked);
    virtual void backhandLongActionTriggered(bool checked);
    virtual void backhandShortActionTriggered(bool checked);
    void userInstrumentMenuItemTriggered(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // After the form's setupUi: builds and wires the shared part. params are the window's fan-out
    // rules; the confirmation dialog and the refusal box are added here.
    void setUpOrderForm(const Widgets &widgets, const MRVQuotePriceDisplay::Widgets &displayWidgets,
                        const Options &options, MRVOrderFanOut::Params params);
    // Takes the first instrument (a known id) and wires the favourites button and the quick box.
    void startOrderForm(const QString &instrumentId);
    // Lets go of the listeners and the instrument; the window's destructor calls it while its
    // hooks still stand.
    void releaseOrderForm();

    bool afterInstrumentSelected(const QString &instrumentId);
    void deregistInstrument();
    void updateUserInstrumentStatus();
    // A selection elsewhere: a hidden window ignores it.
    void followSelection(const QString &instrumentId);
    // The lock, the current and an unknown id stop; otherwise the id is taken with volume 1.
    void followInstrument(const QString &instrumentId);
    void updateQuoteDisplay();
    void updateVolumeTotal();
    void triggerCloseMaxVolumeUpdate();
    OrderEntryActions::Selection selection() const;
    // Whether the instrument field names the instrument followed; otherwise its text is taken or
    // refused now and the click sends nothing.
    bool typedInstrumentSettled();

    // Hooks: an instrument was just taken (before the labels and the quote follow it); a quote of
    // the instrument was shown; the margin rates changed.
    virtual void instrumentTaken() {}
    // The window let go of its instrument (its quote and labels are blank).
    virtual void instrumentReleased() {}
    virtual void quoteShown(const MRVInstrumentQuoteModel &quote) { Q_UNUSED(quote) }
    // The shown quote turned live, or not live (the link lost or doubtful, another instrument):
    // what is worked out from its prices follows.
    virtual void quoteLiveChanged() {}
    virtual void marginRatesChanged() { triggerOpenMaxVolumeUpdate(); }

    Widgets m_w;
    Options m_options;
    MRVVolumeInputPopup *m_volumeInputPopup = nullptr;
    std::unique_ptr<MRVUserInstrumentControls> m_userInstrumentControls;
    QMenu *m_priceModeMenu = nullptr;
    QMenu *m_closeMenu = nullptr;
    QMenu *m_backhandMenu = nullptr;
    QAction *m_closeLongAction = nullptr;
    QAction *m_closeShortAction = nullptr;
    QAction *m_backhandLongAction = nullptr;
    QAction *m_backhandShortAction = nullptr;
    QStringList m_instrumentIdList;
    QSet<QString> m_instrumentIdSet;
    // The instrument as resolved when the trader chose it, the window's one record of it (empty
    // when none is chosen): every order of the window carries it.
    MRVInstrumentResolution m_resolution;
    MRVInstrumentQuoteFollower *m_quote = nullptr;
    // The labels show a live quote (what the open maxima were last worked out from).
    bool m_quoteLive = false;
    std::unique_ptr<MRVQuotePriceDisplay> m_display;
    MRVAccountVolumeLimits *m_limits = nullptr;
    int m_loginType = 2;
    int m_confirmMode = 1;
    MRVOrderFanOut *m_fanOut = nullptr;
    std::unique_ptr<OrderEntryActions> m_actions;

private:
    void snapshotApplied();
};
