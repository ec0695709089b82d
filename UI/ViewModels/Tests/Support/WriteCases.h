#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "Foundation/Observation.h"

namespace varnel::testing {

/// One row of a model's table of writes: a fresh model gets `stored`, then an observation that reads
/// the property watches `written` being written, and counts what it is told.
template <class Model>
struct WriteCase {
    std::string label;
    std::function<void(Model&)> store;
    std::function<void(Model&)> write;
    std::function<void(const Model&)> read;
    int announcements = 0;
    /// Checks the model after the write (the newer value kept, for instance); may be empty.
    std::function<void(const Model&)> check{};
};

/// A row for the property read by `read(model)` and written by `write(model, value)`.
template <class Model, class T, class Read, class Write>
WriteCase<Model> writeCase(std::string label, Read read, Write write, T stored, T written, int announcements,
                           std::function<void(const Model&)> check = {}) {
    return WriteCase<Model>{
        std::move(label),
        [write, stored](Model& model) { write(model, stored); },
        [write, written](Model& model) { write(model, written); },
        [read](const Model& model) { read(model); },
        announcements,
        std::move(check),
    };
}

/// Runs every row and expects its number of announcements, and its check.
template <class Model>
void expectAnnouncements(const std::vector<WriteCase<Model>>& cases) {
    for (const WriteCase<Model>& c : cases) {
        Model model;
        c.store(model);
        int told = 0;
        Observation observation = Observation::rearming([&] { c.read(model); }, [&] { ++told; });
        c.write(model);
        EXPECT_EQ(told, c.announcements) << c.label;
        if (c.check) {
            SCOPED_TRACE(c.label);
            c.check(model);
        }
    }
}

/// Counts what an observation of `read()` is told while `write()` runs.
template <class Read, class Write>
int announcementsOf(Read read, Write write) {
    int told = 0;
    Observation observation = Observation::rearming(std::function<void()>(read), [&] { ++told; });
    write();
    return told;
}

}  // namespace varnel::testing

/// The read and the write of a model property, for `writeCase`.
#define VARNEL_PROPERTY(getter, setter)              \
    [](const auto& model) { (void)model.getter(); }, \
        [](auto& model, auto value) { model.setter(std::move(value)); }
