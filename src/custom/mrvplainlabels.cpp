/*
 * Sets Qt's plain text format on the labels of a finished widget tree, or on a single label as it
 * is made.
 */
#include "custom/mrvplainlabels.h"

#include <QLabel>

void MRVPlainLabels::apply(QWidget *window)
{
    if (auto *self = qobject_cast<QLabel *>(window))
        plain(self);
    // findChildren returns descendants only, so the window itself is handled above.
    for (QLabel *label : window->findChildren<QLabel *>())
        plain(label);
}

QLabel *MRVPlainLabels::plain(QLabel *label)
{
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *MRVPlainLabels::make(const QString &text, QWidget *parent)
{
    auto *label = plain(new QLabel(parent));
    label->setText(text);
    return label;
}
