#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QSettings;

namespace ql {

// The sections of the store.
inline constexpr const char* kMainSection = "";
inline constexpr const char* kQueryParametersSection = "Query Parameters";
inline constexpr const char* kOfnPathsSection = "OFN Paths";
// The folder of the last XML file opened or saved: the window's open dialog and the crop tool's
// dialogs share it.
inline constexpr const char* kLastOpenXmlDirectoryKey = "Last open XML directory";

// Named values in named sections, per user and program, kept across runs.
// Section "" holds the main settings; others are "Query Parameters" and "OFN Paths".
// The values live in $XDG_CONFIG_HOME/Fernhollow/Quiverleaf.ini.
class SettingsStore {
  public:
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored number, or defaultValue when the key is not stored. False (with error)
    // when the stored value is not a 32-bit whole number.
    bool GetNumber(const std::string& section, const std::string& key, int32_t defaultValue, int32_t& value,
                   std::string& error) const;
    // The stored text, or defaultValue when the key is not stored.
    std::string GetText(const std::string& section, const std::string& key,
                        const std::string& defaultValue) const;

    bool SetNumber(const std::string& section, const std::string& key, int32_t value, std::string& error);
    bool SetText(const std::string& section, const std::string& key, const std::string& value,
                 std::string& error);

    // False (with error) when the settings file exists but could not be read, or is damaged;
    // whatever could be read of it is still given by the getters.
    bool CheckReadable(std::string& error) const;

    // Writes pending changes to disk; false when the file could not be written.
    bool Sync(std::string& error);

    // Where the values are kept.
    std::string FileName() const;

  private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace ql
