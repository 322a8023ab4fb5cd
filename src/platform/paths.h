// Splitting paths into folder and name, and the folder operations the program needs.
// The platform separator is '/'; the program's texts call it "\".
#pragma once

#include <QString>

inline constexpr QChar PathDelim = u'/';

// Everything up to and including the last separator ("" when there is none).
QString ExtractFilePath(const QString& path);
// Everything after the last separator.
QString ExtractFileName(const QString& path);
// `path` with one separator at its end.
QString IncludeTrailingPathDelimiter(const QString& path);

// Whether `path` names an existing folder; a trailing separator is allowed.
bool DirectoryExists(const QString& path);

// Creates `path` with every missing parent. True when the folder exists afterwards.
// An empty path raises FileError "Unable to create directory".
bool ForceDirectories(const QString& path);

// The full path of `folder` + `name` when it exists; otherwise of the one entry of `folder`
// whose name equals `name` ignoring letter case; otherwise empty. (Cameras write ".JPG",
// the program asks for ".jpg".)
QString ResolvePathIgnoringCase(const QString& folder, const QString& name);

// Native (8-bit) form of a path for the C library, and back.
QByteArray NativePath(const QString& path);
