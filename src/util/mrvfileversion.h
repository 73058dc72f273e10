#pragma once

#include <QString>

// The product version of a program as four decimal numbers joined by dots, empty when the file has
// none. Only our own program carries one here: the version compiled in from the build.
QString getFileVersion(const QString &path);
