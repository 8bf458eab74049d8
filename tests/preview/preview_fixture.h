#pragma once

// The preview's tests: temporary settings and cache folders, and the picture server as the
// proxy given by hand, so that every address reaches it whatever host it names.

#include "tests/http/scoped_env.h"
#include "tests/support/picture_server.h"
#include "tests/support/qt_wait.h"
#include "tests/support/test_support.h"

#include "services/proxy/proxy_settings.h"
#include "services/support/paths.h"
#include "services/thumbnails/thumbnail_cache.h"
#include "services/thumbnails/thumbnail_loader.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace ql::test {

inline std::string PictureUrl(const std::string& path) {
    return "http://pictures.example.com" + path;
}

class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir_.Path()));
        ProxyConfig proxy;
        proxy.mode = ProxyConfig::Mode::Manual;
        proxy.host = "127.0.0.1";
        proxy.port = server_.Port();
        const Result<ProxySaved> saved = SaveProxy(kHttpProxyName, proxy);
        ASSERT_TRUE(saved) << saved.ErrorText();
    }

    // A loader over the cache under the test's XDG_CACHE_HOME.
    std::unique_ptr<ThumbnailLoader> MakeLoader(ThumbnailLoader::Limits limits = {}) {
        if (!cache_)
            cache_ =
                std::make_shared<ThumbnailCache>(ThumbnailCacheFolder(), ThumbnailCacheCapFromSettings());
        return std::make_unique<ThumbnailLoader>(cache_, limits);
    }

    int RequestsFor(const std::string& path) const {
        const std::vector<std::string> paths = server_.Paths();
        return int(std::count(paths.begin(), paths.end(), path));
    }

    TempDir settingsDir_;
    TempDir cacheDir_;
    ScopedEnv cacheHome_{"XDG_CACHE_HOME", cacheDir_.Path()};
    PictureServer server_;
    std::shared_ptr<ThumbnailCache> cache_;
};

} // namespace ql::test
