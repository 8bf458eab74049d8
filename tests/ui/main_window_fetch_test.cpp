/*
 * Checks what pressing Get XML does on the wire, on disk and in the window. A test gives ServeWith
 * a responder, which starts the server and stores it as the proxy, then opens the window, fills
 * the four fields and clicks. It then compares the recorded request lines with the saved file, the
 * current file name, the focus and the message boxes shown. ServeWith has to come before anything
 * that reads server_, and an answer to an expected message box has to be queued before the click
 * that raises it.
 */
#include "tests/http/loopback_server.h"
#include "tests/ui/main_window_fixture.h"

#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_keys.h"
#include "services/settings_store/settings_store.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ql::test {
namespace {

// The caption holds multi-byte UTF-8 and the text ends in a newline, so re-encoding or trimming
// the body would show in the byte comparison with the saved file.
const std::string kFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>"
    "<post type=\"photo\" url=\"http://blog.example.com/post/1\"><photo-url max-width=\"1280\">"
    "http://media.example.org/1_1280.jpg</photo-url><photo-caption>Кот</photo-caption></post>"
    "</posts></tumblr>\n";

// The window fetches through a manual proxy: a loopback server that answers every request, so
// "port 80 of blog.example.com" needs neither the network nor root.
class MainWindowFetchTest : public MainWindowTest {
  protected:
    // The server is made first because its port goes into the stored proxy settings. A failed save
    // leaves only this helper, not the test that called it.
    void ServeWith(LoopbackServer::Responder responder) {
        server_ = std::make_unique<LoopbackServer>(std::move(responder));
        ProxyConfig proxy;
        proxy.mode = ProxyConfig::Mode::Manual;
        proxy.host = "127.0.0.1";
        proxy.port = server_->Port();
        Result<ProxySaved> saved = SaveProxy(kHttpProxyName, proxy);
        ASSERT_TRUE(saved) << saved.ErrorText();
    }

    // The texts go in untrimmed and unchecked, as a user could type them. QString reads a narrow
    // string as UTF-8, which the test with the international host relies on.
    void Fill(const char* host, const char* tag, const char* start, const char* count) {
        Find<QLineEdit>("txtHostName")->setText(host);
        Find<QLineEdit>("txtTagName")->setText(tag);
        Find<QLineEdit>("txtStartFrom")->setText(start);
        Find<QLineEdit>("txtNumRead")->setText(count);
    }

    // Presses Get XML and waits until the window is idle again with n requests made.
    void GetXml(size_t requests) {
        Find<QPushButton>("cmdGetXML")->click();
        // The count covers all requests since ServeWith, not just those of this click: one click
        // answered with Retry and then Cancel needs 2.
        ASSERT_SOON(!window_->IsOnline() && server_->Requests().size() == requests);
    }

    std::string ReceivedPath() const { return dataDir_.File("Received.XML"); }

    // Null until ServeWith. TearDown destroys the window before the fixture's members go, so the
    // server outlives any window that still fetches through it.
    std::unique_ptr<LoopbackServer> server_;
};

TEST_F(MainWindowFetchTest, ReceivedXmlIsKeptByteForByteShownAndMadeCurrent) {
    ServeWith([](const std::string&) { return LoopbackServer::Respond("200 OK", kFixture); });
    frmMain& window = Open();
    Fill("  blog.example.com ", " cats & dogs ", " 2.5 ", "50");
    GetXml(1);

    // The request line carries the whole URL because it goes to a proxy. The start "2.5" is cut to
    // 2, and the "&" in the tag becomes %26 so that it does not begin a new query parameter.
    EXPECT_EQ(
        RequestLine(server_->Requests()[0]),
        "GET http://blog.example.com/api/read?filter=text&type=photo&tagged=cats%20%26%20dogs&start=2&num=50 "
        "HTTP/1.1");
    EXPECT_EQ(Find<QLineEdit>("txtHostName")->text(), "blog.example.com") << "fields are trimmed in place";
    EXPECT_EQ(Find<QLineEdit>("txtTagName")->text(), "cats & dogs");
    EXPECT_EQ(ReadFile(ReceivedPath()), kFixture);
    EXPECT_EQ(window.XMLFileName().toStdString(), ReceivedPath());
    EXPECT_EQ(Find<QPlainTextEdit>("txtReceivedXML")->toPlainText(), QString::fromStdString(kFixture));
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("cboGenerationMethod"));
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());

    // Close also destroys the window, so the reference above must not be used after this. The
    // histories hold the trimmed values.
    ASSERT_TRUE(Close());
    EXPECT_EQ(ReadFile(dataDir_.File("Host Name History.DAT")), "blog.example.com\n");
    EXPECT_EQ(ReadFile(dataDir_.File("Tag Name History.DAT")), "cats & dogs\n");
}

TEST_F(MainWindowFetchTest, BadFieldsAreReportedWithTheFocusOnThemAndNothingIsSent) {
    ServeWith([](const std::string&) { return LoopbackServer::Respond("200 OK", kFixture); });
    Open();
    struct Case {
        const char* host;
        const char* start;
        const char* count;
        const char* lead;
        const char* field;
    };
    // Each row has a single bad field, so the expected focus is unambiguous. A host of blanks
    // counts as missing, not as invalid; 5000000000 is more than 32 bits can hold (at most
    // 4294967295).
    const Case cases[] = {
        {"   ", "", "", "Specify host name.", "txtHostName"},
        {"blog.example.com/x?y", "", "", "Invalid value.", "txtHostName"},
        {"blog.example.com", "abc", "", "Invalid value.", "txtStartFrom"},
        {"blog.example.com", "", "5000000000", "Invalid value.", "txtNumRead"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that the size of 1 below counts this row's message alone.
        test::MessageBoxes::ClearShownMessages();
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Fill(c.host, "", c.start, c.count);
        Find<QPushButton>("cmdGetXML")->click();
        ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1) << c.host << c.start << c.count;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the message begins with lead.
        EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text.rfind(c.lead, 0), 0u)
            << test::MessageBoxes::ShownMessages()[0].text;
        EXPECT_SOON_EQ(QApplication::focusWidget(), Find(c.field));
        EXPECT_FALSE(window_->IsOnline());
    }
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(MainWindowFetchTest, FailedRequestOffersRetryWhichResendsTheSameTarget) {
    ServeWith([](const std::string&) { return LoopbackServer::Respond("404 Not Found", "gone"); });
    // The saved file and the current file name both get a known value first, so that a failed
    // fetch touching either one is noticed.
    WriteFile(ReceivedPath(), "<previous/>");
    frmMain& window = Open();
    window.UseXML({}, "/tmp/previous.xml");
    Fill("blog.example.com", "", "20", "");
    // Used in order: the first 404 is answered with Retry, which sends the second request, and its
    // 404 with Cancel, which ends the fetch. Hence two requests and two messages.
    test::MessageBoxes::SetNextAnswers({MessageAnswer::Retry, MessageAnswer::Cancel});
    GetXml(2);
    EXPECT_EQ(RequestLine(server_->Requests()[1]), RequestLine(server_->Requests()[0]));
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 2);
    const Message message = test::MessageBoxes::ShownMessages()[1];
    EXPECT_EQ(message.text, "Can't get XML from Tumblr.\r\n\r\nThe server answered HTTP 404 Not Found.");
    EXPECT_EQ(message.style, MessageStyle::CriticalRetryCancel);
    EXPECT_EQ(window.XMLFileName(), "/tmp/previous.xml");
    EXPECT_EQ(ReadFile(ReceivedPath()), "<previous/>");
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtHostName"));
}

TEST_F(MainWindowFetchTest, AnInternationalHostIsSentInItsAsciiFormAndShownAsTyped) {
    ServeWith([](const std::string&) { return LoopbackServer::Respond("200 OK", kFixture); });
    Open();
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "c" of "cher" would join \xBC.
    Fill("b\xC3\xBC"
         "cher.example",
         "", "", "");
    GetXml(1);
    // Empty tag, start and count fields leave their parameters out of the query altogether.
    EXPECT_EQ(RequestLine(server_->Requests()[0]),
              "GET http://xn--bcher-kva.example/api/read?filter=text&type=photo HTTP/1.1");
    EXPECT_EQ(Find<QLineEdit>("txtHostName")->text(), QString::fromUtf8("b\xC3\xBC"
                                                                        "cher.example"));
    EXPECT_EQ(ReadFile(ReceivedPath()), kFixture);
}

TEST_F(MainWindowFetchTest, EscOrACloseRequestStopsAStalledTransferSilently) {
    ServeWith([](const std::string&) { return LoopbackServer::Stall(); });
    frmMain& window = Open();
    Fill("blog.example.com", "", "", "");
    // Both ways run in the same window, so the second pass also shows that a stopped fetch can be
    // followed by another.
    for (bool byEsc : {true, false}) {
        Find<QPushButton>("cmdGetXML")->click();
        ASSERT_TRUE(window.IsOnline());
        EXPECT_FALSE(Find("pnlProgress")->isVisible()) << "a fetch shows no progress display";
        EXPECT_FALSE(Find("cmdGetXML")->isEnabled());
        if (byEsc)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            EXPECT_FALSE(window.close()) << "a busy window stays open";
        // The close is refused, yet it still ends the fetch, just as Esc does.
        ASSERT_SOON(!window.IsOnline());
        EXPECT_TRUE(window.isVisible());
    }
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    EXPECT_EQ(window.XMLFileName(), "");
}

// With Tools > Show progress while fetching, a fetch shows the progress display: the bytes
// received as they grow, and Cancel (or Esc) stops it silently. The choice is stored at once.
TEST_F(MainWindowFetchTest, AFetchShowsItsProgressWhenTheUserAsksForIt) {
    ServeWith([](const std::string&) {
        LoopbackServer::Answer answer = LoopbackServer::Respond("200 OK", "<tumblr>", "", false);
        // Ten seconds of blanks at most: a fetch that is not stopped ends with the test.
        answer.more = [pieces = 0]() mutable {
            // Gives 499 pieces of 64 blanks, then an empty string; at 20 ms each that is about ten
            // seconds. The counter lives in the lambda, which is made anew for each request, so
            // the second fetch starts from 0 again.
            return ++pieces < 500 ? std::string(64, ' ') : std::string();
        };
        answer.pauseMs = 20;
        return answer;
    });
    frmMain& window = Open();
    Find<QAction>("mnuTools_3")->trigger();
    const Result<int32_t> stored = SettingsStore().ReadNumber(settings_keys::kFetchProgress);
    ASSERT_TRUE(stored) << stored.ErrorText();
    EXPECT_EQ(stored.Value(), 1);
    Fill("blog.example.com", "", "", "");
    for (bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "Cancel");
        Find<QPushButton>("cmdGetXML")->click();
        ASSERT_TRUE(window.IsOnline());
        EXPECT_TRUE(Find("pnlProgress")->isVisible());
        auto* status = Find<QLabel>("lblStatus");
        // The newline in the excluded text matters: "10 bytes received" also ends with "0 bytes
        // received", but only a count of exactly zero follows the line break directly.
        EXPECT_SOON(status->text().endsWith(" bytes received") &&
                    !status->text().endsWith("\n0 bytes received"));
        EXPECT_TRUE(status->text().startsWith("Receiving XML...\n")) << status->text().toStdString();
        if (byEsc) // at the focused control, where a key press arrives: Cancel has the focus
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                            Qt::Key_Escape);
        else
            Find<QPushButton>("cmdCancel")->click();
        ASSERT_SOON(!window.IsOnline());
        EXPECT_FALSE(Find("pnlProgress")->isVisible());
    }
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    // The data folder starts empty for each test, so a file here could only come from one of the
    // two stopped fetches.
    EXPECT_FALSE(std::filesystem::exists(ReceivedPath())) << "a stopped fetch keeps nothing";
}

TEST_F(MainWindowFetchTest, AnEmptyBodyChangesNothing) {
    ServeWith([](const std::string&) { return LoopbackServer::Respond("200 OK", ""); });
    frmMain& window = Open();
    Fill("blog.example.com", "", "", "");
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    GetXml(1);
    // A 200 answer without a body is reported as a failure, and with Ok as the answer it is not
    // sent again.
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text, "Something nasty happens!");
    EXPECT_EQ(window.XMLFileName(), "");
}

} // namespace
} // namespace ql::test
