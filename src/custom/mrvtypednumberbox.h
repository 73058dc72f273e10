#pragma once

#include <QObject>

class QAbstractSpinBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// One reading of what is typed into a number box (a trigger price or a volume), the price box's
// (MRVTypedNumber::readNumber: full-width digits, a comma and "。" read as ASCII and the point);
// a key that cannot belong to the number stays in the text, which then is no number, so that it is
// never joined to the digits around it ("1e3" is not 13). Qt's own reading of such a box drops the
// locale's group separator ("960,5" is 9605) and writes its value back over the text at Return and
// when the focus leaves: the box keeps what the user typed instead, and the windows read the text.
class MRVTypedNumberBox : public QObject
{
    Q_OBJECT
public:
    // Amount: a whole amount typed into a plain line edit (digits only, as a volume, up to 18).
    enum Kind { Price, Volume, Amount };

    // Once per box; the object is the box's child.
    static MRVTypedNumberBox *install(QAbstractSpinBox *box, Kind kind);
    // The same reading in a plain line edit (it keeps its text on focus loss by itself); the
    // readers read its text with MRVTypedNumber.
    static void install(QLineEdit *edit, Kind kind);
    // The reading alone, for a box whose value is what counts (an account's ratio, taken as it is
    // typed): a comma is the point, and a text that is no number leaves the value as it was
    // (Qt joins the digits around a key it drops: "1e3" would be 13, "1,5" 15); Qt shows the
    // value in force again when the focus leaves.
    static void installReading(QAbstractSpinBox *box, Kind kind);
    // Only the text kept at Return and on focus loss: for a box with its own validation (the price box).
    static void keepTypedText(QAbstractSpinBox *box);

    // The number the box's text shows, inside the box's range; false for none. A text the box wrote
    // itself is its value.
    static bool price(const QDoubleSpinBox *box, double *value);
    // The volume the box's text shows, inside the box's range; 0 for none.
    static int volume(const QSpinBox *box);
    // The same, false when the text is no volume inside the range (a typed 0 is a volume).
    static bool volume(const QSpinBox *box, int *value);

signals:
    // Every edit of the user's, also one that leaves no number (Qt reports only numbers it takes).
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MRVTypedNumberBox(QAbstractSpinBox *box);
};
