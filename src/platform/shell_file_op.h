// The shell's file-operation request record, its two name buffers, and the one service call
// through which every rename and deletion of the program goes.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class Desktop;

using HWND = void*;  // the window that owns the service's dialogs

inline constexpr unsigned FO_DELETE = 3;
inline constexpr unsigned FO_RENAME = 4;

struct SHFILEOPSTRUCTW {
    HWND hwnd = nullptr;
    unsigned wFunc = 0;
    const char16_t* pFrom = nullptr;  // names, each ended by a zero, the list by a second zero
    const char16_t* pTo = nullptr;
    std::uint16_t fFlags = 0;
    bool fAnyOperationsAborted = false;
    void* hNameMappings = nullptr;
    const char16_t* lpszProgressTitle = nullptr;
};

// A name buffer: 256 characters, more when a path needs them, always ending in two zeros.
using ShellBuffer = std::vector<char16_t>;
inline constexpr int ShellBufferChars = 256;

// Clears both buffers, copies source into `from` and target into `to` (an empty target
// leaves `to` all zero), each followed by at least two zeros, and points the record at them.
// It does not call the service.
void Rename_FromTo(SHFILEOPSTRUCTW& op, ShellBuffer& from, ShellBuffer& to, const QString& source,
                   const QString& target);

// Carries out the request:
// FO_RENAME: renames the one file pFrom to pTo, atomically, never replacing an existing
//   entry (ignoring case, other than the source itself); a refusal or failure is told to the
//   user through `desktop`. A rename to the same name does nothing.
// FO_DELETE: expands each pattern of pFrom in its folder (files and sub-folders, never
//   hidden entries), shows the whole list and asks once; then deletes for good, a folder
//   with its contents, a symbolic link as a link. Each failure is told, the rest goes on.
// Returns 0 when everything asked for was done, non-zero otherwise (callers may ignore it).
int SHFileOperationW(SHFILEOPSTRUCTW& op, Desktop& desktop);

// The names of a double-zero-ended list.
std::vector<QString> ShellNameList(const char16_t* list);
