#pragma once

#include <QString>

class QLineEdit;

// A line edit showing a value the user centre stores. Shown whole however long: a field's limit
// would cut it, and the cut value would go back with the next "确定" though nobody touched it. Read
// back as stored while the field still shows it, blanks at its ends included.
class MRVStoredTextField
{
public:
    // Shows value whole; a value past the field's limit lifts the limit, so that the user can
    // extend it as well as shorten it.
    static void fill(QLineEdit *field, const QString &value);
    // The stored value while the field shows it unchanged, else the text typed, trimmed.
    static QString read(const QLineEdit *field, const QString &stored);
};
