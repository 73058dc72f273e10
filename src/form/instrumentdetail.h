#pragma once

#include "model/mrvinstrumentmodel.h"

#include <QWidget>

// The instrument tab "合约". Placeholder until the quote views are built.
class InstrumentDetail : public QWidget
{
    Q_OBJECT
public:
    explicit InstrumentDetail(QWidget *parent = nullptr);

signals:
    void instrumentTableDataSelected(MRVInstrumentModel im);
};
