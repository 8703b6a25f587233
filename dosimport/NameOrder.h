// The order in which the panes list folders and files: by name as Explorer lists them, letter case
// aside and numbers by their value ("2.REG" before "10.REG").
#pragma once

#include <QString>

namespace dosimport {

bool NameBefore(const QString& left, const QString& right);

} // namespace dosimport
