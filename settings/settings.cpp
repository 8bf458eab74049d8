#include "settings.h"

#include <settings_store/settings_store.h>

#include <cstdint>

namespace ql {
namespace {

// One numeric setting: its key, its default, its valid range and the value that replaces an
// out-of-range one.
struct NumericSetting {
    const char* key;
    int32_t GenerationSettings::*field;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    int32_t fallback;
};

// In the order they are read and written. "Search Where" falls back to its default, 2.
constexpr NumericSetting kNumericSettings[] = {
    {kSearchWhereKey, &GenerationSettings::SearchWhere, 2, 0, 2, 2},
    {kPostFormatKey, &GenerationSettings::PostFormat, 0, 0, 3, 0},
    {kLineBreaksKey, &GenerationSettings::LineBreaks, 0, 0, 2, 0},
    {kLinkToPostFormatKey, &GenerationSettings::LinkToPostFormat, 0, 0, 1, 0},
    {kCopyPostAsKey, &GenerationSettings::CopyPostAs, 0, 0, 1, 0},
};

} // namespace

bool LoadSettings(GenerationSettings& settings, std::string& error) {
    SettingsStore store;
    // A file that cannot be read gives nothing: every setting keeps its initial value, however
    // the reading failed.
    if (!store.CheckReadable(error)) {
        error += " Every setting keeps its initial value.";
        return false;
    }
    auto stopped = [&error](const std::string& why) {
        error = why.substr(0, why.size() - 1) + "; it and the settings after it keep their initial values.";
        return false;
    };
    for (const NumericSetting& setting : kNumericSettings) {
        int32_t value = 0;
        if (!store.GetNumber(kMainSection, setting.key, setting.defaultValue, value, error))
            return stopped(error);
        settings.*setting.field =
            (value < setting.minimum || value > setting.maximum) ? setting.fallback : value;
    }
    Result<std::string> label = store.ReadText(kMainSection, kDefaultMoreLabelKey, "");
    if (!label)
        return stopped(label.ErrorText());
    settings.DefaultMoreLabel = std::move(label).Value();
    return true;
}

bool SaveSettings(const GenerationSettings& settings, std::string& error) {
    SettingsStore store;
    for (const NumericSetting& setting : kNumericSettings) {
        if (!store.SetNumber(kMainSection, setting.key, settings.*setting.field, error))
            return false;
    }
    if (!store.SetText(kMainSection, kDefaultMoreLabelKey, settings.DefaultMoreLabel, error))
        return false;
    return store.Sync(error);
}

} // namespace ql
