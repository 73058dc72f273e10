/*
 * Sends each file-name request to the chooser in one process-wide slot, or to Qt's open or save
 * dialog while that slot is empty.
 */
#include "form/shell/mrvfilechooser.h"

#include <QFileDialog>

namespace {

MRVFileChooser::Chooser &installed()
{
    // Built on first use, whichever function comes first.
    static MRVFileChooser::Chooser chooser;
    return chooser;
}

} // namespace

void MRVFileChooser::setChooser(Chooser chooser)
{
    installed() = std::move(chooser);
}

QString MRVFileChooser::choose(const Request &request)
{
    if (installed())
        return installed()(request);
    if (request.mode == Save)
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.proposedName, request.filter);
    return QFileDialog::getOpenFileName(request.parent, request.caption, request.proposedName, request.filter);
}
