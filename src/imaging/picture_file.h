// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a picture file for reading without ever blocking: only a regular file is a
// picture. A FIFO, a device, a socket or a folder named like a picture is refused before a
// byte is read, so that a run never waits on one.
#pragma once

#include <QString>

// An open, regular file and its size at opening, or the refusal's errno. Closes on leaving.
class OpenedPicture {
  public:
    OpenedPicture() = default;
    OpenedPicture(int fd, long long size) : fd_(fd), size_(size) {}
    explicit OpenedPicture(int error) : error_(error) {}
    ~OpenedPicture();
    OpenedPicture(OpenedPicture&& other) noexcept;
    OpenedPicture& operator=(OpenedPicture&& other) noexcept;
    OpenedPicture(const OpenedPicture&) = delete;
    OpenedPicture& operator=(const OpenedPicture&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    long long size() const { return size_; }
    int error() const { return error_; }

  private:
    int fd_ = -1;
    long long size_ = 0;
    int error_ = 0;
};

// Opens the exact path for reading. A symbolic link is followed (a link to a photo is fine to
// read); what it ends at must be a regular file. Anything else is refused with EISDIR for a
// folder and EINVAL for other kinds of file, and a failed open with its own errno.
OpenedPicture OpenPictureForReading(const QString& path);
