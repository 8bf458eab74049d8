// The parts of the main window that its form does not hold: font, icon, menus, the progress
// panel, the default buttons and the wiring of the commands.
#include "ui/frm_main.h"

#include "ui_frm_main.h"

#include "ui/registry/component_registry.h"
#include "ui/widgets/default_button_switch.h"
#include "ui/widgets/focus_frame.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/select_all_on_focus.h"
#include "ui/widgets/tab_set.h"
#include "ui/widgets/window_font.h"
#include <framewick/panel_interface.h>
#include <framewick/variant_property_bag.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <iterator>
#include <limits>
#include <tuple>

// The built-in resources (the icon) of this static library, which the linker would otherwise
// leave out of the program. Outside any namespace, as the resource's initializer is.
static void InitResources() {
    Q_INIT_RESOURCE(quiverleaf);
}

namespace ql {

namespace {

// The designed size of the progress display.
constexpr QSize kProgressPanelSize(320, 118);
constexpr int kProgressInnerMargin = 4;

QIcon ProgramIcon() {
    ::InitResources();
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/quiverleaf-%1.png").arg(size), QSize(size, size));
    // Every size of the built-in PNGs, which the installed theme icon also is: a desktop at twice
    // the scale takes the larger ones. (A theme lookup can answer with one size only.)
    return icon;
}

// A panel of the control library, or a plain framed area when the library is missing (the
// window still works; the user is told once which library is missing).
struct CreatedPanel {
    QWidget* widget = nullptr;
    std::string problem; // why the plain area stands in, "" for a panel
};

CreatedPanel CreatePanel(const ql::ComponentRegistry& registry, QWidget* parent,
                         const framewick::PropertyBag& layout) {
    ql::Result<QWidget*> created = registry.CreateControl("Framewick.Panel", parent);
    std::string problem = created.ErrorText();
    if (created) {
        QWidget* control = created.Value();
        if (auto* panel = qobject_cast<framewick::PanelInterface*>(control)) {
            panel->ReadProperties(layout);
            return {control, {}};
        }
        delete control;
        problem = "Framewick.Panel is not a panel control.";
    }
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setAutoFillBackground(true);
    return {frame, problem};
}

} // namespace

// What a window manager's frame may add around the window: borders and a title bar.
constexpr QSize kFrameRoom(16, 48);

void frmMain::SetUpWindow() {
    setFont(ql::WindowFont());
    setWindowIcon(ProgramIcon());
    // Within the screen it opens on, and centred there. A large font (a high DPI setting) makes
    // the designed size bigger than some screens: the window then opens as large as the screen
    // allows, leaving room for the frame the window manager adds, down to what its layout needs.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QSize room = available.size() - kFrameRoom;
        if (width() > room.width() || height() > room.height())
            resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
        QRect frame = geometry();
        frame.moveCenter(available.center());
        move(frame.topLeft());
    }

    // The pages lie on top of each other; both keep their room so the window does not jump.
    for (QWidget* page : {ui_->cntSettings_0, ui_->cntSettings_1}) {
        QSizePolicy policy = page->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        page->setSizePolicy(policy);
    }
    for (QLineEdit* box : {ui_->txtHostName, ui_->txtTagName, ui_->txtStartFrom, ui_->txtNumRead,
                           ui_->txtSearchFor, ui_->txtXMLFileName})
        box->setMaxLength(std::numeric_limits<int>::max());

    // What to do first, in the empty post box: gone with the first post.
    ui_->txtGeneratedPost->setPlaceholderText(kFirstStepsHint);

    // The file name is only ever filled by the file dialog.
    ui_->txtXMLFileName->setReadOnly(true);
    QPalette palette = ui_->txtXMLFileName->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    ui_->txtXMLFileName->setPalette(palette);

    // Typing into a text box that just got the focus replaces its text.
    selectAllOnFocus_ = new ql::SelectAllOnFocus(this);
    // The focused box or list shows a frame, whatever the style draws.
    auto* focusFrame = new ql::FocusFrame(this);
    for (QWidget* box : std::initializer_list<QWidget*>{
             ui_->txtHostName, ui_->txtTagName, ui_->txtStartFrom, ui_->txtNumRead, ui_->txtReceivedXML,
             ui_->txtGeneratedPost, ui_->txtSearchFor, ui_->txtXMLFileName}) {
        selectAllOnFocus_->Watch(box);
        focusFrame->Watch(box);
    }
    focusFrame->Watch(ui_->cboGenerationMethod);
    // Keys (and dropped files) reach the window before the focused control.
    qApp->installEventFilter(this);
    setAcceptDrops(true);

    connect(ui_->cmdLoadXMLFile, &QPushButton::clicked, this, &frmMain::ChooseXmlFile);
    connect(ui_->cmdSettings, &QPushButton::clicked, this, &frmMain::OpenSettings);
    connect(ui_->cmdHostNameHistory, &QPushButton::clicked, this,
            [this] { PickHistoryEntry(hostNameHistory_, ui_->txtHostName); });
    connect(ui_->cmdTagNameHistory, &QPushButton::clicked, this,
            [this] { PickHistoryEntry(tagNameHistory_, ui_->txtTagName); });
    connect(ui_->cmdSearchForHistory, &QPushButton::clicked, this,
            [this] { PickHistoryEntry(searchForHistory_, ui_->txtSearchFor); });

    runner_ = new GenerationRunner(this);
    connect(runner_, &GenerationRunner::StatusShown, this, &frmMain::OnGenerationStatus);
    connect(runner_, &GenerationRunner::Finished, this, &frmMain::OnGenerationFinished);
    abandonTimer_ = new QTimer(this);
    abandonTimer_->setSingleShot(true);
    abandonTimer_->setTimerType(Qt::PreciseTimer);
    connect(abandonTimer_, &QTimer::timeout, this, [this] {
        if (currentRun_ == 0)
            return;
        // A run for a click in the preview that is given up leaves the post as it was.
        ql::GenerationResult givenUp = ql::Error::Cancelled();
        ShowGenerationInPreview(givenUp);
        EndGeneration();
    });
    fetchRunner_ = new FetchRunner(this);
    connect(fetchRunner_, &FetchRunner::Received, this, &frmMain::OnFetchReceived);
    connect(fetchRunner_, &FetchRunner::Finished, this, &frmMain::OnFetchFinished);
    connect(ui_->cmdGetXML, &QPushButton::clicked, this, &frmMain::GetXml);
    blogFetchRunner_ = new BlogFetchRunner(this);
    connect(blogFetchRunner_, &BlogFetchRunner::Progress, this, &frmMain::OnBlogFetchProgress);
    connect(blogFetchRunner_, &BlogFetchRunner::Finished, this, &frmMain::OnBlogFetchFinished);
    connect(ui_->cmdGetBlog, &QPushButton::clicked, this, &frmMain::GetWholeBlog);
    connect(ui_->cmdProxy, &QPushButton::clicked, this, &frmMain::EditProxy);
    connect(ui_->cmdGeneratePost, &QPushButton::clicked, this, [this] { RunGeneration(false, 0); });
    connect(ui_->cmdCopyGeneratedPost, &QPushButton::clicked, this, &frmMain::CopyPost);

    // Right-click on Generate! offers the one-off post formats.
    ui_->cmdGeneratePost->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->cmdGeneratePost, &QWidget::customContextMenuRequested, this, [this] { ShowFormatMenu(); });
}

void frmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Kept in the window, so the right-hand part below is never lost to a global menu bar.
    bar->setNativeMenuBar(false);
    QAction* pageApi = bar->addAction("Tumblr &API v1");
    pageApi->setObjectName("mnuMain_0");
    connect(pageApi, &QAction::triggered, this, [this] { tabs_->ShowTab(1); });
    QAction* pageFile = bar->addAction("Saved &XML file");
    pageFile->setObjectName("mnuMain_1");
    connect(pageFile, &QAction::triggered, this, [this] { tabs_->ShowTab(2); });

    // Tools and Help stand apart from the two page selectors, at the right end of the bar.
    auto* rightBar = new QMenuBar(bar);
    rightBar->setObjectName("mnuRight");
    rightBar->setNativeMenuBar(false);
    QMenu* tools = rightBar->addMenu("&Tools");
    tools->setObjectName("mnuMain_20");
    QAction* crop = tools->addAction("Crop saved XML file...");
    crop->setObjectName("mnuTools_0");
    connect(crop, &QAction::triggered, this, &frmMain::CropSavedXMLFile);
    QAction* folder = tools->addAction("Open backup folder...");
    folder->setObjectName("mnuTools_1");
    connect(folder, &QAction::triggered, this, &frmMain::OpenBackupFolder);
    mnuTextPostPictures_ = tools->addAction("Include pictures of text posts");
    mnuTextPostPictures_->setObjectName("mnuTools_2");
    mnuTextPostPictures_->setCheckable(true);
    connect(mnuTextPostPictures_, &QAction::triggered, this, &frmMain::StoreTextPostPictures);
    mnuFetchProgress_ = tools->addAction("Show progress while fetching");
    mnuFetchProgress_->setObjectName("mnuTools_3");
    mnuFetchProgress_->setCheckable(true);
    connect(mnuFetchProgress_, &QAction::triggered, this, &frmMain::StoreFetchProgress);
    mnuShowPreview_ = tools->addAction("Show pre&view");
    mnuShowPreview_->setObjectName("mnuTools_6");
    mnuShowPreview_->setCheckable(true);
    connect(mnuShowPreview_, &QAction::triggered, this, [this](bool on) {
        ShowPreview(on);
        StoreShowPreview(on);
    });
    QAction* apiKey = tools->addAction("API key...");
    apiKey->setObjectName("mnuTools_4");
    connect(apiKey, &QAction::triggered, this, &frmMain::EditApiKey);
    QAction* keptBlogs = tools->addAction("Kept blogs...");
    keptBlogs->setObjectName("mnuTools_5");
    connect(keptBlogs, &QAction::triggered, this, &frmMain::ShowKeptBlogs);
    QMenu* help = rightBar->addMenu("&Help");
    help->setObjectName("mnuMain_99");
    QAction* contents = help->addAction("&Contents...");
    contents->setObjectName("mnuHelp_0");
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    contents->setShortcutContext(Qt::WindowShortcut);
    connect(contents, &QAction::triggered, this, &frmMain::OpenReadMe);
    help->addSeparator()->setObjectName("mnuHelp_1");
    QAction* about = help->addAction("&About...");
    about->setObjectName("mnuHelp_2");
    about->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, &frmMain::ShowAboutBox);
    bar->setCornerWidget(rightBar, Qt::TopRightCorner);

    // The one-off post formats of Generate!; never in the menu bar.
    mnuFormat_ = new QMenu("Context!", this);
    mnuFormat_->setObjectName("mnuMain_100");
    const char* formats[] = {"BB code",      "HTML markup", "XHTML markup",
                             "Live Journal", "Markdown",    "Template of my own..."};
    static_assert(std::size(formats) == std::tuple_size_v<decltype(mnuContext_)>);
    for (size_t i = 0; i < mnuContext_.size(); ++i) {
        mnuContext_[i] = mnuFormat_->addAction(formats[i]);
        mnuContext_[i]->setObjectName(QString("mnuContext_%1").arg(i));
        if (int32_t(i) == ql::post_format::Template)
            connect(mnuContext_[i], &QAction::triggered, this, &frmMain::RunWithChosenTemplate);
        else
            connect(mnuContext_[i], &QAction::triggered, this,
                    [this, i] { RunGeneration(true, int32_t(i)); });
    }
}

void frmMain::CreateProgressPanel() {
    const ql::ComponentRegistry registry;
    // The window's stored layout: the outer panel keeps every default (a raised panel), the
    // inner one is inset.
    framewick::VariantPropertyBag outerLayout;
    framewick::VariantPropertyBag innerLayout;
    innerLayout.writeProperty("BorderStyle", int(framewick::pbs3DInset), int(framewick::pbs3DRaised));

    // A child of the window, not of the central widget: it stays enabled while the controls
    // are disabled, and lies above them.
    const CreatedPanel outer = CreatePanel(registry, this, outerLayout);
    pnlProgress_ = outer.widget;
    pnlProgress_->setObjectName("pnlProgress");
    pnlProgress_->setFixedSize(kProgressPanelSize);
    const CreatedPanel inner = CreatePanel(registry, pnlProgress_, innerLayout);
    pnlProgressInner_ = inner.widget;
    pnlProgressInner_->setObjectName("pnlProgressInner");
    pnlProgressInner_->setGeometry(kProgressInnerMargin, kProgressInnerMargin,
                                   kProgressPanelSize.width() - 2 * kProgressInnerMargin,
                                   kProgressPanelSize.height() - 2 * kProgressInnerMargin);

    const QRect area = pnlProgressInner_->rect();
    lblStatus_ = new QLabel(pnlProgressInner_);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setAlignment(Qt::AlignCenter);
    lblStatus_->setWordWrap(true);
    lblStatus_->setGeometry(8, 8, area.width() - 16, area.height() - 52);
    cmdCancel_ = new QPushButton("Cancel", pnlProgressInner_);
    cmdCancel_->setObjectName("cmdCancel");
    connect(cmdCancel_, &QPushButton::clicked, this, &frmMain::CancelBusyWork);
    cmdCancel_->setGeometry((area.width() - 88) / 2, area.height() - 38, 88, 28);
    pnlProgress_->hide();

    // The library is missing for both panels alike: one message says so.
    const std::string& problem = outer.problem.empty() ? inner.problem : outer.problem;
    if (!problem.empty())
        ql::MessageBox::Show(
            this,
            {ql::LeadAndReason("Can't create the progress display; a plain one is used instead.", problem),
             ql::MessageStyle::CriticalOk,
             {}});
}

void frmMain::AttachDefaultButtons() {
    QPushButton* normal = ui_->cmdGeneratePost;
    const std::pair<QWidget*, QPushButton*> attachments[] = {
        {ui_->txtHostName, ui_->cmdGetXML},
        {ui_->txtTagName, ui_->cmdGetXML},
        {ui_->txtStartFrom, ui_->cmdGetXML},
        {ui_->txtNumRead, ui_->cmdGetXML},
        {ui_->txtGeneratedPost, ui_->cmdCopyGeneratedPost},
        {ui_->txtXMLFileName, ui_->cmdLoadXMLFile},
    };
    normal->setDefault(true);
    for (const auto& [box, button] : attachments) {
        defaultButtonSwitches_.push_back(new ql::DefaultButtonSwitch(this));
        defaultButtonSwitches_.back()->Attach(normal, button, box);
    }
}

void frmMain::ShowFormatMenu() {
    mnuFormat_->popup(QCursor::pos());
}

void frmMain::ShowFormatMenuAtButton() {
    if (ql::DefaultButtonSwitch::CurrentDefaultButton(this) != ui_->cmdGeneratePost)
        return;
    const QPushButton* button = ui_->cmdGeneratePost;
    mnuFormat_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace ql
