/*
 * Builds the About settings page. It has a header (icon, name, copyable version, description), an
 * optional section with credit and website rows, and an actions section with an update check and
 * buttons that open the licenses or privacy sheet. The constructor builds the widgets, refreshes
 * once, and then starts an observation. Its first closure reads the update check state and the
 * privacy items. Its second closure schedules one deferred refresh, which enables or explains the
 * check button and pushes fresh items into an open privacy sheet. Only one sheet exists at a time:
 * opening another closes and deletes the previous one, and the destructor cancels the observation
 * and deletes any sheet left.
 */
#include "UI/Qt/Settings/AboutPane.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/UpdateMenuItems.h"
#include "UI/Qt/Dropdown/CopyableValue.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/LicensesSheet.h"
#include "UI/Qt/Settings/PrivacySheet.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/AppLanguage.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

constexpr std::string_view comment = "Settings, About";
constexpr FontSpec nameFont{VNTextStyle::title2.size, FontWeight::semibold, true, FontDesign::standard};

// The icon at 72 × 72 points on the header's screen scale, smoothly scaled; null without one.
QPixmap applicationIcon(const std::filesystem::path& file) {
    QIcon icon;
    if (!file.empty()) icon = QIcon(QString::fromStdString(file.string()));
    // A file that is empty, doesn't load, or yields no sizes falls back to the application's
    // window icon; without that either, there is no icon.
    if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QGuiApplication::windowIcon();
    if (icon.isNull()) return {};
    const qreal scale = qApp->devicePixelRatio();
    QPixmap drawn = icon.pixmap(QSize(72, 72), scale);
    if (drawn.isNull()) return {};
    // An icon that can't supply exactly 72 × 72 points is stretched to 72 × 72 times the scale in
    // pixels (144 × 144 at scale 2), then tagged with that ratio so it still lays out at 72 × 72
    // points.
    if (drawn.deviceIndependentSize() != QSizeF(72, 72)) {
        drawn = drawn.scaled(QSize(72, 72) * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        drawn.setDevicePixelRatio(scale);
    }
    return drawn;
}

// The header: the icon (when the application has one), the name, the copyable version, the
// description; centred, 6 points apart, 8 points above and below.
QWidget* aboutHeader(const AboutPaneInputs& inputs, QWidget*& versionValue) {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    if (const QPixmap icon = applicationIcon(inputs.icon); !icon.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(icon);
        image->setFixedSize(72, 72);
        image->setAccessibleName({});
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto* name = new FormText("Varnel Zuvuz", nameFont);
    name->setAccessibleName("Varnel Zuvuz");
    column->addWidget(name, 0, Qt::AlignHCenter);
    // The version row needs a version text and both the clipboard and the executor, because
    // CopyableValue takes them by reference below.
    if (const auto text = inputs.info.versionText(); text && inputs.clipboard && inputs.executor) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new FormText(varnel::tr("Version", "Version", comment), VNTextStyle::body,
                                     VNColor::textSecondary));
        CopyableValue::Content content{*text,
                                       varnel::tr("Version", "Version", comment),
                                       VNTextStyle::body,
                                       VNColor::textSecondary,
                                       CopyableValue::Alignment::leading,
                                       "Copies the version to the clipboard",
                                       inputs.info.copiedVersion()};
        auto* value = new CopyableValue(std::move(content), nullptr, *inputs.clipboard, *inputs.executor);
        // The out-parameter is written only here, so without a version row the caller's pointer
        // keeps whatever it held.
        versionValue = value;
        line->addWidget(value);
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    auto* description = new FormText(
        varnel::tr("A system monitor for the menu bar, for Macs with Apple processors.",
                   "A system monitor for the menu bar, for Macs with Apple processors.", comment),
        VNTextStyle::callout, VNColor::textSecondary, true);
    description->setContentsMargins(0, 2, 0, 0);
    column->addWidget(description, 0, Qt::AlignHCenter);
    return header;
}

// A row: the title over its optional detail, a flexible space, the trailing control.
QWidget* aboutRow(const std::string& title, const std::optional<std::string>& detail, QWidget* trailing,
                  FormText** detailText = nullptr) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new FormText(title, VNTextStyle::body), 0, Qt::AlignLeft);
    // The detail label is made even without a detail, only hidden, so a caller that takes it
    // through detailText can fill and show it later, as refresh does for the updates row.
    auto* note = new FormText(detail.value_or(""), VNTextStyle::footnote, VNColor::textSecondary, true);
    note->setVisible(detail.has_value());
    texts->addWidget(note);
    if (detailText != nullptr) *detailText = note;
    // Stretch factor 1 gives the text column the spare width, pushing the trailing control to the
    // right edge.
    line->addLayout(texts, 1);
    line->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

QPushButton* rowButton(const std::string& title, std::function<void()> action) {
    auto* button = new QPushButton(QString::fromStdString(title));
    // Not auto-default, so focusing the button doesn't make it the default button that Enter would
    // press.
    button->setAutoDefault(false);
    // With the button as context, the action is disconnected when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, std::move(action));
    return button;
}

// The website link is a link, not a button, to assistive technologies.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}
    // The name is the widget's accessible name and the description its tooltip; other kinds fall
    // back to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return widget()->accessibleName();
        if (kind == QAccessible::Description) return widget()->toolTip();
        return QAccessibleWidget::text(kind);
    }
};

constexpr const char* linkProperty = "varnelAccessibleLink";

// Returns an interface only for widgets carrying the link property; null leaves every other object
// to Qt's other factories and its default.
QAccessibleInterface* linkAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget != nullptr && widget->property(linkProperty).toBool() ? new LinkAccessible(widget)
                                                                        : nullptr;
}

// The website link, worked out once per run.
const WebsiteLink& runLink(const AboutAddresses& addresses) {
    // A function-local static, so the first call's language and addresses decide the link for the
    // whole run; later calls with other addresses get the same link.
    static const WebsiteLink link = websiteLink(currentAppLanguage(), addresses);
    return link;
}

}  // namespace

AppInfo appInfo(std::string shortVersion, std::string build) {
    return AppInfo{std::move(shortVersion), std::move(build)};
}

AboutPane::AboutPane(AboutPaneInputs inputs, const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), context_(context) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(varnel::tr("About Varnel", "About Varnel", comment));
    outer->addWidget(form);

    auto* top = form->add(new FormSection);
    top->add(aboutHeader(inputs_, version_));

    // A row without a true value is left out: a build names no author and no web page unless it is
    // given them.
    const bool hasCredit = !inputs_.credit.empty();
    const bool hasWebsite = !inputs_.addresses.productPage.empty();
    // The section is created only when at least one of its two rows will be in it.
    if (hasCredit || hasWebsite) {
        auto* people = form->add(new FormSection);
        if (hasCredit)
            people->add(aboutRow(varnel::tr("Made by", "Made by", comment), std::nullopt,
                                 new FormText(inputs_.credit, VNTextStyle::body, VNColor::textSecondary)));
        if (hasWebsite)
            people->add(aboutRow(varnel::tr("Website", "Website", comment), std::nullopt, makeWebsiteLink()));
    }

    auto* actions = form->add(new FormSection);
    // A build without an update feed can't check: the General page says so once.
    if (inputs_.updates.hasFeed) {
        // check_ stays null without a feed; refresh tests it before touching the button or
        // updatesDetail_, which aboutRow fills only here.
        check_ = rowButton(varnel::tr("Check for Updates…", "Check for Updates…", comment),
                           [this] { context_.window.model().updates.actions().checkNow(); });
        actions->add(
            aboutRow(varnel::tr("Updates", "Updates", comment), std::nullopt, check_, &updatesDetail_));
    }
    actions->add(aboutRow(varnel::tr("Third-party software", "Third-party software", comment),
                          varnel::tr("What Varnel includes from others, and their licenses.",
                                     "What Varnel includes from others, and their licenses.", comment),
                          rowButton(varnel::tr("View Licenses…", "View Licenses…", comment),
                                    [this] { open(Sheet::licenses); })));
    actions->add(aboutRow(varnel::tr("Privacy", "Privacy", comment),
                          varnel::tr("No telemetry: what Varnel measures stays on your Mac.",
                                     "No telemetry: what Varnel measures stays on your Mac.", comment),
                          rowButton(varnel::tr("What Leaves Your Mac…", "What Leaves Your Mac…", comment),
                                    [this] { open(Sheet::privacy); })));

    // The first refresh sets the initial button state before any change is observed.
    refresh();
    observation_ = Observation::rearming(
        [this] {
            const UpdatesViewModel& updates = context_.window.model().updates;
            (void)updates.manualCheck();
            (void)privacyItems();
        },
        [this] {
            // Several changes before the event loop runs collapse into one refresh; refresh clears
            // the flag first, so later changes schedule again.
            if (pending_) return;
            pending_ = true;
            // With the pane as context, the queued refresh is dropped if the pane is destroyed
            // first.
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
}

FormLink* AboutPane::makeWebsiteLink() {
    const WebsiteLink& link = runLink(inputs_.addresses);
    website_ = new FormLink(link.label + " \u2197", link.address);
    website_->setToolTip(QString::fromStdString(varnel::tr(
        "Opens the Varnel page in your browser", "Opens the Varnel page in your browser", comment)));
    website_->setAccessibleName(QString::fromStdString(link.label));
    // The comma expression installs the factory once per process, at the first website link, and
    // makes the static true.
    static const bool installed = (QAccessible::installFactory(linkAccessible), true);
    (void)installed;
    // The factory only recognises the widget once this property is set; the check below discards
    // an interface made earlier, so the next query goes through the factory.
    website_->setProperty(linkProperty, true);
    // The link's constructor may have made its interface as a button already: made again, a link.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(website_);
        made != nullptr && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // Uses the given opener when there is one, otherwise the desktop's default handler for the
    // address.
    website_->onOpen = [open = inputs_.openLink](const std::string& address) {
        if (open)
            open(address);
        else
            QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
    return website_;
}

void AboutPane::refresh() {
    pending_ = false;
    if (check_ != nullptr) {
        // An explanation means a manual check can't run now: the button is disabled and the reason
        // is shown under the title. No explanation enables the button and hides the detail.
        const std::optional<std::string> why = explanation(context_.window.model().updates.manualCheck());
        check_->setEnabled(!why.has_value());
        updatesDetail_->setText(why.value_or(""));
        updatesDetail_->setVisible(why.has_value());
    }
    // Only an open privacy sheet is updated. With the licenses sheet open, or no sheet, the cast
    // gives null and nothing happens.
    if (auto* privacy = dynamic_cast<PrivacySheet*>(sheet_.data())) privacy->setItems(privacyItems());
}

std::vector<PrivacySummary::Item> AboutPane::privacyItems() const {
    const DashboardModel& model = context_.window.model();
    // Keeps the first three items with an update feed and the first two without, so items must
    // return at least three.
    const auto all = PrivacySummary::items(model.preferences.lookUpPublicAddress(),
                                           model.preferences.settings(ModuleKind::weather).isEnabled,
                                           model.updates.checksAutomatically(), inputs_.updates.host);
    // A run without an update controller sends nothing to an update server: no row for it.
    return {all.begin(), all.begin() + (inputs_.updates.hasFeed ? 3 : 2)};
}

AboutPane::~AboutPane() {
    // Cancelled first, so no change notification can reach the pane while its members are being
    // destroyed.
    observation_.cancel();
    // The sheet's parent is the window, not this pane, so the pane deletes it itself.
    if (sheet_) delete sheet_.data();
}

void AboutPane::open(Sheet sheet) {
    // Any open sheet is closed and deleted before the new one is made, so at most one sheet is
    // open.
    if (sheet_) {
        sheet_->close();
        delete sheet_.data();
    }
    AboutSheetFrame* shown = nullptr;
    if (sheet == Sheet::licenses) {
        shown = new LicensesSheet(inputs_.bundleFolder, window());
    } else {
        shown = new PrivacySheet(privacyItems(), window());
    }
    // The sheet takes its appearance from the pane that opens it.
    takeOpenersAppearance(shown, this);
    // The sheet deletes itself when closed, and as a window-modal sheet it blocks only the
    // settings window.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::WindowModal);
    sheet_ = shown;
    shown->show();
}

}  // namespace varnel
