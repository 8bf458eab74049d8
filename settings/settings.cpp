#include "settings/settings.h"

#include "services/settings_store/settings_store.h"

#include <cstdint>

namespace ql {
namespace {

// One numeric setting: its stored key and default, its field, its valid range and the value
// that replaces an out-of-range one.
struct NumericSetting {
    NumberSetting stored;
    int32_t GenerationSettings::*field;
    int32_t minimum;
    int32_t maximum;
    int32_t fallback;
};

// In the order they are read and written. "Search Where" falls back to its default, 2.
constexpr NumericSetting kNumericSettings[] = {
    {settings_keys::kSearchWhere, &GenerationSettings::SearchWhere, 0, 2, 2},
    {settings_keys::kPostFormat, &GenerationSettings::PostFormat, 0, 5, 0},
    {settings_keys::kLineBreaks, &GenerationSettings::LineBreaks, 0, 2, 0},
    {settings_keys::kLinkToPostFormat, &GenerationSettings::LinkToPostFormat, 0, 1, 0},
    {settings_keys::kCopyPostAs, &GenerationSettings::CopyPostAs, 0, 1, 0},
};

// The settings added after the first six, read after the label.
constexpr NumericSetting kLaterNumericSettings[] = {
    {settings_keys::kPictureSize, &GenerationSettings::PictureSize, 0, 1, 0},
    {settings_keys::kSplitPost, &GenerationSettings::SplitPost, 0, 2, 0},
    {settings_keys::kSplitPostLimit, &GenerationSettings::SplitLimit, 1, 100000000, 10000},
};

} // namespace

Status LoadSettings(GenerationSettings& settings) {
    SettingsStore store;
    // A file that cannot be read gives nothing: every setting keeps its initial value, however
    // the reading failed.
    if (Status readable = store.CheckReadable(); !readable)
        return Error{readable.ErrorText() + " Every setting keeps its initial value."};
    auto stopped = [](const std::string& why) {
        return Error{why.substr(0, why.size() - 1) +
                     "; it and the settings after it keep their initial values."};
    };
    auto readNumbers = [&](auto& table) -> Status {
        for (const NumericSetting& setting : table) {
            Result<int32_t> value = store.ReadNumber(setting.stored);
            if (!value)
                return stopped(value.ErrorText());
            settings.*setting.field = (value.Value() < setting.minimum || value.Value() > setting.maximum)
                                          ? setting.fallback
                                          : value.Value();
        }
        return {};
    };
    if (Status read = readNumbers(kNumericSettings); !read)
        return read;
    Result<std::string> label = store.ReadText(settings_keys::kDefaultMoreLabel);
    if (!label)
        return stopped(label.ErrorText());
    settings.DefaultMoreLabel = std::move(label).Value();
    if (Status read = readNumbers(kLaterNumericSettings); !read)
        return read;
    Result<std::string> templateFile = store.ReadText(settings_keys::kPostTemplate);
    if (!templateFile)
        return stopped(templateFile.ErrorText());
    settings.PostTemplateFile = std::move(templateFile).Value();
    return {};
}

Status SaveSettings(const GenerationSettings& settings) {
    SettingsStore store;
    auto writeNumbers = [&](auto& table) -> Status {
        for (const NumericSetting& setting : table) {
            if (Status set = store.SetNumber(setting.stored, settings.*setting.field); !set)
                return set;
        }
        return {};
    };
    if (Status set = writeNumbers(kNumericSettings); !set)
        return set;
    if (Status set = store.SetText(settings_keys::kDefaultMoreLabel, settings.DefaultMoreLabel); !set)
        return set;
    if (Status set = writeNumbers(kLaterNumericSettings); !set)
        return set;
    if (Status set = store.SetText(settings_keys::kPostTemplate, settings.PostTemplateFile); !set)
        return set;
    return store.Sync();
}

} // namespace ql
