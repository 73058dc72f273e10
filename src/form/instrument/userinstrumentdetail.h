#pragma once

#include "service/iuserinstrumentlistener.h"
#include "model/mrvinstrumentmodel.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class UserInstrumentDetail;
}

// The tab "自选合约": the user's favourites of every group in the favourites manager's order,
// following the manager as its listener; a selection names the instrument to the order windows,
// the menu removes the favourite.
class UserInstrumentDetail : public QWidget, public IUserInstrumentListener
{
    Q_OBJECT
public:
    explicit UserInstrumentDetail(QWidget *parent = nullptr);
    ~UserInstrumentDetail() override;

    Ui::UserInstrumentDetail *form() const { return ui.get(); }
    QMenu *menu() const { return m_menu; }
    QAction *removeAction() const { return m_removeAction; }
    // (instrument id, group id) per row.
    QList<QPair<QString, int>> favourites() const { return m_favourites; }

    void clearUserInstrument();

    void userInstrumentReloaded(MRVUserInstrumentManager *manager) override;
    void userInstrumentAdded(QString instrumentId, int groupId) override;
    void userInstrumentRemoved(QString instrumentId) override;

signals:
    void userInstrumentTableDataSelected(MRVInstrumentModel im);

public slots:
    void tableItemSelectionChangedSlot();
    void instrumentTableMenuRequestedSlot(QPoint pos);
    void removeUserInstrumentSlot(bool res);

private:
    void fillRow(int row, const QString &instrumentId);

    std::unique_ptr<Ui::UserInstrumentDetail> ui;
    QList<QPair<QString, int>> m_favourites;
    QMenu *m_menu = nullptr;
    QAction *m_removeAction = nullptr;
};
