#include "updater/updatermessagebox.h"

#include <QMessageBox>

namespace {

UpdaterMessageBox::Presenter &presenter()
{
    static UpdaterMessageBox::Presenter p;
    return p;
}

} // namespace

void UpdaterMessageBox::setPresenter(Presenter p)
{
    presenter() = std::move(p);
}

void UpdaterMessageBox::warning(const QString &title, const QString &text)
{
    if (presenter())
        presenter()(title, text);
    else
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}
