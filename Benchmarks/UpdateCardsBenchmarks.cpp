// The update cards' cost: building and laying out a CPU dropdown with both update cards (the consent
// question and a ready update with its notes open) against the same dropdown without them, and
// release notes of 20 kB of Markdown made into their text view and laid out.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/Updates/UpdateCards.h"
#include "UI/ViewModels/CPUViewModel.h"

namespace varnel {
namespace update_cards_benchmarks {

const std::string domain = "updates.varnel.example";

OffscreenWidgets& application() {
    static OffscreenWidgets shared;
    return shared;
}

// About 20 kB of release notes: paragraphs with emphasis, code and links.
std::string markdownNotes() {
    std::string notes;
    for (int i = 0; notes.size() < 20'000; ++i)
        notes += "**Change " + std::to_string(i) +
                 ".** The dropdown opens _faster_ and the `sampling` loop wakes less often; see "
                 "[the notes](https://updates.varnel.example/notes#" +
                 std::to_string(i) + ").\n\n";
    return notes;
}

void buildCPUDropdown(benchmark::State& state, bool withCards) {
    application();
    CPUViewModel model;
    model.setHasData(true);
    model.setUser(0.23);
    PopoverContainer::setStandardUpdateCards(withCards ? updateCardBuilders(domain)
                                                       : PopoverContainer::UpdateCards{});
    ViewEnvironment environment;
    environment.updates = std::make_shared<UpdatesViewModel>();
    environment.updates->setAsksConsent(true);
    environment.updates->setNotice(
        UpdatesViewModel::Notice::ready("2.2", "**Faster** start.", std::nullopt, false));
    for (auto _ : state) {
        CPUPopover popover(model, nullptr, 5, SettingBinding::constant(true), SettingBinding::constant(false),
                           false, environment);
        for (QWidget* child : popover.findChildren<QWidget*>())
            if (auto* notice = dynamic_cast<UpdateNoticeCard*>(child)) notice->setShowsNotes(true);
        layOutAtWidth(popover, 340);
        benchmark::DoNotOptimize(popover.sizeHint());
    }
    PopoverContainer::setStandardUpdateCards({});
}

void CPUDropdownWithUpdateCards(benchmark::State& state) { buildCPUDropdown(state, true); }
void CPUDropdownWithoutUpdateCards(benchmark::State& state) { buildCPUDropdown(state, false); }
BENCHMARK(CPUDropdownWithUpdateCards)->Unit(benchmark::kMillisecond);
BENCHMARK(CPUDropdownWithoutUpdateCards)->Unit(benchmark::kMillisecond);

void ReleaseNotesTextOf20kBMarkdown(benchmark::State& state) {
    application();
    const std::string notes = markdownNotes();
    for (auto _ : state) {
        ReleaseNotesText text(notes, std::nullopt, domain);
        benchmark::DoNotOptimize(text.heightForWidth(292));
    }
    state.counters["bytes"] = static_cast<double>(notes.size());
}
BENCHMARK(ReleaseNotesTextOf20kBMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace update_cards_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
