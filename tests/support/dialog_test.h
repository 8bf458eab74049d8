#pragma once

// A modal dialog of ours opened as the main window opens it, over an owner window that stands
// in for the main window; for the dialogs' widget tests.

#include "tests/support/dialog_hooks.h"
#include "tests/support/unexpected_box_closer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace ql::test {

template <typename Dialog> class DialogTest : public ::testing::Test {
  protected:
    // Shows the owner window and waits until it is active; for the fixture's SetUp.
    void ShowOwner() {
        owner_.setGeometry(60, 40, 600, 400);
        owner_.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner_));
    }

    void TearDown() override { delete dialog_.data(); }

    // Opens dialog (made with owner_ as its parent) with open(), as the main window does, and
    // waits until one of its controls has the keyboard.
    [[nodiscard]] bool OpenDialog(Dialog* dialog) {
        dialog_ = dialog;
        dialog_->setAttribute(Qt::WA_DeleteOnClose);
        finished_ = std::make_unique<QSignalSpy>(dialog_.data(), &QDialog::finished);
        dialog_->open();
        return QTest::qWaitForWindowActive(dialog_) && QTest::qWaitFor([this] {
                   return dialog_ && dialog_->isAncestorOf(QApplication::focusWidget());
               });
    }

    template <typename Widget> Widget* Control(const char* name) {
        auto* control = dialog_ ? dialog_->template findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    UnexpectedBoxCloser boxCloser_;
    QWidget owner_;
    QPointer<Dialog> dialog_;
    std::unique_ptr<QSignalSpy> finished_;
};

} // namespace ql::test
