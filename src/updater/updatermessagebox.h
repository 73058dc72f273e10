#pragma once

#include <QString>

#include <functional>

// The update program's modal warning boxes: parentless, one OK button. The program links only Qt
// and its own library, so it has this small seam instead of the terminal's box presenter; tests
// install a presenter that records the box.
class UpdaterMessageBox
{
public:
    using Presenter = std::function<void(const QString &title, const QString &text)>;
    static void setPresenter(Presenter presenter);
    static void warning(const QString &title, const QString &text);
};
