// Whole-file reads and the one-piece write of an encoded picture, with the system's reasons
// for failures kept so that messages can name them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>

// Files larger than this are not read: no picture the program takes comes from one.
inline constexpr qsizetype MaxReadableFileBytes = qsizetype{256} << 20;

struct FileBytes {
    bool ok = false;
    int error = 0;  // errno of the failure
    QByteArray bytes;
};

// Reads the exact path whole. Only a regular file is read (a link to one is followed); a
// folder, FIFO or device is refused without waiting on it, and so is a file larger than
// MaxReadableFileBytes, before a byte of it is read.
FileBytes ReadWholeFile(const QString& path);

// The path completed with the current folder, as messages show it.
QString AbsolutePathForMessage(const QString& path);

// The system's text for an errno value.
QString SystemReason(int error);

// A file created or emptied for writing, closed when the object goes.
class OutputFile {
  public:
    // Raises FileError "Cannot create file "<absolute path>". <reason>".
    explicit OutputFile(const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all bytes. On failure the file is emptied again, so that no torn picture is left,
    // and FileError "Cannot write file "<absolute path>". <reason>" is raised.
    void writeAll(const unsigned char* data, std::size_t size);

    // Closes the file, raising the write error when the system reports one at close.
    void close();

  private:
    [[noreturn]] void failWrite(int error);

    QString path_;
    int fd_ = -1;
};
