#pragma once

#include "model/mrvinstrumentmodel.h"

#include <QList>
#include <QPoint>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class InstrumentDetail;
}

// The tab "合约": every instrument the instrument manager holds, sorted by id; a selection names the
// instrument to the order windows, the menu adds it to the favourites (group 0). Filled again after
// every new instrument list, in slices, so a long list never stalls the window.
class InstrumentDetail : public QWidget
{
    Q_OBJECT
public:
    explicit InstrumentDetail(QWidget *parent = nullptr);
    ~InstrumentDetail() override;

    // Rows filled per event-loop turn.
    static constexpr int fillSliceRows = 500;

    Ui::InstrumentDetail *form() const { return ui.get(); }
    QMenu *menu() const { return m_menu; }
    QAction *addAction() const { return m_addAction; }
    QList<MRVInstrumentModel> instruments() const { return m_instruments; }
    // True while slices of the last fill are still due.
    bool isFilling() const { return m_filledRows < m_instruments.size(); }

    // Takes the instrument manager's list again.
    void fill();
    // Shows a list (sorted here); the row count follows it, shorter or longer.
    void fillWith(QList<MRVInstrumentModel> list);

signals:
    void instrumentTableDataSelected(MRVInstrumentModel im);

public slots:
    void tableItemSelectionChangedSlot();
    void instrumentTableMenuRequestedSlot(QPoint pos);
    void addUserInstrumentSlot(bool res);

private:
    void fillSlice(int generation);

    std::unique_ptr<Ui::InstrumentDetail> ui;
    QList<MRVInstrumentModel> m_instruments;
    int m_filledRows = 0;
    int m_fillGeneration = 0;
    QMenu *m_menu = nullptr;
    QAction *m_addAction = nullptr;
};
