#pragma once

#include "form/standincalls.h"
#include "model/mrvhttprelayserver.h"

#include <QDialog>
#include <QList>

// The add-account dialog. Placeholder until the account dialogs are built: it has the dialog's
// constructor; exec() returns Accepted once an account was added.
class AccountInputDialog : public QDialog, public StandInCalls
{
    Q_OBJECT
public:
    AccountInputDialog(const QList<MRVHttpRelayServer> &relayServers, QWidget *parent);

    QList<MRVHttpRelayServer> relayServers() const { return m_relayServers; }

private:
    QList<MRVHttpRelayServer> m_relayServers;
};
