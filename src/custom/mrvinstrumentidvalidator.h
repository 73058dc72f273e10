#pragma once

#include <QStringList>
#include <QValidator>

#include <functional>

class QLineEdit;
class QWidget;

// Guards an instrument-id field. Every text counts as finished input, so that Qt reports each
// Return and each loss of focus and the window takes or refuses what was typed: a text left in the
// field while orders go to another instrument is never silently kept. Return in the field is the
// field's own action, as a focused button's is: it takes the id and goes no further, so in a
// dialog it never presses the default button with a price mode the new id changed unseen.
class MRVInstrumentIDValidator : public QValidator
{
    Q_OBJECT
public:
    MRVInstrumentIDValidator(const QStringList &ids, QObject *parent);

    State validate(QString &input, int &pos) const override;

    // The known id a typed text names (full-width forms read as ASCII): the trimmed text itself,
    // else the one id that equals it but for case; empty for none, and for a case that fits
    // several ids.
    QString resolve(const QString &typed) const;

    // What a finished edit does in a window: `current` gives the id the window follows; `take` is
    // given the id a typed text names (it may refuse it with its own box); a text that names none is
    // refused with "合约输入错误" / "输入的合约不存在" on boxParent. Either way the field then shows
    // the instrument the window follows.
    struct Window
    {
        QWidget *boxParent = nullptr;
        std::function<QString()> current;
        std::function<void(const QString &)> take;
    };
    // An order form's instrument field: a case-insensitive completer over the ids and this
    // validator, both owned by the field, and the finished edits handed to the window.
    static void installOn(QLineEdit *edit, const QStringList &ids, const Window &window);
    // Whether the field names the instrument the window follows. When it does not, its text is
    // taken or refused now, as a Return would, and the caller (about to order or store) stops: the
    // user sees which instrument is current before anything goes out for it.
    static bool fieldIsCurrent(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishEdit();

    const QStringList m_ids;
    QLineEdit *m_edit = nullptr;
    Window m_window;
    bool m_finishing = false; // a refusal's box takes the focus, which finishes the edit again
};
