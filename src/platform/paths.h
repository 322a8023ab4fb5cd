// SPDX-License-Identifier: GPL-3.0-or-later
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

// Whether both paths name one and the same existing folder.
bool SameFolder(const QString& a, const QString& b);

// Whether `path` names an existing folder; a trailing separator is allowed.
bool DirectoryExists(const QString& path);

// Creates `path` with every missing parent. True when the folder exists afterwards.
// An empty path raises FileError "Unable to create directory".
bool ForceDirectories(const QString& path);

// The full path of `folder` + `name` when it exists; otherwise of the one entry of `folder`
// whose name equals `name` ignoring letter case; otherwise empty. (Cameras write ".JPG",
// the program asks for ".jpg".)
QString ResolvePathIgnoringCase(const QString& folder, const QString& name);

// Native (8-bit) form of a path for the C library. Names on disk need not be valid UTF-8:
// each byte that is not part of a valid UTF-8 sequence is carried in the text as one
// character U+DC80..U+DCFF (a lone low surrogate, which no valid name holds), so that
// decoding and encoding again always gives back the bytes the folder holds.
QByteArray NativePath(const QString& path);
// The text of a native name or path, the twin of NativePath.
QString DecodeNativeName(const char* name);
QString DecodeNativeName(const QByteArray& name);

// A name as the user is shown it: each byte carried from an invalid name shows as U+FFFD.
QString DisplayName(const QString& name);
