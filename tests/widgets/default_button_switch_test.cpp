// The default button follows the focus: a box's own button while it has the focus, the normal
// default button otherwise.

#include "ui/widgets/default_button_switch.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace ql {
namespace {

class DefaultButtonSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* widget :
             std::initializer_list<QWidget*>{hostName, tagName, searchFor, getXml, generate})
            layout->addWidget(widget);
        generate->setDefault(true);
        hostNameSwitch.Attach(generate, getXml, hostName);
        tagNameSwitch.Attach(generate, getXml, tagName);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Gives box the focus and waits until the default button is expected, the only one.
    void ExpectDefaultAfterFocusOn(QWidget* box, QPushButton* expected) {
        box->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return DefaultButtonSwitch::CurrentDefaultButton(&window) == expected;
        })) << "focus on "
            << box->objectName().toStdString() << ", default "
            << (DefaultButtonSwitch::CurrentDefaultButton(&window)
                    ? DefaultButtonSwitch::CurrentDefaultButton(&window)->objectName().toStdString()
                    : "none");
        int defaults = 0;
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            defaults += button->isDefault() && button->window() == &window;
        EXPECT_EQ(defaults, 1);
    }

    static QLineEdit* Box(const char* name) {
        auto* box = new QLineEdit;
        box->setObjectName(name);
        return box;
    }
    static QPushButton* Button(const char* name) {
        auto* button = new QPushButton(name);
        button->setObjectName(name);
        return button;
    }

    QWidget window;
    QLineEdit* hostName = Box("txtHostName");
    QLineEdit* tagName = Box("txtTagName");
    QLineEdit* searchFor = Box("txtSearchFor");
    QPushButton* getXml = Button("cmdGetXML");
    QPushButton* generate = Button("cmdGeneratePost");
    DefaultButtonSwitch hostNameSwitch;
    DefaultButtonSwitch tagNameSwitch;
};

TEST_F(DefaultButtonSwitchTest, DefaultFollowsTheFocusBetweenAttachedBoxesAndOthers) {
    ExpectDefaultAfterFocusOn(hostName, getXml);
    ExpectDefaultAfterFocusOn(tagName, getXml);     // from one attached box to another
    ExpectDefaultAfterFocusOn(searchFor, generate); // a box without a button of its own
    ExpectDefaultAfterFocusOn(tagName, getXml);
    ExpectDefaultAfterFocusOn(generate, generate); // a button taking the focus
}

TEST_F(DefaultButtonSwitchTest, ButtonsOfADialogOfTheWindowAreLeftAlone) {
    QWidget dialog(&window, Qt::Dialog);
    auto* dialogDefault = new QPushButton(&dialog);
    dialogDefault->setDefault(true);
    ExpectDefaultAfterFocusOn(hostName, getXml);
    EXPECT_TRUE(dialogDefault->isDefault());
    ExpectDefaultAfterFocusOn(searchFor, generate);
    EXPECT_TRUE(dialogDefault->isDefault());
}

} // namespace
} // namespace ql
