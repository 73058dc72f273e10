/*
 * Routes the program's message boxes through one point. The four kinds each build a Box and pass
 * it to show, which gives it to the installed presenter or, without one, to the real QMessageBox.
 */
#include "form/mrvmessagebox.h"

#include "manager/mrvtraderdatamanager.h"

namespace {

// A function-local static is built on first use, so a presenter can be set during static
// initialisation too.
MRVMessageBox::Presenter &presenter()
{
    static MRVMessageBox::Presenter p;
    return p;
}

} // namespace

// An empty presenter brings the real boxes back.
void MRVMessageBox::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void MRVMessageBox::installAsProgramPresenter()
{
    // The trader data manager's warnings take the same path, so an installed presenter receives
    // them too.
    MRVTraderDataManager::setWarningPresenter(
        [](const QString &title, const QString &text) { MRVMessageBox::warning(title, text); });
}

void MRVMessageBox::information(const QString &title, const QString &text)
{
    show(Box{Information, title, text, QMessageBox::Ok});
}

void MRVMessageBox::warning(const QString &title, const QString &text)
{
    show(Box{Warning, title, text, QMessageBox::Ok});
}

void MRVMessageBox::critical(const QString &title, const QString &text)
{
    show(Box{Critical, title, text, QMessageBox::Ok});
}

QMessageBox::StandardButton MRVMessageBox::question(const QString &title, const QString &text)
{
    return show(Box{Question, title, text, QMessageBox::Yes | QMessageBox::No});
}

QMessageBox::StandardButton MRVMessageBox::show(const Box &box)
{
    if (presenter())
        return presenter()(box);
    return showReal(box);
}

QMessageBox::StandardButton MRVMessageBox::showReal(const Box &box)
{
    switch (box.kind) {
    case Information: return QMessageBox::information(nullptr, box.title, box.text, box.buttons, QMessageBox::NoButton);
    case Warning: return QMessageBox::warning(nullptr, box.title, box.text, box.buttons, QMessageBox::NoButton);
    case Critical: return QMessageBox::critical(nullptr, box.title, box.text, box.buttons, QMessageBox::NoButton);
    case Question: return QMessageBox::question(nullptr, box.title, box.text, box.buttons, QMessageBox::NoButton);
    }
    // Reached only for a kind outside the four above.
    return QMessageBox::NoButton;
}
