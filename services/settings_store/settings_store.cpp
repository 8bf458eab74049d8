#include "services/settings_store/settings_store.h"

#include "services/settings_store/settings_file.h"

#include "services/files/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace ql {
namespace {

// Section "" is the top level of the file; other sections are groups.
QString KeyPath(const std::string& section, const std::string& key) {
    QString name = QString::fromStdString(key);
    return section.empty() ? name : QString::fromStdString(section) + QLatin1Char('/') + name;
}

// Catches the warnings Qt prints while it reads the settings (a "@Variant(...)" value it cannot
// load, say) on this thread, so that they become our message instead of reaching the terminal.
// Messages of other threads go on to the handler that was there before.
class QtWarningCatcher {
  public:
    QtWarningCatcher() {
        owner_.store(std::this_thread::get_id());
        current_.store(this);
        previous_.store(qInstallMessageHandler(&QtWarningCatcher::Catch));
    }
    ~QtWarningCatcher() {
        qInstallMessageHandler(previous_.load());
        current_.store(nullptr);
    }
    QtWarningCatcher(const QtWarningCatcher&) = delete;
    QtWarningCatcher& operator=(const QtWarningCatcher&) = delete;

    bool Caught() const { return caught_; }

  private:
    static void Catch(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        QtWarningCatcher* catcher = current_.load();
        if (catcher && std::this_thread::get_id() == owner_.load()) {
            catcher->caught_ = true;
            return;
        }
        if (QtMessageHandler previous = previous_.load())
            previous(type, context, text);
    }

    static inline std::atomic<QtWarningCatcher*> current_{nullptr};
    static inline std::atomic<std::thread::id> owner_{};
    static inline std::atomic<QtMessageHandler> previous_{nullptr};
    bool caught_ = false;
};

// Where Qt keeps the program's INI file (honouring QSettings::setPath), found without opening
// it: a store named for the maker alone lies in the same folder.
std::string StoreFilePath() {
    const QSettings maker(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Fernhollow"),
                          QString());
    return (QFileInfo(maker.fileName()).absolutePath() + QStringLiteral("/Fernhollow/Quiverleaf.ini"))
        .toStdString();
}

bool WriteCopy(const QString& path, const std::string& bytes) {
    QFile copy(path);
    return copy.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           copy.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

std::string ReadCopy(const QString& path) {
    QFile copy(path);
    if (!copy.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = copy.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The settings as Qt is to read them: without the UTF-8 byte-order mark that some editors put
// at the start of a file they save, which Qt would take for part of the first line and count
// as damage.
std::string WithoutByteOrderMark(const std::string& bytes) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return bytes.starts_with(kMark) ? bytes.substr(kMark.size()) : bytes;
}

// Moves the copy's modification time on, so that the store sees it changed and reads it again.
void MarkChanged(const QString& path) {
    struct stat info {};
    const std::string name = path.toStdString();
    if (::stat(name.c_str(), &info) != 0)
        return;
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 2;
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

// The keys ("Key" in the main section, "Section/Key" in others) whose lines in the file hold
// bytes that are not UTF-8: Qt reads such a value cut short or with replacement characters.
QSet<QString> KeysWithBytesNotUtf8(const std::string& bytes) {
    QSet<QString> keys;
    QString section;
    for (const QByteArray& raw : QByteArray::fromStdString(bytes).split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype close = line.indexOf(']');
        if (line.startsWith('[') && close > 0) {
            section = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(1, close - 1)));
            if (section.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString decoded = decoder(line);
        if (!decoder.hasError())
            continue;
        const QString key = QString::fromUtf8(QByteArray::fromPercentEncoding(line.left(equals).trimmed()));
        keys.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key);
    }
    return keys;
}

} // namespace

SettingsStore::SettingsStore() : path_(StoreFilePath()), copyFolder_(std::make_unique<QTemporaryDir>()) {
    Result<std::string> stored = ReadSettingsFile(path_);
    if (stored)
        storedBytes_ = stored.Value();
    else
        readError_ = "Can't read the settings file " + path_ + ": " + stored.ErrorText() + ".";
    const QString copy =
        copyFolder_->isValid() ? copyFolder_->filePath(QStringLiteral("settings.ini")) : QString();
    if (copy.isEmpty() || !WriteCopy(copy, WithoutByteOrderMark(storedBytes_))) {
        if (readError_.empty())
            readError_ = "Can't read the settings file " + path_ + ": there is no room for a working copy.";
        storedBytes_.clear();
    }
    keysNotUtf8_ = std::make_unique<QSet<QString>>(KeysWithBytesNotUtf8(WithoutByteOrderMark(storedBytes_)));
    // Every section is read now, so that a value Qt cannot load ("@Variant(...)" of a type it
    // does not know) is found here and said in our words, not in Qt's on the terminal.
    QtWarningCatcher catcher;
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    [[maybe_unused]] const QStringList keys = settings_->allKeys();
    if (readError_.empty() && (settings_->status() == QSettings::FormatError || catcher.Caught()))
        readError_ = "Can't read the settings file " + path_ + ": it is damaged.";
}

SettingsStore::~SettingsStore() {
    // A last save of changes no caller synced; a destructor has no one to tell of a failure,
    // and every caller that must know syncs itself.
    if (changed_) {
        [[maybe_unused]] const Status synced = Sync();
    }
}

Result<QVariant> SettingsStore::Stored(const std::string& section, const std::string& key) const {
    QtWarningCatcher catcher;
    QVariant stored = settings_->value(KeyPath(section, key));
    if (catcher.Caught())
        return Error{"The stored value of \"" + key + "\" can't be read."};
    return stored;
}

Result<int32_t> SettingsStore::ReadNumber(const std::string& section, const std::string& key,
                                          int32_t defaultValue) const {
    const Result<QVariant> read = Stored(section, key);
    if (!read)
        return read.GetError();
    const QVariant& stored = read.Value();
    if (!stored.isValid())
        return defaultValue;
    bool ok = false;
    int number = stored.toString().trimmed().toInt(&ok);
    if (!ok)
        return Error{"The stored value of \"" + key + "\" is not a whole number."};
    return int32_t{number};
}

Result<std::string> SettingsStore::ReadText(const std::string& section, const std::string& key,
                                            const std::string& defaultValue) const {
    const Result<QVariant> read = Stored(section, key);
    if (read && !read.Value().isValid())
        return defaultValue;
    // A bare comma makes the stored text a list; "@Variant(...)" and the like make it no text.
    const QVariant stored = read ? read.Value() : QVariant();
    const bool text = stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray;
    const QString value = stored.toString();
    if (!read || !text || keysNotUtf8_->contains(KeyPath(section, key)))
        return Error{"The stored value of \"" + key + "\" is not text."};
    return value.toStdString();
}

Status SettingsStore::CheckReadable() const {
    if (readError_.empty())
        return {};
    return Error{readError_};
}

std::string SettingsStore::GetText(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
    Result<std::string> text = ReadText(section, key, defaultValue);
    return text ? text.Value() : defaultValue;
}

Status SettingsStore::SetNumber(const std::string& section, const std::string& key, int32_t value) {
    settings_->setValue(KeyPath(section, key), value);
    changed_ = true;
    return CheckCopy();
}

Status SettingsStore::SetText(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(KeyPath(section, key), QString::fromStdString(value));
    changed_ = true;
    return CheckCopy();
}

Status SettingsStore::CheckCopy() const {
    switch (settings_->status()) {
    case QSettings::NoError:
        return {};
    case QSettings::FormatError:
        // Qt writes nothing over a file it could not read, and nor do we: it may be mended.
        return Error{"Can't write the settings file " + path_ +
                     ": it is damaged, so it is kept as it is. Mend or remove it to store settings again."};
    case QSettings::AccessError:
        break;
    }
    return Error{"Can't write the settings file " + path_ +
                 ": its working copy in the temporary folder can't be written."};
}

Status SettingsStore::Sync() {
    if (!changed_)
        return {};
    changed_ = false;
    // The file is the program's own store: anything but a regular file there is left alone.
    Result<std::string> current = ReadSettingsFile(path_);
    if (!current)
        return Error{"Can't write the settings file " + path_ + ": " + current.ErrorText() + "."};
    const QString copy = settings_->fileName();
    // Another store may have saved meanwhile: its values are read again and ours go on top.
    if (current.Value() != storedBytes_) {
        WriteCopy(copy, WithoutByteOrderMark(current.Value()));
        MarkChanged(copy);
    }
    {
        QtWarningCatcher catcher;
        settings_->sync();
    }
    if (Status copied = CheckCopy(); !copied)
        return copied;
    const std::string bytes = ReadCopy(copy);
    // A folder that can't be made is told by the write below, in the words of the file it is for.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    if (Status written = WriteFileAtomically(path_, bytes); !written)
        return written;
    storedBytes_ = bytes;
    return {};
}

std::string SettingsStore::FileName() const {
    return path_;
}

} // namespace ql
