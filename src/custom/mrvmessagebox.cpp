/*
 * Describes each message box as a Box value and shows it in one place. The convenience methods
 * fill a Box and pass it to show, which asks the installed presenter or, without one, lets
 * showReal build a QMessageBox that fill sets up. The confirmations turn the button that comes
 * back into their answer. The presenter is one object shared by the whole program, so replacing it
 * affects every later box.
 */
#include "custom/mrvmessagebox.h"

#include "manager/mrvtraderdatamanager.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// The function-local static is built on first use, so it exists whenever the first caller comes,
// whatever the order in which the program's globals are initialised.
MRVMessageBox::Presenter &presenter()
{
    static MRVMessageBox::Presenter p;
    return p;
}

// Every field is named: a braced list that leaves some out draws a warning for each.
MRVMessageBox::Box makeBox(MRVMessageBox::Kind kind, const QString &title, const QString &text,
                           QMessageBox::StandardButtons buttons)
{
    MRVMessageBox::Box box;
    box.kind = kind;
    box.title = title;
    box.text = text;
    box.buttons = buttons;
    return box;
}

} // namespace

void MRVMessageBox::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void MRVMessageBox::installAsProgramPresenter()
{
    // The lambda captures nothing and looks the presenter up when a warning comes, so a presenter
    // installed after this call still receives the hub's warnings.
    MRVTraderDataManager::setWarningPresenter(
        [](const QString &title, const QString &text) { MRVMessageBox::warning(title, text); });
}

void MRVMessageBox::information(const QString &title, const QString &text)
{
    show(makeBox(Information, title, text, QMessageBox::Ok));
}

void MRVMessageBox::warning(const QString &title, const QString &text)
{
    show(makeBox(Warning, title, text, QMessageBox::Ok));
}

void MRVMessageBox::critical(const QString &title, const QString &text)
{
    show(makeBox(Critical, title, text, QMessageBox::Ok));
}

void MRVMessageBox::information(QWidget *parent, const QString &title, const QString &text)
{
    Box box = makeBox(Information, title, text, QMessageBox::Ok);
    box.parent = parent;
    show(box);
}

void MRVMessageBox::critical(QWidget *parent, const QString &title, const QString &text)
{
    Box box = makeBox(Critical, title, text, QMessageBox::Ok);
    box.parent = parent;
    show(box);
}

void MRVMessageBox::criticalNotice(QWidget *parent, const QString &title, const QString &text)
{
    Box box = makeBox(Critical, title, text, QMessageBox::Ok);
    box.parent = parent;
    box.waits = false;
    show(box);
}

QMessageBox::StandardButton MRVMessageBox::question(const QString &title, const QString &text)
{
    Box box = makeBox(Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box.defaultButton = QMessageBox::No;
    return show(box);
}

bool MRVMessageBox::confirmYesNo(const QString &title, const QString &text)
{
    Box box = makeBox(NoIcon, title, text, QMessageBox::Yes | QMessageBox::No);
    box.defaultButton = QMessageBox::No;
    // Any answer but Yes counts as a refusal, also a NoButton from a presenter.
    return show(box) == QMessageBox::Yes;
}

bool MRVMessageBox::confirmOkCancel(Kind icon, const QString &title, const QString &text,
                                    const QString &informativeText)
{
    Box box = makeBox(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.informativeText = informativeText;
    box.defaultButton = QMessageBox::Cancel;
    box.chineseOkCancel = true;
    return show(box) == QMessageBox::Ok;
}

QString MRVMessageBox::accountLines(const QStringList &lines)
{
    // Ten lines are listed in full; eleven give the first ten and a closing line that names 11,
    // the total and not the number left out.
    if (lines.size() <= listedAccounts)
        return lines.join(QLatin1Char('\n'));
    return lines.mid(0, listedAccounts).join(QLatin1Char('\n')) + QLatin1Char('\n')
           + QObject::tr("……等%1个账户").arg(lines.size());
}

QMessageBox::StandardButton MRVMessageBox::show(const Box &box)
{
    // The presenter comes before waits is looked at, so it also receives the boxes that would not
    // wait.
    if (presenter())
        return presenter()(box);
    return showReal(box);
}

QMessageBox::StandardButton MRVMessageBox::showReal(const Box &box)
{
    if (!box.waits) {
        // This box outlives the call, so it is made on the heap and frees itself when closed. The
        // modality is set before show, as Qt applies a change to a visible window only after it
        // was hidden and shown again.
        auto *message = new QMessageBox(box.parent);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->setWindowModality(Qt::NonModal);
        // A report left up keeps no program running whose windows were closed.
        message->setAttribute(Qt::WA_QuitOnClose, false);
        fill(*message, box);
        message->show();
        return QMessageBox::NoButton;
    }
    QMessageBox message(box.parent);
    fill(message, box);
    // With standard buttons exec returns the StandardButton value of the one clicked, so the cast
    // is enough.
    return static_cast<QMessageBox::StandardButton>(message.exec());
}

void MRVMessageBox::fill(QMessageBox &message, const Box &box)
{
    // Indexed by Kind, so the rows have to keep the order of that enum; a new kind without a row
    // here would read past the end.
    static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                              QMessageBox::Critical, QMessageBox::Question,
                                              QMessageBox::NoIcon};
    message.setIcon(icons[box.kind]);
    // The buttons have to exist before the default is named and the captions are changed below,
    // since both look a button up by its standard value.
    message.setStandardButtons(box.buttons);
    message.setWindowTitle(box.title);
    // The format before the text: a text in the automatic format is laid out as rich text (and
    // its images loaded) the moment it is set.
    message.setTextFormat(box.textFormat);
    message.setText(box.text);
    message.setInformativeText(box.informativeText);
    // QMessageBox gives its informative label no format of its own.
    if (QLabel *informative = message.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(box.textFormat);
    // Without a named default Qt makes the first accepting button (Yes, OK) the default.
    if (box.defaultButton != QMessageBox::NoButton)
        message.setDefaultButton(box.defaultButton);
    // Only the captions change: the buttons keep their standard values, so the caller still
    // compares with Ok.
    if (box.chineseOkCancel) {
        if (QAbstractButton *ok = message.button(QMessageBox::Ok))
            ok->setText(QObject::tr("确定"));
        if (QAbstractButton *cancel = message.button(QMessageBox::Cancel))
            cancel->setText(QObject::tr("取消"));
    }
}
