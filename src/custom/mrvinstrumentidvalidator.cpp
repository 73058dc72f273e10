#include "custom/mrvinstrumentidvalidator.h"

#include "custom/mrvmessagebox.h"
#include "util/mrvstringutil.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>

MRVInstrumentIDValidator::MRVInstrumentIDValidator(const QStringList &ids, QObject *parent)
    : QValidator(parent)
    , m_ids(ids)
{
}

QValidator::State MRVInstrumentIDValidator::validate(QString &input, int &) const
{
    // An input method in full-width mode types ids as the price and volume boxes read them: in
    // ASCII, one character for one, so the cursor stays where it was.
    input = MRVStringUtil::halfWidthText(input);
    // Qt reports a finished edit only for Acceptable text; the window judges the text then.
    return Acceptable;
}

QString MRVInstrumentIDValidator::resolve(const QString &typed) const
{
    const QString text = MRVStringUtil::halfWidthText(typed).trimmed();
    if (text.isEmpty())
        return QString();
    if (m_ids.contains(text, Qt::CaseSensitive))
        return text;
    QString found;
    for (const QString &id : m_ids) {
        if (id.compare(text, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isEmpty())
            return QString(); // "ab" and "AB" both exist: the case decides, and it fits neither
        found = id;
    }
    return found;
}

void MRVInstrumentIDValidator::installOn(QLineEdit *edit, const QStringList &ids, const Window &window)
{
    auto *completer = new QCompleter(ids, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    edit->setCompleter(completer);
    auto *validator = new MRVInstrumentIDValidator(ids, edit);
    validator->m_edit = edit;
    validator->m_window = window;
    edit->setValidator(validator);
    connect(edit, &QLineEdit::editingFinished, validator, &MRVInstrumentIDValidator::finishEdit);
    edit->installEventFilter(validator);
}

bool MRVInstrumentIDValidator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishEdit();
            return true;
        }
    }
    return QValidator::eventFilter(watched, event);
}

bool MRVInstrumentIDValidator::fieldIsCurrent(QLineEdit *edit)
{
    auto *validator = edit->findChild<MRVInstrumentIDValidator *>(QString(), Qt::FindDirectChildrenOnly);
    if (!validator || !validator->m_window.current || edit->text() == validator->m_window.current())
        return true;
    validator->finishEdit();
    return false;
}

void MRVInstrumentIDValidator::finishEdit()
{
    if (m_finishing || !m_window.current)
        return;
    const QString text = m_edit->text();
    if (text == m_window.current())
        return;
    const QScopedValueRollback<bool> finishing(m_finishing, true);
    const QString id = resolve(text);
    if (!id.isEmpty()) {
        if (id != m_window.current()) {
            m_edit->setText(id);
            m_window.take(id);
        }
    } else if (!text.trimmed().isEmpty()) {
        // The current instrument shows before the box does: the box's focus ends the edit again.
        m_edit->setText(m_window.current());
        MRVMessageBox::information(m_window.boxParent, tr("合约输入错误"), tr("输入的合约不存在"));
    }
    m_edit->setText(m_window.current());
}
