#pragma once

#include <QStringList>
#include <QValidator>

class QLineEdit;

// Guards an instrument-id field: only an id of the list given at construction, written exactly as
// the list writes it, is finished input. Every other text is intermediate, so typing is never
// blocked and the field's editingFinished fires only for a known id.
class MRVInstrumentIDValidator : public QValidator
{
    Q_OBJECT
public:
    MRVInstrumentIDValidator(const QStringList &ids, QObject *parent);

    State validate(QString &input, int &pos) const override;

    // An order form's instrument field: a case-insensitive completer over the ids and this
    // validator, both owned by the field.
    static void installOn(QLineEdit *edit, const QStringList &ids);

private:
    const QStringList m_ids;
};
