#include "custom/mrvstoredtextfield.h"

#include <QLineEdit>

void MRVStoredTextField::fill(QLineEdit *field, const QString &value)
{
    // QLineEdit's own bound: the form's limit is for what is typed, not for what is stored.
    constexpr int noLimit = 32767;
    if (value.size() > field->maxLength())
        field->setMaxLength(noLimit);
    field->setText(value);
}

QString MRVStoredTextField::read(const QLineEdit *field, const QString &stored)
{
    return field->text() == stored ? stored : field->text().trimmed();
}
