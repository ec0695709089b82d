/*
 * Builds the "Interfaces" card of the network dropdown from a `NetworkInterfacesContent` value.
 * The card's base is given two functions: one that reads the content from the model with the
 * address setting and unit, and `build`, which turns that content into widgets. `build` and its
 * row helpers all read one shared `Context` (environment, clipboard, executor, confirmations).
 * Copy confirmations are fetched by interface id, or "public", from a `CopyConfirmations` object
 * the card keeps, so any rebuild the base does gets the same confirmation objects. The model,
 * clipboard and executor are held by reference or pointer and must outlive the card.
 */
#include "UI/Qt/Dropdown/NetworkInterfacesCard.h"

#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/CopyableValue.h"
#include "UI/Qt/Dropdown/Divider.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/FigureColumnsValues.h"
#include "UI/Qt/Dropdown/PlainTextButton.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// Only the size of this spec is used, for the kind symbol of each interface row.
constexpr FontSpec kindSymbolFont{12, FontWeight::semibold, false, FontDesign::standard};
// The same hint goes to both the local address values and the public address value.
const char* const copyHint = "Copies the address to the clipboard";

// `clipboard` and `executor` come from the constructor's references and are never owned here.
struct Context {
    ViewEnvironment environment;
    Clipboard* clipboard;
    Executor* executor;
    std::shared_ptr<CopyConfirmations> confirmations;
};

QWidget* trailingLabel(const NetworkInterfacesContent& content) {
    // With no trailing content, the card is built with a null trailing widget.
    if (!content.trailing) return nullptr;
    auto* label = new QWidget;
    auto* row = StackBox::row(4, StackAlignment::center, label);
    row->addWidget(new SymbolView(content.trailing->symbol, VNFont::caption.size, VNColor::textSecondary,
                                  std::nullopt, label));
    row->addWidget(new DropdownText(content.trailing->name, VNFont::caption, VNColor::textSecondary, label));
    return label;
}

QWidget* interfaceRow(const NetworkInterfacesContent& content, const NetworkInterfacesContent::Row& info,
                      const Context& context) {
    auto* row = new QWidget;
    auto* stack = StackBox::row(8, StackAlignment::center, row);
    // The network tint marks the rows flagged `tinted`; all others use the secondary text colour.
    stack->addWidget(new SymbolView(info.symbol, kindSymbolFont.size,
                                    info.tinted ? VNColor::network : VNColor::textSecondary, 16, row));
    auto* names = new QWidget(row);
    auto* column = StackBox::column(0, names);
    column->addWidget(new DropdownText(info.name, VNFont::label, std::nullopt, names));
    if (info.address) {
        CopyableValue::Content copyable{*info.address,
                                        info.addressAccessibilityName,
                                        VNFont::detail,
                                        VNColor::textSecondary,
                                        CopyableValue::Alignment::leading,
                                        copyHint,
                                        std::nullopt};
        // The confirmation is looked up by the interface id, so the same interface keeps its
        // "Copied" state across rebuilds.
        column->addWidget(new CopyableValue(std::move(copyable), context.confirmations->confirmation(info.id),
                                            *context.clipboard, *context.executor, names));
    } else {
        column->addWidget(new DropdownText(varnel::tr("No address", "No address"), VNFont::detail,
                                           VNColor::textSecondary, names));
    }
    stack->addWidget(names);
    stack->addSpacer(6);
    // This uses the same `content.columns` as the header, so the rate values line up under it.
    stack->addWidget(new FigureColumnsValues(content.columns, info.inRate, info.outRate, row));
    return row;
}

QWidget* publicRow(const NetworkInterfacesContent::Public& shown, const Context& context) {
    using Kind = NetworkInterfacesContent::PublicKind;
    auto* row = new QWidget;
    auto* stack = StackBox::row(8, StackAlignment::center, row);
    stack->addWidget(
        new DropdownText(varnel::tr("Public IP", "Public IP"), VNFont::label, VNColor::textSecondary, row));
    stack->addSpacer(0);
    const VNActions& actions = context.environment.actions;
    switch (shown.kind) {
        case Kind::turnOn:
            // The init-capture copies the action into the button, so the button does not depend on
            // `context` staying alive.
            stack->addWidget(new PlainTextButton(
                shown.text, VNFont::value, shown.color,
                [open = actions.openPreferences] { open(ModuleKind::network); }, row));
            break;
        case Kind::tryAgain:
            stack->addWidget(new PlainTextButton(
                shown.text, VNFont::value, shown.color,
                [refresh = actions.refreshPublicAddress] { refresh(); }, row));
            break;
        case Kind::text:
            stack->addWidget(new DropdownText(shown.text, VNFont::value, shown.color, row));
            break;
        case Kind::copyable: {
            // The colour is left empty here and set on the next line: the row's colour if it has
            // one, otherwise a default-constructed `AdaptiveColor`.
            CopyableValue::Content copyable{shown.text,  varnel::tr("Public IP", "Public IP"), VNFont::value,
                                            {},          CopyableValue::Alignment::trailing,   copyHint,
                                            std::nullopt};
            copyable.color = shown.color.value_or(AdaptiveColor{});
            stack->addWidget(new CopyableValue(std::move(copyable),
                                               context.confirmations->confirmation("public"),
                                               *context.clipboard, *context.executor, row));
            break;
        }
    }
    return row;
}

QWidget* build(const NetworkInterfacesContent& content, const Context& context) {
    auto* card = new Card(LabelText::key("Interfaces"), trailingLabel(content));
    auto* body = new QWidget;
    auto* column = StackBox::column(8, body);
    // Empty text takes the header's place, but the row loop below runs either way.
    if (content.emptyText) {
        column->addWidget(new DropdownText(*content.emptyText, VNFont::label, VNColor::textTertiary, body));
    } else {
        auto* header = new FigureColumnsHeader(content.columns, body);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(header);
    }
    for (const auto& row : content.rows)
        column->addWidget(interfaceRow(content, row, context));
    // Fixed order: header or empty text, interface rows, divider, public address row, then the
    // session totals in the same columns.
    column->addWidget(new Divider(0.5, body));
    column->addWidget(publicRow(content.publicAddress, context));
    auto* totals = new QWidget(body);
    auto* stack = StackBox::row(0, StackAlignment::center, totals);
    stack->addWidget(new DropdownText(varnel::tr("This session", "This session"), VNFont::label,
                                      VNColor::textSecondary, totals));
    stack->addSpacer(6);
    stack->addWidget(new FigureColumnsValues(content.columns, content.sessionIn, content.sessionOut, totals));
    column->addWidget(totals);
    card->addContent(body);
    return card;
}

}  // namespace

// The public constructor starts a fresh confirmation store and hands it to the private one.
NetworkInterfacesCard::NetworkInterfacesCard(const NetworkViewModel& model, bool publicAddressEnabled,
                                             ViewEnvironment environment, Clipboard& clipboard,
                                             Executor& executor, QWidget* parent)
    : NetworkInterfacesCard(model, publicAddressEnabled, std::move(environment), clipboard, executor,
                            std::make_shared<CopyConfirmations>(), parent) {}

NetworkInterfacesCard::NetworkInterfacesCard(const NetworkViewModel& model, bool publicAddressEnabled,
                                             ViewEnvironment environment, Clipboard& clipboard,
                                             Executor& executor,
                                             std::shared_ptr<CopyConfirmations> confirmations,
                                             QWidget* parent)
    : ContentCard<NetworkInterfacesContent>(
          [&model, publicAddressEnabled, unit = environment.networkUnit] {
              return networkInterfacesContent(model, publicAddressEnabled, unit);
          },
          [context = std::make_shared<Context>(Context{environment, &clipboard, &executor, confirmations})](
              const NetworkInterfacesContent& content) { return build(content, *context); },
          parent),
      confirmations_(std::move(confirmations)) {}

}  // namespace varnel
