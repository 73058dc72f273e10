/*
 * Keeps its own copy of the relay server list and sets the window title.
 */
#include "form/accountinputdialog.h"

AccountInputDialog::AccountInputDialog(const QList<MRVHttpRelayServer> &relayServers, QWidget *parent)
    : QDialog(parent)
    , m_relayServers(relayServers)
{
    setWindowTitle(tr("新增账户"));
}
