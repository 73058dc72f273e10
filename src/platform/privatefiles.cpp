/*
 * Keeps file access to the owner, by mask for new files and by mode for existing ones.
 */
#include "platform/privatefiles.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

void PrivateFiles::restrictNewFiles()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool PrivateFiles::makePrivate(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser;
    // 0400 passes untouched, while 0644 or 0700 becomes 0600.
    if ((file.permissions() & ~owner) == 0)
        return true;
    return file.setPermissions(owner);
}
