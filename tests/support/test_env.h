// Shared environment of every test executable.
#pragma once

#include <QString>

namespace testenv {

// The private directory that HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into.
QString root();

// A new empty directory below root(), for one test's files.
QString makeDir(const QString& name);

}  // namespace testenv
