#include "settings_store.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>

namespace ql {
namespace {

// Section "" is the top level of the file; other sections are groups.
QString KeyPath(const std::string& section, const std::string& key) {
    QString name = QString::fromStdString(key);
    return section.empty() ? name : QString::fromStdString(section) + QLatin1Char('/') + name;
}

bool CheckStatus(const QSettings& settings, std::string& error) {
    switch (settings.status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        error = "Can't write the settings file " + settings.fileName().toStdString();
        return false;
    case QSettings::FormatError:
        error = "The settings file is damaged: " + settings.fileName().toStdString();
        return false;
    }
    return true;
}

} // namespace

SettingsStore::SettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Fernhollow"), QStringLiteral("Quiverleaf"))) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::GetNumber(const std::string& section, const std::string& key, int32_t defaultValue,
                              int32_t& value, std::string& error) const {
    QVariant stored = settings_->value(KeyPath(section, key));
    if (!stored.isValid()) {
        value = defaultValue;
        return true;
    }
    bool ok = false;
    int number = stored.toString().trimmed().toInt(&ok);
    if (!ok) {
        error = "The stored value of \"" + key + "\" is not a whole number.";
        return false;
    }
    value = number;
    return true;
}

bool SettingsStore::CheckReadable(std::string& error) const {
    QString fileName = settings_->fileName();
    QFileInfo file(fileName);
    if (file.exists() && !file.isReadable()) {
        error = "Can't read the settings file " + fileName.toStdString();
        return false;
    }
    if (settings_->status() == QSettings::FormatError) {
        error = "The settings file is damaged: " + fileName.toStdString();
        return false;
    }
    return true;
}

std::string SettingsStore::GetText(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
    QVariant stored = settings_->value(KeyPath(section, key));
    return stored.isValid() ? stored.toString().toStdString() : defaultValue;
}

bool SettingsStore::SetNumber(const std::string& section, const std::string& key, int32_t value,
                              std::string& error) {
    settings_->setValue(KeyPath(section, key), value);
    return CheckStatus(*settings_, error);
}

bool SettingsStore::SetText(const std::string& section, const std::string& key, const std::string& value,
                            std::string& error) {
    settings_->setValue(KeyPath(section, key), QString::fromStdString(value));
    return CheckStatus(*settings_, error);
}

bool SettingsStore::Sync(std::string& error) {
    settings_->sync();
    return CheckStatus(*settings_, error);
}

std::string SettingsStore::FileName() const {
    return settings_->fileName().toStdString();
}

} // namespace ql
