#pragma once

class QLabel;
class QString;
class QWidget;

// Labels of a window draw their text as sent. A label in Qt's automatic format takes anything
// that looks like HTML for rich text: an account name, a refusal or a rule text from a peer would
// draw an image or a link in place of the words (and load the image, of any size). Windows that
// show such texts call this right after building their widget tree; labels made later are given
// the format where they are made.
class MRVPlainLabels
{
public:
    // Every label under the window, the window itself when it is one.
    static void apply(QWidget *window);
    static QLabel *plain(QLabel *label);
    // A new label with the plain format set before its text: a text in the automatic format is
    // laid out as rich text the moment it is set.
    static QLabel *make(const QString &text, QWidget *parent = nullptr);
};
