// The history pop-up: picking an entry replaces the field's text; an empty history, Esc or no
// choice leave it as it was.

#include "ui/widgets/pick_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace ql {
namespace {

// Puts a field and a history button into an active window, as the pop-up needs a field on screen
// to align with. Each test fills the history, pops it up and sends real mouse or key events to the
// menu, then looks at the field's text.
class PickEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        // The layout makes both widgets children of the window, which then deletes them.
        layout->addWidget(box);
        layout->addWidget(historyButton);
        box->setText("typed");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // With the focus away from the field, a test can tell that picking an entry moved it
        // there.
        historyButton->setFocus(); // as after a click on the history button
    }

    // Pops the history up and waits until it is the active pop-up.
    QMenu* PopUp() {
        // PickEntry returns while the menu is still open, so the tests can send events to it.
        // Those should go out only after this wait. A failure is noted with EXPECT because ASSERT
        // can't be used in a function that returns a value.
        QMenu* menu = PickEntry(history, box);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }));
        EXPECT_EQ(menu->objectName(), kHistoryPopupName);
        return menu;
    }

    static std::vector<std::string> MenuTexts(const QMenu* menu) {
        std::vector<std::string> texts;
        for (const QAction* action : menu->actions())
            texts.push_back(action->text().toStdString());
        return texts;
    }

    QWidget window;
    QLineEdit* box = new QLineEdit;
    QPushButton* historyButton = new QPushButton("H!");
    HistoryList history;
};

TEST_F(PickEntryTest, PickingAnEntryReplacesTheTextAndFocusesTheField) {
    // 312 characters in all: 12 of "Rock & Roll " and 300 of "x".
    const std::string longEntry = "Rock & Roll " + std::string(300, 'x');
    for (const std::string& entry : {std::string("oldest"), longEntry, std::string("newest")})
        history.AddEntry(entry);
    // The QPointer turns null when the menu is deleted, which the last check waits for.
    QPointer<QMenu> menu = PopUp();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)), box->mapToGlobal(QPoint(0, box->height())))
        << "just below the field";
    EXPECT_EQ(menu->width(), box->width()) << "as wide as the field";

    const std::vector<std::string> texts = MenuTexts(menu);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "newest");
    // rfind with position 0 looks only at the start, so this is a "begins with" test. The single
    // "&" of the entry appears doubled in the menu text.
    EXPECT_EQ(texts[1].rfind("Rock && Roll x", 0), 0u) << "an \"&\" is shown, not a mnemonic: " << texts[1];
    EXPECT_LT(texts[1].size(), longEntry.size()) << "a long entry is shortened in the menu";
    EXPECT_EQ(texts[2], "oldest");

    // A real click: the menu closes (and deletes itself) before it reports the choice.
    QAction* longAction = menu->actions().at(1);
    // actionGeometry is in the menu's own coordinates, as mouseClick expects.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(longAction).center());
    EXPECT_EQ(box->text().toStdString(), longEntry) << "the whole entry, not the shortened menu text";
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); })) << "the pop-up is deleted once closed";
}

TEST_F(PickEntryTest, EnterTakesTheNewestAndArrowKeysMoveOn) {
    for (const char* entry : {"third", "second", "first"})
        history.AddEntry(entry);
    QMenu* menu = PopUp();
    // The newest entry is already selected when the menu opens, so one Down moves from "first" to
    // "second". With nothing selected, Down would only reach "first".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(box->text(), "second");

    menu = PopUp();
    // Return alone takes "first", so picking "second" before did not move it to the top.
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(box->text(), "first");
}

TEST_F(PickEntryTest, EscOrAnEmptyHistoryLeavesTheFieldUnchanged) {
    // An empty history: one line that says so and cannot be chosen.
    QPointer<QMenu> menu = PopUp();
    ASSERT_TRUE(menu);
    EXPECT_EQ(MenuTexts(menu), std::vector<std::string>{"No entries yet"});
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    // Neither the click nor Return may choose the disabled line; Esc then closes the menu.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
    EXPECT_EQ(box->text(), "typed");

    history.AddEntry("entry");
    // The QPointer is used again for the second menu; the first is known to be gone by now.
    menu = PopUp();
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
    EXPECT_EQ(box->text(), "typed");
}

} // namespace
} // namespace ql
