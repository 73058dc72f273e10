#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's one way to ask the user for a file name. Tests install a chooser that answers in
// place of the dialog; without one the platform's file dialogs are shown.
class MRVFileChooser
{
public:
    enum Mode { Open, Save };

    struct Request
    {
        Mode mode = Open;
        QWidget *parent = nullptr;
        QString caption;
        QString proposedName;
        QString filter;
    };

    // The chosen file; empty when the user gave none.
    using Chooser = std::function<QString(const Request &request)>;

    // Replaces the chooser; an empty one restores the file dialogs.
    static void setChooser(Chooser chooser);
    static QString choose(const Request &request);
};
