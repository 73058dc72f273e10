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
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    // The text can carry what the update server said: drawn as sent, never as markup.
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}
