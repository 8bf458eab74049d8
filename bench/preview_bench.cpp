// preview_bench PORT [--pictures N] [--json FILE]: the preview's thumbnails view, offscreen, on N
// pictures (4 a post) served by the picture server at 127.0.0.1:PORT as the proxy given by hand.
// It measures the GUI thread's longest stall (the gaps between ticks of a 10 ms timer on it)
// while the first screen of thumbnails loads, and while the view scrolls from top to bottom a
// screen at a time as they load; and the process's peak resident memory (VmHWM) against its
// resident memory once the window stood idle before the pictures came (VmRSS). Settings and the
// cache go to the folders bench/run gives, never the user's own.

#include "bench/gui_stall_monitor.h"
#include "bench/spin_until.h"

#include "services/proxy/proxy_settings.h"
#include "services/thumbnails/thumbnail_cache.h"
#include "services/thumbnails/thumbnail_loader.h"
#include "ui/preview/thumbnail_model.h"
#include "ui/preview/thumbnails_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace qlbench;

constexpr int kLoadTimeoutMs = 120'000;
constexpr int kStepMs = 100; // a screen scrolled this often

int64_t StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size()));
    return -1;
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "preview_bench: %s\n", why.c_str());
    std::exit(1);
}

std::vector<ql::PostPicture> Pictures(int port, int count) {
    (void)port;
    std::vector<ql::PostPicture> pictures;
    for (int k = 0; k < count; ++k) {
        ql::PostPicture picture;
        picture.post = uint32_t(k / 4);
        picture.picture = k % 4;
        picture.postId = std::to_string(100000 + k / 4);
        // Every other picture a PNG, as blogs mix them.
        picture.thumbnailUrl = "http://pictures.example.com/" + std::string(k % 2 == 0 ? "jpeg/" : "png/") +
                               std::to_string(k) + (k % 2 == 0 ? ".jpg" : ".png");
        picture.pictureUrl = picture.thumbnailUrl;
        picture.captionLine = "Caption of post " + std::to_string(k / 4);
        picture.tags = {"autumn", "bench"};
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// Whether every picture row in view has its thumbnail (or its failure).
bool ShownAreHere(ql::ThumbnailsView& view) {
    ql::ThumbnailModel& model = view.Model();
    const QRect area = view.viewport()->rect();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QRect tile = view.visualRect(model.index(row));
        if (tile.top() > area.bottom())
            break;
        if (!tile.intersects(area))
            continue;
        const auto kind =
            ql::ThumbnailModel::Kind(model.index(row).data(ql::ThumbnailModel::KindRole).toInt());
        const auto state =
            ql::ThumbnailModel::LoadState(model.index(row).data(ql::ThumbnailModel::StateRole).toInt());
        if (kind == ql::ThumbnailModel::Kind::Picture && state != ql::ThumbnailModel::LoadState::Loaded &&
            state != ql::ThumbnailModel::LoadState::Failed)
            return false;
    }
    return true;
}

QJsonObject GapJson(const TickGap& gap) {
    return {{"wall_ms", gap.wallMs}, {"busy_ms", gap.busyMs}, {"at_ms", gap.atMs}};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("port", "The picture server's port on 127.0.0.1.");
    const QCommandLineOption picturesOption("pictures", "How many pictures.", "n", "10000");
    const QCommandLineOption jsonOption("json", "Also write the figures as JSON to file.", "file");
    parser.addOptions({picturesOption, jsonOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        Fail("usage: preview_bench PORT [--pictures N] [--json FILE]");
    const int port = parser.positionalArguments()[0].toInt();
    const int count = parser.value(picturesOption).toInt();

    ql::ProxyConfig proxy;
    proxy.mode = ql::ProxyConfig::Mode::Manual;
    proxy.host = "127.0.0.1";
    proxy.port = port;
    if (const ql::Result<ql::ProxySaved> saved = ql::SaveProxy(ql::kHttpProxyName, proxy); !saved)
        Fail("can't store the proxy: " + saved.ErrorText());

    auto cache =
        std::make_shared<ql::ThumbnailCache>(ql::ThumbnailCacheFolder(), ql::ThumbnailCacheCapFromSettings());
    ql::ThumbnailLoader loader(cache);
    ql::ThumbnailsView view(loader);
    view.resize(1000, 700);
    view.show();
    if (!SpinUntil([&] { return view.isVisible(); }, 5000))
        Fail("the view did not show");
    // The window at rest, before any picture: what the memory target counts from.
    SpinUntil([] { return false; }, 500);
    const int64_t idleKib = StatusKib("VmRSS:");
    std::vector<ql::PostPicture> pictures = Pictures(port, count);

    GuiStallMonitor monitor;
    QElapsedTimer clock;
    monitor.Start();
    clock.start();
    view.SetPictures(std::move(pictures), ql::ThumbnailsView::LeftOutMarks::Reset);
    if (!SpinUntil([&] { return ShownAreHere(view); }, kLoadTimeoutMs))
        Fail("the first screen of thumbnails did not arrive");
    monitor.Stop();
    const TickGap loadGap = monitor.Longest();
    const double firstScreenMs = double(clock.elapsed());

    // Top to bottom, a screen every kStepMs, the thumbnails loading behind.
    QScrollBar* bar = view.verticalScrollBar();
    monitor.Start();
    clock.restart();
    QTimer step;
    int steps = 0;
    QObject::connect(&step, &QTimer::timeout, &view, [&] {
        bar->setValue(std::min(bar->maximum(), bar->value() + view.viewport()->height()));
        ++steps;
        if (bar->value() == bar->maximum())
            step.stop();
    });
    step.start(kStepMs);
    if (!SpinUntil([&] { return !step.isActive() && ShownAreHere(view); }, kLoadTimeoutMs * 5))
        Fail("the last screen of thumbnails did not arrive");
    monitor.Stop();
    const TickGap scrollGap = monitor.Longest();
    const double scrollMs = double(clock.elapsed());

    const int64_t peakKib = StatusKib("VmHWM:");
    const double aboveIdleMib = double(peakKib - idleKib) / 1024;
    std::printf("pictures: %d (%d rows)\n", count, view.Model().rowCount());
    std::printf("first screen: %.0f ms, longest GUI gap %.1f ms (GUI busy %.1f ms)\n", firstScreenMs,
                loadGap.wallMs, loadGap.busyMs);
    std::printf(
        "scroll to the bottom: %d steps in %.1f s, longest GUI gap %.1f ms (GUI busy %.1f ms) at %.0f ms\n",
        steps, scrollMs / 1000, scrollGap.wallMs, scrollGap.busyMs, scrollGap.atMs);
    std::printf("memory: idle %.1f MiB, peak %.1f MiB, %.1f MiB above idle; thumbnails held %.1f MiB; cache "
                "%.1f MB\n",
                double(idleKib) / 1024, double(peakKib) / 1024, aboveIdleMib,
                double(view.Model().HeldBytes()) / (1024 * 1024), double(cache->StoredBytes()) / 1e6);

    if (parser.isSet(jsonOption)) {
        const QJsonObject json{{"pictures", count},
                               {"rows", view.Model().rowCount()},
                               {"first_screen_ms", firstScreenMs},
                               {"load_gap", GapJson(loadGap)},
                               {"scroll_ms", scrollMs},
                               {"scroll_steps", steps},
                               {"scroll_gap", GapJson(scrollGap)},
                               {"idle_rss_kib", double(idleKib)},
                               {"peak_rss_kib", double(peakKib)},
                               {"held_bytes", double(view.Model().HeldBytes())},
                               {"cache_bytes", double(cache->StoredBytes())}};
        QFile file(parser.value(jsonOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0)
            Fail("can't write " + parser.value(jsonOption).toStdString());
    }
    return 0;
}
