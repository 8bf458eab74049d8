// Whole-blog fetches: Whole blog on the API page (a kept copy fetched or brought up to date) on
// the blog fetch runner's thread, with the progress display, and the kept copies.
#include "ui/frm_main.h"

#include "ui_frm_main.h"

#include "services/blogs/blog_copies.h"
#include "services/http/host_name.h"
#include "services/http/read_request.h"
#include "services/proxy/api_key.h"
#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_keys.h"
#include "services/settings_store/settings_store.h"
#include "services/settings_store/v2_address.h"
#include "services/support/text_ops.h"
#include "ui/api_key/api_key_dialog.h"
#include "ui/blogs/kept_blogs_dialog.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/tab_set.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

#include <filesystem>

namespace ql {

namespace {

QString Number(int64_t value) {
    return QLocale().toString(static_cast<qlonglong>(value));
}

// Bytes as a user reads them: "850 bytes", "2.4 MB".
QString Bytes(int64_t bytes) {
    if (bytes < 1000)
        return Number(bytes) + (bytes == 1 ? " byte" : " bytes");
    const bool mega = bytes >= 1000 * 1000;
    return QLocale().toString(static_cast<double>(bytes) / (mega ? 1e6 : 1e3), 'f', 1) +
           (mega ? " MB" : " kB");
}

// "12 min 5 s", "40 s".
QString Duration(int64_t seconds) {
    if (seconds < 60)
        return QString::number(seconds) + " s";
    return QString::number(seconds / 60) + " min " + QString::number(seconds % 60) + " s";
}

// The progress display's text while a whole-blog fetch runs.
QString BlogProgressText(const BlogFetchProgress& progress) {
    QString posts = Number(progress.posts) +
                    (progress.totalPosts > 0 ? " of " + Number(progress.totalPosts) : "") +
                    (progress.posts == 1 && progress.totalPosts == 0 ? " post" : " posts");
    if (progress.waitSeconds > 0)
        return "Waiting " + Duration(progress.waitSeconds) + " for Tumblr's hourly limit...\r\n" + posts +
               " kept so far";
    return "Fetching the whole blog...\r\n" + posts + ", " + Number(progress.calls) +
           (progress.calls == 1 ? " page, " : " pages, ") + Bytes(progress.bytes);
}

} // namespace

void frmMain::GetWholeBlog() {
    if (isOnline_)
        return;
    BlogFetchRequest request;
    request.api = ui_->cboBlogApi->currentIndex() == 1 ? BlogApi::V2 : BlogApi::V1;
    // API v2 copies are whole: no start, no count.
    const std::optional<QueryRequest> fields = TakeQueryFields(request.api == BlogApi::V1);
    if (!fields)
        return;
    request.host = fields->asciiHost;
    request.tag = fields->tag;
    request.start = fields->start;
    request.count = fields->count;
    request.textPosts = mnuTextPostPictures_->isChecked();
    const std::string folder = BlogCopyFolder(dataFolder_, request.host, request.tag, request.api);
    request.output = BlogCopyBackup(folder, request.api);
    request.workFolder = BlogCopyWorkFolder(folder);
    request.infoFile = BlogCopyInfoFile(folder);
    std::error_code missing;
    request.update = std::filesystem::exists(request.output, missing);
    hostNameHistory_.AddEntry(fields->host);
    tagNameHistory_.AddEntry(fields->tag);
    blogRequest_ = std::move(request);
    if (blogRequest_.api == BlogApi::V1) {
        SendBlogFetch();
        return;
    }
    LoadApiKeyThenFetch();
}

// The key is read from the keyring without blocking the window, which is busy meanwhile (Esc
// or a close request call the fetch off before it starts).
void frmMain::LoadApiKeyThenFetch() {
    const ql::V2Address address = ql::ReadV2Address(ql::SettingsStore());
    blogRequest_.v2Address = address.address;
    if (!address.note.empty())
        ql::MessageBox::Show(this, {address.note, ql::MessageStyle::Information, {}});
    cancelTransfer_->store(false);
    SetIsOnline(true);
    ql::api_key::LoadAsync(this, [this](const ql::api_key::Lookup& key) {
        if (cancelTransfer_->exchange(false)) {
            SetIsOnline(false);
            return;
        }
        if (!key || key.Value().empty()) {
            SetIsOnline(false);
            MessageBox::ShowFailure(this, "Can't get the whole blog.",
                                    !key ? key.ErrorText()
                                         : "Tumblr API v2 needs your API key: enter it under Tools > API "
                                           "key..., or choose API v1.",
                                    ql::MessageStyle::CriticalOk);
            return;
        }
        blogRequest_.apiKey = key.Value();
        SendBlogFetch();
    });
}

void frmMain::EditApiKey() {
    ql::OpenApiKeyDialog(this);
}

// One attempt of the kept request: busy with the progress display until the outcome comes.
void frmMain::SendBlogFetch() {
    // The proxy is read afresh for every attempt, as for Get XML.
    [[maybe_unused]] const ql::Status proxyLoaded = ql::LoadProxy(ql::kHttpProxyName, blogRequest_.proxy);
    cancelTransfer_->store(false);
    SetIsOnline(true);
    ShowStatus(true, BlogProgressText({}));
    currentBlogFetch_ = blogFetchRunner_->Start(blogRequest_, cancelTransfer_);
}

void frmMain::OnBlogFetchProgress(BlogFetchRunner::RunId id, const BlogFetchProgress& progress) {
    if (id == currentBlogFetch_ && !cancelTransfer_->load())
        ShowStatus(true, BlogProgressText(progress));
}

void frmMain::OnBlogFetchFinished(BlogFetchRunner::RunId id,
                                  const std::shared_ptr<BlogFetchOutcome>& outcome) {
    if (id != currentBlogFetch_)
        return;
    currentBlogFetch_ = 0;
    cancelTransfer_->store(false);
    ShowStatus(false, "");
    SetIsOnline(false);
    if (*outcome) {
        const BlogFetchReport& report = outcome->Value();
        const bool update = blogRequest_.update;
        TakeXmlFile(QString::fromStdString(blogRequest_.output));
        const std::string what = "The copy of " + blogRequest_.host +
                                 (blogRequest_.tag.empty() ? "" : " (tag \"" + blogRequest_.tag + "\")") +
                                 " now holds " + Number(report.posts).toStdString() +
                                 (report.posts == 1 ? " post" : " posts") +
                                 (update ? " (" + Number(report.newPosts).toStdString() + " new)." : ".");
        ql::MessageBox::Show(this, {what, ql::MessageStyle::Information, {}});
        return;
    }
    ui_->txtHostName->setFocus(Qt::OtherFocusReason);
    if (outcome->Cancelled())
        return; // stopped by the user: what was fetched is kept for the next fetch
    if (MessageBox::ShowFailure(this, "Can't get the whole blog.", outcome->ErrorText(),
                                ql::MessageStyle::CriticalRetryCancel) == ql::MessageAnswer::Retry)
        SendBlogFetch();
}

void frmMain::ShowKeptBlogs() {
    auto* dialog = new KeptBlogsDialog(dataFolder_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &KeptBlogsDialog::UseRequested, this,
            [this](const BlogCopy& copy) { TakeXmlFile(QString::fromStdString(copy.backup)); });
    // An update is a whole-blog fetch of the copy's blog, tag and API: the copy exists, so only
    // what is new is fetched (or an unfinished fetch goes on).
    connect(dialog, &KeptBlogsDialog::UpdateRequested, this, [this](const BlogCopy& copy) {
        tabs_->ShowTab(1);
        ui_->txtHostName->setText(QString::fromStdString(copy.host));
        ui_->txtTagName->setText(QString::fromStdString(copy.tag));
        ui_->cboBlogApi->setCurrentIndex(copy.api == BlogApi::V2 ? 1 : 0);
        GetWholeBlog();
    });
    dialog->open();
}

} // namespace ql
