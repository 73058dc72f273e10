#include "custom/mrvscrolllabel.h"

MRVScrollLabel::MRVScrollLabel(QWidget *parent)
    : QLabel(parent)
{
}

void MRVScrollLabel::setText(const QString &text)
{
    QLabel::setText(text);
}
