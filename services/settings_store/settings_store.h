#pragma once

#include "services/settings_store/settings_keys.h"

#include "services/support/result.h"

#include <cstdint>
#include <memory>
#include <string>

class QSettings;
class QString;
template <typename T> class QSet;
class QTemporaryDir;
class QVariant;

namespace ql {

// Named values in named sections, per user and program, kept across runs.
// Section "" holds the main settings; others are "Query Parameters" and "OFN Paths".
// The values live in $XDG_CONFIG_HOME/Fernhollow/Quiverleaf.ini, an INI file. The store reads the
// file itself (only a regular file, never waiting on it) and hands Qt a private working copy, so
// that saving writes the file as every file for the user is written (services/files).
class SettingsStore {
  public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored number, or defaultValue when the key is not stored; an error when the stored
    // value is not a 32-bit whole number.
    Result<int32_t> ReadNumber(const std::string& section, const std::string& key,
                               int32_t defaultValue) const;
    // The stored text, or defaultValue when the key is not stored; an error when the stored value
    // cannot be read as text (a bare comma makes it a list; bytes that are not UTF-8).
    Result<std::string> ReadText(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const;
    // As ReadText, with defaultValue for a value that cannot be read as text.
    std::string GetText(const std::string& section, const std::string& key,
                        const std::string& defaultValue) const;

    Status SetNumber(const std::string& section, const std::string& key, int32_t value);
    Status SetText(const std::string& section, const std::string& key, const std::string& value);

    // The same for a setting of the table (settings_keys.h), in its section with its default.
    Result<int32_t> ReadNumber(const NumberSetting& setting) const {
        return ReadNumber(setting.section, setting.key, setting.defaultValue);
    }
    Result<std::string> ReadText(const TextSetting& setting) const {
        return ReadText(setting.section, setting.key, setting.defaultValue);
    }
    std::string GetText(const TextSetting& setting) const {
        return GetText(setting.section, setting.key, setting.defaultValue);
    }
    Status SetNumber(const NumberSetting& setting, int32_t value) {
        return SetNumber(setting.section, setting.key, value);
    }
    Status SetText(const TextSetting& setting, const std::string& value) {
        return SetText(setting.section, setting.key, value);
    }

    // An error (one line that names the file and the reason) when the settings file exists but
    // could not be read: not a regular file, a dangling link or a loop of links, not readable by
    // the user, or damaged. The getters then give the defaults. A UTF-8 byte-order mark at the
    // start of the file is no damage: the file is read past it.
    Status CheckReadable() const;

    // Writes pending changes to disk; an error when the file could not be written, when
    // something other than a regular file stands where it belongs, or when the file is damaged
    // (it is then kept as it is, for the user to mend).
    Status Sync();

    // Where the values are kept.
    std::string FileName() const;

  private:
    // The stored value (invalid when there is none), or an error when Qt could not read it.
    Result<QVariant> Stored(const std::string& section, const std::string& key) const;
    Status CheckCopy() const;

    std::string path_;
    std::unique_ptr<QTemporaryDir> copyFolder_;
    std::unique_ptr<QSettings> settings_; // on the working copy
    std::string storedBytes_;             // the file as last read or written
    std::unique_ptr<QSet<QString>> keysNotUtf8_;
    std::string readError_;
    bool changed_ = false;
};

} // namespace ql
