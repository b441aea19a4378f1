// The upload log: its line and its file.
#include "app/upload_log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <cstring>

#include "app/carried_image.h"
#include "app/translations.h"
#include "base/device_text.h"
#include "base/error_text.h"
#include "loader/loader_client.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qrt {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

Text Sentence(const char* source, std::vector<Text> args) {
    return Text("qrt::UploadLog", source, std::move(args));
}
Text Value(std::string value) { return Text::Value(std::move(value)); }

QJsonValue VersionValue(const std::optional<DeviceVersions>& versions) {
    if (!versions) return QJsonValue();
    return Q(VersionText(versions->currentMajor, versions->currentMinor));
}

}  // namespace

std::string LogLine(const UploadRecord& r) {
    const bool ok = r.outcome.code == ExitCode::Success;
    QJsonObject record{
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"serial", r.serial.empty() ? QJsonValue() : QJsonValue(Q(DisplayText(r.serial)))},
        {"location", Q(r.location)},
        {"loader", r.before
                       ? QJsonValue(Q(VersionText(r.before->loaderMajor, r.before->loaderMinor)))
                       : QJsonValue()},
        {"before", VersionValue(r.before)},
        {"after", VersionValue(r.after)},
        {"carried", Q(r.carried)},
        {"sha256", r.sha256.empty() ? QJsonValue() : QJsonValue(Q(r.sha256))},
        {"result", ok ? "ok" : "failed"},
        {"exit", static_cast<int>(r.outcome.code)},
        {"state", StateName(r.state)},
        {"failedBlock", r.failedBlock >= 0 ? QJsonValue(r.failedBlock) : QJsonValue()},
        {"durationMs", static_cast<qint64>(r.duration.count())},
    };
    if (!ok) record.insert("error", Q(r.outcome.sentence.Written()));
    return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

std::string ImageSha256(const std::vector<std::uint8_t>& image, int size) {
    if (size <= 0 || static_cast<std::size_t>(size) > image.size()) return {};
    return Sha256Hex(std::span(image).first(static_cast<std::size_t>(size)));
}

Text LogLineLost(const std::string& path, const std::string& serial, const Text& why) {
    if (serial.empty()) {
        return Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                          "The log file \"%1\" could not take the line of this "
                                          "upload (%2)."),
                        {Value(path), why});
    }
    return Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                      "The log file \"%1\" could not take the line of %2 (%3)."),
                    {Value(path), Value(DisplayText(serial)), why});
}

Text LogLineLostClause(const std::string& path, const Text& why) {
    return Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                      "the log file \"%1\" could not take the line of this upload "
                                      "(%2)"),
                    {Value(path), why});
}

UploadLog::~UploadLog() {
#if !defined(_WIN32)
    if (m_readFd >= 0) ::close(m_readFd);
    if (m_fd >= 0) ::close(m_fd);
#endif
}

bool UploadLog::Open(const std::string& path, std::string* error) {
    m_path = path;
#if !defined(_WIN32)
    // Appending: every write lands at the end of the file, whoever else appends to it. Without
    // blocking, so a FIFO nobody reads is refused rather than waited on.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (m_fd < 0) {
        *error = Shown(Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                                  "The log file \"%1\" cannot be opened for "
                                                  "appending (%2), so no device was touched."),
                                {Value(path), Value(ErrorText(errno))}));
        return false;
    }
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0) ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat info {};
    m_regular = ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode);
    if (m_regular) {
        // The last byte is read through a descriptor of its own: the log's may only write. It
        // must be the same file, not one put under the name since.
        m_readFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat again {};
        if (m_readFd >= 0 && (::fstat(m_readFd, &again) != 0 || again.st_dev != info.st_dev ||
                              again.st_ino != info.st_ino)) {
            ::close(m_readFd);
            m_readFd = -1;
        }
    }
    return true;
#else
    *error =
        Shown(Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                         "The log file \"%1\" cannot be written on this system."),
                       {Value(path)}));
    return false;
#endif
}

bool UploadLog::EndsInNewline(long long size) const {
#if !defined(_WIN32)
    if (size <= 0 || m_readFd < 0) return true;
    char last = '\n';
    return ::pread(m_readFd, &last, 1, static_cast<off_t>(size - 1)) != 1 || last == '\n';
#else
    (void)size;
    return true;
#endif
}

bool UploadLog::Append(const std::string& line, Text* why) {
#if !defined(_WIN32)
    // The devices of one run append from their own threads: one line at a time, as the cut
    // below must not take another thread's line either.
    const std::lock_guard own(m_appending);
    // Other instances of the program appending to this log wait here, so the length taken
    // below is the one the write starts at and a cut never takes another run's line.
    const bool locked = m_regular && ::flock(m_fd, LOCK_EX) == 0;
    const off_t before = m_regular ? ::lseek(m_fd, 0, SEEK_END) : -1;
    // A part of a line left by a run that ended in the middle of its write: this line starts
    // on a line of its own.
    std::string whole = before > 0 && !EndsInNewline(before) ? "\n" : "";
    whole += line;
    whole += '\n';
    std::size_t done = 0;
    int failure = 0;
    while (done < whole.size()) {
        const ssize_t n = ::write(m_fd, whole.data() + done, whole.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A full disk (ENOSPC), the file size limit (EFBIG) or a device that takes nothing.
            failure = n < 0 ? errno : EIO;
            break;
        }
    }
    bool cutBack = true;
    int cutFailure = 0;
    if (done < whole.size() && done > 0) {
        // Whole or not at all: what went out of this line is taken off the file again, or the
        // next line would be glued onto it and neither would read.
        cutBack = before >= 0 && ::ftruncate(m_fd, before) == 0;
        if (!cutBack) cutFailure = before >= 0 ? errno : ESPIPE;
    }
    if (locked) ::flock(m_fd, LOCK_UN);
    if (done < whole.size()) {
        *why = cutBack ? Value(ErrorText(failure))
                       : Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog",
                                                    "%1; the part written could not be cut off "
                                                    "again: %2"),
                                  {Value(ErrorText(failure)), Value(ErrorText(cutFailure))});
        return false;
    }
    // On the disk before the device is reported done, so a power cut loses at most the line
    // being written. A log that cannot be synced (a pipe, a terminal) says EINVAL: nothing to
    // sync there.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        *why =
            Sentence(QT_TRANSLATE_NOOP("qrt::UploadLog", "it could not be synced to the disk: %1"),
                     {Value(ErrorText(errno))});
        return false;
    }
    return true;
#else
    (void)line;
    *why = Value(ErrorText(ENOSYS));
    return false;
#endif
}

}  // namespace qrt
