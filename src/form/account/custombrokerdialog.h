#pragma once

#include "model/mrvhttpcustombroker.h"

#include <QDialog>
#include <memory>

namespace Ui {
class CustomBrokerDialog;
}

// Adds or edits one of the user's own brokers (a broker ID and up to ten trade fronts typed by the
// user). A save goes to the user centre and, once it is accepted there, into the user manager's cache
// before the dialog closes with Accepted; a refused save leaves the dialog open.
class CustomBrokerDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int maxFronts = 10;

    explicit CustomBrokerDialog(QWidget *parent);
    ~CustomBrokerDialog() override;

    // 0 add, 1 edit; the opener sets it (and the record for an edit) before loadCustomBroker.
    int editMode = 0;
    MRVHttpCustomBroker customBroker;

    // Edit mode: fills the form from customBroker. Add mode: nothing.
    void loadCustomBroker();

    Ui::CustomBrokerDialog *form() const { return ui.get(); }

    // Whether text is one front "IPv4:port" (octets 0-255, port 0-65535 without a leading zero).
    static bool isFrontAddress(const QString &text);

public slots:
    void addTradeAddressClickedSlot(bool checked);
    void deleteTradeAddressClickedSlot(bool checked);
    void tradeAddressSelectChangedSlot(int index);
    void saveButtonClickedSlot(bool checked);

private:
    void connectFrontSelection();
    std::unique_ptr<Ui::CustomBrokerDialog> ui;
    QMetaObject::Connection m_frontSelection;
};
