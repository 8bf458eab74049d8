/*
 * Keeps one API key on a KeptSecrets shelf of its own and judges whether a typed key is plausible.
 * Loading and saving pass straight through to that shelf under one fixed entry. The plausibility
 * check touches no storage, and saving does not run it, so callers check first.
 */
#include "services/proxy/api_key.h"

#include "services/proxy/kept_secrets.h"

#include <utility>

namespace ql::api_key {
namespace {

KeptSecrets& Keys() {
    // Built on first use and shared by all threads; the text ends the error of a failed lookup.
    static KeptSecrets keys("the API key is not known.");
    return keys;
}

// C0 controls and DEL, and the C1 controls (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F").
bool HasControlCharacter(std::string_view key) {
    for (size_t k = 0; k < key.size(); ++k) {
        const auto byte = static_cast<unsigned char>(key[k]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // "\xC2\x85" (U+0085) is caught, "\xC2\xA0" (U+00A0) is not; a final 0xC2 has no next byte
        // to read.
        if (byte == 0xC2 && k + 1 < key.size() && static_cast<unsigned char>(key[k + 1]) <= 0x9F &&
            static_cast<unsigned char>(key[k + 1]) >= 0x80)
            return true;
    }
    return false;
}

// Characters of UTF-8 text: the bytes that start one.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    // Continuation bytes are 10xxxxxx: of "\xC3\xA9" only 0xC3 counts, giving one character.
    for (const char byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

} // namespace

Lookup Load() {
    return Keys().Load(kKeyringEntry);
}

bool Save(const std::string& key) {
    return Keys().Save(kKeyringEntry, key);
}

void LoadAsync(QObject* context, std::function<void(const Lookup&)> done) {
    Keys().LoadAsync(kKeyringEntry, context, std::move(done));
}

void SaveAsync(const std::string& key, QObject* context, std::function<void(bool keptInMemoryOnly)> done) {
    Keys().SaveAsync(kKeyringEntry, key, context, std::move(done));
}

bool FellBackThisRun() {
    return Keys().FellBackThisRun();
}

Status CheckPlausible(std::string_view key) {
    // Also true for an empty key, where nothing is found either.
    if (key.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
        return Error{"The key is empty."};
    if (HasControlCharacter(key))
        return Error{"The key holds control characters."};
    if (CharacterCount(key) > kMaxLength)
        return Error{"The key is longer than " + std::to_string(kMaxLength) + " characters."};
    return {};
}

} // namespace ql::api_key
