#include "support/testworkspace.h"

#include "platform/settingsstore.h"

#include <QDir>

TestWorkspace::TestWorkspace()
    : m_previousFolder(QDir::currentPath())
{
    if (!m_dir.isValid())
        return;
    QDir::setCurrent(m_dir.path());
    SettingsStore::useFolder(m_dir.filePath(QStringLiteral("settings")));
}

TestWorkspace::~TestWorkspace()
{
    QDir::setCurrent(m_previousFolder);
}
