#include "custom/mrvtypednumberbox.h"

#include "util/mrvstringutil.h"
#include "util/mrvtypednumber.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QValidator>

namespace {

QLineEdit *editorOf(const QAbstractSpinBox *box)
{
    return box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
}

// Takes the place of the spin box's own validator in its line edit: every text is kept (rewritten
// into ASCII), and only a number by the one reading is acceptable.
class TypedNumberValidator : public QValidator
{
public:
    TypedNumberValidator(MRVTypedNumberBox::Kind kind, QObject *parent)
        : QValidator(parent)
        , m_kind(kind)
    {
    }

    State validate(QString &input, int &) const override
    {
        input = MRVStringUtil::asciiNumberText(input);
        double number = 0;
        int volume = 0;
        qint64 whole = 0;
        bool read = false;
        switch (m_kind) {
        case MRVTypedNumberBox::Price: read = MRVTypedNumber::readNumber(input, &number); break;
        case MRVTypedNumberBox::Volume: read = MRVTypedNumber::readVolume(input, &volume); break;
        case MRVTypedNumberBox::Amount: read = MRVTypedNumber::readWhole(input, &whole); break;
        }
        return read ? Acceptable : Intermediate;
    }

private:
    MRVTypedNumberBox::Kind m_kind;
};

} // namespace

MRVTypedNumberBox::MRVTypedNumberBox(QAbstractSpinBox *box)
    : QObject(box)
{
}

MRVTypedNumberBox *MRVTypedNumberBox::install(QAbstractSpinBox *box, Kind kind)
{
    if (auto *installed = box->findChild<MRVTypedNumberBox *>(QString(), Qt::FindDirectChildrenOnly))
        return installed;
    auto *typed = new MRVTypedNumberBox(box);
    box->installEventFilter(typed);
    if (QLineEdit *edit = editorOf(box)) {
        edit->setValidator(new TypedNumberValidator(kind, typed));
        connect(edit, &QLineEdit::textEdited, typed, &MRVTypedNumberBox::edited);
    }
    return typed;
}

void MRVTypedNumberBox::install(QLineEdit *edit, Kind kind)
{
    edit->setValidator(new TypedNumberValidator(kind, edit));
}

void MRVTypedNumberBox::installReading(QAbstractSpinBox *box, Kind kind)
{
    if (QLineEdit *edit = editorOf(box))
        edit->setValidator(new TypedNumberValidator(kind, edit));
}

void MRVTypedNumberBox::keepTypedText(QAbstractSpinBox *box)
{
    if (!box->findChild<MRVTypedNumberBox *>(QString(), Qt::FindDirectChildrenOnly))
        box->installEventFilter(new MRVTypedNumberBox(box));
}

bool MRVTypedNumberBox::price(const QDoubleSpinBox *box, double *value)
{
    // A text the box wrote itself (a snapshot's price, a stored trigger) is its value, in whatever
    // locale the box writes.
    if (box->cleanText() == box->textFromValue(box->value())) {
        *value = box->value();
        return true;
    }
    double v = 0;
    if (!MRVTypedNumber::readNumber(box->cleanText(), &v) || v < box->minimum() || v > box->maximum())
        return false;
    *value = v;
    return true;
}

int MRVTypedNumberBox::volume(const QSpinBox *box)
{
    int v = 0;
    return volume(box, &v) ? v : 0;
}

bool MRVTypedNumberBox::volume(const QSpinBox *box, int *value)
{
    int v = 0;
    if (!MRVTypedNumber::readVolume(box->cleanText(), &v) || v < box->minimum() || v > box->maximum())
        return false;
    *value = v;
    return true;
}

bool MRVTypedNumberBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Return ends no edit in the box: Qt would read the text and write the box's value over it
        // (a price word as the last price, so a fixed price in place of the word's mode; a number
        // off the product's decimals rounded; a text that is no number as the last value), and a
        // dialog's default button pressed by the same key would take that. The text stays as the
        // user sees it and the key goes on to the window, whose readers read the text.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        event->ignore();
        return true;
    }
    if (event->type() != QEvent::FocusOut)
        return false;
    // Not while the box is going: its spin-box part is gone by the time QWidget lets go of the focus.
    auto *box = qobject_cast<QAbstractSpinBox *>(watched);
    QLineEdit *edit = box ? editorOf(box) : nullptr;
    if (!edit)
        return false;
    // The box's own handling first (it ends the edit and may write its value over the text), then
    // the typed text back, quietly: the windows read it, and it is what the user sees.
    const QString typed = edit->text();
    static_cast<QObject *>(box)->event(event);
    if (edit->text() != typed) {
        const QSignalBlocker quiet(edit);
        edit->setText(typed);
    }
    return true;
}
