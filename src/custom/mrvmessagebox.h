#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

// The program's one way to show a box. Every box of the terminal goes through here, so that
// tests answer boxes without a person: they install a presenter that records the box and returns
// the answer they choose. Without an installed presenter real, parentless message boxes are shown.
class MRVMessageBox
{
public:
    enum Kind { Information, Warning, Critical, Question, NoIcon };

    struct Box
    {
        Kind kind = Information;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QString informativeText;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Ok and Cancel read "确定" and "取消".
        bool chineseOkCancel = false;
        // The window the box is modal on; none for a parentless box.
        QWidget *parent = nullptr;
        // How the text and the informative text are drawn. They carry what peers and records
        // say (refusals, rule texts, account names), so they are drawn as sent unless a box
        // builds its own markup around escaped text.
        Qt::TextFormat textFormat = Qt::PlainText;
        // Whether showing waits for the answer, modal. A report that comes while the trader may
        // need the windows under it (a start that failed while others go on) waits for nothing:
        // it stays up beside them, and show returns NoButton at once.
        bool waits = true;
    };

    using Presenter = std::function<QMessageBox::StandardButton(const Box &box)>;

    // Replaces the presenter; an empty one restores the real message boxes.
    static void setPresenter(Presenter presenter);
    // Routes the data hub's warnings through this presenter (called once at start-up).
    static void installAsProgramPresenter();

    // One OK button, no default button.
    static void information(const QString &title, const QString &text);
    static void warning(const QString &title, const QString &text);
    static void critical(const QString &title, const QString &text);
    // The same boxes, modal on a window.
    static void information(QWidget *parent, const QString &title, const QString &text);
    static void critical(QWidget *parent, const QString &title, const QString &text);
    // A critical report with one OK button that blocks no window (waits is false).
    static void criticalNotice(QWidget *parent, const QString &title, const QString &text);
    // The confirmations below ask before an action that cannot be taken back (a delete, a logout,
    // the exit, a close or reverse of positions): their default and first focus is the safe answer,
    // so a stray or held Enter backs out as Esc does.
    // Yes and No, No the default; the answer.
    static QMessageBox::StandardButton question(const QString &title, const QString &text);
    // The confirmation of account maintenance: no icon, Yes and No, No the default; true on Yes.
    static bool confirmYesNo(const QString &title, const QString &text);
    // A confirmation with the buttons "确定" and "取消" (the default); true on 确定.
    static bool confirmOkCancel(Kind icon, const QString &title, const QString &text,
                                const QString &informativeText = QString());

    static QMessageBox::StandardButton show(const Box &box);

    // The lines of a question that lists accounts, one each: at most listedAccounts of them, then
    // how many there are in all, so that a box over hundreds of accounts keeps its buttons on screen.
    static QString accountLines(const QStringList &lines);
    static constexpr int listedAccounts = 10;

private:
    static QMessageBox::StandardButton showReal(const Box &box);
    static void fill(QMessageBox &message, const Box &box);
};
