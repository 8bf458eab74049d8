// Fetching XML from the web API: Get XML with its checks, the request on the fetch runner's
// thread, Retry, the received file, and the proxy dialog.
#include "ui/frm_main.h"

#include "services/http/read_request.h"
#include "ui/shown_beginning.h"
#include "ui_frm_main.h"

#include "services/files/atomic_file.h"
#include "services/files/compress_file.h"
#include "services/http/host_name.h"
#include "services/http/http_request.h"
#include "services/proxy/proxy_settings.h"
#include "services/support/paths.h"
#include "services/support/text_ops.h"
#include "ui/preview/preview_pane.h"
#include "ui/proxy/proxy_dialog.h"
#include "ui/widgets/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace ql {

namespace {

constexpr const char* kReceivedXmlFile = "Received.XML";

// A query field's text trimmed, and written back into the field.
std::string TrimField(QLineEdit* field) {
    const std::string trimmed = ql::TrimEx(field->text().toStdString());
    field->setText(QString::fromStdString(trimmed));
    return trimmed;
}

// The progress display's text while a fetch runs: the bytes of the answer received so far, in
// the user's way of writing numbers.
QString ReceivingText(qint64 receivedBytes) {
    return "Receiving XML...\r\n" + QLocale().toString(receivedBytes) +
           (receivedBytes == 1 ? " byte received" : " bytes received");
}

} // namespace

std::optional<frmMain::QueryRequest> frmMain::TakeQueryFields(bool withStartAndCount) {
    QueryRequest fields;
    fields.host = TrimField(ui_->txtHostName);
    fields.tag = TrimField(ui_->txtTagName);
    const std::string count = TrimField(ui_->txtNumRead);
    const std::string start = TrimField(ui_->txtStartFrom);

    if (fields.host.empty()) {
        ql::MessageBox::Show(this, {"Specify host name.", ql::MessageStyle::CriticalOk, {}});
        ui_->txtHostName->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    // Only a plain host name goes into the request: anything else could change what it asks.
    // One with letters outside ASCII is judged by the ASCII form that is sent.
    const ql::Result<std::string> asciiHost = ql::HostNameToAscii(fields.host);
    if (!asciiHost || !ql::IsValidHostName(asciiHost.Value())) {
        MessageBox::ShowFailure(this, "Invalid value.",
                                "\"" + fields.host +
                                    "\" is not a host name: use only letters, digits, '-', '.' and '_'.",
                                ql::MessageStyle::CriticalOk);
        ui_->txtHostName->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    fields.asciiHost = asciiHost.Value();
    for (const auto& [text, field, number] : {std::tuple{&start, ui_->txtStartFrom, &fields.start},
                                              std::tuple{&count, ui_->txtNumRead, &fields.count}}) {
        if (text->empty() || !withStartAndCount)
            continue;
        const ql::Result<int32_t> value = ParseRoundedInt32(*text);
        if (!value) {
            MessageBox::ShowFailure(this, "Invalid value.", value.ErrorText(), ql::MessageStyle::CriticalOk);
            field->setFocus(Qt::OtherFocusReason);
            return std::nullopt;
        }
        *number = value.Value();
    }
    return fields;
}

void frmMain::GetXml() {
    if (isOnline_)
        return;
    const std::optional<QueryRequest> fields = TakeQueryFields(true);
    if (!fields)
        return;
    fetchTarget_ = BuildReadTarget(fields->tag, fields->start, fields->count);

    hostNameHistory_.AddEntry(fields->host);
    tagNameHistory_.AddEntry(fields->tag);
    SendFetch();
}

// One attempt: busy until the outcome comes, with the progress display only where the user
// asked for it (Tools > Show progress while fetching).
void frmMain::SendFetch() {
    cancelTransfer_->store(false);
    SetIsOnline(true);
    currentFetch_ = fetchRunner_->Start(ui_->txtHostName->text().toStdString(), fetchTarget_,
                                        ql::BuildFileName(dataFolder_, kReceivedXmlFile), cancelTransfer_);
    if (mnuFetchProgress_->isChecked())
        ShowStatus(true, ReceivingText(0));
}

void frmMain::OnFetchReceived(FetchRunner::RunId id, qint64 receivedBytes) {
    if (id == currentFetch_ && pnlProgress_->isVisible() && !cancelTransfer_->load())
        ShowStatus(true, ReceivingText(receivedBytes));
}

void frmMain::OnFetchFinished(FetchRunner::RunId id, const std::shared_ptr<FetchOutcome>& outcome) {
    if (id != currentFetch_)
        return;
    currentFetch_ = 0;
    cancelTransfer_->store(false);
    ShowStatus(false, "");
    SetIsOnline(false);
    if (*outcome) {
        ui_->cboGenerationMethod->setFocus(Qt::OtherFocusReason);
        const ReceivedXml& received = outcome->Value();
        if (received.path.empty())
            UseXML({}, {}); // an empty answer: "Something nasty happens!", nothing changes
        else
            UseReceivedFile(received.path, received.beginning);
        return;
    }
    ui_->txtHostName->setFocus(Qt::OtherFocusReason);
    if (outcome->Cancelled())
        return; // stopped by the user: no message
    if (MessageBox::ShowFailure(this, "Can't get XML from Tumblr.", outcome->ErrorText(),
                                ql::MessageStyle::CriticalRetryCancel) == ql::MessageAnswer::Retry)
        SendFetch();
}

// A received body becomes the current XML: kept in "Received.XML" in the data folder, byte
// for byte, and its beginning shown.
void frmMain::ReceiveXml(const QByteArray& body) {
    const std::string path = ql::BuildFileName(dataFolder_, kReceivedXmlFile);
    const std::string_view bytes(body.constData(), size_t(body.size()));
    MakeReceivedCurrent(path, bytes);
    for (;;) {
        const ql::Status written = ql::WriteFileAtomically(path, bytes);
        if (written ||
            MessageBox::ShowFailure(this, ql::LeadAndReason(path, "Can't write temporary XML file."),
                                    written.ErrorText(),
                                    ql::MessageStyle::CriticalRetryCancel) != ql::MessageAnswer::Retry)
            break;
    }
    CompressReceived(path);
}

// A fetched answer, already in its file (written on the fetch thread), becomes the current XML.
void frmMain::UseReceivedFile(const std::string& path, const std::string& beginning) {
    MakeReceivedCurrent(path, beginning);
    CompressReceived(path);
}

void frmMain::MakeReceivedCurrent(const std::string& path, std::string_view beginning) {
    runner_->DropIndex();
    xmlFileName_ = QString::fromStdString(path);
    ui_->txtReceivedXML->setPlainText(ShownBeginning(beginning));
}

void frmMain::CompressReceived(const std::string& path) {
    for (;;) {
        const ql::Status compressed = ql::CompressFile(path);
        if (compressed ||
            MessageBox::ShowFailure(this, ql::LeadAndReason(path, "Can't compress temporary XML file."),
                                    compressed.ErrorText(),
                                    ql::MessageStyle::CriticalRetryCancel) != ql::MessageAnswer::Retry)
            break;
    }
}

void frmMain::EditProxy() {
    auto* dialog = new ql::ProxyDialog(ql::kHttpProxyName, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The preview's pictures come through the same proxy: a saved change reaches their next fetch.
    connect(dialog, &QDialog::accepted, preview_, &ql::PreviewPane::ReloadProxy);
    dialog->open();
}

} // namespace ql
