// SPDX-License-Identifier: GPL-3.0-or-later
// The program's errors: each carries the message the application's error box shows.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class AppError : public std::exception {
  public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString message_;
    QByteArray utf8_;
};

// A text that must hold an integer does not: "''%s'' is not a valid integer value".
class ConversionError : public AppError {
    using AppError::AppError;
};

// A bitmap refused a request, e.g. "Scan line index out of range".
class GraphicsError : public AppError {
    using AppError::AppError;
};

// A file or folder could not be created, opened or written.
class FileError : public AppError {
    using AppError::AppError;
};

// The JPEG codec gave up: "JPEG error #%d".
class JpegError : public AppError {
    using AppError::AppError;
};
