#pragma once

#include "services/thumbnails/thumbnail_loader.h"

#include <QImage>
#include <QTextBrowser>
#include <QTimer>

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace ql {

// The generated post shown as the forum would show it. HTML and XHTML are shown as they are;
// BB code and Live Journal markup are turned into HTML for the view (every text escaped), and
// Markdown is read by the text document without its raw HTML. The view never fetches or reads
// anything itself: pictures at http and https addresses come from the thumbnail loader (its
// cache or a fetch), only for the part of the post in view, and every other resource is refused.
// A link is never followed inside the view: a click on an http or https link opens the system
// browser, and other links do nothing.
class RenderedPostView final : public QTextBrowser {
    Q_OBJECT

  public:
    // The longer side of a picture in the view, in pixels.
    static constexpr int kEdge = 320;

    // loader must outlive the view.
    explicit RenderedPostView(ThumbnailLoader& loader, QWidget* parent = nullptr);
    ~RenderedPostView() override;

    // Shows post, written in postFormat (engine/generation_settings.h, post_format).
    void ShowPost(const std::string& post, int32_t postFormat);

    // Pictures asked of the loader since the last ShowPost.
    int PicturesAsked() const { return asked_; }
    // Why the picture at url could not be had ("" when it could, or was not asked for yet); the
    // view shows it in the picture's place.
    QString FailureOf(const QString& url) const;

  signals:
    // A link could not be opened; message says why, in our words.
    void LinkNotOpened(const QString& message);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    enum class State { NotAsked, Loading, Loaded, Failed };
    struct Picture {
        State state = State::NotAsked;
        ThumbnailLoader::Ticket ticket = 0;
        QImage image;         // the picture, or what stands in for it
        int position = -1;    // where the document shows it, once seen in view
        QString documentName; // its address as the post wrote it
        QString failure;
        std::list<QString>::iterator used;
    };

    void Clear();
    void OpenLink(const QUrl& url);
    void AskSoon();
    void AskShown();
    void Finished(ThumbnailLoader::Ticket ticket, std::shared_ptr<const ThumbnailOutcome> outcome);
    void Show(const QString& url, Picture& picture);
    void KeepWithinLimit();
    const QImage& WaitingStandIn();

    ThumbnailLoader& loader_;
    std::unordered_map<QString, Picture> pictures_;
    std::unordered_map<ThumbnailLoader::Ticket, QString> waiting_;
    std::list<QString> used_; // loaded pictures, shown longest ago first
    QImage waitingStandIn_;
    QTimer askTimer_;
    int asked_ = 0;
};

} // namespace ql
