#pragma once

#include "tests/support/dialog_hooks.h"
#include "tests/support/test_support.h"

#include "services/settings_store/settings_store.h"
#include "ui/frm_main.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"

#include "tests/support/qt_wait.h"
#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ql::test {

// Each test gets an empty settings folder and data folder, and a main window made on demand.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(settingsDir_.Path()));
        test::MessageBoxes::ClearShownMessages();
    }

    void TearDown() override {
        if (window_) {
            window_->hide();
            window_.reset();
        }
    }

    // A new window, shown and active, as the program opens it.
    frmMain& Open() {
        window_ = std::make_unique<frmMain>(dataDir_.Path());
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return *window_;
    }

    // Closes the window as the user does; false when it refused.
    bool Close() {
        const bool closed = window_->close();
        if (closed)
            window_.reset();
        return closed;
    }

    template <class T = QWidget> T* Find(const char* name) const {
        T* child = window_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void StoreText(const char* section, const char* key, const std::string& value) {
        SettingsStore store;
        Status status;
        ASSERT_TRUE((status = store.SetText(section, key, value))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }
    void StoreNumber(const char* section, const char* key, int32_t value) {
        SettingsStore store;
        Status status;
        ASSERT_TRUE((status = store.SetNumber(section, key, value))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }

    TempDir settingsDir_;
    TempDir dataDir_;
    std::unique_ptr<frmMain> window_;
};

} // namespace ql::test
