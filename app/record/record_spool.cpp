// The spool's files: written whole and synced, read back oldest first, removed once recorded.
#include "app/record/record_spool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "base/device_text.h"
#include "base/error_text.h"

namespace qrt {

namespace {

// A spooled upload is a few hundred bytes; a file far larger is not one of ours.
constexpr qint64 kMostFileSize = 1 << 20;
// What the probe writes: about a record's size.
constexpr int kProbeSize = 1024;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Why(int error) { return ErrorText(error); }

#if defined(_WIN32)
std::wstring W(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }
#endif

// Writes `bytes` into a new file at `path` (never one that exists) and syncs it; the file is
// removed again when that fails.
bool WriteNewSynced(const QString& path, const QByteArray& bytes, std::string* why) {
#if defined(_WIN32)
    const int fd =
        ::_wopen(W(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        *why = Why(errno);
        return false;
    }
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    int error = 0;
    while (left > 0 && error == 0) {
#if defined(_WIN32)
        const int n = ::_write(fd, data, static_cast<unsigned>(left));
#else
        const ssize_t n = ::write(fd, data, left);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
#if defined(_WIN32)
    if (error == 0 && ::_commit(fd) != 0) error = errno;
    if (::_close(fd) != 0 && error == 0) error = errno;
#else
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
#endif
    if (error != 0) {
        QFile::remove(path);
        *why = Why(error);
        return false;
    }
    return true;
}

// Moves a synced file to its place, and the folder's entry for it to the disk.
bool Publish(const QString& from, const QString& to, const QString& folder, std::string* why) {
#if defined(_WIN32)
    (void)folder;
    if (!::MoveFileExW(W(from).c_str(), W(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = std::system_category().message(static_cast<int>(::GetLastError()));
        QFile::remove(from);
        return false;
    }
    return true;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = Why(errno);
        QFile::remove(from);
        return false;
    }
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) {
        *why = Why(errno);
        if (dir >= 0) ::close(dir);
        return false;
    }
    ::close(dir);
    return true;
#endif
}

QString TemporaryName(const QString& folder, const char* kind) {
    return folder + QLatin1Char('/') + QLatin1String(kind) +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A spooled upload's file name: its identity when that is a plain token (a UUID), else a hash
// of it, so no identity can name a path.
QString FileName(const std::string& id) {
    const bool plain =
        !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-';
        });
    const QString stem =
        plain ? Q(id)
              : QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(id),
                                                             QCryptographicHash::Sha256)
                                        .toHex()
                                        .left(32));
    return stem + QStringLiteral(".json");
}

Text Problem(const char* source, std::vector<Text> args) {
    return Text("qrt::Record", source, std::move(args));
}

Text FolderProblem(const std::string& folder) {
    return Problem(QT_TRANSLATE_NOOP("qrt::Record",
                                     "The spool folder %1 cannot be made, so results cannot be "
                                     "kept there."),
                   {Text::Value(DisplayText(folder))});
}

}  // namespace

RecordSpool::RecordSpool(const std::string& root, const RecordTarget& target)
    : m_shownTarget(target.shown) {
    // One folder per target, so a spooled result goes only into the record it was meant for.
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(target.Identity()),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    m_folder = (Q(root) + QLatin1Char('/') + QString::fromLatin1(key)).toStdString();
}

std::string RecordSpool::FileOf(const RecordedUpload& upload) const {
    return (Q(m_folder) + QLatin1Char('/') + FileName(upload.id)).toStdString();
}

bool RecordSpool::Keep(const RecordedUpload& upload, Text* problem) {
    const QString folder = Q(m_folder);
    std::string why;
    const auto fail = [&]() {
        *problem = Problem(
            QT_TRANSLATE_NOOP("qrt::Record", "The spool %1 could not keep the upload of %2: %3"),
            {Text::Value(DisplayText(m_folder)), Text::Value(upload.serial), Text::Value(why)});
        return false;
    };
    if (!QDir().mkpath(folder)) {
        *problem = FolderProblem(m_folder);
        return false;
    }
    const QString temporary = TemporaryName(folder, ".tmp-");
    QByteArray line = RecordedJson(upload);
    line += '\n';
    if (!WriteNewSynced(temporary, line, &why)) return fail();
    if (!Publish(temporary, Q(FileOf(upload)), folder, &why)) return fail();
    return true;
}

std::vector<RecordSpool::Entry> RecordSpool::Pending() const {
    std::vector<std::pair<std::string, Entry>> found;
    const QDir dir(Q(m_folder));
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoDotAndDotDot)) {
        Entry entry;
        entry.file = info.absoluteFilePath().toStdString();
        QFile file(info.absoluteFilePath());
        if (info.size() <= kMostFileSize && file.open(QIODevice::ReadOnly)) {
            entry.upload = RecordedFromJson(file.readAll().trimmed());
        }
        std::string order = entry.upload ? entry.upload->endedAt : std::string();
        found.emplace_back(order + '\n' + entry.file, std::move(entry));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (auto& [order, entry] : found) entries.push_back(std::move(entry));
    return entries;
}

bool RecordSpool::Holds(const std::string& id) const {
    return QFileInfo::exists(Q(m_folder) + QLatin1Char('/') + FileName(id));
}

bool RecordSpool::Remove(const std::string& file, Text* problem) {
    QFile entry(Q(file));
    if (entry.remove() || !entry.exists()) return true;
    *problem =
        Problem(QT_TRANSLATE_NOOP("qrt::Record",
                                  "The spool's file %1 is in the record now but could "
                                  "not be removed: %2"),
                {Text::Value(DisplayText(file)), Text::Value(entry.errorString().toStdString())});
    return false;
}

bool RecordSpool::Probe(Text* problem) {
    const QString folder = Q(m_folder);
    if (!QDir().mkpath(folder)) {
        *problem = FolderProblem(m_folder);
        return false;
    }
    std::string why;
    const QString probe = TemporaryName(folder, ".probe-");
    if (WriteNewSynced(probe, QByteArray(kProbeSize, ' '), &why)) {
        QFile::remove(probe);
        return true;
    }
    *problem = Problem(QT_TRANSLATE_NOOP("qrt::Record", "The spool %1 cannot keep results: %2"),
                       {Text::Value(DisplayText(m_folder)), Text::Value(why)});
    return false;
}

}  // namespace qrt
