#pragma once
// The shell's special folders, mapped to the XDG folders of the user.
#include <QString>
#include <functional>

constexpr int CSIDL_PERSONAL = 5;        // the user's documents
constexpr int CSIDL_APPDATA = 26;        // per-user application data
constexpr int CSIDL_COMMON_APPDATA = 35; // common application data
constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;

// The folder with a trailing '/', or "" when it cannot be supplied.
QString GetSpecialFolderPath(int csidl);
// The system's temporary folder with a trailing '/'.
QString GetTempDirectory();
