#pragma once

#include <QLabel>

// A label whose text scrolls when it is wider than the label. Placeholder until the quote views'
// small widgets are built: it shows the text still.
class MRVScrollLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MRVScrollLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
};
