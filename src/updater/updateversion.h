#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Versions as the update path compares them: four decimal numbers joined by dots. A part holding
// anything but digits makes the whole version malformed: it is refused, never counted as 0.
namespace UpdateVersion {

// The four numbers of text; false when text is not four parts of digits only.
bool parse(const QString &text, QVector<quint32> *parts = nullptr);

// Sets *order to -1, 0 or 1 as a is below, equal to or above b; false when either is malformed.
bool compare(const QString &a, const QString &b, int *order);

// The version this build of the update program belongs to (the build's version, four parts).
QString own();

// The version a program file carries in its version marker, four parts; empty when the file has
// none. Read from the file's bytes, as Windows reads a version resource, without running it.
QString ofProgram(const QString &path);

// The version the terminal announced and hands over as the command line's second argument
// (arguments without the program name); empty when there is none.
QString announced(const QStringList &arguments);

// The installed terminal's version in applicationDir: its program's marker, or, for a program
// without one, the version this update program was installed with.
QString installed(const QString &applicationDir);

} // namespace UpdateVersion
