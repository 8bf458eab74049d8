#include "ui/preview/rendered_post_view.h"

#include "engine/generation_settings.h"
#include "ui/preview/bbcode_to_html.h"
#include "ui/preview/html_text.h"
#include "ui/preview/live_journal_to_html.h"
#include "ui/preview/markdown_to_html.h"
#include "ui/widgets/read_me.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace ql {
namespace {

// Loaded pictures the view holds; those shown longest ago beyond it are let go again.
constexpr size_t kHeldPictures = 120;
const QSize kStandInSize(160, 120);

// What stands in for a picture until it is here, or when it cannot be had (with the reason).
QImage StandIn(const QPalette& palette, const QString& reason) {
    QImage image(kStandInSize, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::AlternateBase));
    QPainter painter(&image);
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    if (!reason.isEmpty()) {
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(image.rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, reason);
    }
    return image;
}

bool IsWeb(const QUrl& url) {
    return preview::IsWebAddress(url.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace

RenderedPostView::RenderedPostView(ThumbnailLoader& loader, QWidget* parent)
    : QTextBrowser(parent), loader_(loader) {
    setObjectName(QStringLiteral("renderedPostView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setAccessibleName(tr("The post as the forum shows it"));
    connect(this, &QTextBrowser::anchorClicked, this, &RenderedPostView::OpenLink);
    connect(&loader_, &ThumbnailLoader::Finished, this, &RenderedPostView::Finished);
    askTimer_.setSingleShot(true);
    askTimer_.setInterval(0);
    connect(&askTimer_, &QTimer::timeout, this, &RenderedPostView::AskShown);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &RenderedPostView::AskSoon);
}

RenderedPostView::~RenderedPostView() {
    Clear();
}

void RenderedPostView::Clear() {
    for (const auto& [ticket, url] : waiting_)
        loader_.Cancel(ticket);
    waiting_.clear();
    pictures_.clear();
    used_.clear();
    asked_ = 0;
}

void RenderedPostView::ShowPost(const std::string& post, int32_t postFormat) {
    Clear();
    switch (postFormat) {
    case post_format::HtmlMarkup:
    case post_format::XhtmlMarkup:
        setHtml(QString::fromStdString(post));
        break;
    case post_format::BBCode:
        setHtml(QString::fromStdString(preview::BbCodeToHtml(post)));
        break;
    case post_format::LiveJournal:
        setHtml(QString::fromStdString(preview::LiveJournalToHtml(post)));
        break;
    case post_format::Markdown:
        setHtml(QString::fromStdString(preview::MarkdownToHtml(post)));
        break;
    default:
        setPlainText(QString::fromStdString(post));
    }
    AskSoon();
}

QString RenderedPostView::FailureOf(const QString& url) const {
    const auto found = pictures_.find(QUrl(url).toString(QUrl::FullyEncoded));
    return found == pictures_.end() ? QString() : found->second.failure;
}

void RenderedPostView::OpenLink(const QUrl& url) {
    if (!IsWeb(url))
        return; // other schemes do nothing, inside the program or out
    // The browser's opener may end after the view: the answer then has no one to tell.
    const auto failed = [view = QPointer<RenderedPostView>(this)](const Status& status) {
        if (view)
            emit view->LinkNotOpened(QString::fromStdString(status.ErrorText()));
    };
    if (Status opened = OpenWebAddress(url, failed); !opened)
        failed(opened);
}

QVariant RenderedPostView::loadResource(int type, const QUrl& name) {
    // Only pictures, and only those the loader brings: no file, no other address, no style sheet.
    // What is refused gets an empty value, never none: for none the document would read a
    // local file itself.
    if (type != QTextDocument::ImageResource) {
        if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource ||
            type == QTextDocument::MarkdownResource)
            return QString();
        return QByteArray();
    }
    if (!IsWeb(name)) {
        QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    const QString url = name.toString(QUrl::FullyEncoded);
    Picture& picture = pictures_[url];
    if (picture.image.isNull())
        picture.image = WaitingStandIn(); // one image shared by all: a post may hold thousands
    return picture.image;
}

const QImage& RenderedPostView::WaitingStandIn() {
    if (waitingStandIn_.isNull())
        waitingStandIn_ = StandIn(palette(), {});
    return waitingStandIn_;
}

void RenderedPostView::scrollContentsBy(int dx, int dy) {
    QTextBrowser::scrollContentsBy(dx, dy);
    AskSoon();
}

void RenderedPostView::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    AskSoon();
}

void RenderedPostView::AskSoon() {
    if (!askTimer_.isActive())
        askTimer_.start();
}

// Asks for the pictures in view and half a screen around them; those still waiting elsewhere
// are cancelled. A block may hold many pictures (a picture list breaks its lines inside one
// paragraph), so what counts is the place of each picture, not its block.
void RenderedPostView::AskShown() {
    const int margin = viewport()->height() / 2;
    const QTextCursor top = cursorForPosition(QPoint(0, -margin));
    const QTextCursor bottom = cursorForPosition(QPoint(viewport()->width(), viewport()->height() + margin));
    const int from = top.position();
    const int to = bottom.position();
    std::unordered_map<QString, int> shown;
    for (QTextBlock block = top.block(); block.isValid() && block.position() <= to; block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (piece.position() + piece.length() < from || piece.position() > to)
                continue;
            const QTextCharFormat format = piece.charFormat();
            if (format.isImageFormat())
                shown.emplace(format.toImageFormat().name(), piece.position());
        }
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (shown.count(it->second) != 0) {
            ++it;
            continue;
        }
        loader_.Cancel(it->first);
        pictures_[it->second].state = State::NotAsked;
        it = waiting_.erase(it);
    }
    for (const auto& [name, position] : shown) {
        const QUrl address(name);
        if (!IsWeb(address))
            continue;
        const QString url = address.toString(QUrl::FullyEncoded);
        Picture& picture = pictures_[url];
        picture.position = position;
        picture.documentName = name;
        if (picture.state == State::Loaded) {
            used_.splice(used_.end(), used_, picture.used);
        } else if (picture.state == State::NotAsked) {
            picture.state = State::Loading;
            picture.ticket = loader_.Request(url.toStdString(), kEdge);
            waiting_[picture.ticket] = url;
            ++asked_;
        }
    }
}

void RenderedPostView::Finished(ThumbnailLoader::Ticket ticket,
                                std::shared_ptr<const ThumbnailOutcome> outcome) {
    const auto found = waiting_.find(ticket);
    if (found == waiting_.end())
        return;
    const QString url = found->second;
    waiting_.erase(found);
    Picture& picture = pictures_[url];
    if (*outcome) {
        picture.state = State::Loaded;
        picture.image = outcome->Value();
        used_.push_back(url);
        picture.used = std::prev(used_.end());
    } else {
        picture.state = State::Failed;
        picture.failure = QString::fromStdString(outcome->ErrorText());
        picture.image = StandIn(palette(), picture.failure);
    }
    Show(url, picture);
    KeepWithinLimit();
}

// The document takes the picture in place of what it showed, and lays out its block again.
void RenderedPostView::Show(const QString& url, Picture& picture) {
    // The document names the picture as it was written in the post.
    const QUrl name(picture.documentName.isEmpty() ? url : picture.documentName);
    document()->addResource(QTextDocument::ImageResource, name, picture.image);
    if (picture.position >= 0)
        document()->markContentsDirty(picture.position, 1);
}

void RenderedPostView::KeepWithinLimit() {
    while (used_.size() > kHeldPictures) {
        const QString oldest = used_.front();
        used_.pop_front();
        Picture& picture = pictures_[oldest];
        picture.state = State::NotAsked;
        picture.image = WaitingStandIn();
        Show(oldest, picture);
    }
}

} // namespace ql
