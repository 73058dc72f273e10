#include "custom/mrvinstrumentidvalidator.h"

#include <QCompleter>
#include <QLineEdit>

MRVInstrumentIDValidator::MRVInstrumentIDValidator(const QStringList &ids, QObject *parent)
    : QValidator(parent)
    , m_ids(ids)
{
}

QValidator::State MRVInstrumentIDValidator::validate(QString &input, int &) const
{
    return m_ids.contains(input, Qt::CaseSensitive) ? Acceptable : Intermediate;
}

void MRVInstrumentIDValidator::installOn(QLineEdit *edit, const QStringList &ids)
{
    auto *completer = new QCompleter(ids, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    edit->setCompleter(completer);
    edit->setValidator(new MRVInstrumentIDValidator(ids, edit));
}
